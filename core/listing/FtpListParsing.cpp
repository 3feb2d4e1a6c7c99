#include "core/listing/FtpListParsing.h"

#include <curl/curl.h>

#include <QList>
#include <QTimeZone>

#include <cstring>

namespace {

int MonthFromAbbreviation(const QByteArray &word)
{
    static const char *const months[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                         "jul", "aug", "sep", "oct", "nov", "dec"};
    const QByteArray lower = word.toLower();
    for (int i = 0; i < 12; ++i) {
        if (lower == months[i])
            return i + 1;
    }
    return 0;
}

bool ToNumber(const QByteArray &text, int minimum, int maximum, int *value)
{
    if (text.isEmpty() || text.size() > 4)
        return false;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    *value = text.toInt();
    return *value >= minimum && *value <= maximum;
}

bool ParseClock(QByteArray text, QTime *time)
{
    // "08:35", or DOS "05:06PM"
    int hourOffset = -1;
    const QByteArray upper = text.toUpper();
    if (upper.endsWith("AM") || upper.endsWith("PM")) {
        hourOffset = upper.endsWith("PM") ? 12 : 0;
        text.chop(2);
    }
    const QList<QByteArray> parts = text.split(':');
    if (parts.size() != 2)
        return false;
    int hour = 0;
    int minute = 0;
    if (!ToNumber(parts[0], 0, 23, &hour) || !ToNumber(parts[1], 0, 59, &minute))
        return false;
    if (hourOffset >= 0) {
        if (hour < 1 || hour > 12)
            return false;
        hour = hour % 12 + hourOffset;
    }
    *time = QTime(hour, minute);
    return time->isValid();
}

QDateTime MakeUtc(int year, int month, int day, QTime time)
{
    const QDate date(year, month, day);
    if (!date.isValid() || !time.isValid())
        return {};
    return QDateTime(date, time, QTimeZone::utc());
}

} // namespace

QDateTime ParseListingTime(const QByteArray &text, const QDateTime &now)
{
    const QList<QByteArray> words = text.simplified().split(' ');
    if (words.size() == 3) {
        // Unix: "Mar 04  2019" or "Dec 15 08:35"
        const int month = MonthFromAbbreviation(words[0]);
        int day = 0;
        if (month == 0 || !ToNumber(words[1], 1, 31, &day))
            return {};
        int year = 0;
        if (ToNumber(words[2], 1900, 9999, &year))
            return MakeUtc(year, month, day, QTime(0, 0));
        QTime time;
        if (!ParseClock(words[2], &time))
            return {};
        // Without a year the date lies within the last months; a date ahead
        // of today (past a day of clock skew) belongs to last year.
        const QDate today = now.toUTC().date();
        year = today.year();
        const QDate guess(year, month, day);
        if (guess.isValid() && guess > today.addDays(1))
            --year;
        return MakeUtc(year, month, day, time);
    }
    if (words.size() == 2) {
        // DOS: "03-04-19  05:06PM"
        const QList<QByteArray> dateParts = words[0].split('-');
        if (dateParts.size() != 3)
            return {};
        int month = 0;
        int day = 0;
        int year = 0;
        const qsizetype yearDigits = dateParts[2].size();
        if (!ToNumber(dateParts[0], 1, 12, &month) || !ToNumber(dateParts[1], 1, 31, &day)
            || (yearDigits != 2 && yearDigits != 4) || !ToNumber(dateParts[2], yearDigits == 2 ? 0 : 1900, 9999, &year))
            return {};
        if (yearDigits == 2)
            year += year < 70 ? 2000 : 1900;
        QTime time;
        if (!ParseClock(words[1], &time))
            return {};
        return MakeUtc(year, month, day, time);
    }
    return {};
}

std::optional<FtpEntry> EntryFromFileInfo(const curl_fileinfo &info, const QDateTime &now)
{
    if (!info.filename)
        return std::nullopt;
    const QString name = QString::fromUtf8(info.filename, qsizetype(std::strlen(info.filename)));
    if (name.isEmpty() || name == u"." || name == u"..")
        return std::nullopt;
    FtpEntry entry;
    entry.name = name;
    entry.isDirectory = info.filetype == CURLFILETYPE_DIRECTORY;
    if (info.filetype == CURLFILETYPE_FILE && (info.flags & CURLFINFOFLAG_KNOWN_SIZE) && info.size >= 0)
        entry.size = qint64(info.size);
    if (info.strings.time)
        entry.modified = ParseListingTime(QByteArray(info.strings.time), now);
    return entry;
}
