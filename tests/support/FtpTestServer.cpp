/*
 * Turns test options into a script's command line, runs the script under Python through
 * HostProcess and learns its port from the first line it prints. A port of 0 marks a failed start,
 * with the reason in the error string, so a test checks isRunning() before it uses an address.
 * StartScriptServer and SupportScript are free functions, so that other script servers can start
 * the same way. The log readers work on the log file alone and need no running server. The fixture
 * functions write files, build repeatable content and call openssl for certificates.
 */
#include "FtpTestServer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <zlib.h>

FtpTestServer::FtpTestServer(const QString &root)
    : FtpTestServer(root, Options())
{
}

// Blocks until the script has printed its port or the start has failed: up to 10 s for the
// process, then up to 15 s for the port.
FtpTestServer::FtpTestServer(const QString &root, const Options &options)
{
    // The served folder comes first, without a flag. A flag is added only when its option asks for
    // it; otherwise the script's own default holds.
    QStringList arguments{root};
    if (options.delayMs > 0)
        arguments << QStringLiteral("--delay-ms") << QString::number(options.delayMs);
    // Tested with >= 0 because 0 is a real value, a cut before the first byte; -1 turns the option
    // off.
    if (options.dropAfter >= 0)
        arguments << QStringLiteral("--drop-after") << QString::number(options.dropAfter);
    if (options.dropFirst > 0)
        arguments << QStringLiteral("--drop-first") << QString::number(options.dropFirst);
    if (options.stall)
        arguments << QStringLiteral("--stall");
    if (options.muteQuit)
        arguments << QStringLiteral("--mute-quit");
    if (options.mute)
        arguments << QStringLiteral("--mute");
    // One PEM file without the other passes nothing. The two TLS flags below are passed on their
    // own, so they need both files set to make sense.
    if (!options.tlsCert.isEmpty() && !options.tlsKey.isEmpty())
        arguments << QStringLiteral("--tls") << options.tlsCert << options.tlsKey;
    if (options.tlsRequired)
        arguments << QStringLiteral("--tls-required");
    if (options.implicitTls)
        arguments << QStringLiteral("--implicit-tls");
    if (options.noSize)
        arguments << QStringLiteral("--no-size");
    if (options.trickle > 0)
        arguments << QStringLiteral("--trickle") << QString::number(options.trickle);
    if (options.maxPerAddress > 0)
        arguments << QStringLiteral("--max-per-ip") << QString::number(options.maxPerAddress);
    if (!options.hugeFolder.isEmpty())
        arguments << QStringLiteral("--huge-folder") << options.hugeFolder;
    if (options.huge > 0)
        arguments << QStringLiteral("--huge") << QString::number(options.huge);
    if (options.refuseList)
        arguments << QStringLiteral("--refuse-list");
    if (options.refuseMlsd)
        arguments << QStringLiteral("--refuse-mlsd");
    // NaN is the unset value because 0 is a valid clock. NaN compares unequal even to itself,
    // hence qIsNaN instead of a comparison.
    if (!qIsNaN(options.listClockHours))
        arguments << QStringLiteral("--list-clock-hours") << QString::number(options.listClockHours);
    if (options.cutListings > 0)
        arguments << QStringLiteral("--cut-listings") << QString::number(options.cutListings);
    if (options.refuseFirst > 0)
        arguments << QStringLiteral("--refuse-first") << QString::number(options.refuseFirst);
    // The flag is repeated for each file: two entries give "--slow-file a:100 --slow-file b:200".
    for (const QString &slow : options.slowFiles)
        arguments << QStringLiteral("--slow-file") << slow;
    if (!options.logFile.isEmpty())
        arguments << QStringLiteral("--log") << options.logFile;

    m_port = StartScriptServer(m_process, scriptPath(), arguments, &m_error);
}

// On failure the process is not killed here; it stays with the caller, whose HostProcess ends it
// when destroyed. error must point to a string, as each failure path writes to it.
quint16 StartScriptServer(HostProcess &process, const QString &script, const QStringList &arguments, QString *error)
{
    process.start(FtpTestServer::pythonPath(), QStringList{script} + arguments);
    if (!process.waitForStarted(10000)) {
        *error = QStringLiteral("cannot start %1: %2").arg(FtpTestServer::pythonPath(), process.errorString());
        return 0;
    }
    // The script prints the port it got once it listens.
    const QDeadlineTimer deadline(15000);
    // waitForReadyRead may return after part of a line, so the loop asks canReadLine() again, and
    // all rounds share the one 15 s deadline. A script that exits early ends the loop at once. The
    // floor of 1 ms covers a deadline that runs out between the check and the call.
    while (!process.canReadLine() && !deadline.hasExpired() && process.state() == QProcess::Running)
        process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
    // Asks for the line, not the process state: a port printed just before an exit is still read.
    // Standard error goes into the message because a Python traceback lands there.
    if (!process.canReadLine()) {
        *error = QStringLiteral("test server gave no port: ") + QString::fromLocal8Bit(process.readAllStandardError());
        return 0;
    }
    // The range is checked before the narrowing cast, which would otherwise turn 65537 into port
    // 1. trimmed() drops the line end, which is part of what readLine() returns.
    bool ok = false;
    const uint port = process.readLine().trimmed().toUInt(&ok);
    if (!ok || port == 0 || port > 65535) {
        *error = QStringLiteral("test server printed no port");
        return 0;
    }
    return quint16(port);
}

FtpTestServer::~FtpTestServer()
{
    stop();
}

// Waits after the kill, for up to 5 s, because kill() returns before the process is gone. A second
// call, such as the destructor's after a test's own, finds nothing running and does nothing.
void FtpTestServer::stop()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

QString FtpTestServer::host() const
{
    return QStringLiteral("127.0.0.1:") + QString::number(m_port);
}

QString FtpTestServer::url(const QString &path) const
{
    return QStringLiteral("ftp://") + host() + u'/' + path;
}

// A variable that is set but empty counts as unset. The fallback is an absolute path, so PATH has
// no say in which interpreter runs.
QString FtpTestServer::pythonPath()
{
    const QString fromEnvironment = qEnvironmentVariable("VANTOLO_TEST_PYTHON");
    return fromEnvironment.isEmpty() ? QStringLiteral("/usr/bin/python3") : fromEnvironment;
}

QString FtpTestServer::scriptPath()
{
    return SupportScript(QStringLiteral("ftp_server.py"));
}

// The variable names the tests folder, so "/support" is added to it, while the build-time macro
// already names the support folder. The macro must expand to a string literal.
QString SupportScript(const QString &name)
{
    const QString sourceDir = qEnvironmentVariable("VANTOLO_TEST_SOURCE_DIR");
    return (sourceDir.isEmpty() ? QStringLiteral(VANTOLO_TEST_SUPPORT_DIR) : sourceDir + QStringLiteral("/support"))
        + u'/' + name;
}

// Returns -1 when the log cannot be opened, which keeps that case apart from a log without
// replies, 0.
int CountServerReplies(const QString &logFile)
{
    QFile file(logFile);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    int replies = 0;
    while (!file.atEnd()) {
        if (file.readLine().startsWith("< "))
            ++replies;
    }
    return replies;
}

// An unreadable log and a command that was not sent both give an empty list. A command sent
// without an argument still adds an entry, an empty string, so the list's size is the number of
// times it was sent.
QStringList ServerCommands(const QString &logFile, const QByteArray &command)
{
    QStringList arguments;
    QFile file(logFile);
    if (!file.open(QIODevice::ReadOnly))
        return arguments;
    const QByteArray sent = "> " + command;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        // The command must be the whole word: it ends the line or a space follows, so "LIST" does
        // not match "LISTING". For "> RETR pub/a.zip" sent is 6 characters long, and mid(7) skips
        // the space and gives "pub/a.zip".
        if (line == sent || line.startsWith(QByteArray(sent + ' ')))
            arguments << QString::fromUtf8(line.mid(sent.size() + 1));
    }
    return arguments;
}

namespace FtpFixture {

// An existing file is overwritten, as WriteOnly truncates it. A short write returns false.
bool writeFile(const QString &root, const QString &relativePath, const QByteArray &content)
{
    const QString path = root + u'/' + relativePath;
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// size counts the content before zipping, so a ".zip" is longer than size: with the default member
// name, the zip's records and names add 114 bytes, and 1000 becomes 1114. Compare a download with
// these bytes, not with size.
QByteArray servedBytes(const QString &name, qint64 size, int seed)
{
    const QByteArray bytes = patternBytes(size, seed);
    return name.endsWith(QLatin1String(".zip"), Qt::CaseInsensitive) ? zipBytes(bytes) : bytes;
}

// A xorshift generator that gives the low byte of each state. The size does not enter the state,
// so a shorter result is a prefix of a longer one with the same seed, which lets a test check
// partial files.
QByteArray patternBytes(qint64 size, int seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    quint32 state = 2463534242u ^ quint32(seed) * 2654435761u;
    for (qint64 i = 0; i < size; ++i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        bytes[i] = char(state & 0xFF);
    }
    return bytes;
}

namespace {

// Appends the low bytes of value, lowest first, whatever the machine's byte order: 0x04034b50 in 4
// bytes becomes 50 4b 03 04. Higher bits that do not fit in bytes are dropped.
void PutLe(QByteArray &out, quint32 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.append(char((value >> (8 * i)) & 0xff));
}

} // namespace

QByteArray gzipBytes(const QByteArray &content)
{
    z_stream stream{};
    // Adding 16 to the window bits makes zlib write a gzip header and trailer in place of its own.
    deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // deflateBound gives the worst case for this stream, so a single deflate call with Z_FINISH
    // can finish. The buffer is cut to the real length afterwards.
    QByteArray out(qsizetype(deflateBound(&stream, uLong(content.size())) + 32), Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(content.constData()));
    stream.avail_in = uInt(content.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    out.truncate(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return out;
}

// One stored entry, its central directory and the end record.
QByteArray zipBytes(const QByteArray &content, const QByteArray &comment, const QByteArray &memberName)
{
    const QByteArray &name = memberName;
    // The checksum and both size fields appear in the entry's header and again in the directory,
    // and readers compare them. Sizes are 32-bit, so content must stay below 4 GiB.
    const quint32 crc = quint32(crc32(0, reinterpret_cast<const Bytef *>(content.constData()), uInt(content.size())));
    QByteArray out;
    PutLe(out, 0x04034b50, 4);
    // Version needed, flags, method, time and date. Method 0 means stored, which is why the next
    // line writes the same size twice, as compressed and as plain.
    PutLe(out, 10, 2), PutLe(out, 0, 2), PutLe(out, 0, 2), PutLe(out, 0, 2), PutLe(out, 0, 2);
    PutLe(out, crc, 4), PutLe(out, quint32(content.size()), 4), PutLe(out, quint32(content.size()), 4);
    PutLe(out, quint32(name.size()), 2), PutLe(out, 0, 2);
    out += name + content;
    // Taken before the directory is written, since the end record must point here: 30 header
    // bytes, the name and the content, so 1038 for "data.bin" with 1000 bytes.
    const quint32 directoryOffset = quint32(out.size());
    PutLe(out, 0x02014b50, 4);
    PutLe(out, 20, 2), PutLe(out, 10, 2), PutLe(out, 0, 2), PutLe(out, 0, 2), PutLe(out, 0, 2), PutLe(out, 0, 2);
    PutLe(out, crc, 4), PutLe(out, quint32(content.size()), 4), PutLe(out, quint32(content.size()), 4);
    PutLe(out, quint32(name.size()), 2), PutLe(out, 0, 2), PutLe(out, 0, 2), PutLe(out, 0, 2), PutLe(out, 0, 2);
    // The second zero is the offset of the entry's local header, which starts the archive. Putting
    // bytes before it would mean changing this value.
    PutLe(out, 0, 4), PutLe(out, 0, 4);
    out += name;
    const quint32 directorySize = quint32(out.size()) - directoryOffset;
    PutLe(out, 0x06054b50, 4);
    PutLe(out, 0, 2), PutLe(out, 0, 2), PutLe(out, 1, 2), PutLe(out, 1, 2);
    // The comment's length must match the bytes added after it, as readers find the end record by
    // searching back from the file's end. The field has 2 bytes, so at most 65535.
    PutLe(out, directorySize, 4), PutLe(out, directoryOffset, 4), PutLe(out, quint32(comment.size()), 2);
    out += comment;
    return out;
}

// Both paths are set before openssl runs, so they are filled in even when this returns false. The
// folder must exist already. -nodes leaves the key without a passphrase, so a server can load it
// unattended.
bool makeSelfSignedCertificate(const QString &folder, QString *certPath, QString *keyPath)
{
    *certPath = folder + QStringLiteral("/cert.pem");
    *keyPath = folder + QStringLiteral("/key.pem");
    HostProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-nodes"),
                   QStringLiteral("-newkey"), QStringLiteral("ec"),
                   QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"),
                   QStringLiteral("-keyout"), *keyPath, QStringLiteral("-out"), *certPath,
                   QStringLiteral("-days"), QStringLiteral("2"),
                   QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                   QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1,DNS:127.0.0.1")});
    // The exit code also catches a launcher that could not start openssl: that counts as finished
    // and not crashed, but the code stays -1.
    return openssl.waitForFinished(30000) && openssl.exitStatus() == QProcess::NormalExit
        && openssl.exitCode() == 0 && QFileInfo::exists(*certPath) && QFileInfo::exists(*keyPath);
}

// Makes the authority's certificate, then the server's key and request, then signs the request
// with the authority's key. Each step reads files of the ones before, and && stops at the first
// failure. The paths in out are set in any case.
bool makeTestCertificateAuthority(const QString &folder, TestCertificates *out)
{
    out->authority = folder + QStringLiteral("/ca.pem");
    out->serverCert = folder + QStringLiteral("/server.pem");
    out->serverKey = folder + QStringLiteral("/server-key.pem");
    const QString authorityKey = folder + QStringLiteral("/ca-key.pem");
    const QString request = folder + QStringLiteral("/server.csr");
    const QString extensions = folder + QStringLiteral("/server.ext");
    // The names go into a file because "x509 -req" does not take over a request's extensions by
    // default; signing reads them through -extfile. writeFile also creates the folder if needed.
    if (!writeFile(folder, QStringLiteral("server.ext"),
                   "subjectAltName=DNS:localhost,IP:127.0.0.1,DNS:127.0.0.1\nextendedKeyUsage=serverAuth\n"))
        return false;
    // Each command has a HostProcess of its own, which kills openssl on leaving the lambda if the
    // 30 s ran out.
    const auto run = [](const QStringList &arguments) {
        HostProcess openssl;
        openssl.start(QStringLiteral("openssl"), arguments);
        return openssl.waitForFinished(30000) && openssl.exitStatus() == QProcess::NormalExit
            && openssl.exitCode() == 0;
    };
    const QStringList newKey{QStringLiteral("-nodes"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                             QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1")};
    return run(QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + newKey
               + QStringList{QStringLiteral("-keyout"), authorityKey, QStringLiteral("-out"), out->authority,
                             QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                             QStringLiteral("/CN=Vantolo test CA"), QStringLiteral("-addext"),
                             QStringLiteral("basicConstraints=critical,CA:TRUE"), QStringLiteral("-addext"),
                             QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")})
        && run(QStringList{QStringLiteral("req"), QStringLiteral("-new")} + newKey
               + QStringList{QStringLiteral("-keyout"), out->serverKey, QStringLiteral("-out"), request,
                             QStringLiteral("-subj"), QStringLiteral("/CN=localhost")})
        && run({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), request, QStringLiteral("-CA"),
                out->authority, QStringLiteral("-CAkey"), authorityKey, QStringLiteral("-CAcreateserial"),
                QStringLiteral("-out"), out->serverCert, QStringLiteral("-days"), QStringLiteral("2"),
                QStringLiteral("-extfile"), extensions});
}

} // namespace FtpFixture
