/*
 * Maps an errno to a short Portuguese reason. A full disk is tested first, through Platform, and
 * shares its words with callers that have no errno; the switch handles the other known codes.
 */
#include "core/files/DiskErrors.h"

#include "core/platform/Platform.h"

#include <cerrno>
#include <cstring>

QString DiskFullReason()
{
    return QStringLiteral("disco cheio");
}

QString DiskErrorReason(int systemError)
{
    if (Platform::IsDiskFull(systemError))
        return DiskFullReason();
    switch (systemError) {
    case EACCES:
    case EPERM:
        return QStringLiteral("sem permissão para gravar na pasta de destino");
    case EROFS:
        return QStringLiteral("a pasta de destino é somente leitura");
    case ENOENT:
        return QStringLiteral("a pasta de destino não existe");
    case ENOTDIR:
    case EEXIST:
        return QStringLiteral("um dos nomes do caminho é um arquivo, não uma pasta");
    case EISDIR:
        return QStringLiteral("já existe uma pasta com o nome do arquivo");
    case ENAMETOOLONG:
        return QStringLiteral("o nome é longo demais");
    // Any other code, 0 included, ends here with the system's own text, which strerror gives in
    // the local 8-bit encoding.
    default:
        return QStringLiteral("erro ao gravar no disco (%1)").arg(QString::fromLocal8Bit(std::strerror(systemError)));
    }
}
