/*
 * Compares a local file with its entry in a server's listing, and writes a server's time onto the
 * file. Times are compared as UTC, in whole minutes or days. StampWithListedTime stores the listed
 * clock as if it were UTC, so a later MatchesListing finds no difference in time, and
 * ListingLeavesDoubt finds none either.
 */
#include "core/listing/ListedFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QTimeZone>

namespace {

// Keeps the digits and only labels them UTC; toUTC would shift them by this machine's zone.
QDateTime AsUtc(const QDateTime &listed)
{
    return QDateTime(listed.date(), listed.time(), QTimeZone::utc());
}

// The widest difference between a server's clock and UTC.
constexpr qint64 ZoneMinutes = 14 * 60;

qint64 Minutes(const QDateTime &time)
{
    return time.toSecsSinceEpoch() / 60;
}

} // namespace

// The pointer leads into entries, so it lasts only while that list is alive and unchanged.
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
    if (listed.modifiedInUtc)
        return listed.dateOnly ? modified.date() == expected.date() : Minutes(modified) == Minutes(expected);
    const qint64 apart = Minutes(modified) - Minutes(expected);
    if (listed.dateOnly)
        return qAbs(modified.date().daysTo(expected.date())) <= 1;
    // With 03:12 listed, a file of 06:12 UTC is 180 minutes apart and matches; one of 06:20 is 188
    // apart and does not.
    return apart % 15 == 0 && qAbs(apart) <= ZoneMinutes;
}

bool ListingLeavesDoubt(const QString &path, const RemoteEntry &listed)
{
    if (listed.size < 0 || listed.sizeRounded || !listed.modified.isValid())
        return true;
    if (listed.modifiedInUtc)
        return false;
    const QDateTime modified = QFileInfo(path).lastModified().toUTC();
    if (listed.dateOnly)
        return modified.date() != listed.modified.date();
    return Minutes(modified) != Minutes(AsUtc(listed.modified));
}

bool StampWithServerTime(const QString &path, qint64 secondsSinceEpoch)
{
    QFile file(path);
    // ExistingOnly keeps a missing file from being created empty just to be stamped.
    return file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly)
        && file.setFileTime(QDateTime::fromSecsSinceEpoch(secondsSinceEpoch, QTimeZone::utc()),
                            QFileDevice::FileModificationTime);
}

bool StampWithListedTime(const QString &path, const RemoteEntry &listed)
{
    if (!listed.modified.isValid())
        return false;
    QFile file(path);
    return file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly)
        && file.setFileTime(AsUtc(listed.modified), QFileDevice::FileModificationTime);
}
