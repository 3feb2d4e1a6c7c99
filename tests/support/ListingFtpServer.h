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

#include <fcntl.h>
#include <unistd.h>

// The shared test FTP server, started for one test case.
class ListingFtpServer {
public:
    // root: the folder served; "--mute" serves a port that never answers.
    // hugeEntries: what a folder named "huge" lists.
    bool start(const QString &root, int hugeEntries = 0)
    {
        FtpTestServer::Options options;
        options.mute = root == QLatin1String("--mute");
        options.huge = hugeEntries;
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

// Names archives really send:
//   odd/  target/ (inside.txt "inside")  linkdir -> target  linkfile -> target/inside.txt
//         "a\xe7\xe3o.txt" (Latin-1 bytes) "latin"  "x/" (a file) "slash"
//         and a line no listing parser reads
//   huge/ listed with as many entries as the server was told
inline bool CreateOddNamesFixture(const QString &root)
{
    QDir dir(root);
    if (!dir.mkpath(QStringLiteral("odd/target")) || !dir.mkpath(QStringLiteral("huge")))
        return false;
    const auto write = [](const QByteArray &path, const QByteArray &content) {
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0)
            return false;
        const bool written = ::write(fd, content.constData(), size_t(content.size())) == content.size();
        return ::close(fd) == 0 && written;
    };
    const QByteArray odd = QFile::encodeName(dir.filePath(QStringLiteral("odd")));
    return write(odd + "/target/inside.txt", "inside") && write(odd + "/a\xe7\xe3o.txt", "latin")
           && write(odd + "/x{slash}", "slash") && write(odd + "/{junkline}", "")
           && ::symlink("target", QByteArray(odd + "/linkdir").constData()) == 0
           && ::symlink("target/inside.txt", QByteArray(odd + "/linkfile").constData()) == 0;
}
