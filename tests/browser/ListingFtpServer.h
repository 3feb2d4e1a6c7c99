/*
 * Runs a Python FTP server as a child process so that a test case can browse a known folder tree
 * over FTP. CreateListingFixture fills a folder, start launches the script on it and waits for the
 * port the script prints, and url builds addresses from that port. Until start has returned true,
 * port and url have no usable port to give. The destructor kills the child, so the server lives no
 * longer than the object.
 */
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTimeZone>
#include <QUrl>

// A pyftpdlib server on a free loopback port, started for one test case.
class ListingFtpServer {
public:
    ~ListingFtpServer() { stop(); }

    // root: the folder served; "--mute" serves a port that never answers.
    bool start(const QString &root)
    {
        const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        const QString python = environment.value(QStringLiteral("VANTOLO_TEST_PYTHON"), QStringLiteral("/usr/bin/python3"));
        const QString script = environment.value(QStringLiteral("VANTOLO_TEST_SOURCE_DIR"))
                               + QStringLiteral("/browser/listing_ftp_server.py");
        // Errors from the script go straight to the test's own output, while standard output stays
        // readable here for the port.
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(python, {script, root});
        if (!m_process.waitForStarted(10000))
            return false;
        // Data may arrive as part of a line, so the loop goes on until a whole one is there. A
        // script that exits early makes the wait return false.
        while (!m_process.canReadLine()) {
            if (!m_process.waitForReadyRead(10000))
                return false;
        }
        // Text that is not a number becomes 0, which counts as a failed start.
        m_port = quint16(m_process.readLine().trimmed().toUInt());
        return m_port != 0;
    }

    void stop()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    quint16 port() const { return m_port; }

    QUrl url(const QString &path) const
    {
        QUrl result;
        result.setScheme(QStringLiteral("ftp"));
        result.setHost(QStringLiteral("127.0.0.1"));
        result.setPort(m_port);
        // setPath takes the path as decoded text, so "#" and "%" in a file name stay part of the
        // path.
        result.setPath(path);
        return result;
    }

private:
    QProcess m_process;
    quint16 m_port = 0;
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
    // ReadWrite keeps the content just written, where WriteOnly alone would truncate it. The time
    // is set last because writing would change it again.
    QFile dated(dir.filePath(QStringLiteral("pub/b.txt")));
    return dated.open(QIODevice::ReadWrite)
           && dated.setFileTime(QDateTime(QDate(2019, 3, 4), QTime(5, 6), QTimeZone::utc()),
                                QFileDevice::FileModificationTime);
}
