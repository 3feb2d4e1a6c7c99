/*
 * Turns netrc text into a table of logins keyed by lower-case host name. The text is first cut
 * into a flat list of words, which the parser then walks in keyword and value pairs, storing a
 * pending entry when the next one begins or the words run out. The path constructor runs the same
 * parser on a file's content and then checks whether others may read the passwords it found.
 */
#include "core/transfer/NetrcFile.h"

#include "core/platform/Platform.h"

#include <QFile>
#include <QList>

#include <algorithm>

namespace {

// Blank-separated words; a word may be quoted ("a b"), with \" inside.
QList<QByteArray> Words(const QByteArray &text)
{
    QList<QByteArray> words;
    qsizetype i = 0;
    while (i < text.size()) {
        while (i < text.size() && QChar::isSpace(uchar(text[i])))
            ++i;
        if (i >= text.size())
            break;
        // A comment runs to the end of its line (an old entry kept beside the live one).
        if (text[i] == '#') {
            const qsizetype end = text.indexOf('\n', i);
            i = end < 0 ? text.size() : end + 1;
            continue;
        }
        QByteArray word;
        if (text[i] == '"') {
            for (++i; i < text.size() && text[i] != '"'; ++i) {
                if (text[i] == '\\' && i + 1 < text.size())
                    ++i;
                // A backslash drops out and the next character is taken as it is, so "a\"b" yields
                // a"b. Empty quotes still yield a word, which keeps keywords and values paired.
                word += text[i];
            }
            ++i;
        } else {
            while (i < text.size() && !QChar::isSpace(uchar(text[i])))
                word += text[i++];
        }
        words << word;
        // A macro runs to the next blank line and holds no credentials.
        if (word == "macdef") {
            const qsizetype end = text.indexOf("\n\n", i);
            i = end < 0 ? text.size() : end + 2;
            words.removeLast();
        }
    }
    return words;
}

} // namespace

QString NetrcFile::defaultPath()
{
    return Platform::DefaultNetrcFile();
}

NetrcFile::NetrcFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    *this = fromText(file.read(1024 * 1024));
    // Must follow the assignment above, which replaces the whole object and would wipe a warning
    // set earlier.
    const bool holdsPasswords = std::any_of(m_machines.cbegin(), m_machines.cend(),
                                            [](const Login &login) { return !login.password.isEmpty(); });
    if (holdsPasswords && Platform::OthersMayRead(path))
        m_exposureWarning = QStringLiteral("%1: outros usuários podem ler as senhas deste arquivo; proteja-o com "
                                           "chmod 600 %1")
                                .arg(path);
}

NetrcFile NetrcFile::fromText(const QByteArray &text)
{
    NetrcFile netrc;
    const QList<QByteArray> words = Words(text);
    QString machine;   // empty after "default"
    Login login;
    const auto keep = [&] {
        // The first entry for a host wins. Words before any "machine", and those after "default",
        // have no host and are dropped here.
        if (!machine.isEmpty() && !netrc.m_machines.contains(machine))
            netrc.m_machines.insert(machine, login);
    };
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QByteArray &word = words[i];
        const QByteArray value = i + 1 < words.size() ? words[i + 1] : QByteArray();
        if (word == "machine" || word == "default") {
            keep();
            machine = word == "machine" ? QString::fromUtf8(value).toLower() : QString();
            login = Login{};
            if (word == "machine")
                ++i;
        } else if (word == "login") {
            login.user = value;
            // Steps over the value, so that a user called "password" is not read as a keyword.
            ++i;
        } else if (word == "password") {
            login.password = value;
            ++i;
        } else if (word == "account") {
            ++i;
        }
    }
    keep();
    return netrc;
}

std::optional<NetrcFile::Login> NetrcFile::loginFor(const QString &host) const
{
    // Lower case matches the keys fromText stores, so "FTP.Example.org" finds "ftp.example.org".
    const auto found = m_machines.constFind(host.toLower());
    if (found == m_machines.constEnd())
        return std::nullopt;
    return *found;
}
