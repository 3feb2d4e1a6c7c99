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
    text.replace("&amp;", "&");
    return text;
}

// The text between tags, as a reader sees it.
QByteArray PlainText(const QByteArray &html)
{
    QByteArray text;
    bool inTag = false;
    for (const char c : html) {
        if (c == '<')
            inTag = true;
        else if (c == '>')
            inTag = false;
        else if (!inTag)
            text += c;
    }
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
        end = tag.indexOf(quote, start);
    } else {
        end = start;
        while (end < tag.size() && tag[end] != ' ' && tag[end] != '>')
            ++end;
    }
    return end < 0 ? QByteArray() : DecodeEntities(tag.mid(start, end - start));
}

const char *const MonthNames[] = {"jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};

// "2016-09-02 03:12" (Apache's table), "02-Sep-2016 03:12" (Apache's <pre>,
// nginx); seconds when given. The server's clock, no zone, as FTP lists.
QDateTime ListedTime(const QString &text, qsizetype *end)
{
    static const QRegularExpression iso(QStringLiteral("(\\d{4})-(\\d{2})-(\\d{2})[ T](\\d{2}):(\\d{2})(?::(\\d{2}))?"));
    static const QRegularExpression named(
        QStringLiteral("(\\d{1,2})-([A-Za-z]{3})-(\\d{4}) (\\d{2}):(\\d{2})(?::(\\d{2}))?"));
    QRegularExpressionMatch match = iso.match(text);
    QDate date;
    if (match.hasMatch()) {
        date = QDate(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    } else {
        match = named.match(text);
        if (!match.hasMatch())
            return {};
        const QString month = match.captured(2).toLower();
        for (int i = 0; i < 12; ++i) {
            if (month == QLatin1String(MonthNames[i]))
                date = QDate(match.captured(3).toInt(), i + 1, match.captured(1).toInt());
        }
    }
    const QTime time(match.captured(4).toInt(), match.captured(5).toInt(), match.captured(6).toInt());
    if (!date.isValid() || !time.isValid())
        return {};
    *end = match.capturedEnd(0);
    return QDateTime(date, time);
}

// The size after the time: "400123" exact, "391K" or "1.2M" rounded, "-" none.
void ReadSize(const QString &text, RemoteEntry *entry)
{
    static const QRegularExpression size(QStringLiteral("^\\s*(\\d+(?:\\.\\d+)?)([KMGTP]?)(?:\\s|$)"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = size.match(text);
    if (!match.hasMatch())
        return;
    if (match.captured(2).isEmpty() && !match.captured(1).contains(u'.')) {
        entry->size = match.captured(1).toLongLong();
        return;
    }
    entry->sizeRounded = true;
}

// A name as a listing gives it; a name no folder can hold is no entry.
bool SetName(RemoteEntry *entry, const QByteArray &rawName)
{
    entry->rawName = rawName;
    if (rawName.isEmpty() || rawName.contains('/') || rawName.contains('\0') || rawName == "." || rawName == "..")
        return false;
    QString name = QString::fromUtf8(rawName);
    if (name.contains(QChar::ReplacementCharacter))
        name = QString::fromLatin1(rawName);
    entry->name = name;
    return true;
}

// nginx's json form: "mtime" in HTTP's date form, in GMT.
std::optional<RemoteEntry> JsonEntry(QByteArray line)
{
    line = line.trimmed();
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
    entry.modified = QLocale::c().toDateTime(mtime.mid(mtime.indexOf(u',') + 1).trimmed(),
                                             QStringLiteral("d MMM yyyy HH:mm:ss 'GMT'"));
    if (!entry.isDirectory && object.value(QStringLiteral("size")).isDouble())
        entry.size = qint64(object.value(QStringLiteral("size")).toDouble());
    return entry;
}

// nginx's xml form: "mtime" in ISO 8601, in UTC; the name escaped as XML text.
std::optional<RemoteEntry> XmlEntry(const QByteArray &line)
{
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
                entry.modified = QDateTime(modified.toUTC().date(), modified.toUTC().time());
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
    while (at >= 0) {
        const qsizetype tagEnd = line.indexOf('>', at);
        if (tagEnd < 0)
            break;
        const QByteArray href = HrefOf(line.mid(at, tagEnd - at));
        const qsizetype close = FindNoCase(line, "</a>", tagEnd);
        const qsizetype next = FindNoCase(line, "<a ", close < 0 ? tagEnd : close);
        const qsizetype restStart = close < 0 ? tagEnd + 1 : close + 4;
        const QByteArray rest = line.mid(restStart, (next < 0 ? line.size() : next) - restStart);
        at = next;

        // Entries of this folder only: no parent, no query, no other place.
        if (href.isEmpty() || href.startsWith('?') || href.startsWith('#') || href.startsWith('/')
            || href.contains("://") || href.startsWith("..") || href == "./" || href.contains('?')
            || href.startsWith("mailto:"))
            continue;
        RemoteEntry entry;
        QByteArray path = href;
        if (path.endsWith('/')) {
            entry.isDirectory = true;
            path.chop(1);
        }
        if (path.startsWith("./"))
            path.remove(0, 2);
        if (path.isEmpty() || path.contains('/'))
            continue;
        // No file of a folder has "/" or NUL in its name, whatever the link says.
        if (!SetName(&entry, QByteArray::fromPercentEncoding(path)))
            continue;
        const QString text = QString::fromUtf8(PlainText(rest));
        qsizetype timeEnd = 0;
        entry.modified = ListedTime(text, &timeEnd);
        if (entry.modified.isValid() && !entry.isDirectory)
            ReadSize(text.mid(timeEnd), &entry);
        entries << entry;
    }
    return entries;
}
