#include "core/downloads/DestinationFolder.h"

#include "core/files/DiskErrors.h"
#include "core/platform/Platform.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace {

// True when a file could be created in folder, an existing folder.
bool CanCreateFileIn(const QString &folder)
{
    QTemporaryFile probe(folder + QStringLiteral("/.vantolo-check-XXXXXX"));
    return probe.open();   // removed again when probe goes
}

} // namespace

QString PrepareDestinationFolder(const QString &folder, int *systemError)
{
    const std::filesystem::path path = Platform::FileSystemPath(folder);
    std::error_code error;
    if (std::filesystem::is_directory(path, error))
        return {};
    if (!std::filesystem::exists(path, error))
        std::filesystem::create_directories(path, error);
    if (error) {
        const int number = Platform::ErrnoOf(error);
        if (systemError)
            *systemError = number;
        return DiskErrorReason(number);
    }
    if (!std::filesystem::is_directory(path, error)) {
        if (systemError)
            *systemError = ENOTDIR;
        return QStringLiteral("o destino não é uma pasta");
    }
    return {};
}

QString CheckDestination(const QString &folder)
{
    if (folder.trimmed().isEmpty())
        return QStringLiteral("a pasta de destino está vazia");
    const QFileInfo info(folder);
    if (info.exists()) {
        if (!info.isDir())
            return QStringLiteral("o destino não é uma pasta: %1").arg(folder);
        if (!CanCreateFileIn(folder))
            return QStringLiteral("não é possível gravar na pasta de destino: %1").arg(folder);
        return {};
    }
    // Created at the start of the run: the nearest existing folder above must take it.
    QString above = info.absoluteFilePath();
    for (;;) {
        const QString parent = QFileInfo(above).absolutePath();
        if (parent == above)
            return QStringLiteral("não é possível criar a pasta de destino: %1").arg(folder);
        above = parent;
        const QFileInfo aboveInfo(above);
        if (!aboveInfo.exists())
            continue;
        if (!aboveInfo.isDir() || !CanCreateFileIn(above))
            return QStringLiteral("não é possível criar a pasta de destino: %1").arg(folder);
        return {};
    }
}
