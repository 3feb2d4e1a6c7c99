// The download batch against ProFTPD from Debian with TLS required: a server
// that resets the data connection of a missing file before the TLS handshake
// libcurl began on it, which no test server of ours does the same way.
#include "DaemonBatch.h"
#include "FtpTestServer.h"
#include "LoopbackServer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

const QString Rbmc = u"informacoes_sobre_posicionamento_geodesico/rbmc/"_s;
const QString Proftpd = u"/usr/sbin/proftpd"_s;

// Anonymous, read-only, TLS required on the control and data connections.
QByteArray Config(const QString &folder, quint16 port, const QString &cert, const QString &key,
                  bool sessionReuseRequired = false)
{
    return u"ModulePath /usr/lib/proftpd\n"
           "LoadModule mod_tls.c\n"
           "ServerType standalone\nDefaultServer on\nServerName \"test\"\n"
           "Port %1\nDefaultAddress 127.0.0.1\nUseIPv6 off\n"
           "User nobody\nGroup nogroup\nUseFtpUsers off\nAuthOrder mod_auth_unix.c\n"
           "PidFile %2/proftpd.pid\nScoreboardFile %2/proftpd.scoreboard\nDelayEngine off\n"
           "WtmpLog off\nTransferLog none\nSystemLog %2/system.log\n"
           "TLSEngine on\nTLSRequired on\nTLSLog %2/tls.log\n"
           "TLSECCertificateFile %3\nTLSECCertificateKeyFile %4\n"
           "%5TLSVerifyClient off\n"
           "<Anonymous %2/root>\n  User nobody\n  Group nogroup\n  UserAlias anonymous nobody\n"
           "  RequireValidShell off\n  <Limit WRITE>\n    DenyAll\n  </Limit>\n</Anonymous>\n"_s
        .arg(port)
        .arg(folder, cert, key,
             sessionReuseRequired ? QString() : u"TLSOptions NoSessionReuseRequired\n"_s)
        .toUtf8();
}

} // namespace

class TestProftpd : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void missingSheetAmongOthers();
    void mapsFromTheNewestEdition();
    void sessionReuseRequiredLosesNothing();
    void storedFilesTakeTheServersTime();
    void onlyFoldersList();

private:
    AppSettings settings() const;

    QTemporaryDir m_folder;
    QProcess m_server;
    quint16 m_port = 0;
    QString m_cert;
};

void TestProftpd::initTestCase()
{
    if (::geteuid() != 0)
        QSKIP("ProFTPD's anonymous login changes root and user: run as root, as the CI does");
    QVERIFY2(QFileInfo::exists(Proftpd), "proftpd is missing: scripts/deps.sh test installs it");
    QVERIFY(m_folder.isValid());
    const QString folder = m_folder.path();
    // The server's user reads the tree.
    QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther
                                              | QFile::ExeOther | QFile::ReadGroup | QFile::ExeGroup));
    for (const QString &code : DaemonBatch::sheetStations())
        QVERIFY(FtpFixture::writeFile(folder + u"/root"_s, Rbmc + u"relatorio/Descritivo_%1.pdf"_s.arg(code),
                                      FtpFixture::patternBytes(20000, int(code.at(0).unicode()))));
    for (const QString &path : {u"relatorio/Descritivo_ALAR.pdf"_s, u"relatorio/Descritivo_VICO.pdf"_s,
                                u"cartogramas/RBMC_2019.kmz"_s, u"cartogramas/RBMC_2024.kmz"_s,
                                u"cartogramas/RBMC_2024.pdf"_s})
        QVERIFY(FtpFixture::writeFile(folder + u"/root"_s, Rbmc + path, FtpFixture::patternBytes(30000, int(path.size()))));
    QVERIFY(DaemonBatch::publishDays(folder + u"/root"_s));
    QProcess chmod;
    chmod.start(u"chmod"_s, {u"-R"_s, u"a+rX"_s, folder + u"/root"_s});
    QVERIFY(chmod.waitForFinished() && chmod.exitCode() == 0);
    QString key;
    QVERIFY(FtpFixture::makeSelfSignedCertificate(folder, &m_cert, &key));
    QVERIFY(QFile::setPermissions(key, QFile::ReadOwner | QFile::WriteOwner));

    m_port = LoopbackServer::freePort();
    QVERIFY(m_port != 0);
    QVERIFY(FtpFixture::writeFile(folder, u"proftpd.conf"_s, Config(folder, m_port, m_cert, key)));
    QVERIFY(LoopbackServer::start(&m_server, Proftpd, {u"-n"_s, u"-q"_s, u"-c"_s, folder + u"/proftpd.conf"_s}, m_port));
}

void TestProftpd::cleanupTestCase()
{
    LoopbackServer::stop(&m_server);
}

AppSettings TestProftpd::settings() const
{
    AppSettings s;
    s.rbmcHost = u"127.0.0.1:%1"_s.arg(m_port);
    s.fetch.caBundlePath = m_cert;
    s.fetch.connectTimeoutSeconds = 5;
    s.fetch.stallTimeoutSeconds = 10;
    return s;
}

// Before, the missing sheet was "resposta inesperada do servidor" and the
// sheet after it failed on a connection out of step.
void TestProftpd::missingSheetAmongOthers()
{
    BatchRecorder view;
    const BatchSummary summary = DaemonBatch::run(TestJob::sheets(settings()), {u"ALAR"_s, u"AMBC"_s, u"VICO"_s}, &view);
    QCOMPARE(view.lines, (QStringList{StartLogLine(u"Descritivo_ALAR.pdf"_s), DoneLogLine(u"Descritivo_ALAR.pdf"_s),
                                      StartLogLine(u"Descritivo_AMBC.pdf"_s), ErrorLogLine(u"Descritivo_AMBC.pdf"_s),
                                      StartLogLine(u"Descritivo_VICO.pdf"_s), DoneLogLine(u"Descritivo_VICO.pdf"_s)}));
    QCOMPARE(summary.failures.size(), 1);
    QCOMPARE(summary.failures[0].reason, u"não existe no servidor"_s);
}

// The maps of 2016 are gone: each missing map leads to the newest edition.
void TestProftpd::mapsFromTheNewestEdition()
{
    BatchRecorder view;
    const BatchSummary summary =
        DaemonBatch::run(TestJob::maps(settings()), ListTexts(ProductList::MapsList).mid(0, 2), &view);
    QCOMPARE(view.lines, (QStringList{StartLogLine(u"RBMC_2016.kmz"_s), DoneLogLine(u"RBMC_2024.kmz"_s),
                                      StartLogLine(u"RBMC_2016.pdf"_s), DoneLogLine(u"RBMC_2024.pdf"_s)}));
    QCOMPARE(summary.stored, 2);
}

// ProFTPD's default: every data connection must resume the TLS session of
// its own control connection ("Client did not reuse TLS session", 425).
// Twenty sheets over two connections, five times: none may be lost.
void TestProftpd::sessionReuseRequiredLosesNothing()
{
    QTemporaryDir folder;
    const quint16 port = LoopbackServer::freePort();
    QString key;
    QString cert;
    QVERIFY(FtpFixture::makeSelfSignedCertificate(folder.path(), &cert, &key));
    QVERIFY(QFile::setPermissions(key, QFile::ReadOwner | QFile::WriteOwner));
    QVERIFY(FtpFixture::writeFile(folder.path(), u"proftpd.conf"_s,
                                  Config(folder.path(), port, cert, key, true).replace(
                                      (folder.path() + u"/root"_s).toUtf8(), (m_folder.path() + u"/root"_s).toUtf8())));
    QProcess server;
    QVERIFY(LoopbackServer::start(&server, Proftpd, {u"-n"_s, u"-q"_s, u"-c"_s, folder.filePath(u"proftpd.conf"_s)}, port));
    AppSettings s = settings();
    s.rbmcHost = u"127.0.0.1:%1"_s.arg(port);
    s.fetch.caBundlePath = cert;
    int lost = 0;
    for (int round = 0; round < 5; ++round) {
        BatchRecorder view;
        const BatchSummary summary = DaemonBatch::run(TestJob::sheets(s), DaemonBatch::sheetStations(), &view);
        lost += summary.fileCount - summary.stored;
        for (const BatchFailure &failure : summary.failures)
            qWarning("%s: %s", qPrintable(failure.fileName), qPrintable(failure.reason));
    }
    LoopbackServer::stop(&server);
    QCOMPARE(lost, 0);
}

// ProFTPD lists with MLSD: its times are the files' own, in UTC.
void TestProftpd::storedFilesTakeTheServersTime()
{
    const QStringList mismatches = DaemonBatch::serverTimeMismatches(settings());
    QVERIFY2(mismatches.isEmpty(), qPrintable(mismatches.join(u'\n')));
}

// A folder lists; a missing one and a file are missing folders, never
// empty ones or a listing of the file.
void TestProftpd::onlyFoldersList()
{
    const QStringList problems = DaemonBatch::folderListingProblems(settings(), 2);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
}

QTEST_GUILESS_MAIN(TestProftpd)

#include "tst_proftpd.moc"
