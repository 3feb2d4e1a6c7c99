/*
 * Unpacks the given paths one by one, goes on past those that fail, and derives the exit status
 * from the count of failures.
 */
#include "cli/UnpackCommand.h"

#include "cli/Console.h"
#include "core/unpack/UnpackFile.h"

#include <QFileInfo>

int RunUnpackCommand(const QStringList &files, Console &console)
{
    int failed = 0;
    for (const QString &path : files) {
        const QFileInfo info(path);
        // isFile is false both for a folder and for a path that does not exist, so exists decides
        // which message is given.
        if (!info.isFile()) {
            console.error(QStringLiteral("vantolo-get: %1: %2")
                              .arg(path, info.exists() ? QStringLiteral("não é um arquivo")
                                                       : QStringLiteral("arquivo não encontrado")));
            ++failed;
            continue;
        }
        const UnpackResult result = UnpackFile(path);
        if (!result.ok()) {
            // NotAnArchive is worded here; other failures bring their own reason.
            const QString reason = result.status == UnpackStatus::NotAnArchive
                ? QStringLiteral("não é zip, .Z, .gz nem Hatanaka (CRINEX)")
                : result.reason;
            console.error(QStringLiteral("vantolo-get: %1: não descompactado: %2").arg(path, reason));
            ++failed;
            continue;
        }
        // One archive can give several files, so their names are gathered into one line.
        QStringList names;
        for (const QString &written : result.written)
            names << QFileInfo(written).fileName();
        console.line(path + QStringLiteral(" -> ") + names.join(QStringLiteral(", ")));
    }
    return failed > 0 ? 1 : 0;
}
