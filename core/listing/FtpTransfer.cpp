/*
 * Lists FTP folders and fetches single files through libcurl, blocking the calling thread.
 * FetchFtpListing prepares the thread's ListingConnection, adds the wildcard options and runs it;
 * libcurl then calls ChunkBeginCallback for each item, which gathers entries in a local
 * ListingState. Those options must follow prepare, since prepare resets the handle. FetchFtpFile
 * takes another road, through an FtpFetcher of its own. Both poll the caller's CancelCheck, and
 * both turn libcurl's result codes into sentences with DescribeFailure.
 */
#include "core/listing/FtpListParsing.h"
#include "core/listing/FtpListing.h"
#include "core/downloads/CurlMulti.h"
#include "core/downloads/FtpFetcher.h"

#include <curl/curl.h>

#include <QDir>
#include <QFileInfo>

#include <memory>
#include <mutex>

namespace {

void EnsureCurlInitialised()
{
    // curl_global_init is not thread-safe on every libcurl, and listings come from worker threads;
    // later calls pass straight through.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

int ProgressCallback(void *data, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    const auto *isCancelled = static_cast<const CancelCheck *>(data);
    // Any value but 0 makes libcurl end the transfer with CURLE_ABORTED_BY_CALLBACK; an empty
    // CancelCheck counts as not cancelled.
    return (*isCancelled && (*isCancelled)()) ? 1 : 0;
}

size_t DiscardCallback(char *, size_t size, size_t count, void *)
{
    // Claims all bytes as handled: a smaller count would end the transfer with CURLE_WRITE_ERROR,
    // and without this callback libcurl writes to standard output.
    return size * count;
}

// Upper bound of one wait in the transfer loop, so that a cancel is noticed.
constexpr int PollMilliseconds = 100;

// One logged-in connection per worker thread, kept between listings: a
// page does not wait for a logout, and the next folder of the same server
// needs no new login.
class ListingConnection {
public:
    ListingConnection()
    {
        EnsureCurlInitialised();
        // Either handle may come back null; prepare then returns null and the listing reports that
        // it could not start.
        m_multi = curl_multi_init();
        m_easy = curl_easy_init();
    }

    ~ListingConnection() { CloseCurlConnections(m_multi, m_easy); }

    // A copy would close the same two handles a second time.
    ListingConnection(const ListingConnection &) = delete;
    ListingConnection &operator=(const ListingConnection &) = delete;

    // A handle set up afresh for one transfer; the connection cache stays.
    CURL *prepare(const QByteArray &url, const FetchOptions &options, const CancelCheck &isCancelled,
                  char *errorBuffer)
    {
        if (!m_multi || !m_easy)
            return nullptr;
        CURL *h = m_easy;
        // Clears the options left by the last transfer, among them pointers to locals of a call
        // that has ended, but not the open connections.
        curl_easy_reset(h);
        curl_easy_setopt(h, CURLOPT_URL, url.constData());
        curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "ftp,ftps");
        curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
        // errorBuffer and isCancelled are kept by address, so both must live until perform
        // returns.
        curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorBuffer);
        curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, long(options.connectTimeoutSeconds));
        curl_easy_setopt(h, CURLOPT_SERVER_RESPONSE_TIMEOUT, long(options.stallTimeoutSeconds));
        // Less than one byte a second for stallTimeoutSeconds ends the transfer as
        // CURLE_OPERATION_TIMEDOUT.
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, long(options.stallTimeoutSeconds));
        curl_easy_setopt(h, CURLOPT_USE_SSL, long(CURLUSESSL_TRY));
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!options.caBundlePath.isEmpty()) {
            const QByteArray caPath = QFile::encodeName(options.caBundlePath);
            curl_easy_setopt(h, CURLOPT_CAINFO, caPath.constData());   // libcurl copies the string
        }
        // libcurl calls the progress function only while NOPROGRESS is 0.
        curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &ProgressCallback);
        curl_easy_setopt(h, CURLOPT_XFERINFODATA, &isCancelled);
        return h;
    }

    CURLcode perform(const CancelCheck &isCancelled)
    {
        return RunCurlTransfer(m_multi, m_easy, isCancelled, PollMilliseconds);
    }

private:
    CURLM *m_multi = nullptr;
    CURL *m_easy = nullptr;
};

ListingConnection &ThreadConnection()
{
    // Built on a thread's first listing and destroyed when that thread ends, so the handles are
    // not shared between threads and need no lock.
    thread_local ListingConnection connection;
    return connection;
}

enum class Target { Folder, File };

QString DescribeFailure(CURLcode code, const QUrl &url, Target target, const char *detail)
{
    // port() is -1 when the address names none; the host then stands alone.
    const QString host = url.port() > 0 ? url.host() + u':' + QString::number(url.port()) : url.host();
    switch (code) {
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
        return QStringLiteral("O endereço não é um endereço FTP válido.");
    case CURLE_COULDNT_RESOLVE_HOST:
        return QStringLiteral("O servidor %1 não foi encontrado: o nome não existe ou não há rede.").arg(host);
    case CURLE_COULDNT_CONNECT:
        return QStringLiteral("Não foi possível conectar ao servidor %1: ele não está acessível ou recusou a conexão.")
            .arg(host);
    case CURLE_OPERATION_TIMEDOUT:
        return QStringLiteral("Tempo esgotado: o servidor %1 parou de responder.").arg(host);
    case CURLE_LOGIN_DENIED:
        return QStringLiteral("O servidor %1 recusou o acesso (usuário ou senha).").arg(host);
    case CURLE_REMOTE_ACCESS_DENIED:
        return target == Target::Folder
                   ? QStringLiteral("A pasta não existe no servidor ou o acesso a ela foi negado.")
                   : QStringLiteral("A pasta do arquivo não existe no servidor ou o acesso foi negado.");
    case CURLE_REMOTE_FILE_NOT_FOUND:
        return QStringLiteral("O arquivo não existe no servidor.");
    case CURLE_ABORTED_BY_CALLBACK:
        return QStringLiteral("Operação cancelada.");
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CONNECT_ERROR:
        return QStringLiteral("A conexão segura com o servidor %1 falhou: o certificado não pôde ser verificado.")
            .arg(host);
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_FTP_WEIRD_PASV_REPLY:
    case CURLE_FTP_WEIRD_227_FORMAT:
    case CURLE_FTP_CANT_GET_HOST:
    case CURLE_FTP_ACCEPT_FAILED:
    case CURLE_FTP_PORT_FAILED:
        return QStringLiteral("O servidor %1 enviou uma resposta que não foi entendida.").arg(host);
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
        return QStringLiteral("A conexão com o servidor %1 foi interrompida.").arg(host);
    case CURLE_WRITE_ERROR:
        return QStringLiteral("Não foi possível gravar o arquivo no disco.");
    default:
        break;
    }
    // detail may be null or empty; libcurl's general text for the code then takes its place.
    const QString text = detail && *detail ? QString::fromLocal8Bit(detail)
                                           : QString::fromLatin1(curl_easy_strerror(code));
    return QStringLiteral("Falha na transferência (%1, código %2).").arg(text).arg(int(code));
}

QUrl WithTrailingSlash(QUrl url)
{
    // The caller appends *, so /pub must become /pub/ first: /pub* would match names beside the
    // folder instead of those in it.
    if (!url.path().endsWith(u'/'))
        url.setPath(url.path() + u'/');
    return url;
}

// Reaches ChunkBeginCallback through CURLOPT_CHUNK_DATA. now is taken once, so the lines of one
// listing are measured against the same moment.
struct ListingState {
    QList<FtpEntry> entries;
    QDateTime now;
};

long ChunkBeginCallback(const void *transferInfo, void *data, int)
{
    auto *state = static_cast<ListingState *>(data);
    const auto *info = static_cast<const curl_fileinfo *>(transferInfo);
    if (info) {
        // An item for which EntryFromFileInfo gives nothing is left out, without ending the
        // listing.
        if (std::optional<FtpEntry> entry = EntryFromFileInfo(*info, state->now))
            state->entries.append(std::move(*entry));
    }
    // Only the listing is wanted, never the files' contents.
    return CURL_CHUNK_BGN_FUNC_SKIP;
}

} // namespace

FtpListingResult FetchFtpListing(const QUrl &folderUrl, const FetchOptions &options,
                                 const CancelCheck &isCancelled)
{
    FtpListingResult result;
    const QUrl folder = WithTrailingSlash(folderUrl);
    // libcurl parses the LIST reply itself when asked for a wildcard transfer.
    const QByteArray pattern = folder.toEncoded(QUrl::RemoveFragment | QUrl::RemoveQuery) + '*';
    char errorBuffer[CURL_ERROR_SIZE] = {};
    ListingConnection &connection = ThreadConnection();
    CURL *handle = connection.prepare(pattern, options, isCancelled, errorBuffer);
    if (!handle) {
        result.error = QStringLiteral("Não foi possível iniciar a transferência.");
        return result;
    }
    ListingState state;
    state.now = QDateTime::currentDateTimeUtc();
    curl_easy_setopt(handle, CURLOPT_WILDCARDMATCH, 1L);
    curl_easy_setopt(handle, CURLOPT_CHUNK_BGN_FUNCTION, &ChunkBeginCallback);
    curl_easy_setopt(handle, CURLOPT_CHUNK_DATA, &state);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &DiscardCallback);

    const CURLcode code = connection.perform(isCancelled);
    // A wildcard that matches nothing is reported as a missing file: here
    // it only means the folder is empty.
    if (code == CURLE_OK || (code == CURLE_REMOTE_FILE_NOT_FOUND && state.entries.isEmpty())) {
        result.entries = std::move(state.entries);
        return result;
    }
    // A missing-file code with entries already gathered also ends up here, and those entries are
    // dropped. CURLE_REMOTE_ACCESS_DENIED is what libcurl gives when the server refuses the change
    // into the folder.
    result.folderMissing = code == CURLE_REMOTE_ACCESS_DENIED;
    result.error = DescribeFailure(code, folder, Target::Folder, errorBuffer);
    return result;
}

QString FetchFtpFile(const QUrl &fileUrl, const QString &localPath, const FetchOptions &options,
                     const CancelCheck &isCancelled)
{
    // Turns away folder addresses before any connection is made.
    if (fileUrl.path().isEmpty() || fileUrl.path().endsWith(u'/'))
        return QStringLiteral("O endereço %1 não é de um arquivo.").arg(fileUrl.toDisplayString(QUrl::RemovePassword));

    // The same fetch as the download buttons: temporary file, size check, rename.
    FtpFetcher fetcher(options);
    const QString url = QString::fromLatin1(fileUrl.toEncoded(QUrl::RemoveFragment | QUrl::RemoveQuery));
    const bool stored = fetcher.fetch(url, localPath, [&](qint64, qint64) {
        // Progress reports are where a cancel is noticed: the fetcher is told to stop from inside
        // its own fetch.
        if (isCancelled && isCancelled())
            fetcher.cancel();
    });
    if (stored)
        return {};
    const auto code = CURLcode(fetcher.lastResultCode());
    // Handled before DescribeFailure, whose sentence for this code names neither the local path
    // nor the reason.
    if (code == CURLE_WRITE_ERROR)
        return QStringLiteral("Não foi possível gravar %1: %2").arg(QDir::toNativeSeparators(localPath), fetcher.lastError());
    // The converted bytes are a temporary that lives until the call returns, so the pointer stays
    // valid for it.
    return DescribeFailure(code, fileUrl, Target::File, fetcher.lastError().toLocal8Bit().constData());
}
