// The transfer service against real local servers that misbehave the way
// archives do, and the whole-file check on archives cut short.
#include "BlockingTransfers.h"
#include "FtpTestServer.h"
#include "TestSystem.h"
#include "core/transfer/TransferService.h"
#include "core/files/WholeFileCheck.h"
#include "core/listing/RemoteListing.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <future>

using namespace Qt::StringLiterals;

namespace {

QStringList FilesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

FetchOptions Quick()
{
    FetchOptions options;
    options.connectTimeoutSeconds = 5;
    options.stallTimeoutSeconds = 5;
    options.firstRetryDelayMs = 100;
    options.secondRetryDelayMs = 300;
    return options;
}

int CountCommands(const QString &logFile, const QByteArray &command)
{
    return int(ServerCommands(logFile, command).size());
}

// Asks for the first count files of many/ at once and waits for them all;
// the results in the order asked.
QList<TransferResult> DownloadMany(TransferService &ftp, const FtpTestServer &server, const QString &folder, int count)
{
    QList<std::shared_ptr<std::promise<TransferResult>>> done;
    for (int i = 0; i < count; ++i) {
        const QString name = u"f%1.zip"_s.arg(i, 2, 10, QChar(u'0'));
        auto promise = std::make_shared<std::promise<TransferResult>>();
        done << promise;
        ftp.download(server.url(u"many/"_s + name), folder + u'/' + name, nullptr,
                     [promise](const TransferResult &result) { promise->set_value(result); });
    }
    QList<TransferResult> results;
    for (const auto &promise : std::as_const(done))
        results << promise->get_future().get();
    return results;
}

} // namespace

class TestFtpService : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void wholeFileCheck_data();
    void wholeFileCheck();
    void shortBodyWithoutSizeIsNotStored_data();
    void shortBodyWithoutSizeIsNotStored();
    void fullDiskKeepsEarlierCopy();
    void tricklingServerIsAbandoned();
    void refusedThenServed();
    void missingFileIsNotRetried();
    void hostRefusingEverythingIsGivenUp();
    void untrustedCertificateFallsBackToPlainFtp();
    void cutTransfersAreTriedAgain();
    void failureOnTlsStartsAFreshConnection_data();
    void failureOnTlsStartsAFreshConnection();
    void implicitTls();
    void capSharedByListingAndDownloads();
    void oneConnectionWhenTheServerAllowsOne();
    void requiredTlsIsNeverDroppedSilently();
    void idleConnectionIsClosed();
    void passiveDataConnectionsNeverStall();
    void waitingOnASlowServerWakesOnlyForReplies();

private:
    QTemporaryDir m_root;
    QByteArray m_zip;
    QByteArray m_gzip;
    QByteArray m_text;
};

void TestFtpService::initTestCase()
{
    m_zip = FtpFixture::zipBytes(FtpFixture::patternBytes(200000, 1));
    m_gzip = FtpFixture::gzipBytes(QByteArray(300000, 'a') + FtpFixture::patternBytes(100000, 2));
    m_text = FtpFixture::patternBytes(150000, 3);
    QVERIFY(FtpFixture::writeFile(m_root.path(), u"pub/alar2451.zip"_s, m_zip));
    QVERIFY(FtpFixture::writeFile(m_root.path(), u"pub/orbit.sp3.gz"_s, m_gzip));
    QVERIFY(FtpFixture::writeFile(m_root.path(), u"pub/notes.txt"_s, m_text));
    for (int i = 0; i < 20; ++i) {
        QVERIFY(FtpFixture::writeFile(m_root.path(), u"many/f%1.zip"_s.arg(i, 2, 10, QChar(u'0')),
                                      FtpFixture::zipBytes(FtpFixture::patternBytes(300000 + i, i))));
    }
}

void TestFtpService::wholeFileCheck_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("whole");
    QTest::addColumn<bool>("wholeOnDisk");   // the same file already stored

    const QByteArray zip = FtpFixture::zipBytes(FtpFixture::patternBytes(5000, 4));
    // Larger than the window a zip's end record can lie in.
    const QByteArray bigZip = FtpFixture::zipBytes(FtpFixture::patternBytes(200000, 6));
    const QByteArray gzip = FtpFixture::gzipBytes(FtpFixture::patternBytes(70000, 5));
    QTest::newRow("zip") << u"a.zip"_s << zip << true << true;
    QTest::newRow("zip with comment") << u"a.ZIP"_s << FtpFixture::zipBytes("x", "made here") << true << true;
    QTest::newRow("zip cut in the end record") << u"a.zip"_s << zip.chopped(5) << false << false;
    QTest::newRow("zip cut in the data") << u"a.zip"_s << zip.left(3000) << false << false;
    QTest::newRow("zip with bytes after the end") << u"a.zip"_s << zip + "junk" << false << false;
    // Whole in its frame, so only the members' CRC tells, once on the disk.
    QByteArray zeroed = zip;
    std::fill(zeroed.begin() + 1000, zeroed.begin() + 2000, '\0');
    QTest::newRow("zip with zeroed data") << u"a.zip"_s << zeroed << true << false;
    QTest::newRow("big zip") << u"a.zip"_s << bigZip << true << true;
    QTest::newRow("big zip cut in the end record") << u"a.zip"_s << bigZip.chopped(1) << false << false;
    QTest::newRow("big zip cut in the data") << u"a.zip"_s << bigZip.left(150000) << false << false;
    QTest::newRow("gzip") << u"a.sp3.gz"_s << gzip << true << true;
    QTest::newRow("two gzip members") << u"a.gz"_s << gzip + FtpFixture::gzipBytes("second") << true << true;
    QTest::newRow("gzip without its length") << u"a.gz"_s << gzip.chopped(4) << false << false;
    QTest::newRow("gzip cut in the data") << u"a.gz"_s << gzip.left(gzip.size() / 2) << false << false;
    QByteArray wrongLength = gzip;
    wrongLength[wrongLength.size() - 1] = char(wrongLength.back() ^ 1);
    QTest::newRow("gzip with a wrong length") << u"a.gz"_s << wrongLength << false << false;
    QTest::newRow("empty gzip") << u"a.gz"_s << QByteArray() << false << false;
    QTest::newRow("other files cannot be judged") << u"a.sp3.Z"_s << QByteArray("abc") << true << true;
    // An empty file on the disk is what a failed copy leaves, whatever its kind.
    QTest::newRow("empty other file") << u"a.sp3.Z"_s << QByteArray() << true << false;
}

void TestFtpService::wholeFileCheck()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, whole);
    QFETCH(bool, wholeOnDisk);
    // Fed in uneven pieces, as the network hands them over, and in HTTP/2's
    // 16 KB frames.
    WholeFileCheck uneven(name);
    for (qsizetype at = 0, piece = 1; at < bytes.size(); at += piece, piece = piece * 3 + 7)
        uneven.feed(bytes.constData() + at, qMin<qsizetype>(piece, bytes.size() - at));
    QCOMPARE(uneven.isWhole(), whole);
    WholeFileCheck frames(name);
    for (qsizetype at = 0; at < bytes.size(); at += 16384)
        frames.feed(bytes.constData() + at, qMin<qsizetype>(16384, bytes.size() - at));
    QCOMPARE(frames.isWhole(), whole);

    QTemporaryDir folder;
    QVERIFY(FtpFixture::writeFile(folder.path(), name, bytes));
    QCOMPARE(WholeFileCheck::isWholeFile(folder.filePath(name)), wholeOnDisk);
}

void TestFtpService::shortBodyWithoutSizeIsNotStored_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("stored");
    QTest::newRow("zip") << u"alar2451.zip"_s << false;
    QTest::newRow("gzip") << u"orbit.sp3.gz"_s << false;
    // Nothing tells a short text from a whole one.
    QTest::newRow("text") << u"notes.txt"_s << true;
}

// The server sends part of the file, says nothing of its size, and still
// reports success.
void TestFtpService::shortBodyWithoutSizeIsNotStored()
{
    QFETCH(QString, name);
    QFETCH(bool, stored);
    FtpTestServer::Options options;
    options.noSize = true;
    options.dropAfter = 100000;
    FtpTestServer server(m_root.path(), options);
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    QTemporaryDir destination;
    const QString target = destination.filePath(name);
    QVERIFY(FtpFixture::writeFile(destination.path(), name, "good earlier copy"));

    TransferService ftp(Quick());
    const TransferResult result = FetchFile(ftp, server.url(u"pub/"_s + name), target);
    QCOMPARE(result.ok(), stored);
    if (!stored) {
        QCOMPARE(FailureReason(result), u"arquivo incompleto"_s);
        QCOMPARE(ReadAll(target), QByteArray("good earlier copy"));
    }
    QCOMPARE(FilesIn(destination.path()), QStringList{name});

    // Served whole, the same file is stored although no size was announced.
    FtpTestServer::Options wholeOptions;
    wholeOptions.noSize = true;
    FtpTestServer whole(m_root.path(), wholeOptions);
    QVERIFY(FetchFile(ftp, whole.url(u"pub/"_s + name), target).ok());
    QCOMPARE(ReadAll(target), ReadAll(m_root.filePath(u"pub/"_s + name)));
}

// A transfer cut off mid-way is tried again, within a bound: cut on its
// first three tries, a file arrives whole on the fourth; cut on every try,
// it fails as incomplete after four, and the earlier copy stays.
void TestFtpService::cutTransfersAreTriedAgain()
{
    for (const int cutTries : {3, 0}) {
        FtpTestServer::Options options;
        options.dropAfter = 50000;
        options.dropFirst = cutTries;
        FtpTestServer server(m_root.path(), options);
        QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
        QTemporaryDir destination;
        const QString target = destination.filePath(u"alar2451.zip"_s);
        QVERIFY(FtpFixture::writeFile(destination.path(), u"alar2451.zip"_s, "good earlier copy"));
        TransferService ftp(Quick());
        const TransferResult result = FetchFile(ftp, server.url(u"pub/alar2451.zip"_s), target);
        QCOMPARE(result.attempts, 4);
        if (cutTries > 0) {
            QVERIFY2(result.ok(), qPrintable(FailureReason(result)));
            QCOMPARE(ReadAll(target), m_zip);
        } else {
            QCOMPARE(FailureReason(result), u"arquivo incompleto"_s);
            QCOMPARE(ReadAll(target), QByteArray("good earlier copy"));
        }
        QCOMPARE(FilesIn(destination.path()), QStringList{u"alar2451.zip"_s});
    }
}

// A disk that fills up while the file is written: the transfer fails with
// the reason, the earlier copy stays whole and no temporary file is left.
void TestFtpService::fullDiskKeepsEarlierCopy()
{
    const TestSystem::SmallDisk mountPoint(300 * 1024);
    if (!mountPoint.gap().isEmpty())
        QSKIP(qPrintable(mountPoint.gap()));

    const QString target = mountPoint.filePath(u"alar2451.zip"_s);
    const QByteArray earlier = FtpFixture::patternBytes(200000, 9);
    QVERIFY(FtpFixture::writeFile(mountPoint.path(), u"alar2451.zip"_s, earlier));

    FtpTestServer server(m_root.path());
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    TransferService ftp(Quick());
    const TransferResult result = FetchFile(ftp, server.url(u"pub/alar2451.zip"_s), target);
    QVERIFY(!result.ok());
    QCOMPARE(FailureReason(result), u"disco cheio"_s);
    QCOMPARE(ReadAll(target), earlier);
    QCOMPARE(FilesIn(mountPoint.path()), QStringList{u"alar2451.zip"_s});
}

// 2 bytes a second is no transfer: both a file and a listing end within
// the stall time-out instead of running for ever.
void TestFtpService::tricklingServerIsAbandoned()
{
    FtpTestServer::Options options;
    options.trickle = 2;
    FtpTestServer server(m_root.path(), options);
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    FetchOptions fetch = Quick();
    fetch.stallTimeoutSeconds = 2;
    TransferService ftp(fetch);
    QTemporaryDir destination;

    QElapsedTimer clock;
    clock.start();
    const TransferResult file = FetchFile(ftp, server.url(u"pub/notes.txt"_s), destination.filePath(u"n"_s));
    QCOMPARE(file.failure, TransferFailure::Stalled);
    QCOMPARE(FailureReason(file), u"tempo esgotado: a transferência parou"_s);
    const ListingResult listing = FetchListing(ftp, QUrl(server.url(u"pub/"_s)));
    QCOMPARE(listing.transfer.failure, TransferFailure::Stalled);
    QVERIFY2(clock.elapsed() < 15000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(FilesIn(destination.path()), QStringList());
}

void TestFtpService::refusedThenServed()
{
    QTemporaryDir logs;
    FtpTestServer::Options options;
    options.refuseFirst = 1;
    options.logFile = logs.filePath(u"log"_s);
    FtpTestServer server(m_root.path(), options);
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    QTemporaryDir destination;
    TransferService ftp(Quick());
    const TransferResult result = FetchFile(ftp, server.url(u"pub/notes.txt"_s), destination.filePath(u"n.txt"_s));
    QVERIFY2(result.ok(), qPrintable(FailureReason(result)));
    QCOMPARE(result.attempts, 2);
    QCOMPARE(ReadAll(destination.filePath(u"n.txt"_s)), m_text);

    // Refused every time, the reason says so.
    FtpTestServer::Options full;
    full.refuseFirst = 100;
    FtpTestServer busy(m_root.path(), full);
    const TransferResult refused = FetchFile(ftp, busy.url(u"pub/notes.txt"_s), destination.filePath(u"b.txt"_s));
    QCOMPARE(refused.attempts, 3);
    QCOMPARE(FailureReason(refused), u"o servidor recusou: conexões demais"_s);
}

// A host that answers 421 to everything: each refused file backs it off
// longer, and after three files in a row the rest fail at once, costing the
// server no further connection.
void TestFtpService::hostRefusingEverythingIsGivenUp()
{
    QTemporaryDir logs;
    FtpTestServer::Options options;
    options.refuseFirst = 1000;
    options.logFile = logs.filePath(u"log"_s);
    auto server = std::make_unique<FtpTestServer>(m_root.path(), options);
    QVERIFY2(server->isRunning(), qPrintable(server->errorString()));
    QTemporaryDir destination;
    QList<TransferResult> results;
    {
        TransferService ftp(Quick());
        results = DownloadMany(ftp, *server, destination.path(), 10);
    }
    server.reset();
    int tried = 0;
    for (const TransferResult &result : std::as_const(results)) {
        QCOMPARE(FailureReason(result), u"o servidor recusou: conexões demais"_s);
        tried += result.attempts > 0 ? 1 : 0;
    }
    // Two at a time, so up to four files were under way when the third was refused.
    QVERIFY2(tried >= 3 && tried <= 4, qPrintable(QString::number(tried)));
    QVERIFY2(ReadAll(options.logFile).count("< 421") <= 3 * tried,
             qPrintable(QString::number(ReadAll(options.logFile).count("< 421"))));
    QCOMPARE(FilesIn(destination.path()), QStringList());
}

// A server that offers TLS with a certificate that is not trusted, and
// does not demand it, serves its files over plain FTP: one handshake per
// server, and the result says so. One that demands TLS gives the reason.
void TestFtpService::untrustedCertificateFallsBackToPlainFtp()
{
    if (const QString gap = TestSystem::UntrustedCertificateGap(); !gap.isEmpty())
        QSKIP(qPrintable(gap));
    QTemporaryDir certificates, logs, destination;
    QString cert, key;
    QVERIFY(FtpFixture::makeSelfSignedCertificate(certificates.path(), &cert, &key));
    FtpTestServer::Options options;
    options.tlsCert = cert;
    options.tlsKey = key;
    options.logFile = logs.filePath(u"optional.log"_s);
    auto optional = std::make_unique<FtpTestServer>(m_root.path(), options);
    QVERIFY2(optional->isRunning(), qPrintable(optional->errorString()));
    {
        TransferService ftp(Quick());
        for (const QString &name : {u"pub/notes.txt"_s, u"pub/alar2451.zip"_s}) {
            const TransferResult result = FetchFile(ftp, optional->url(name), destination.filePath(name.section(u'/', 1)));
            QVERIFY2(result.ok(), qPrintable(FailureReason(result)));
            QVERIFY(result.withoutTls);
        }
    }
    optional.reset();
    QCOMPARE(ReadAll(destination.filePath(u"notes.txt"_s)), m_text);
    QCOMPARE(CountCommands(options.logFile, "AUTH"), 1);   // one handshake for the server

    options.tlsRequired = true;
    options.logFile.clear();
    FtpTestServer demanding(m_root.path(), options);
    QVERIFY2(demanding.isRunning(), qPrintable(demanding.errorString()));
    TransferService ftp(Quick());
    const TransferResult refused = FetchFile(ftp, demanding.url(u"pub/notes.txt"_s), destination.filePath(u"n2"_s));
    QCOMPARE(FailureReason(refused), u"certificado não verificado"_s);
    QVERIFY(!QFile::exists(destination.filePath(u"n2"_s)));
}

void TestFtpService::failureOnTlsStartsAFreshConnection_data()
{
    QTest::addColumn<bool>("tls");
    QTest::addColumn<int>("logins");
    QTest::newRow("plain FTP keeps its connection") << false << 1;
    QTest::newRow("TLS logs in afresh") << true << 2;
}

// After a missing file, a TLS control connection may be out of step with
// the server: the next file comes over a new one. Plain FTP needs no such care.
void TestFtpService::failureOnTlsStartsAFreshConnection()
{
    QFETCH(bool, tls);
    QFETCH(int, logins);
    if (const QString gap = TestSystem::TlsToTheEndGap(); tls && !gap.isEmpty())
        QSKIP(qPrintable(gap));
    QTemporaryDir certificates, logs, destination;
    FtpTestServer::Options options;
    options.logFile = logs.filePath(u"log"_s);
    FetchOptions fetch = Quick();
    if (tls) {
        QVERIFY(FtpFixture::makeSelfSignedCertificate(certificates.path(), &options.tlsCert, &options.tlsKey));
        options.tlsRequired = true;
        fetch.caBundlePath = options.tlsCert;
    }
    auto server = std::make_unique<FtpTestServer>(m_root.path(), options);
    QVERIFY2(server->isRunning(), qPrintable(server->errorString()));
    {
        TransferService ftp(fetch);
        QCOMPARE(FetchFile(ftp, server->url(u"pub/none.zip"_s), destination.filePath(u"x"_s)).failure,
                 TransferFailure::NotFound);
        const TransferResult result = FetchFile(ftp, server->url(u"pub/notes.txt"_s), destination.filePath(u"n"_s));
        QVERIFY2(result.ok(), qPrintable(FailureReason(result)));
        QVERIFY(!result.withoutTls);
    }
    server.reset();
    QCOMPARE(CountCommands(options.logFile, "USER"), logins);
    QCOMPARE(ReadAll(destination.filePath(u"n"_s)), m_text);
}

// An ftps:// base: TLS from the first byte on the server's own port.
void TestFtpService::implicitTls()
{
    if (const QString gap = TestSystem::TlsToTheEndGap(); !gap.isEmpty())
        QSKIP(qPrintable(gap));
    QTemporaryDir certificates, destination;
    FtpTestServer::Options options;
    QVERIFY(FtpFixture::makeSelfSignedCertificate(certificates.path(), &options.tlsCert, &options.tlsKey));
    options.tlsRequired = true;
    options.implicitTls = true;
    FtpTestServer server(m_root.path(), options);
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    FetchOptions fetch = Quick();
    fetch.caBundlePath = options.tlsCert;
    TransferService ftp(fetch);
    const QString url = server.url(u"pub/alar2451.zip"_s).replace(u"ftp://"_s, u"ftps://"_s);
    const TransferResult result = FetchFile(ftp, url, destination.filePath(u"a.zip"_s));
    QVERIFY2(result.ok(), qPrintable(FailureReason(result) + u" / "_s + result.detail));
    QVERIFY(!result.withoutTls);
    QCOMPARE(ReadAll(destination.filePath(u"a.zip"_s)), m_zip);
}

void TestFtpService::missingFileIsNotRetried()
{
    QTemporaryDir logs;
    FtpTestServer::Options options;
    options.logFile = logs.filePath(u"log"_s);
    auto server = std::make_unique<FtpTestServer>(m_root.path(), options);
    QVERIFY2(server->isRunning(), qPrintable(server->errorString()));
    QTemporaryDir destination;
    {
        TransferService ftp(Quick());
        const TransferResult result = FetchFile(ftp, server->url(u"pub/none.zip"_s), destination.filePath(u"x"_s));
        QCOMPARE(result.failure, TransferFailure::NotFound);
        QCOMPARE(result.attempts, 1);
    }
    server.reset();
    QCOMPARE(CountCommands(options.logFile, "RETR"), 1);
    QCOMPARE(FilesIn(destination.path()), QStringList());
}

// A server that allows two connections per address: a listing and twenty
// downloads at once never meet its limit.
void TestFtpService::capSharedByListingAndDownloads()
{
    QTemporaryDir logs;
    FtpTestServer::Options options;
    options.maxPerAddress = 2;
    options.logFile = logs.filePath(u"log"_s);
    auto server = std::make_unique<FtpTestServer>(m_root.path(), options);
    QVERIFY2(server->isRunning(), qPrintable(server->errorString()));
    QTemporaryDir destination;
    {
        TransferService ftp(Quick());
        std::promise<ListingResult> listed;
        ListFolder(ftp, QUrl(server->url(u"many/"_s)), nullptr,
                   [&listed](ListingResult result) { listed.set_value(std::move(result)); });
        const QList<TransferResult> results = DownloadMany(ftp, *server, destination.path(), 20);
        const ListingResult listing = listed.get_future().get();
        QVERIFY2(listing.ok(), qPrintable(listing.error));
        QCOMPARE(listing.entries.size(), 20);
        for (const TransferResult &result : results) {
            QVERIFY2(result.ok(), qPrintable(FailureReason(result)));
            QCOMPARE(result.attempts, 1);
        }
    }
    server.reset();
    QVERIFY(!ReadAll(options.logFile).contains("< 421"));
    QCOMPARE(ReadAll(options.logFile).count("< 220 "), 2);   // two logins served everything
    QCOMPARE(FilesIn(destination.path()).size(), 20);
    for (int i = 0; i < 20; ++i) {
        const QString name = u"f%1.zip"_s.arg(i, 2, 10, QChar(u'0'));
        QCOMPARE(ReadAll(destination.filePath(name)), FtpFixture::zipBytes(FtpFixture::patternBytes(300000 + i, i)));
    }
}

// A server that allows one connection per address refuses the second
// (421): from then on one connection serves every file, and none fails.
void TestFtpService::oneConnectionWhenTheServerAllowsOne()
{
    QTemporaryDir logs;
    FtpTestServer::Options options;
    options.maxPerAddress = 1;
    options.logFile = logs.filePath(u"log"_s);
    auto server = std::make_unique<FtpTestServer>(m_root.path(), options);
    QVERIFY2(server->isRunning(), qPrintable(server->errorString()));
    QTemporaryDir destination;
    {
        FetchOptions fetch = Quick();
        fetch.maxConnectionsPerServer = 2;
        TransferService ftp(fetch);
        const QList<TransferResult> results = DownloadMany(ftp, *server, destination.path(), 20);
        for (const TransferResult &result : results)
            QVERIFY2(result.ok(), qPrintable(FailureReason(result)));
    }
    server.reset();
    // The second connection was refused once, and never asked for again.
    QVERIFY(ReadAll(options.logFile).count("< 421") <= 2);
    QCOMPARE(FilesIn(destination.path()).size(), 20);
}

// A host the settings demand TLS of: a server that answers AUTH with 500
// (or an attacker in the path who does) gets no plain login and no file;
// plain HTTP is never asked; a server with TLS serves as ever.
void TestFtpService::requiredTlsIsNeverDroppedSilently()
{
    QTemporaryDir logs, destination, certificates;
    FtpTestServer::Options plainOptions;
    plainOptions.logFile = logs.filePath(u"log"_s);
    FtpTestServer plain(m_root.path(), plainOptions);
    QVERIFY2(plain.isRunning(), qPrintable(plain.errorString()));
    FetchOptions fetch = Quick();
    fetch.tlsRequiredHosts = {u"127.0.0.1"_s};
    {
        TransferService ftp(fetch);
        const TransferResult result = FetchFile(ftp, plain.url(u"pub/notes.txt"_s), destination.filePath(u"notes.txt"_s));
        QCOMPARE(result.failure, TransferFailure::TlsRequired);
        QVERIFY(FailureReason(result).contains(u"tls-obrigatorio"_s));
        const TransferResult http = FetchFile(ftp, u"http://127.0.0.1:1/notes.txt"_s, destination.filePath(u"notes.txt"_s));
        QCOMPARE(http.failure, TransferFailure::TlsRequired);
    }
    plain.stop();
    QCOMPARE(CountCommands(plainOptions.logFile, "USER"), 0);
    QCOMPARE(CountCommands(plainOptions.logFile, "RETR"), 0);
    QVERIFY(FilesIn(destination.path()).isEmpty());

    if (const QString gap = TestSystem::TlsToTheEndGap(); !gap.isEmpty())
        QSKIP(qPrintable(gap));
    FtpTestServer::Options tlsOptions;
    QVERIFY(FtpFixture::makeSelfSignedCertificate(certificates.path(), &tlsOptions.tlsCert, &tlsOptions.tlsKey));
    FtpTestServer secure(m_root.path(), tlsOptions);
    QVERIFY2(secure.isRunning(), qPrintable(secure.errorString()));
    fetch.caBundlePath = tlsOptions.tlsCert;
    TransferService ftp(fetch);
    const TransferResult result = FetchFile(ftp, secure.url(u"pub/notes.txt"_s), destination.filePath(u"notes.txt"_s));
    QVERIFY2(result.ok(), qPrintable(FailureReason(result)));
    QVERIFY(!result.withoutTls);
}

// A logged-in connection nobody uses counts against the server's limit:
// it is closed after the idle time, not kept until the program ends.
void TestFtpService::idleConnectionIsClosed()
{
    QTemporaryDir logs;
    FtpTestServer::Options options;
    options.logFile = logs.filePath(u"log"_s);
    FtpTestServer server(m_root.path(), options);
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    FetchOptions fetch = Quick();
    fetch.idleConnectionSeconds = 1;
    TransferService ftp(fetch);
    QTemporaryDir destination;
    QVERIFY(FetchFile(ftp, server.url(u"pub/notes.txt"_s), destination.filePath(u"n"_s)).ok());
    QCOMPARE(CountCommands(options.logFile, "QUIT"), 0);
    QTRY_COMPARE_WITH_TIMEOUT(CountCommands(options.logFile, "QUIT"), 1, 5000);
    // The next request logs in again.
    QVERIFY(FetchFile(ftp, server.url(u"pub/notes.txt"_s), destination.filePath(u"n"_s)).ok());
    QCOMPARE(ReadAll(options.logFile).count("< 220 "), 2);
}

// libcurl 7.88 forgets a passive data connection between the server's 229
// reply and its connect (CurlDriver::wait): left to libcurl alone, now and
// then a transfer sleeps until the time-out and fails. Many transfers on two
// connections each have their data connection opened at once.
void TestFtpService::passiveDataConnectionsNeverStall()
{
    FtpTestServer server(m_root.path());
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    QTemporaryDir destination;
    TransferService ftp(Quick());
    for (int round = 0; round < 10; ++round) {
        for (const TransferResult &result : DownloadMany(ftp, server, destination.path(), 20)) {
            QVERIFY2(result.ok(), qPrintable(FailureReason(result) + u": "_s + result.detail));
            QCOMPARE(result.attempts, 1);
        }
    }
}

// While it waits on a server, the worker sleeps until libcurl or a socket
// has something for it: a handful of wake-ups per reply, not one every few
// milliseconds.
void TestFtpService::waitingOnASlowServerWakesOnlyForReplies()
{
    QTemporaryDir logs;
    FtpTestServer::Options options;
    options.delayMs = 250;
    options.logFile = logs.filePath(u"log"_s);
    auto server = std::make_unique<FtpTestServer>(m_root.path(), options);
    QVERIFY2(server->isRunning(), qPrintable(server->errorString()));
    QTemporaryDir destination;
    quint64 wakeUps = 0;
    {
        TransferService ftp(Quick());
        QVERIFY(FetchFile(ftp, server->url(u"pub/notes.txt"_s), destination.filePath(u"n"_s)).ok());
        wakeUps = ftp.wakeUps();
    }
    server.reset();
    const int replies = CountServerReplies(options.logFile);
    qInfo("%d replies, %llu wake-ups", replies, wakeUps);
    QVERIFY2(wakeUps <= quint64(4 * replies), qPrintable(u"%1 wake-ups for %2 replies"_s.arg(wakeUps).arg(replies)));
}

QTEST_GUILESS_MAIN(TestFtpService)
#include "tst_ftpservice.moc"
