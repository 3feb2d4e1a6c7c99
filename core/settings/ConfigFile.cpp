/*
 * Holds a settings file as raw lines and works on those lines whenever a section is asked for or
 * replaced. Reading fills the list, each lookup parses it afresh, replacing a section swaps its
 * lines, and writing joins them all again. The single-key lookups go through the section parser,
 * so they follow the same rules for quotes and repeated keys. To change an existing file, read it
 * first: writing puts out just the lines held here.
 */
#include "core/settings/ConfigFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

// The mark counts only at the start of a line; after a value, '#' and ';' belong to the value.
bool IsComment(const QString &trimmed)
{
    return trimmed.startsWith(u'#') || trimmed.startsWith(u';');
}

// The name of a "[section]" line, or a null string for any other line.
QString SectionName(const QString &trimmed)
{
    // "[ a ]" gives "a". A line with text after the bracket, such as "[a] ; note", is no header,
    // so the lines below it still count towards the section above.
    if (trimmed.size() < 2 || !trimmed.startsWith(u'[') || !trimmed.endsWith(u']'))
        return {};
    return trimmed.mid(1, trimmed.size() - 2).trimmed();
}

} // namespace

bool ConfigFile::read(const QString &path, QString *error)
{
    // The old lines go first, so a missing file or a failed read leaves the object empty, not
    // holding the previous file.
    m_lines.clear();
    const QFileInfo info(path);
    if (!info.exists())
        return true;
    if (info.isDir()) {
        if (error)
            *error = QStringLiteral("é uma pasta");
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    const QByteArray bytes = file.readAll();
    // A file that opens but cannot be read (/proc/self/mem, a failing disk)
    // is no empty file.
    if (file.error() != QFileDevice::NoError) {
        if (error)
            *error = file.errorString();
        return false;
    }
    QString text = QString::fromUtf8(bytes);
    // Notepad saves UTF-8 with a byte order mark (and CRLF): the mark is not
    // part of the first line.
    if (text.startsWith(QChar(0xfeff)))
        text.remove(0, 1);
    // Lines are kept without their CR and write() joins them with "\n", so a CRLF file comes back
    // with LF.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    // "a\nb\n" splits into "a", "b" and an empty piece. Dropping that piece keeps the file from
    // growing by a blank line each time it is read and written, since write() adds the final "\n"
    // itself.
    m_lines = text.split(u'\n');
    if (!m_lines.isEmpty() && m_lines.last().isEmpty())
        m_lines.removeLast();
    return true;
}

ConfigFile::Entries ConfigFile::section(const QString &name) const
{
    Entries entries;
    bool inside = false;
    for (const QString &line : m_lines) {
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || IsComment(trimmed))
            continue;
        const QString header = SectionName(trimmed);
        if (!header.isNull()) {
            // Set again at each header, so a section that appears twice gives the entries of both
            // blocks. Names must match in case too.
            inside = header == name;
            continue;
        }
        if (!inside)
            continue;
        // The first '=' divides the line: "a=b=c" is key "a" with value "b=c". A line without '='
        // is a key with a null value.
        const qsizetype equals = trimmed.indexOf(u'=');
        const QString key = (equals < 0 ? trimmed : trimmed.left(equals)).trimmed();
        const QString value = equals < 0 ? QString() : unquote(trimmed.mid(equals + 1));
        bool replaced = false;
        // A repeated key keeps its first place and takes the last value: a=1, b=2, a=3 gives a=3,
        // b=2.
        for (auto &entry : entries) {
            if (entry.first == key) {
                entry.second = value;
                replaced = true;
            }
        }
        if (!replaced)
            entries.append({key, value});
    }
    return entries;
}

bool ConfigFile::contains(const QString &sectionName, const QString &key) const
{
    for (const auto &entry : section(sectionName)) {
        if (entry.first == key)
            return true;
    }
    return false;
}

QString ConfigFile::value(const QString &sectionName, const QString &key, const QString &fallback) const
{
    // The fallback stands in for an absent key only; "key=" gives an empty string.
    for (const auto &entry : section(sectionName)) {
        if (entry.first == key)
            return entry.second;
    }
    return fallback;
}

void ConfigFile::setSection(const QString &name, const Entries &entries)
{
    // Only values are quoted. A key is written as it is, so it must hold no '=' or line break and
    // must not begin like a comment or header.
    QStringList replacement{QStringLiteral("[%1]").arg(name)};
    for (const auto &entry : entries)
        replacement << entry.first + u'=' + quote(entry.second);

    qsizetype begin = -1;
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        if (SectionName(m_lines.at(i).trimmed()) == name) {
            begin = i;
            break;
        }
    }
    if (begin < 0) {
        // A blank line sets the new section off from the text above it, unless one is there
        // already or the file is empty.
        if (!m_lines.isEmpty() && !m_lines.last().trimmed().isEmpty())
            m_lines << QString();
        m_lines << replacement;
        return;
    }
    // With the lines [a], x=1, blank, # note, [b], end runs to 4 and then steps back to 2, so just
    // [a] and x=1 are replaced. Comments between the section's entries are removed with them.
    qsizetype end = begin + 1;
    while (end < m_lines.size() && SectionName(m_lines.at(end).trimmed()).isNull())
        ++end;
    // Comments and blank lines just before the next section belong to it.
    while (end > begin + 1) {
        const QString trimmed = m_lines.at(end - 1).trimmed();
        if (!trimmed.isEmpty() && !IsComment(trimmed))
            break;
        --end;
    }
    m_lines.remove(begin, end - begin);
    for (qsizetype i = 0; i < replacement.size(); ++i)
        m_lines.insert(begin + i, replacement.at(i));
}

bool ConfigFile::write(const QString &path, QString *error) const
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) {
        if (error)
            *error = QStringLiteral("não foi possível criar a pasta %1").arg(folder);
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    // The result needs no check here: QSaveFile remembers a failed write and commit() then returns
    // false, leaving the old file in place.
    file.write((m_lines.join(u'\n') + u'\n').toUtf8());
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

QString ConfigFile::quote(const QString &value)
{
    // Blanks at the ends need quotes because unquote() trims a bare value, and a line break left
    // as it is would split the entry in two.
    bool needsQuotes = value.startsWith(u'@') || value != value.trimmed();
    for (const QChar c : value)
        needsQuotes = needsQuotes || c == u';' || c == u',' || c == u'"' || c == u'\\' || c == u'#' || c == u'='
                      || c.unicode() < 0x20;
    if (!needsQuotes)
        return value;
    QString quoted = QStringLiteral("\"");
    // Control characters without a short escape become \x and four hex digits, U+0001 giving
    // \x0001. The full width matters: unquote() takes up to four digits, so with fewer it would
    // swallow a digit that follows in the value.
    for (const QChar c : value) {
        if (c == u'"' || c == u'\\')
            quoted += u'\\' + QString(c);
        else if (c == u'\n')
            quoted += QLatin1String("\\n");
        else if (c == u'\t')
            quoted += QLatin1String("\\t");
        else if (c == u'\r')
            quoted += QLatin1String("\\r");
        else if (c.unicode() < 0x20)
            quoted += QStringLiteral("\\x%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            quoted += c;
    }
    return quoted + u'"';
}

QString ConfigFile::unquote(const QString &raw)
{
    // A value that is not enclosed in quotes is returned trimmed, with its backslashes untouched.
    const QString text = raw.trimmed();
    if (text.size() < 2 || !text.startsWith(u'"') || !text.endsWith(u'"'))
        return text;
    QString value;
    for (qsizetype i = 1; i < text.size() - 1; ++i) {
        const QChar c = text.at(i);
        if (c == u'"')
            return text;   // several quoted parts: not a single string of ours
        // A backslash right before the closing quote has nothing to escape and stands for itself.
        if (c != u'\\' || i + 1 >= text.size() - 1) {
            value += c;
            continue;
        }
        const QChar next = text.at(++i);
        if (next == u'n') {
            value += u'\n';
        } else if (next == u't') {
            value += u'\t';
        } else if (next == u'r') {
            value += u'\r';
        } else if (next == u'x') {
            // Takes up to four hex digits, stopping before the closing quote: "\x41g" reads 41 and
            // gives "Ag". With no digits the conversion fails and the escape adds nothing. Four
            // digits fit one char16_t.
            qsizetype end = i + 1;
            while (end < text.size() - 1 && end < i + 5 && QStringLiteral("0123456789abcdefABCDEF").contains(text.at(end)))
                ++end;
            bool ok = false;
            const uint code = text.mid(i + 1, end - i - 1).toUInt(&ok, 16);
            if (ok)
                value += QChar(char16_t(code));
            // Steps back to the last digit, because the loop's ++i moves on from there.
            i = end - 1;
        } else {
            value += next;
        }
    }
    return value;
}
