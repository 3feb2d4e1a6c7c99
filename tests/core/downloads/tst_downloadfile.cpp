// DownloadFile against a real local FTP server.
#include "BlockingTransfers.h"
#include "FtpTestServer.h"
#include "TestSystem.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// A file that can't be opened gives empty bytes, the same as an empty file, so a caller that must
// tell the two apart also checks entries().
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A QVERIFY or QCOMPARE that fails here returns from this helper alone; the failure is recorded,
// but the calling test runs on.
void writeAll(const QString &path, const QByteArray &content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(content), content.size());
}

// Every entry of the folder, hidden ones too, so that leftovers show.
QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

} // namespace

// Each test function starts its own server over the shared m_root and downloads into its own
// temporary folder, so no row sees files left by another. The tree is written once and then only
// read.
class TestDownloadFile : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void storesFile_data();
    void storesFile();
    void replacesEarlierCopy();
    void failedTransfer_data();
    void failedTransfer();
    void unwritableDestination_data();
    void unwritableDestination();
    void tls_data();
    void tls();

private:
    QTemporaryDir m_root;        // served tree
    QTemporaryDir m_certs;
    QByteArray m_big;
};

void TestDownloadFile::initTestCase()
{
    QVERIFY(m_root.isValid());
    // The rows of failedTransfer_data that drop the connection after 100 * 1024 bytes need this
    // file to be longer than that; shrinking it could let the transfer finish first.
    m_big = FtpFixture::zipBytes(FtpFixture::patternBytes(300 * 1024, 1));
    QVERIFY(FtpFixture::writeFile(m_root.path(), u"dados/2016/245/alar2451.zip"_s, m_big));
    QVERIFY(FtpFixture::writeFile(m_root.path(), u"relatorio/Descritivo_SAO PAULO.pdf"_s,
                                  FtpFixture::patternBytes(1000, 2)));
    QVERIFY(FtpFixture::writeFile(m_root.path(), u"empty.txt"_s, QByteArray()));
}

void TestDownloadFile::storesFile_data()
{
    QTest::addColumn<QString>("remotePath");
    QTest::newRow("binary file") << u"dados/2016/245/alar2451.zip"_s;
    QTest::newRow("blank in name") << u"relatorio/Descritivo_SAO PAULO.pdf"_s;
    // readAll() can't tell an empty file from a missing one, so for this row it is the folder
    // listing in storesFile() that shows a file was created.
    QTest::newRow("empty file") << u"empty.txt"_s;
}

void TestDownloadFile::storesFile()
{
    QFETCH(QString, remotePath);
    FtpTestServer server(m_root.path());
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    QTemporaryDir destination;
    const QString target = destination.filePath(u"stored.bin"_s);

    QVERIFY(DownloadFile(server.url(remotePath), target));
    QCOMPARE(readAll(target), readAll(m_root.filePath(remotePath)));
    // The exact listing also catches a temporary or partial file left beside the target.
    QCOMPARE(entries(destination.path()), QStringList{u"stored.bin"_s});
}

void TestDownloadFile::replacesEarlierCopy()
{
    FtpTestServer server(m_root.path());
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    QTemporaryDir destination;
    const QString target = destination.filePath(u"alar2451.zip"_s);
    writeAll(target, "an older, longer or shorter copy");

    QVERIFY(DownloadFile(server.url(u"dados/2016/245/alar2451.zip"_s), target));
    // Comparing the whole content shows that the old bytes were replaced, neither kept nor
    // appended to.
    QCOMPARE(readAll(target), m_big);
    QCOMPARE(entries(destination.path()), QStringList{u"alar2451.zip"_s});
}

void TestDownloadFile::failedTransfer_data()
{
    QTest::addColumn<QString>("remotePath");
    // Number of bytes after which the server drops the connection; the rows that test another
    // failure pass -1.
    QTest::addColumn<qint64>("dropAfter");
    QTest::addColumn<bool>("stall");
    QTest::addColumn<bool>("earlierCopy");

    const QString big = u"dados/2016/245/alar2451.zip"_s;
    QTest::newRow("missing file") << u"dados/2016/245/none.zip"_s << qint64(-1) << false << false;
    QTest::newRow("missing file, earlier copy") << u"dados/2016/245/none.zip"_s << qint64(-1) << false << true;
    QTest::newRow("dropped mid-file") << big << qint64(100 * 1024) << false << false;
    QTest::newRow("dropped mid-file, earlier copy") << big << qint64(100 * 1024) << false << true;
    QTest::newRow("stalled, earlier copy") << big << qint64(-1) << true << true;
    // This row has an earlier copy too, though its name doesn't say so.
    QTest::newRow("missing server folder") << u"nowhere/alar2451.zip"_s << qint64(-1) << false << true;
}

void TestDownloadFile::failedTransfer()
{
    QFETCH(QString, remotePath);
    QFETCH(qint64, dropAfter);
    QFETCH(bool, stall);
    QFETCH(bool, earlierCopy);

    FtpTestServer::Options serverOptions;
    serverOptions.dropAfter = dropAfter;
    serverOptions.stall = stall;
    FtpTestServer server(m_root.path(), serverOptions);
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    QTemporaryDir destination;
    const QString target = destination.filePath(u"alar2451.zip"_s);
    const QByteArray earlier = "the copy stored last week";
    if (earlierCopy)
        writeAll(target, earlier);

    FetchOptions options;
    // Only the stalled row should need this limit: the server stays connected but the transfer
    // makes no progress, so DownloadFile has to give up by itself.
    options.stallTimeoutSeconds = 2;
    options.connectTimeoutSeconds = 5;
    QElapsedTimer clock;
    clock.start();
    QVERIFY(!DownloadFile(server.url(remotePath), target, options));
    // Far below the 60 s default: the shortened stall timeout must apply.
    QVERIFY2(clock.elapsed() < 30000, qPrintable(QString::number(clock.elapsed())));

    if (earlierCopy) {
        // The earlier copy must survive byte for byte, so a download may not truncate or write to
        // the target before the transfer has succeeded.
        QCOMPARE(readAll(target), earlier);
        QCOMPARE(entries(destination.path()), QStringList{u"alar2451.zip"_s});
    } else {
        QCOMPARE(entries(destination.path()), QStringList());
    }
}

void TestDownloadFile::unwritableDestination_data()
{
    // The targets are relative to the temporary folder. The test creates plain-file and a-folder
    // there, but not "missing".
    QTest::addColumn<QString>("relativeTarget");
    QTest::newRow("missing folder") << u"missing/alar2451.zip"_s;
    QTest::newRow("folder is a file") << u"plain-file/alar2451.zip"_s;
    QTest::newRow("target is a folder") << u"a-folder"_s;
}

void TestDownloadFile::unwritableDestination()
{
    QFETCH(QString, relativeTarget);
    FtpTestServer server(m_root.path());
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    QTemporaryDir destination;
    writeAll(destination.filePath(u"plain-file"_s), "x");
    QVERIFY(QDir(destination.path()).mkdir(u"a-folder"_s));
    // Taken after the set-up, so the list holds a-folder and plain-file. Comparing with it
    // afterwards shows that no missing folder was created and no obstacle removed.
    const QStringList before = entries(destination.path());

    // storesFile() fetches this same remote file successfully, so the failure expected here comes
    // from the destination.
    QVERIFY(!DownloadFile(server.url(u"dados/2016/245/alar2451.zip"_s), destination.filePath(relativeTarget)));
    QCOMPARE(entries(destination.path()), before);
    // The listing above doesn't look inside subfolders, so a file dropped into a-folder would show
    // only here.
    QCOMPARE(entries(destination.filePath(u"a-folder"_s)), QStringList());
}

// A trusted certificate gives TLS. An untrusted one costs TLS, not the file,
// unless the server demands TLS.
void TestDownloadFile::tls_data()
{
    // "trusted" picks the client's CA bundle, "required" makes the server insist on TLS, and
    // "stored" is the result expected from DownloadFile.
    QTest::addColumn<bool>("trusted");
    QTest::addColumn<bool>("required");
    QTest::addColumn<bool>("stored");
    QTest::newRow("trusted certificate") << true << false << true;
    QTest::newRow("untrusted certificate, TLS offered") << false << false << true;
    QTest::newRow("untrusted certificate, TLS demanded") << false << true << false;
}

void TestDownloadFile::tls()
{
    QFETCH(bool, trusted);
    QFETCH(bool, required);
    QFETCH(bool, stored);
    // Only the trusted row depends on a complete TLS session, so a gap in the system skips that
    // row and the untrusted ones still run.
    if (const QString gap = TestSystem::TlsToTheEndGap(); trusted && !gap.isEmpty())
        QSKIP(qPrintable(gap));
    // Two unrelated self-signed certificates: the server presents the first, and the client is
    // given either that one or the second as its CA bundle. The untrusted rows thus use a real
    // bundle that doesn't vouch for the server, not a missing file.
    QTemporaryDir serverCert, otherCert;
    QString cert, key, otherCertPath, otherKey;
    QVERIFY(FtpFixture::makeSelfSignedCertificate(serverCert.path(), &cert, &key));
    QVERIFY(FtpFixture::makeSelfSignedCertificate(otherCert.path(), &otherCertPath, &otherKey));

    FtpTestServer::Options serverOptions;
    serverOptions.tlsCert = cert;
    serverOptions.tlsKey = key;
    serverOptions.tlsRequired = required;
    // Declared before the server, so it is destroyed after it and the log's folder outlives the
    // process writing there.
    QTemporaryDir logDir;
    serverOptions.logFile = logDir.filePath(u"server.log"_s);
    FtpTestServer server(m_root.path(), serverOptions);
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));

    QTemporaryDir destination;
    const QString target = destination.filePath(u"alar2451.zip"_s);
    FetchOptions options;
    options.caBundlePath = trusted ? cert : otherCertPath;
    options.stallTimeoutSeconds = 10;
    QCOMPARE(DownloadFile(server.url(u"dados/2016/245/alar2451.zip"_s), target, options), stored);
    if (trusted) {
        QCOMPARE(readAll(target), m_big);
        // The stored bytes are the same over plain FTP, so they can't prove that TLS was used. The
        // 234 reply in the server's log, which accepts the AUTH command, does.
        QFile log(serverOptions.logFile);
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY(log.readAll().contains("< 234 "));   // the session went through AUTH TLS
    } else if (stored) {
        QCOMPARE(readAll(target), m_big);   // over plain FTP
    } else {
        QCOMPARE(entries(destination.path()), QStringList());
    }
}

// Runs the tests with a QCoreApplication and no GUI, so no display is needed.
QTEST_GUILESS_MAIN(TestDownloadFile)
#include "tst_downloadfile.moc"
