/*
 * Sorts transfer failures into the groups that decide what is tried next, and words them in
 * Portuguese for the user. The predicates look at the failure kind alone, while the wording also
 * draws on the result's reply code, sizes, host and detail. Nothing here keeps state, so each
 * answer depends only on the arguments.
 */
#include "core/transfer/TransferResult.h"

#include "core/files/DiskErrors.h"

#include <cerrno>

// Lists the kinds that count, so a new TransferFailure is taken as reachable until added here.
// TransferService's finishTransfer counts these as connection-level failures and does not replace
// them with the certificate failure it remembered for the host.
bool TransferResult::hostUnreachable() const
{
    return failure == TransferFailure::HostNotFound || failure == TransferFailure::ConnectionRefused
        || failure == TransferFailure::NoGreeting || failure == TransferFailure::CertificateUnverified
        || failure == TransferFailure::TlsFailed || failure == TransferFailure::TlsRequired;
}

// Lists the exceptions instead: a new TransferFailure leads on to another source unless it is
// named here. A success gives false too, as nothing is left to fetch.
bool WorthAnotherSource(const TransferResult &result)
{
    return result.failure != TransferFailure::None && result.failure != TransferFailure::Cancelled
        && result.failure != TransferFailure::DiskFull && result.failure != TransferFailure::WriteFailed
        && result.failure != TransferFailure::NameRefused;
}

// FolderMissing counts although, as its message says, the server may merely have denied access to
// the folder.
bool SaysMissing(const TransferResult &result)
{
    return result.failure == TransferFailure::NotFound || result.failure == TransferFailure::FolderMissing;
}

// For a server whose TLS certificate could not be verified; PlainConnectionNote is for one that
// offered no TLS at all.
QString WithoutTlsNote()
{
    return QStringLiteral("sem TLS: certificado não verificado");
}

QString PlainConnectionNote()
{
    return QStringLiteral("sem TLS: o servidor não a ofereceu (tls-obrigatorio pode exigi-la)");
}


QString FailureReason(const TransferResult &result)
{
    // There is no default label, so a compiler can warn when a new kind has no text here.
    switch (result.failure) {
    case TransferFailure::None:
        return {};
    case TransferFailure::Cancelled:
        return QStringLiteral("cancelado");
    case TransferFailure::NotFound:
        return QStringLiteral("não existe no servidor");
    case TransferFailure::FolderMissing:
        return QStringLiteral("a pasta não existe no servidor ou o acesso foi negado");
    case TransferFailure::TooManyConnections:
        // The default of -1 and a wait of 0 both fall through to the general text. A reply of 429
        // with 30 seconds reads "o servidor recusou (429) e pediu nova tentativa em 30 s".
        if (result.retryAfterSeconds > 0)
            return QStringLiteral("o servidor recusou (%1) e pediu nova tentativa em %2 s")
                .arg(result.serverReply)
                .arg(result.retryAfterSeconds);
        return QStringLiteral("o servidor recusou: conexões demais");
    case TransferFailure::LoginDenied:
        return QStringLiteral("o servidor recusou o acesso anônimo");
    case TransferFailure::AccessRefused:
        return QStringLiteral("acesso recusado por %1 (confira o usuário e a senha no netrc)")
            .arg(result.refusingHost.isEmpty() ? QStringLiteral("o servidor") : result.refusingHost);
    case TransferFailure::HostNotFound:
        return QStringLiteral("servidor não encontrado");
    case TransferFailure::ConnectionRefused:
        return QStringLiteral("o servidor recusou a conexão");
    case TransferFailure::NoGreeting:
        // Tested before plain HTTP, whose condition is also true for HTTPS. What passes both tests
        // is FTP, where a wrong scheme is a likely cause.
        if (result.http && result.overTls)
            return QStringLiteral("tempo esgotado: o servidor aceitou a conexão, mas não iniciou a conexão segura (TLS)");
        if (result.http)
            return QStringLiteral("tempo esgotado: o servidor aceitou a conexão, mas não respondeu");
        return QStringLiteral("tempo esgotado: o servidor não respondeu (se ele usa TLS implícito, o endereço é ftps://)");
    case TransferFailure::TimedOut:
        return QStringLiteral("tempo esgotado");
    case TransferFailure::Stalled:
        return QStringLiteral("tempo esgotado: a transferência parou");
    case TransferFailure::ConnectionLost:
        return QStringLiteral("a conexão caiu");
    case TransferFailure::BadReply:
        return QStringLiteral("resposta inesperada do servidor");
    case TransferFailure::CertificateUnverified:
        return QStringLiteral("certificado não verificado");
    case TransferFailure::TlsFailed:
        return QStringLiteral("falha ao estabelecer a conexão segura (TLS)");
    case TransferFailure::TlsRequired:
        return QStringLiteral("sem TLS, que a configuração exige deste servidor (tls-obrigatorio)");
    case TransferFailure::DiskFull:
        return QStringLiteral("disco cheio");
    case TransferFailure::WriteFailed:
        return DiskErrorReason(result.systemError);
    case TransferFailure::NameRefused:
        // Whoever sets this kind must fill detail, as startWaiting does from the file's error
        // text; left empty, the reason would look like that of a success. BadRedirect relies on
        // detail in the same way.
        return result.detail;
    case TransferFailure::Incomplete:
        return QStringLiteral("arquivo incompleto");
    case TransferFailure::WrongSize:
        // Both sizes must be set by then: expectedSize starts at -1 and would be shown so.
        // finishTransfer copies it from the file's exact size after the check of the whole body
        // fails.
        return QStringLiteral("tamanho diferente do que a listagem do servidor dá (%1 bytes recebidos, %2 listados)")
            .arg(result.bytes)
            .arg(result.expectedSize);
    case TransferFailure::TooLarge:
        return QStringLiteral("o servidor enviou mais do que o arquivo pode ter (mais de %1 bytes)")
            .arg(result.expectedSize);
    case TransferFailure::BadEncoding:
        return QStringLiteral("o servidor enviou o arquivo codificado (Content-Encoding) de um modo que não pôde ser lido");
    case TransferFailure::BadRedirect:
        return result.detail;
    case TransferFailure::ListingTooBig:
        return QStringLiteral("listagem grande demais");
    case TransferFailure::ListingUnreadable:
        return QStringLiteral("a resposta do servidor não é uma listagem de pasta");
    case TransferFailure::BadAddress:
        return QStringLiteral("endereço inválido");
    case TransferFailure::NoSource:
        return QStringLiteral("nenhum servidor configurado tem este arquivo para esta data");
    case TransferFailure::Other:
        break;
    }
    // Reached by Other alone. Replies from 400 up are refusals in both FTP and HTTP, so 503 is
    // shown as such; with a reply of 226, or 0 for none, the libcurl code is the better clue.
    if (result.serverReply >= 400)
        return QStringLiteral("o servidor recusou (%1)").arg(result.serverReply);
    return QStringLiteral("falha na transferência (código %1)").arg(result.curlCode);
}

QString HostForDisplay(const QString &host, int port)
{
    // An IPv6 address holds colons of its own, so brackets set it apart from the port: "::1" with
    // 990 gives "[::1]:990". The host must come without brackets, or they would be doubled. A port
    // of 0 or less is left out.
    const QString shown = host.contains(u':') ? u'[' + host + u']' : host;
    return port > 0 ? shown + u':' + QString::number(port) : shown;
}
