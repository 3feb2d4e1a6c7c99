#pragma once

#include <QByteArray>
#include <QtNumeric>
#include "HostProcess.h"

#include <QString>
#include <QStringList>

// A local read-only anonymous FTP server (tests/support/ftp_server.py) for the
// lifetime of the object. The interpreter comes from VANTOLO_TEST_PYTHON and
// the script from VANTOLO_TEST_SOURCE_DIR, with build-time fallbacks.
class FtpTestServer {
public:
    struct Options {
        int delayMs = 0;           // sleep before every reply
        qint64 dropAfter = -1;     // cut every file after this many bytes
        int dropFirst = 0;         // ... only each file's first tries (0: every try)
        bool stall = false;        // open every transfer, then send nothing
        bool muteQuit = false;     // never answer QUIT
        bool mute = false;         // accept connections, never answer at all
        QString tlsCert;           // PEM files; both set: offer AUTH TLS
        QString tlsKey;
        bool tlsRequired = false;  // with TLS: refuse plain logins and data
        bool implicitTls = false;  // with TLS: TLS from the first byte, as ftps:// expects
        QString logFile;           // "> command" and "< reply" lines
        bool noSize = false;       // never announce the size in the 150 reply
        int trickle = 0;           // bytes per second on data connections
        int maxPerAddress = 0;     // connections per address; more get 421
        int refuseFirst = 0;       // greet this many connections with 421
        bool refuseList = false;   // answer LIST with 500; MLSD still lists
        bool refuseMlsd = false;   // answer MLSD with 500, as vsftpd does
        // LIST shows times on a clock this many hours from UTC, as a server set
        // to local time does; MDTM and MLSD stay UTC. NaN: UTC, as pyftpdlib's own.
        double listClockHours = qQNaN();
        int cutListings = 0;       // lose each folder's first listings' data connections (426)
        int huge = 0;              // entries listed in any folder named "huge" (hugeFolder)
        QString hugeFolder;
        QStringList slowFiles;     // "name:ms": RETR of name waits ms
    };

    explicit FtpTestServer(const QString &root);
    FtpTestServer(const QString &root, const Options &options);
    ~FtpTestServer();
    FtpTestServer(const FtpTestServer &) = delete;
    FtpTestServer &operator=(const FtpTestServer &) = delete;

    bool isRunning() const { return m_port != 0; }
    void stop();   // kills the server; the port stays known, now closed
    QString errorString() const { return m_error; }
    quint16 port() const { return m_port; }
    qint64 processId() const { return m_process.processId(); }
    QString host() const;                               // "127.0.0.1:PORT"
    QString url(const QString &path) const;             // "ftp://127.0.0.1:PORT/" + path

    static QString pythonPath();
    static QString scriptPath();

private:
    HostProcess m_process;
    quint16 m_port = 0;
    QString m_error;
};

// Starts a test server script of tests/support with the Debian interpreter
// and waits for the port it prints; 0 and error set when it gave none.
quint16 StartScriptServer(HostProcess &process, const QString &script, const QStringList &arguments, QString *error);
// The path of a script of tests/support.
QString SupportScript(const QString &name);

// Counts the server replies in a log written with Options::logFile.
int CountServerReplies(const QString &logFile);
// What followed command in each line that sent it ("RETR pub/a.zip" gives
// "pub/a.zip"), in order, from such a log.
QStringList ServerCommands(const QString &logFile, const QByteArray &command);

namespace FtpFixture {
// Writes content to root/relativePath, creating the folders.
bool writeFile(const QString &root, const QString &relativePath, const QByteArray &content);
// Deterministic bytes that differ between seeds.
QByteArray patternBytes(qint64 size, int seed);
// What a file of this name may hold: for a ".zip", a whole zip of those
// bytes (a download checks a zip's structure); otherwise the bytes.
QByteArray servedBytes(const QString &name, qint64 size, int seed);
// A zip archive of one stored entry holding content.
QByteArray zipBytes(const QByteArray &content, const QByteArray &comment = {}, const QByteArray &memberName = "data.bin");
// content as one gzip member.
QByteArray gzipBytes(const QByteArray &content);
// A self-signed certificate for 127.0.0.1 made with the openssl command.
bool makeSelfSignedCertificate(const QString &folder, QString *certPath, QString *keyPath);
// A test certificate authority and a server certificate it signed for
// localhost and 127.0.0.1, made with the openssl command.
struct TestCertificates {
    QString authority;   // trust this (FetchOptions::caBundlePath)
    QString serverCert;
    QString serverKey;
};
bool makeTestCertificateAuthority(const QString &folder, TestCertificates *certificates);
} // namespace FtpFixture
