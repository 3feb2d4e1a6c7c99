#include "core/downloads/DestinationFolder.h"

#include "core/files/DiskErrors.h"
#include "core/platform/Platform.h"

#include <QDir>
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

// Why this system would not make a folder of the path under its name
// (Windows drops trailing blanks and dots, so that "dados " would be
// "dados", and has names of devices): the folder and the reason, or an
// empty text. Read from the text, since Windows itself finds "dados " there
// when "dados" is. Linux takes every name.
QString RefusedFolderName(const QString &folder)
{
    const QString path = QDir::fromNativeSeparators(folder);
    QStringList names = path.split(u'/');
    if (path.startsWith(QLatin1String("//")))
        names = names.mid(4);   // "", "", server, share
    else if (names.first().size() >= 2 && names.first().at(1) == u':' && names.first().at(0).isLetter())
        names.first().remove(0, 2);   // the drive
    for (const QString &name : std::as_const(names)) {
        if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
            continue;
        if (const QString problem = Platform::FileNameProblem(name); !problem.isEmpty())
            return QStringLiteral("a pasta \"%1\" tem %2").arg(name, problem);
    }
    return {};
}

} // namespace

QString PrepareDestinationFolder(const QString &folder, int *systemError)
{
    if (const QString refused = RefusedFolderName(folder); !refused.isEmpty()) {
        if (systemError)
            *systemError = EINVAL;
        return refused;
    }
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
    if (const QString refused = RefusedFolderName(folder); !refused.isEmpty())
        return QStringLiteral("não é possível criar a pasta de destino %1: %2").arg(folder, refused);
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
