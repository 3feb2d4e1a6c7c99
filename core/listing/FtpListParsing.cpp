/*
 * Turns single lines of an FTP server's folder reply into ListLine values, and listing date text
 * into UTC date-times. ParseListLine strips the line end, sets aside blank and total lines, then
 * tries the Unix, DOS and MLSD readers in turn; the first that accepts the line wins. A reader
 * answers std::nullopt when a line is not of its form, so a loose match in an earlier one would
 * hide a later one. Unix and DOS dates go through ParseListingTime, MLSD dates through MlsdTime,
 * and names through DecodeName, with the raw bytes kept beside the text.
 */
#include "core/listing/FtpListParsing.h"

#include <QList>
#include <QStringDecoder>
#include <QTimeZone>

#include <cctype>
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

// Accepts digits alone, so no sign, blank or colon gets through. The limit of four characters
// keeps toInt far from overflow. *value may be written even when the range check then fails, so
// callers must look at the result first.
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
    // Twelve-hour clock: 12 counts as 0 before the offset is added, so 05:06PM gives 5 + 12 = 17,
    // 12:30AM gives 0 and 12:30PM gives 12. Hours such as 0 or 13 with AM or PM are refused.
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
    // QDateTime turns an invalid time on a valid date into midnight, so the time is checked here
    // rather than on the result.
    if (!date.isValid() || !time.isValid())
        return {};
    return QDateTime(date, time, QTimeZone::utc());
}

} // namespace

// MLSD's "modify" fact: YYYYMMDDHHMMSS, UTC, with optional fractions.
QDateTime MlsdTime(const QByteArray &value)
{
    if (value.size() < 14)
        return {};
    int fields[6] = {};
    const int widths[6] = {4, 2, 2, 2, 2, 2};
    qsizetype at = 0;
    for (int i = 0; i < 6; ++i) {
        // Walks the 14 digits field by field: 20160901120000 becomes 2016, 9, 1, 12, 0, 0.
        // Whatever follows the fourteenth character is not read.
        for (int d = 0; d < widths[i]; ++d, ++at) {
            const char c = value.at(at);
            if (c < '0' || c > '9')
                return {};
            fields[i] = fields[i] * 10 + (c - '0');
        }
    }
    const QTime time(fields[3], fields[4], fields[5]);
    if (!time.isValid())
        return {};
    return MakeUtc(fields[0], fields[1], fields[2], time);
}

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
        // A clock such as 08:35 fails here on its colon and goes on to ParseClock; a plain year
        // gives midnight, which ParseUnixLine marks as dateOnly.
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
        // With now on 10 March 2020, Dec 15 is first guessed as 15 December 2020, later than 11
        // March, and so becomes 2019; Mar 11 stays in 2020.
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
        // Two-digit years turn at 70: 19 becomes 2019, 69 becomes 2069 and 70 becomes 1970.
        if (yearDigits == 2)
            year += year < 70 ? 2000 : 1900;
        QTime time;
        if (!ParseClock(words[1], &time))
            return {};
        return MakeUtc(year, month, day, time);
    }
    return {};
}

namespace {

QString DecodeName(const QByteArray &raw)
{
    // Most archives send UTF-8; older ones send Latin-1, which any byte is.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoder works only when its result is converted to QString, so the conversion must come
    // before hasError is asked. Stateless makes a sequence cut off at the end count as an error
    // too.
    const QString decoded = utf8(raw);
    return utf8.hasError() ? QString::fromLatin1(raw) : decoded;
}

// The words of a line with where each begins, split at blanks.
struct Word {
    QByteArray text;
    qsizetype end = 0;   // one past its last byte in the line
};

// Stops after atMost words, so that a name with blanks is not cut up further; the end offsets let
// the callers take the name from the line itself. In "ab  cd" the words end at 2 and 6.
QList<Word> Words(const QByteArray &line, int atMost)
{
    QList<Word> words;
    qsizetype i = 0;
    while (i < line.size() && words.size() < atMost) {
        while (i < line.size() && line[i] == ' ')
            ++i;
        const qsizetype begin = i;
        while (i < line.size() && line[i] != ' ')
            ++i;
        if (i > begin)
            words.append(Word{line.mid(begin, i - begin), i});
    }
    return words;
}

bool IsSize(const QByteArray &text, qint64 *size)
{
    // 18 digits always fit in a qint64, so toLongLong cannot overflow.
    if (text.isEmpty() || text.size() > 18)
        return false;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    *size = text.toLongLong();
    return true;
}

bool IsPermissions(const QByteArray &text)
{
    // Checks just the length and the type letter; more than ten characters are allowed, as in
    // drwxr-xr-x+. The size and date tests in ParseUnixLine do the rest.
    return text.size() >= 10 && QByteArrayView("-dlbcpsD").contains(text[0]);
}

// "drwxr-xr-x 2 owner group 4096 Mar 04  2019 name", with or without the
// group; a link's name reads "name -> target".
std::optional<ListLine> ParseUnixLine(const QByteArray &line, const QDateTime &now)
{
    const QList<Word> words = Words(line, 9);
    if (words.size() < 6 || !IsPermissions(words[0].text))
        return std::nullopt;
    // The date is three words after the size: find the month among them.
    for (int month = 3; month + 2 < words.size(); ++month) {
        qint64 size = 0;
        // Counted from 0, the size is word 4 and the month word 5 with a group, and each is one
        // less without. A numeric owner may pass as a size, but the words after it then make no
        // date and the search goes on.
        if (!IsSize(words[month - 1].text, &size))
            continue;
        const QByteArray dateText = words[month].text + ' ' + words[month + 1].text + ' ' + words[month + 2].text;
        const QDateTime modified = ParseListingTime(dateText, now);
        if (!modified.isValid())
            continue;
        // The name starts after exactly one blank: it may begin with blanks.
        const qsizetype nameStart = words[month + 2].end + 1;
        if (nameStart >= line.size())
            return std::nullopt;
        QByteArray raw = line.mid(nameStart);
        ListLine parsed;
        parsed.entry.isDirectory = line[0] == 'd';
        parsed.entry.isLink = line[0] == 'l';
        if (parsed.entry.isLink) {
            const qsizetype arrow = raw.indexOf(" -> ");
            // "latest -> v2" splits at 6 into latest and v2. Without an arrow, or with one at the
            // very start, the whole text stays the name.
            if (arrow > 0) {
                parsed.entry.linkTarget = DecodeName(raw.mid(arrow + 4));
                raw.truncate(arrow);
            }
        }
        parsed.entry.rawName = raw;
        parsed.entry.name = DecodeName(raw);
        parsed.entry.size = line[0] == '-' ? size : -1;
        parsed.entry.modified = modified;
        parsed.entry.dateOnly = words[month + 2].text.indexOf(':') < 0;
        return parsed;
    }
    return std::nullopt;
}

// "03-04-19  05:06PM       <DIR>          name" or "...  1234 name".
std::optional<ListLine> ParseDosLine(const QByteArray &line, const QDateTime &now)
{
    const QList<Word> words = Words(line, 3);
    if (words.size() < 3)
        return std::nullopt;
    const QDateTime modified = ParseListingTime(words[0].text + ' ' + words[1].text, now);
    if (!modified.isValid())
        return std::nullopt;
    ListLine parsed;
    qint64 size = -1;
    if (words[2].text == "<DIR>")
        parsed.entry.isDirectory = true;
    else if (!IsSize(words[2].text, &size))
        return std::nullopt;
    // Unlike in Unix lines, all blanks before the name count as padding here.
    qsizetype nameStart = words[2].end;
    while (nameStart < line.size() && line[nameStart] == ' ')
        ++nameStart;
    if (nameStart >= line.size())
        return std::nullopt;
    parsed.entry.rawName = line.mid(nameStart);
    parsed.entry.name = DecodeName(parsed.entry.rawName);
    parsed.entry.size = size;
    parsed.entry.modified = modified;
    return parsed;
}

} // namespace

// "fact=value;fact=value; name": the facts end at the first "; ".
static std::optional<ListLine> ParseMlsdLine(const QByteArray &line)
{
    // Cutting at the first "; " leaves later ones inside the name, and only one blank is dropped,
    // so a name may begin with blanks. Requiring an = before the cut turns away ordinary text.
    const qsizetype split = line.indexOf("; ");
    if (split <= 0 || !line.left(split).contains('='))
        return std::nullopt;
    ListLine parsed;
    RemoteEntry &entry = parsed.entry;
    entry.rawName = line.mid(split + 2);
    if (entry.rawName.isEmpty())
        return std::nullopt;
    entry.name = DecodeName(entry.rawName);
    bool typed = false;
    for (const QByteArray &fact : line.left(split).split(';')) {
        if (fact.isEmpty())
            continue;
        // A fact name is letters, digits, "." and "-" (RFC 3659, 7.5).
        const qsizetype equals = fact.indexOf('=');
        // One malformed fact rejects the whole line, so free text with a stray = is not taken for
        // an entry.
        if (equals <= 0)
            return std::nullopt;
        const QByteArray key = fact.left(equals).toLower();
        for (const char c : key) {
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-')
                return std::nullopt;
        }
        const QByteArray value = fact.mid(equals + 1);
        if (key == "type") {
            typed = true;
            // Lower case serves the comparison alone; the link target is cut from value, where its
            // case is kept.
            const QByteArray type = value.toLower();
            if (type == "cdir" || type == "pdir")
                parsed.ignorable = true;
            entry.isDirectory = type == "dir";
            entry.isLink = type.startsWith("os.unix=slink") || type.startsWith("os.unix=symlink");
            // ProFTPD names the target: "OS.unix=slink:/pub/data".
            const qsizetype colon = value.indexOf(':');
            if (entry.isLink && colon > 0)
                entry.linkTarget = QString::fromUtf8(value.mid(colon + 1));
        } else if (key == "size" || key == "sizd") {
            bool ok = false;
            const qint64 size = value.toLongLong(&ok);
            if (ok && key == "size")
                entry.size = size;
        } else if (key == "modify") {
            // UTC, YYYYMMDDHHMMSS with optional fractions.
            // Read by hand: a QDateTime parsed from text is local time, and
            // a local time costs a zone look-up for each of a huge folder's lines.
            const QDateTime modified = MlsdTime(value);
            if (modified.isValid() && modified.date().year() >= 1900) {
                entry.modified = modified;
                entry.modifiedInUtc = true;
            }
        }
    }
    // Every server that lists with MLSD names the type; a line without is
    // something else.
    if (!typed)
        return std::nullopt;
    if (entry.isDirectory || entry.isLink)
        entry.size = -1;   // the folder's or link's own, not what it holds
    return parsed;
}

std::optional<ListLine> ParseListLine(QByteArray line, const QDateTime &now)
{
    while (line.endsWith('\r') || line.endsWith('\n'))
        line.chop(1);
    if (line.isEmpty() || line.startsWith("total "))
        return ListLine{{}, true};
    std::optional<ListLine> parsed = ParseUnixLine(line, now);
    if (!parsed)
        parsed = ParseDosLine(line, now);
    if (!parsed)
        parsed = ParseMlsdLine(line);
    if (!parsed)
        return std::nullopt;
    const QByteArray &raw = parsed->entry.rawName;
    // Checked after parsing, on the raw bytes, so it holds for the three formats alike.
    if (raw == "." || raw == "..")
        return ListLine{{}, true};
    return parsed;
}
