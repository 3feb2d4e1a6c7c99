// The download batch against vsftpd from Debian in its TLS defaults: every
// data connection must resume its control connection's TLS session
// ("522 SSL connection failed: session reuse required"), anonymous logins and
// their data forced over TLS.
#include "DaemonBatch.h"
#include "FtpTestServer.h"
#include "LoopbackServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <functional>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

const QString Rbmc = u"informacoes_sobre_posicionamento_geodesico/rbmc/"_s;

// The project's unpacked copy, else an installed one.
QString VsftpdProgram()
{
    const QString unpacked = QString::fromUtf8(VANTOLO_VSFTPD);
    return QFileInfo::exists(unpacked) ? unpacked : u"/usr/sbin/vsftpd"_s;
}

// Only what a test needs on top of vsftpd's defaults: where it listens, an
// anonymous read-only tree (as daemon: without the package there is no ftp
// user), and TLS on (require_ssl_reuse stays YES).
QByteArray Config(const QString &folder, quint16 port, const QString &cert, const QString &key)
{
    return u"listen=YES\nlisten_ipv6=NO\nlisten_address=127.0.0.1\nlisten_port=%1\nbackground=NO\n"
           "anonymous_enable=YES\nlocal_enable=NO\nno_anon_password=YES\nanon_root=%2/root\nftp_username=daemon\n"
           "secure_chroot_dir=%2/empty\nxferlog_enable=NO\n"
           "ssl_enable=YES\nallow_anon_ssl=YES\nforce_anon_logins_ssl=YES\nforce_anon_data_ssl=YES\n"
           "rsa_cert_file=%3\nrsa_private_key_file=%4\n"_s
        .arg(port)
        .arg(folder, cert, key)
        .toUtf8();
}

} // namespace

class TestVsftpd : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void sessionReuseRequiredLosesNothing();
    void storedFilesTakeTheServersTime();
    void onlyFoldersList();
    void missingSheetsAmongOthers();
    void mapsFromTheNewestEdition();
    void typeChangesOnOneConnection();

private:
    QTemporaryDir m_folder;
    QProcess m_server;
    AppSettings m_settings;
};

void TestVsftpd::initTestCase()
{
    if (::geteuid() != 0)
        QSKIP("vsftpd changes root and user for anonymous logins: run as root, as the CI does");
    QVERIFY2(QFileInfo::exists(VsftpdProgram()), "vsftpd is missing: scripts/deps.sh test unpacks it");
    QVERIFY(m_folder.isValid());
    const QString folder = m_folder.path();
    QVERIFY(QDir(folder).mkpath(u"empty"_s));
    for (const QString &code : DaemonBatch::sheetStations())
        QVERIFY(FtpFixture::writeFile(folder + u"/root"_s, Rbmc + u"relatorio/Descritivo_%1.pdf"_s.arg(code),
                                      FtpFixture::patternBytes(20000, int(code.at(0).unicode()))));
    for (const QString &path : {u"cartogramas/RBMC_2019.kmz"_s, u"cartogramas/RBMC_2024.kmz"_s,
                                u"cartogramas/RBMC_2024.pdf"_s})
        QVERIFY(FtpFixture::writeFile(folder + u"/root"_s, Rbmc + path, FtpFixture::patternBytes(30000, int(path.size()))));
    QVERIFY(DaemonBatch::publishDays(folder + u"/root"_s));
    // The anonymous user reads the tree and may write nothing in it.
    QProcess chmod;
    chmod.start(u"chmod"_s, {u"-R"_s, u"go+rX,go-w"_s, folder});
    QVERIFY(chmod.waitForFinished() && chmod.exitCode() == 0);
    QString cert;
    QString key;
    QVERIFY(FtpFixture::makeSelfSignedCertificate(folder, &cert, &key));
    QVERIFY(QFile::setPermissions(key, QFile::ReadOwner | QFile::WriteOwner));

    const quint16 port = LoopbackServer::freePort();
    QVERIFY(port != 0);
    QVERIFY(FtpFixture::writeFile(folder, u"vsftpd.conf"_s, Config(folder, port, cert, key)));
    QVERIFY(LoopbackServer::start(&m_server, VsftpdProgram(), {folder + u"/vsftpd.conf"_s}, port));

    m_settings.rbmcHost = u"127.0.0.1:%1"_s.arg(port);
    m_settings.fetch.caBundlePath = cert;
    // Long enough that a wait for a reply that never comes shows as a hang.
    m_settings.fetch.connectTimeoutSeconds = 30;
    m_settings.fetch.stallTimeoutSeconds = 30;
}

void TestVsftpd::cleanupTestCase()
{
    LoopbackServer::stop(&m_server);
}

// Twenty sheets over two connections, five times: none may be lost.
void TestVsftpd::sessionReuseRequiredLosesNothing()
{
    int lost = 0;
    for (int round = 0; round < 5; ++round) {
        BatchRecorder view;
        const BatchSummary summary = DaemonBatch::run(TestJob::sheets(m_settings), DaemonBatch::sheetStations(), &view);
        lost += summary.fileCount - summary.stored;
        for (const BatchFailure &failure : summary.failures)
            qWarning("%s: %s", qPrintable(failure.fileName), qPrintable(failure.reason));
    }
    QCOMPARE(lost, 0);
}

// A 550 on a TLS connection, then more files on it: each missing sheet is
// missing, every other one arrives, and no reply is waited for until a
// time-out (the whole run is a second's work on loopback).
void TestVsftpd::missingSheetsAmongOthers()
{
    QStringList stations = DaemonBatch::sheetStations();
    for (int index = stations.size() - 1; index >= 0; index -= 4)
        stations.insert(index, u"X%1"_s.arg(index, 3, 10, QChar(u'0')));
    const int missing = stations.size() - DaemonBatch::sheetStations().size();
    for (int round = 0; round < 3; ++round) {
        BatchRecorder view;
        qint64 elapsedMs = 0;
        const BatchSummary summary = DaemonBatch::run(TestJob::sheets(m_settings), stations, &view, &elapsedMs);
        QCOMPARE(summary.stored, DaemonBatch::sheetStations().size());
        QCOMPARE(summary.failures.size(), missing);
        for (const BatchFailure &failure : summary.failures)
            QCOMPARE(failure.reason, u"não existe no servidor"_s);
        QVERIFY2(elapsedMs < 20000, qPrintable(u"%1 ms"_s.arg(elapsedMs)));
    }
}

// The maps of 2016 are gone: each missing map leads to the newest edition,
// found in the folder's listing.
void TestVsftpd::mapsFromTheNewestEdition()
{
    for (int round = 0; round < 3; ++round) {
        BatchRecorder view;
        qint64 elapsedMs = 0;
        const BatchSummary summary = DaemonBatch::run(TestJob::maps(m_settings),
                                                      ListTexts(ProductList::MapsList).mid(0, 2), &view, &elapsedMs);
        QCOMPARE(view.lines, (QStringList{StartLogLine(u"RBMC_2016.kmz"_s), DoneLogLine(u"RBMC_2024.kmz"_s),
                                          StartLogLine(u"RBMC_2016.pdf"_s), DoneLogLine(u"RBMC_2024.pdf"_s)}));
        QCOMPARE(summary.stored, 2);
        QVERIFY2(elapsedMs < 20000, qPrintable(u"%1 ms"_s.arg(elapsedMs)));
    }
}

// On one connection, a listing (TYPE A) then a missing file (TYPE I), and
// a file then a listing: the data connection's TLS handshake, which the
// server never begins after a 550, must not hide the 550 until the connect
// time-out (it did now and then, 30 s late).
void TestVsftpd::typeChangesOnOneConnection()
{
    FetchOptions options = m_settings.fetch;
    options.maxConnectionsPerServer = 1;
    options.parallelFiles = 1;
    TransferService ftp(options);
    const QString folder = u"ftp://%1/"_s.arg(m_settings.rbmcHost) + Rbmc + u"relatorio/"_s;
    QTemporaryDir destination;
    const auto list = [&](const TransferService::Done &done) {
        ftp.list(folder, nullptr, [](const char *, qint64) { return true; }, done);
    };
    const auto fetch = [&](const QString &name) {
        return [&, name](const TransferService::Done &done) {
            ftp.download(folder + name, destination.filePath(name), nullptr, done);
        };
    };
    const struct Step {
        std::function<void(const TransferService::Done &)> submit;
        TransferFailure expected;
    } steps[] = {
        {list, TransferFailure::None},
        {fetch(u"Descritivo_XXXX.pdf"_s), TransferFailure::NotFound},
        {fetch(u"Descritivo_BRAZ.pdf"_s), TransferFailure::None},
        {list, TransferFailure::None},
    };
    for (int round = 0; round < 10; ++round) {
        for (const Step &step : steps) {
            std::atomic<bool> done = false;
            TransferResult result;
            QElapsedTimer clock;
            clock.start();
            step.submit([&](const TransferResult &r) {
                result = r;
                done = true;
            });
            QTRY_VERIFY_WITH_TIMEOUT(done, 60000);
            QCOMPARE(result.failure, step.expected);
            QVERIFY2(clock.elapsed() < 5000, qPrintable(u"round %1: %2 ms"_s.arg(round).arg(clock.elapsed())));
        }
    }
}

// vsftpd lists with LIST alone (no MLSD), on a year-old file with its date alone: each file's time is asked (MDTM).
void TestVsftpd::storedFilesTakeTheServersTime()
{
    const QStringList mismatches = DaemonBatch::serverTimeMismatches(m_settings);
    QVERIFY2(mismatches.isEmpty(), qPrintable(mismatches.join(u'\n')));
}

// A folder lists; a missing one and a file are missing folders, never
// empty ones or a listing of the file.
void TestVsftpd::onlyFoldersList()
{
    const QStringList problems = DaemonBatch::folderListingProblems(m_settings, 0);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
}

QTEST_GUILESS_MAIN(TestVsftpd)

#include "tst_vsftpd.moc"
