/*
 * Turns one line of a web server's folder page into entries, and tells whether a line belongs to
 * such a page. ParseIndexLine picks the form: a JSON object, an XML element, or HTML, where it
 * walks the links and reads the text around each. In HTML the time is looked for after the link
 * first, then in columns before it, and the size is read from where the time ended. Every name
 * passes through SetName, which can refuse the entry. Nothing is remembered between calls, so an
 * entry must stand whole on its line.
 */
#include "core/listing/IndexPageParsing.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QRegularExpression>
#include <QUrl>

#include <optional>

namespace {

qsizetype FindNoCase(const QByteArray &text, const char *what, qsizetype from)
{
    const QByteArray needle(what);
    for (qsizetype i = from; i + needle.size() <= text.size(); ++i) {
        if (qstrnicmp(text.constData() + i, needle.constData(), needle.size()) == 0)
            return i;
    }
    return -1;
}

QByteArray DecodeEntities(QByteArray text)
{
    text.replace("&nbsp;", " ");
    text.replace("&lt;", "<");
    text.replace("&gt;", ">");
    text.replace("&quot;", "\"");
    text.replace("&#39;", "'");
    text.replace("&#x27;", "'");
    // Last, so that text is decoded only once: "&amp;lt;" must end as "&lt;", and with this line
    // first it would go on to "<".
    text.replace("&amp;", "&");
    return text;
}

// The text between tags, as a reader sees it: a tag parts the cells
// (lighttpd's "<td>04:00:00</td><td>32.9K</td>").
QByteArray PlainText(const QByteArray &html)
{
    QByteArray text;
    bool inTag = false;
    for (const char c : html) {
        if (c == '<') {
            inTag = true;
            text += ' ';
        } else if (c == '>') {
            inTag = false;
        } else if (!inTag) {
            text += c;
        }
    }
    // Decoded after the tags are gone: "&lt;DIR&gt;" becomes the "<DIR>" that ReadLsColumns looks
    // for, and decoded earlier it would be dropped as a tag.
    return DecodeEntities(text);
}

// The href of the tag that starts at `at`; empty when it has none.
QByteArray HrefOf(const QByteArray &tag)
{
    const qsizetype href = FindNoCase(tag, "href=", 0);
    if (href < 0)
        return {};
    qsizetype start = href + 5;
    if (start >= tag.size())
        return {};
    const char quote = tag[start];
    qsizetype end;
    if (quote == '"' || quote == '\'') {
        ++start;
        // A quote that is never closed gives -1, and the link then counts as having no href.
        end = tag.indexOf(quote, start);
    } else {
        end = start;
        while (end < tag.size() && tag[end] != ' ' && tag[end] != '>')
            ++end;
    }
    return end < 0 ? QByteArray() : DecodeEntities(tag.mid(start, end - start));
}

const char *const MonthNames[] = {"jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};

// Takes the English short name in any case and gives 1 to 12, or 0 for anything else, which makes
// no valid QDate.
int MonthOf(const QString &name)
{
    const QString lower = name.toLower();
    for (int i = 0; i < 12; ++i) {
        if (lower == QLatin1String(MonthNames[i]))
            return i + 1;
    }
    return 0;
}

// "2016-09-02 03:12" (Apache's table), "02-Sep-2016 03:12" (Apache's <pre>,
// nginx), "2024-Sep-02 04:00:00" (lighttpd), "02Sep2024 04:00" (mini_httpd);
// seconds when given. The server's clock, no zone, as FTP lists.
QDateTime ListedTime(const QString &text, qsizetype *end)
{
    struct Form {
        QRegularExpression pattern;
        int year, month, day;   // capture groups; a month of letters is named
    };
    // Groups 4 to 6 are the hour, minute and second in each form; only the date's groups change
    // place. For "02-Sep-2016 03:12" the year is group 3, the month 2 and the day 1.
    static const Form forms[] = {
        {QRegularExpression(QStringLiteral("(\\d{4})-(\\d{2})-(\\d{2})[ T](\\d{2}):(\\d{2})(?::(\\d{2}))?")), 1, 2, 3},
        {QRegularExpression(QStringLiteral("(\\d{1,2})-([A-Za-z]{3})-(\\d{4}) (\\d{2}):(\\d{2})(?::(\\d{2}))?")), 3, 2, 1},
        {QRegularExpression(QStringLiteral("(\\d{4})-([A-Za-z]{3})-(\\d{2}) (\\d{2}):(\\d{2})(?::(\\d{2}))?")), 1, 2, 3},
        {QRegularExpression(QStringLiteral("(\\d{2})([A-Za-z]{3})(\\d{4}) (\\d{2}):(\\d{2})(?::(\\d{2}))?")), 3, 2, 1},
    };
    // The first form found anywhere in the text decides: if its date or time is impossible, later
    // forms are not tried and end stays as it was.
    for (const Form &form : forms) {
        const QRegularExpressionMatch match = form.pattern.match(text);
        if (!match.hasMatch())
            continue;
        const QString month = match.captured(form.month);
        const int monthNumber = month.at(0).isDigit() ? month.toInt() : MonthOf(month);
        const QDate date(match.captured(form.year).toInt(), monthNumber, match.captured(form.day).toInt());
        const QTime time(match.captured(4).toInt(), match.captured(5).toInt(), match.captured(6).toInt());
        if (!date.isValid() || !time.isValid())
            return {};
        *end = match.capturedEnd(0);
        return QDateTime(date, time);
    }
    return {};
}

// "32.9" "K" as bytes; "kB" and "K" alike.
qint64 RoundedBytes(double value, const QString &unit)
{
    // The letter's place plus one is the power of 1024: K is 1, M is 2, up to P at 5. So 32.9 K is
    // 33689.6, cut to 33689 bytes.
    const int power = QStringLiteral("KMGTP").indexOf(unit.left(1).toUpper()) + 1;
    double bytes = value;
    for (int i = 0; i < power; ++i)
        bytes *= 1024;
    return qint64(bytes);
}

// webfs lists as ls does, before the link: "Sep 02  2024    32 kB " or
// "Dec 19 22:56     1234 ", "<DIR>" for a folder. A time without a year is
// of the last twelve months.
void ReadLsColumns(const QString &text, RemoteEntry *entry)
{
    // Tied to the end of the text, since the columns stand right before the link. Group 3 is the
    // year, or 4 and 5 the time; group 6 is the size and 7 its unit, both empty for "<DIR>".
    static const QRegularExpression columns(QStringLiteral(
        "([A-Za-z]{3}) +(\\d{1,2}) +(?:(\\d{4})|(\\d{2}):(\\d{2})) +(?:(\\d+)( [kMGT]B)?|<DIR>) *$"));
    const QRegularExpressionMatch match = columns.match(text);
    const int month = match.hasMatch() ? MonthOf(match.captured(1)) : 0;
    if (month == 0)
        return;
    const QDate today = QDate::currentDate();
    const bool withYear = !match.captured(3).isEmpty();
    int year = withYear ? match.captured(3).toInt() : today.year();
    // A month that has not begun yet must be last year's: read in March 2025, "Dec 19 22:56" is of
    // December 2024.
    if (!withYear && QDate(year, month, 1) > today)
        --year;
    const QDate date(year, month, match.captured(2).toInt());
    if (!date.isValid())
        return;
    entry->modified = QDateTime(date, withYear ? QTime(0, 0) : QTime(match.captured(4).toInt(), match.captured(5).toInt()));
    // Midnight above only fills a gap; this flag makes MatchesListing and ListingLeavesDoubt
    // compare days instead of minutes.
    entry->dateOnly = withYear;
    if (!match.captured(6).isEmpty() && !entry->isDirectory) {
        entry->sizeRounded = !match.captured(7).isEmpty();
        if (entry->sizeRounded)
            entry->roundedSize = RoundedBytes(match.captured(6).toDouble(), match.captured(7).trimmed());
        else
            entry->size = match.captured(6).toLongLong();
    }
}

// The size after the time: "400123" exact, "391K" or "1.2M" rounded, "-" none.
void ReadSize(const QString &text, RemoteEntry *entry)
{
    // The number must open the text and be followed by a space or the end, so "-" matches nothing
    // and size stays -1.
    static const QRegularExpression size(QStringLiteral("^\\s*(\\d+(?:\\.\\d+)?)([KMGTP]?)(?:\\s|$)"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = size.match(text);
    if (!match.hasMatch())
        return;
    if (match.captured(2).isEmpty() && !match.captured(1).contains(u'.')) {
        entry->size = match.captured(1).toLongLong();
        return;
    }
    // size stays -1 here, so the rounded figure cannot pass for an exact one: "391K" gives 400384
    // in roundedSize alone.
    entry->sizeRounded = true;
    entry->roundedSize = RoundedBytes(match.captured(1).toDouble(), match.captured(2));
}

// A name as a listing gives it; a name no folder can hold is no entry.
bool SetName(RemoteEntry *entry, const QByteArray &rawName)
{
    entry->rawName = rawName;
    if (rawName.isEmpty() || rawName.contains('/') || rawName.contains('\0') || rawName == "." || rawName == "..")
        return false;
    QString name = QString::fromUtf8(rawName);
    // fromUtf8 puts this character where bytes are not UTF-8. Latin-1 has a character for each
    // byte, so a lone 0xE9 reads as "é", and rawName still holds the byte.
    if (name.contains(QChar::ReplacementCharacter))
        name = QString::fromLatin1(rawName);
    entry->name = name;
    return true;
}

// nginx's json form: "mtime" in HTTP's date form, in GMT.
std::optional<RemoteEntry> JsonEntry(QByteArray line)
{
    line = line.trimmed();
    // Commas part the objects of the array; this one is parsed alone, where a comma left behind
    // would make fromJson fail.
    if (line.endsWith(','))
        line.chop(1);
    if (!line.startsWith('{') || !line.endsWith('}'))
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(line);
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    RemoteEntry entry;
    if (!SetName(&entry, object.value(QStringLiteral("name")).toString().toUtf8()))
        return std::nullopt;
    const QString type = object.value(QStringLiteral("type")).toString();
    entry.isDirectory = type == u"directory";
    // "Sat, 19 Dec 2026 22:15:45 GMT", English whatever the locale.
    const QString mtime = object.value(QStringLiteral("mtime")).toString();
    // The weekday is cut off at the comma; without one, indexOf gives -1 and the whole text is
    // kept. 'GMT' is matched as plain letters, so the result is not itself marked as UTC, and
    // modifiedInUtc has to say so.
    entry.modified = QLocale::c().toDateTime(mtime.mid(mtime.indexOf(u',') + 1).trimmed(),
                                             QStringLiteral("d MMM yyyy HH:mm:ss 'GMT'"));
    entry.modifiedInUtc = entry.modified.isValid();
    if (!entry.isDirectory && object.value(QStringLiteral("size")).isDouble())
        entry.size = qint64(object.value(QStringLiteral("size")).toDouble());
    return entry;
}

// nginx's xml form: "mtime" in ISO 8601, in UTC; the name escaped as XML text.
std::optional<RemoteEntry> XmlEntry(const QByteArray &line)
{
    // The back reference makes the closing tag agree with the opening one. Group 2 takes the
    // attributes as one piece, which the second pattern splits, so their order does not matter.
    static const QRegularExpression element(
        QStringLiteral("<(file|directory|other)((?:\\s+[a-z]+=\"[^\"]*\")*)\\s*>([^<]*)</\\1>"));
    static const QRegularExpression attribute(QStringLiteral("([a-z]+)=\"([^\"]*)\""));
    const QRegularExpressionMatch match = element.match(QString::fromUtf8(line));
    if (!match.hasMatch() || match.captured(1) == u"other")
        return std::nullopt;
    RemoteEntry entry;
    if (!SetName(&entry, DecodeEntities(match.captured(3).toUtf8())))
        return std::nullopt;
    entry.isDirectory = match.captured(1) == u"directory";
    for (auto it = attribute.globalMatch(match.captured(2)); it.hasNext();) {
        const QRegularExpressionMatch pair = it.next();
        if (pair.captured(1) == u"mtime") {
            const QDateTime modified = QDateTime::fromString(pair.captured(2), Qt::ISODate);
            if (modified.isValid())
            {
                // modified holds a bare clock in the other forms, so the UTC digits are copied
                // into a time without a zone. "2016-09-02T03:12:00Z" stays 03:12, which AsUtc in
                // ListedFiles.cpp later labels UTC again.
                entry.modified = QDateTime(modified.toUTC().date(), modified.toUTC().time());
                entry.modifiedInUtc = true;
            }
        } else if (pair.captured(1) == u"size" && !entry.isDirectory) {
            bool ok = false;
            const qint64 size = pair.captured(2).toLongLong(&ok);
            if (ok)
                entry.size = size;
        }
    }
    return entry;
}

} // namespace

bool IsListingMarkup(const QByteArray &line)
{
    const QByteArray trimmed = line.trimmed();
    return FindNoCase(line, "<a ", 0) >= 0 || FindNoCase(line, "index of", 0) >= 0 || trimmed == "["
        || trimmed == "[]" || trimmed.startsWith("<list>") || trimmed == "<list/>" || trimmed.startsWith("<?xml");
}

QList<RemoteEntry> ParseIndexLine(const QByteArray &line)
{
    const QByteArray start = line.trimmed().left(1);
    if (start == "{") {
        if (std::optional<RemoteEntry> entry = JsonEntry(line))
            return {*entry};
        return {};
    }
    if (line.contains("<file ") || line.contains("<directory ")) {
        if (std::optional<RemoteEntry> entry = XmlEntry(line))
            return {*entry};
        return {};
    }
    QList<RemoteEntry> entries;
    qsizetype at = FindNoCase(line, "<a ", 0);
    qsizetype before = 0;   // where the text before this link starts
    while (at >= 0) {
        // Only the first link of a line can have a lead: after it, before equals at, since the
        // text between two links goes to the left one as its rest.
        const QByteArray lead = line.mid(before, at - before);
        const qsizetype tagEnd = line.indexOf('>', at);
        if (tagEnd < 0)
            break;
        const QByteArray href = HrefOf(line.mid(at, tagEnd - at));
        const qsizetype close = FindNoCase(line, "</a>", tagEnd);
        const qsizetype next = FindNoCase(line, "<a ", close < 0 ? tagEnd : close);
        const qsizetype restStart = close < 0 ? tagEnd + 1 : close + 4;
        const QByteArray rest = line.mid(restStart, (next < 0 ? line.size() : next) - restStart);
        // Moved on before the checks below, since a continue there would otherwise meet the same
        // link for ever.
        at = next;
        before = next;

        // Entries of this folder only: no parent, no query, no other place.
        if (href.isEmpty() || href.startsWith('?') || href.startsWith('#') || href.startsWith('/')
            || href.contains("://") || href.startsWith("..") || href == "./" || href.contains('?')
            || href.startsWith("mailto:"))
            continue;
        RemoteEntry entry;
        QByteArray path = href;
        // The closing slash must go before the check for "/" below: "sub/" is the folder sub,
        // while "sub/file" lies in another folder and is skipped.
        if (path.endsWith('/')) {
            entry.isDirectory = true;
            path.chop(1);
        }
        if (path.startsWith("./"))
            path.remove(0, 2);
        // This sees only plain slashes; an escaped one, as in "a%2Fb", appears on decoding and is
        // refused by SetName.
        if (path.isEmpty() || path.contains('/'))
            continue;
        // No file of a folder has "/" or NUL in its name, whatever the link says.
        if (!SetName(&entry, QByteArray::fromPercentEncoding(path)))
            continue;
        const QString text = QString::fromUtf8(PlainText(rest));
        qsizetype timeEnd = 0;
        entry.modified = ListedTime(text, &timeEnd);
        // Starting where the time ended keeps the digits of the date from being taken for the
        // size. A folder's size stays unknown.
        if (entry.modified.isValid() && !entry.isDirectory)
            ReadSize(text.mid(timeEnd), &entry);
        if (!entry.modified.isValid())
            ReadLsColumns(QString::fromUtf8(PlainText(lead)), &entry);
        entries << entry;
    }
    return entries;
}
