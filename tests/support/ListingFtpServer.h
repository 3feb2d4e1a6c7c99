#pragma once

#include "FtpTestServer.h"

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTimeZone>
#include <QUrl>

#include <memory>

// The shared test FTP server, started for one test case.
class ListingFtpServer {
public:
    // root: the folder served; "--mute" serves a port that never answers.
    bool start(const QString &root)
    {
        FtpTestServer::Options options;
        options.mute = root == QLatin1String("--mute");
        m_server = std::make_unique<FtpTestServer>(options.mute ? QDir::tempPath() : root, options);
        return m_server->isRunning();
    }

    void stop()
    {
        if (m_server)
            m_server->stop();
    }

    quint16 port() const { return m_server ? m_server->port() : 0; }

    QUrl url(const QString &path) const
    {
        QUrl result;
        result.setScheme(QStringLiteral("ftp"));
        result.setHost(QStringLiteral("127.0.0.1"));
        result.setPort(port());
        result.setPath(path);
        return result;
    }

private:
    std::unique_ptr<FtpTestServer> m_server;
};

// The folder tree the listing tests browse:
//   pub/  alpha/ (inner.txt "in")  "Beta dir"/  empty/
//         b.txt "hello\n" (2019-03-04 05:06 UTC)  "a file #1%.txt" "12"
//         "ção.crx" "xyz"  "<script>alert(1)</script>.zip" "abc"
// The server lists "{slash}" as "/".
inline bool CreateListingFixture(const QString &root)
{
    QDir dir(root);
    if (!dir.mkpath(QStringLiteral("pub/alpha")) || !dir.mkpath(QStringLiteral("pub/Beta dir"))
        || !dir.mkpath(QStringLiteral("pub/empty")))
        return false;
    const auto write = [&dir](const QString &path, const QByteArray &content) {
        QFile file(dir.filePath(path));
        return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
    };
    if (!write(QStringLiteral("pub/alpha/inner.txt"), "in") || !write(QStringLiteral("pub/b.txt"), "hello\n")
        || !write(QStringLiteral("pub/a file #1%.txt"), "12") || !write(QStringLiteral("pub/ção.crx"), "xyz")
        || !write(QStringLiteral("pub/<script>alert(1)<{slash}script>.zip"), "abc"))
        return false;
    QFile dated(dir.filePath(QStringLiteral("pub/b.txt")));
    return dated.open(QIODevice::ReadWrite)
           && dated.setFileTime(QDateTime(QDate(2019, 3, 4), QTime(5, 6), QTimeZone::utc()),
                                QFileDevice::FileModificationTime);
}
