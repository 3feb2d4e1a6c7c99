/*
 * Parses the settings line by line into a copy and hands the copy over only once the whole text
 * has passed. Each server goes through IsLoopback and each number through ReadNumber. The first
 * line that fails ends the parsing with a message giving its number, and the caller's settings
 * stay as they were.
 */
#include "cli/LocalSettings.h"

#include <QFile>
#include <QRegularExpression>
#include <QUrl>

namespace {

bool IsLoopback(const QUrl &url)
{
    // Text before an @ is user info, not the host: in "localhost@other" the host is "other". A URL
    // with any user info is refused.
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return false;
    static const QRegularExpression ipv4Loopback(QStringLiteral("^127\\.\\d{1,3}\\.\\d{1,3}\\.\\d{1,3}$"));
    const QString host = url.host();
    return host == u"localhost" || host == u"::1" || ipv4Loopback.match(host).hasMatch();
}

// Writes number only on success; both bounds are allowed.
bool ReadNumber(const QString &text, int low, int high, int *number)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < low || value > high)
        return false;
    *number = value;
    return true;
}

} // namespace

QString ApplyLocalSettings(const QString &path, AppSettings *settings)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QStringLiteral("não foi possível ler %1").arg(path);
    // Nothing of the compiled-in servers is kept: a test never reaches the network.
    AppSettings changed = *settings;
    changed.rbmcHost.clear();
    changed.igsHost.clear();
    changed.glonassHost.clear();
    changed.sp3Mirrors.clear();
    int lineNumber = 0;
    while (!file.atEnd()) {
        ++lineNumber;
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        // The first "=" splits the line, so a value may contain more of them. Without one, equals
        // is -1 and the check below returns before the key is looked at.
        const qsizetype equals = line.indexOf(u'=');
        const QString key = line.left(equals).trimmed();
        const QString value = line.mid(equals + 1).trimmed();
        const QString bad = QStringLiteral("%1:%2: valor inválido para %3").arg(path).arg(lineNumber).arg(key);
        if (equals < 0) {
            return QStringLiteral("%1:%2: falta \"=\"").arg(path).arg(lineNumber);
        } else if (key == u"rbmc" || key == u"igs" || key == u"glonass") {
            // The scheme is added only to parse the value; what is stored is the value as written,
            // with its port.
            if (!IsLoopback(QUrl(QStringLiteral("ftp://") + value)))
                return QStringLiteral("%1:%2: só servidores locais são aceitos").arg(path).arg(lineNumber);
            (key == u"rbmc" ? changed.rbmcHost : key == u"igs" ? changed.igsHost : changed.glonassHost) = value;
        } else if (key == u"sp3-mirrors") {
            // A second sp3-mirrors line replaces the first instead of adding to it.
            changed.sp3Mirrors.clear();
            for (const QString &mirror : value.split(u';', Qt::SkipEmptyParts)) {
                const QString trimmed = mirror.trimmed();
                const QUrl url(trimmed);
                if (url.scheme() != u"ftp" || !IsLoopback(url))
                    return QStringLiteral("%1:%2: só servidores locais são aceitos").arg(path).arg(lineNumber);
                changed.sp3Mirrors << (trimmed.endsWith(u'/') ? trimmed : trimmed + u'/');
            }
        } else if (key == u"parallel-files") {
            if (!ReadNumber(value, 1, 16, &changed.fetch.parallelFiles))
                return bad;
        } else if (key == u"connect-timeout") {
            if (!ReadNumber(value, 1, 600, &changed.fetch.connectTimeoutSeconds))
                return bad;
        } else {
            return QStringLiteral("%1:%2: chave desconhecida: %3").arg(path).arg(lineNumber).arg(key);
        }
    }
    // The hosts were blanked at the start, so an empty one here was not named by any line.
    if (changed.rbmcHost.isEmpty() || changed.igsHost.isEmpty() || changed.glonassHost.isEmpty())
        return QStringLiteral("%1: rbmc, igs e glonass são obrigatórios").arg(path);
    *settings = changed;
    return {};
}
