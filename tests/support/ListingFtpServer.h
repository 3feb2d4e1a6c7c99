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
    // hugeEntries: what a folder named "huge" lists. listOnly: MLSD is
    // refused, as vsftpd does, so LIST shows links as links.
    bool start(const QString &root, int hugeEntries = 0, bool listOnly = false)
    {
        FtpTestServer::Options options;
        options.mute = root == QLatin1String("--mute");
        options.huge = hugeEntries;
        options.refuseMlsd = listOnly;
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

// The trees are made by the server's Python (listing_fixture.py): names with
// Latin-1 bytes or '<', and links, are not for every system to make.
inline bool RunListingFixtureScript(const QString &kind, const QString &root)
{
    HostProcess script;
    script.start(FtpTestServer::pythonPath(), {SupportScript(QStringLiteral("listing_fixture.py")), kind, root});
    return script.waitForFinished(30000) && script.exitStatus() == QProcess::NormalExit && script.exitCode() == 0;
}

// The folder tree the listing tests browse:
//   pub/  alpha/ (inner.txt "in")  "Beta dir"/  empty/
//         b.txt "hello\n" (2019-03-04 05:06 UTC)  "a file #1%.txt" "12"
//         "ção.crx" "xyz"  "<script>alert(1)</script>.zip" "abc"
// The server lists "{slash}" as "/".
inline bool CreateListingFixture(const QString &root)
{
    return RunListingFixtureScript(QStringLiteral("listing"), root);
}

// Names archives really send:
//   odd/  target/ (inside.txt "inside")  linkdir -> target  linkfile -> target/inside.txt
//         "a\xe7\xe3o.txt" (Latin-1 bytes) "latin"  "x/" (a file) "slash"
//         and a line no listing parser reads
//   huge/ listed with as many entries as the server was told
inline bool CreateOddNamesFixture(const QString &root)
{
    return RunListingFixtureScript(QStringLiteral("odd"), root);
}
