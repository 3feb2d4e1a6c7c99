#include "core/downloads/DestinationFolder.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace {

QString Reason(const std::error_code &error)
{
    switch (error.value()) {
    case EACCES:
    case EPERM:
        return QStringLiteral("permissão negada");
    case EROFS:
        return QStringLiteral("o sistema de arquivos é somente leitura");
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("disco cheio");
    case ENOTDIR:
    case EEXIST:
        return QStringLiteral("um dos nomes do caminho é um arquivo, não uma pasta");
    case ENAMETOOLONG:
        return QStringLiteral("o nome é longo demais");
    default:
        return QString::fromLocal8Bit(std::strerror(error.value()));
    }
}

} // namespace

QString PrepareDestinationFolder(const QString &folder, int *systemError)
{
    const std::filesystem::path path(QFile::encodeName(folder).toStdString());
    std::error_code error;
    if (std::filesystem::is_directory(path, error))
        return {};
    if (!std::filesystem::exists(path, error))
        std::filesystem::create_directories(path, error);
    if (error) {
        if (systemError)
            *systemError = error.value();
        return Reason(error);
    }
    if (!std::filesystem::is_directory(path, error)) {
        if (systemError)
            *systemError = ENOTDIR;
        return QStringLiteral("o destino não é uma pasta");
    }
    return {};
}
