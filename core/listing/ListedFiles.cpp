#include "core/listing/ListedFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QTimeZone>

namespace {

QDateTime AsUtc(const QDateTime &listed)
{
    return QDateTime(listed.date(), listed.time(), QTimeZone::utc());
}

qint64 Minutes(const QDateTime &time)
{
    return time.toSecsSinceEpoch() / 60;
}

} // namespace

const RemoteEntry *FindEntry(const QList<RemoteEntry> &entries, const QString &name)
{
    for (const RemoteEntry &entry : entries) {
        if (!entry.isDirectory && entry.name == name)
            return &entry;
    }
    return nullptr;
}

bool MatchesListing(const QString &path, const RemoteEntry &listed)
{
    const QFileInfo local(path);
    if (listed.size >= 0 && !listed.sizeRounded && local.size() != listed.size)
        return false;
    if (!listed.modified.isValid())
        return true;
    const QDateTime modified = local.lastModified().toUTC();
    const QDateTime expected = AsUtc(listed.modified);
    return listed.dateOnly ? modified.date() == expected.date() : Minutes(modified) == Minutes(expected);
}

bool StampWithListedTime(const QString &path, const RemoteEntry &listed)
{
    if (!listed.modified.isValid())
        return false;
    QFile file(path);
    return file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly)
        && file.setFileTime(AsUtc(listed.modified), QFileDevice::FileModificationTime);
}
