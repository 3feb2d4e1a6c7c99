// Downloads from HTTPS archives, through the one download path: folders
// read from Apache's and nginx's index pages, resume against them, sources
// tried in order, and a login flow like NASA Earthdata's with credentials
// from a netrc file. Every server here is local, with its own certificate
// authority.
#include "RunLog.h"
#include "BlockingTransfers.h"
#include "FtpTestServer.h"
#include "HttpsTestServer.h"
#include "TestJobs.h"
#include "core/downloads/DownloadRun.h"
#include "core/transfer/NetrcFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Prefix shared by the daily files and the maps, ending in a slash and relative to the archive's
// root.
const QString Rbmc = u"informacoes_sobre_posicionamento_geodesico/rbmc/"_s;

QString StartLine(const QString &name) { return StartLogLine(name); }
QString DoneLine(const QString &name) { return DoneLogLine(name); }

QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A log that does not exist yet gives an empty list, so counting requests before the first one
// yields 0. Skipping empty parts keeps the last newline from adding an entry.
QStringList ReadLines(const QString &path)
{
    return QString::fromUtf8(ReadAll(path)).split(u'\n', Qt::SkipEmptyParts);
}

RunLog Run(const AppSettings &settings, const DownloadJob &job)
{
    return RunJob(settings, job);
}

} // namespace

// The tests that need a server start their own against the shared archive; the settings and netrc
// tests at the end need none. A test that changes the archive has to put it back, as
// dailyFilesAndResume does.
class TestHttpSources : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void dailyFilesAndResume_data();
    void dailyFilesAndResume();
    void newestMapFromTheIndexPage();
    void pageThatIsNoListingIsAFailure();
    void sourcesInOrder();
    void earthdataLogin_data();
    void earthdataLogin();
    void settingsTakeSchemesAndLists_data();
    void settingsTakeSchemesAndLists();
    void netrcNamesEachHost_data();
    void netrcNamesEachHost();

private:
    AppSettings settingsFor(const QString &rbmc) const;

    QTemporaryDir m_certificates;
    FtpFixture::TestCertificates m_tls;
    QTemporaryDir m_archive;
    QTemporaryDir m_logs;
};

// Builds the archive that the server tests read. There is no ambc2451.zip in it, which
// dailyFilesAndResume relies on for its missing file.
void TestHttpSources::initTestCase()
{
    QVERIFY(FtpFixture::makeTestCertificateAuthority(m_certificates.path(), &m_tls));
    const QString day = Rbmc + u"dados/2016/245/"_s;
    // Real zips: a copy in the destination is known whole by its structure.
    QVERIFY(FtpFixture::writeFile(m_archive.path(), day + u"alar2451.zip"_s,
                                  FtpFixture::zipBytes(FtpFixture::patternBytes(300000, 1))));
    QVERIFY(FtpFixture::writeFile(m_archive.path(), day + u"vico2451.zip"_s,
                                  FtpFixture::zipBytes(FtpFixture::patternBytes(2000, 2))));
    // Two years of the same map, so a test can tell whether the newest one was chosen; the
    // contents differ to show which file arrived.
    QVERIFY(FtpFixture::writeFile(m_archive.path(), Rbmc + u"cartogramas/RBMC_2019.kmz"_s, "kmz 2019"));
    QVERIFY(FtpFixture::writeFile(m_archive.path(), Rbmc + u"cartogramas/RBMC_2024.kmz"_s, "kmz 2024"));
    // Week 2400, day 3 is 7 January 2026, day 007 of the year, so this is the long name under
    // which igs24003.sp3.Z is found. The clock file below answers igs24003.clk_30s.Z in the same
    // way.
    QVERIFY(FtpFixture::writeFile(m_archive.path(), u"gnss/products/2400/IGS0OPSFIN_20260070000_01D_15M_ORB.SP3.gz"_s,
                                  FtpFixture::gzipBytes(FtpFixture::patternBytes(5000, 3))));
    QVERIFY(FtpFixture::writeFile(m_archive.path(), u"gnss/products/2400/IGS0OPSFIN_20260070000_01D_30S_CLK.CLK.gz"_s,
                                  FtpFixture::gzipBytes(FtpFixture::patternBytes(4000, 4))));
}

// The argument may be a single base or a list with commas, as sourcesInOrder passes it.
AppSettings TestHttpSources::settingsFor(const QString &rbmc) const
{
    AppSettings settings;
    settings.rbmcHost = rbmc;
    settings.fetch.caBundlePath = m_tls.authority;
    settings.fetch.connectTimeoutSeconds = 5;
    settings.fetch.stallTimeoutSeconds = 10;
    // Names a file that is not there; earthdataLogin replaces it with a netrc of its own.
    settings.fetch.netrcFile = m_logs.filePath(u"no-netrc"_s);
    return settings;
}

// The same three runs are repeated for four forms of listing, so the result must not depend on how
// sizes and times are written.
void TestHttpSources::dailyFilesAndResume_data()
{
    QTest::addColumn<QString>("index");
    QTest::newRow("Apache's index pages (rounded sizes)") << u"apache"_s;
    QTest::newRow("nginx's index pages (exact sizes)") << u"nginx"_s;
    QTest::newRow("nginx's autoindex_format json") << u"nginx-json"_s;
    QTest::newRow("nginx's autoindex_format xml") << u"nginx-xml"_s;
}

// The files arrive over HTTPS; a second run finds them whole and as the
// page lists them; a file the server changed is fetched again, even when
// the page's rounded size cannot tell. Into an empty destination the files
// carry the server's Last-Modified, so the first run asks no index page.
void TestHttpSources::dailyFilesAndResume()
{
    QFETCH(QString, index);
    HttpsTestServer::Options options;
    options.cert = m_tls.serverCert;
    options.key = m_tls.serverKey;
    options.index = index;
    // The index goes into the name, so the page counts of one row do not include another's
    // requests.
    options.logFile = m_logs.filePath(u"daily-"_s + index + u".log"_s);
    // Counts the folder pages asked so far. The path is the third field of a log line, and a path
    // ending in a slash is a folder: "GET host /a/b/ -" counts, "GET host /a/b.zip -" does not.
    // The log is read anew at each call and never cleared, so the number adds up over the runs.
    const auto pagesAsked = [&options] {
        const QStringList requests = ReadLines(options.logFile);
        return std::count_if(requests.cbegin(), requests.cend(),
                             [](const QString &request) { return request.section(u' ', 2, 2).endsWith(u'/'); });
    };
    HttpsTestServer server(m_archive.path(), options);
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    const AppSettings settings = settingsFor(server.base());

    QTemporaryDir destination;
    TestJob job = TestJob::daily(settings, u"2016"_s, u"245"_s);
    job.destinationFolder = destination.path();
    // ambc is the station the archive lacks; its failure must not stop vico, which comes after it.
    job.items = TestJob::itemsFrom({u"alar"_s, u"ambc"_s, u"vico"_s});
    RunLog first = Run(settings, job);
    QCOMPARE(first.lines, (QStringList{StartLine(u"alar2451.zip"_s), DoneLine(u"alar2451.zip"_s),
                                       StartLine(u"ambc2451.zip"_s), ErrorLogLine(u"ambc2451.zip"_s),
                                       StartLine(u"vico2451.zip"_s), DoneLine(u"vico2451.zip"_s)}));
    QCOMPARE(first.summary.failures.value(0).reason, u"não existe no servidor"_s);
    const QString served = m_archive.filePath(Rbmc + u"dados/2016/245/alar2451.zip"_s);
    QCOMPARE(ReadAll(destination.filePath(u"alar2451.zip"_s)), ReadAll(served));
    // An empty destination has nothing to compare with a listing, so the files are asked for
    // directly.
    QCOMPARE(pagesAsked(), 0);
    // Last-Modified carries whole seconds while the file system may keep fractions, so the times
    // are compared in seconds.
    QCOMPARE(QFileInfo(destination.filePath(u"alar2451.zip"_s)).lastModified().toSecsSinceEpoch(),
             QFileInfo(served).lastModified().toSecsSinceEpoch());

    // Without ambc, which would be asked for again and fail, the run is about the two files
    // already stored.
    job.items = TestJob::itemsFrom({u"alar"_s, u"vico"_s});
    RunLog second = Run(settings, job);
    QCOMPARE(second.lines, (QStringList{PresentLogLine(u"alar2451.zip"_s), PresentLogLine(u"vico2451.zip"_s)}));
    QCOMPARE(second.summary.present, 2);
    // The total after both runs: the first asked none, and in the second a single page of the
    // folder answers for both files.
    QCOMPARE(pagesAsked(), 1);

    // A new edition of alar, a few bytes longer: 293K on Apache's page all the same.
    const QByteArray newer = FtpFixture::zipBytes(FtpFixture::patternBytes(300010, 5));
    // The new edition replaces the served file under the same name, while the destination keeps
    // the old one.
    QVERIFY(FtpFixture::writeFile(m_archive.path(), Rbmc + u"dados/2016/245/alar2451.zip"_s, newer));
    // Listed at the minute of the copy already here: only the size can tell.
    QFile servedFile(served);
    // ReadWrite keeps the content just written; opening with WriteOnly alone would empty the file
    // before its time is set.
    QVERIFY(servedFile.open(QIODevice::ReadWrite));
    QVERIFY(servedFile.setFileTime(QFileInfo(destination.filePath(u"alar2451.zip"_s)).lastModified(),
                                   QFileDevice::FileModificationTime));
    servedFile.close();
    // The two files must part ways here: alar is fetched again although its listed time equals the
    // local one, and vico stays untouched.
    RunLog third = Run(settings, job);
    QCOMPARE(third.lines, (QStringList{StartLine(u"alar2451.zip"_s), DoneLine(u"alar2451.zip"_s),
                                       PresentLogLine(u"vico2451.zip"_s)}));
    QCOMPARE(ReadAll(destination.filePath(u"alar2451.zip"_s)), newer);
    // The rows share m_archive. Were the new edition left there, the next row's first run would
    // already store it, and its third run would find no change to fetch.
    QVERIFY(FtpFixture::writeFile(m_archive.path(), Rbmc + u"dados/2016/245/alar2451.zip"_s,
                                  FtpFixture::zipBytes(FtpFixture::patternBytes(300000, 1))));
}

void TestHttpSources::newestMapFromTheIndexPage()
{
    HttpsTestServer::Options options;
    options.cert = m_tls.serverCert;
    options.key = m_tls.serverKey;
    HttpsTestServer server(m_archive.path(), options);
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    const AppSettings settings = settingsFor(server.base());
    QTemporaryDir destination;
    TestJob job = TestJob::maps(settings);
    job.destinationFolder = destination.path();
    // Of the three kinds of map, the expected log below has lines for the kmz alone.
    job.items = TestJob::itemsFrom({u"kmz"_s, u"-pdf"_s, u"-png"_s});
    const RunLog log = Run(settings, job);
    // The two lines name different files on purpose. The start line has the name planned from the
    // job, for which the archive has no file; the done line has the one found on the index page,
    // 2024 rather than 2019.
    QCOMPARE(log.lines, (QStringList{StartLine(u"RBMC_2016.kmz"_s), DoneLine(u"RBMC_2024.kmz"_s)}));
    QCOMPARE(ReadAll(destination.filePath(u"RBMC_2024.kmz"_s)), QByteArray("kmz 2024"));
}

// A portal's login page, served with 200 in place of the folder, is no
// empty folder: the listing fails and says why.
void TestHttpSources::pageThatIsNoListingIsAFailure()
{
    HttpsTestServer::Options options;
    options.cert = m_tls.serverCert;
    options.key = m_tls.serverKey;
    options.index = u"login"_s;
    HttpsTestServer server(m_archive.path(), options);
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    TransferService service(settingsFor(server.base()).fetch);
    // Asks for the folder through the service itself, so the error is seen as the listing reports
    // it, before a job turns it into a log line.
    const ListingResult listing = FetchListing(service, QUrl(server.base() + u'/' + Rbmc + u"dados/2016/245/"_s));
    QCOMPARE(listing.error, u"a resposta do servidor não é uma listagem de pasta"_s);
    // The list is empty here just as for an empty folder, so a caller must look at the error to
    // tell the two apart.
    QVERIFY(listing.entries.isEmpty());
}

// "ftp://a, https://a": a source that cannot be reached passes the file to
// the next; one that says the file is missing does not.
void TestHttpSources::sourcesInOrder()
{
    // An archive without files: a server on it answers properly but has nothing, which is the
    // other half of what this test compares.
    QTemporaryDir emptyArchive;
    HttpsTestServer::Options options;
    options.cert = m_tls.serverCert;
    options.key = m_tls.serverKey;
    options.logFile = m_logs.filePath(u"second.log"_s);
    HttpsTestServer second(m_archive.path(), options);
    // The options are reused with a new log path, so the requests to the two servers can be
    // counted apart.
    options.logFile = m_logs.filePath(u"empty.log"_s);
    HttpsTestServer empty(emptyArchive.path(), options);
    // Started to obtain a port of its own and stopped below. The address is then valid with
    // nothing listening on it, so connecting fails.
    FtpTestServer retired(emptyArchive.path());
    QVERIFY(second.isRunning() && empty.isRunning() && retired.isRunning());
    retired.stop();

    QTemporaryDir destination;
    const AppSettings throughRetired = settingsFor(retired.host() + u", "_s + second.base());
    TestJob job = TestJob::daily(throughRetired, u"2016"_s, u"245"_s);
    job.destinationFolder = destination.path();
    job.items = TestJob::itemsFrom({u"vico"_s});
    // One start line and one done line: the failed try at the first source is not shown as an
    // error of the file.
    QCOMPARE(Run(throughRetired, job).lines, (QStringList{StartLine(u"vico2451.zip"_s), DoneLine(u"vico2451.zip"_s)}));

    // A fresh folder, since the vico stored by the first half would otherwise be found there and
    // change the result.
    QTemporaryDir destination2;
    const AppSettings throughEmpty = settingsFor(empty.base() + u", "_s + second.base());
    TestJob missing = TestJob::daily(throughEmpty, u"2016"_s, u"245"_s);
    missing.destinationFolder = destination2.path();
    missing.items = TestJob::itemsFrom({u"vico"_s});
    // The first half already wrote to this log, so the count before the run is the baseline, not
    // zero.
    const int asked = int(ReadLines(m_logs.filePath(u"second.log"_s)).size());
    const RunLog log = Run(throughEmpty, missing);
    QCOMPARE(log.lines, (QStringList{StartLine(u"vico2451.zip"_s), ErrorLogLine(u"vico2451.zip"_s)}));
    QCOMPARE(log.summary.failures.value(0).reason, u"não existe no servidor"_s);
    // The same count as before the run: the second source has the file but was never asked,
    // because the first one's "missing" is final.
    QCOMPARE(ReadLines(m_logs.filePath(u"second.log"_s)).size(), asked);
}

// The lines column is the whole log of the run. Start lines carry the old short names, and done
// lines the long names under which the files were found.
void TestHttpSources::earthdataLogin_data()
{
    QTest::addColumn<QString>("netrc");
    QTest::addColumn<bool>("othersMayRead");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("reason");

    const QString orbit = u"IGS0OPSFIN_20260070000_01D_15M_ORB.SP3.gz"_s;
    const QString clock = u"IGS0OPSFIN_20260070000_01D_30S_CLK.CLK.gz"_s;
    // The entry for another host comes first, so this row also shows that the reader goes on to
    // the one that matches the login host.
    QTest::newRow("credentials for the login host")
        << u"machine example.org login other password other\nmachine 127.0.0.1 login surveyor password s3cret\n"_s
        << false
        << QStringList{StartLine(u"igs24003.sp3.Z"_s), DoneLine(orbit), StartLine(u"igs24003.clk_30s.Z"_s),
                       DoneLine(clock)}
        << QString();
    // An old entry kept in a comment is not sent; a file others may read still serves, with a warning.
    QTest::newRow("commented old entry, file readable by others")
        << u"# machine 127.0.0.1 login olduser password oldsecret\n  #machine 127.0.0.1 login x password y\n"
           "machine 127.0.0.1 login surveyor password s3cret # the live one\n"_s
        << true
        << QStringList{StartLine(u"igs24003.sp3.Z"_s), DoneLine(orbit), StartLine(u"igs24003.clk_30s.Z"_s),
                       DoneLine(clock)}
        << QString();
    // Both files fail under the names they were asked by, since no long name was ever stored.
    QTest::newRow("wrong password")
        << u"machine 127.0.0.1 login surveyor password guess\n"_s << false
        << QStringList{StartLine(u"igs24003.sp3.Z"_s), ErrorLogLine(u"igs24003.sp3.Z"_s),
                       StartLine(u"igs24003.clk_30s.Z"_s), ErrorLogLine(u"igs24003.clk_30s.Z"_s)}
        << u"acesso recusado por 127.0.0.1 (confira o usuário e a senha no netrc)"_s;
    // The netrc is written all the same, with nothing in it. The reason is the same as for a wrong
    // password, because in both cases the login host refuses.
    QTest::newRow("no credentials") << QString() << false << QStringList{StartLine(u"igs24003.sp3.Z"_s),
                                                                ErrorLogLine(u"igs24003.sp3.Z"_s),
                                                                StartLine(u"igs24003.clk_30s.Z"_s),
                                                                ErrorLogLine(u"igs24003.clk_30s.Z"_s)}
                                    << u"acesso recusado por 127.0.0.1 (confira o usuário e a senha no netrc)"_s;
}

// The archive sends the request to the login host, which asks for Basic
// credentials, sets its cookie and sends it back; the archive's cookie then
// serves every file of the run. Credentials go to the host they name only.
void TestHttpSources::earthdataLogin()
{
    QFETCH(QString, netrc);
    QFETCH(bool, othersMayRead);
    QFETCH(QStringList, lines);
    QFETCH(QString, reason);
    // The row's netrc and request log live here, so neither credentials nor counts pass from one
    // row to the next.
    QTemporaryDir scratch;
    const QString log = scratch.filePath(u"requests.log"_s);
    HttpsTestServer::Options options;
    options.cert = m_tls.serverCert;
    options.key = m_tls.serverKey;
    options.login = u"surveyor:s3cret"_s;
    // Paths under this prefix need the login; the mirror set below points into it, so both files
    // of the job do.
    options.protectedPath = u"/gnss/"_s;
    options.logFile = log;
    HttpsTestServer server(m_archive.path(), options);
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));

    // Both ordinary hosts point to a port where no server of the test listens, which leaves the
    // mirror as the source that can answer.
    AppSettings settings = settingsFor(u"127.0.0.1:1"_s);
    settings.igsHost = u"127.0.0.1:1"_s;   // retired: the mirror serves
    settings.sp3Mirrors = {server.base() + u"/gnss/products/"_s};
    settings.fetch.netrcFile = scratch.filePath(u"netrc"_s);
    // One file at a time: the second starts once the first has its cookie.
    settings.fetch.parallelFiles = 1;
    QVERIFY(FtpFixture::writeFile(scratch.path(), u"netrc"_s, netrc.toUtf8()));
    // Set after writing, since the file must exist first. The read bits for group and others are
    // what the warning checked below depends on.
    QFile::setPermissions(settings.fetch.netrcFile,
                          othersMayRead ? QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther
                                        : QFile::ReadOwner | QFile::WriteOwner);
    QTemporaryDir destination;
    TestJob job = TestJob::sp3(settings, u"2400"_s, u"24003"_s);
    job.destinationFolder = destination.path();
    // The expected lines hold one orbit file and one clock file, in this order, which the check on
    // logins further down needs.
    job.items = TestJob::itemsFrom({u"igs"_s, u"-igr"_s, u"-igu"_s, u"-igl"_s, u"clk"_s});
    const RunLog run = Run(settings, job);
    QCOMPARE(run.lines, lines);
    // With no failures value(0) is a default entry with an empty reason, which matches the rows
    // that succeed.
    QCOMPARE(run.summary.failures.value(0).reason, reason);
    const QString warning = settings.fetch.netrcFile + u": outros usuários podem ler as senhas deste arquivo"_s;
    // Compares the start of the note, so text after it does not matter. The path is part of it, so
    // a warning about another file would not count.
    const bool warned = std::any_of(run.summary.notes.cbegin(), run.summary.notes.cend(),
                                    [&](const QString &note) { return note.startsWith(warning); });
    // Windows' ACLs are not read: never a warning there.
    if (QSysInfo::kernelType() != u"winnt"_s)
        QCOMPARE(warned, othersMayRead);

    const QString clock = u"IGS0OPSFIN_20260070000_01D_30S_CLK.CLK.gz"_s;
    // Counts requests to the login page that carried credentials; the one sent without them, which
    // the host answers by asking for them, is left out.
    int logins = 0;
    int loginsOnceTheSecondWasAsked = 0;
    bool secondAsked = false;
    // The order of the log's lines matters: the loop remembers whether the clock file was already
    // requested when a login comes by.
    for (const QString &request : ReadLines(log)) {
        const QStringList parts = request.split(u' ');
        // METHOD host path auth
        QVERIFY2(parts.value(3) == u"-" || parts.value(1).startsWith(u"127.0.0.1:"), qPrintable(request));
        const bool login = parts.value(2).startsWith(u"/oauth/authorize") && parts.value(3) == u"auth";
        logins += login ? 1 : 0;
        // Adds a login that comes after the first request for the clock file. Such a login would
        // mean that the cookie from the first file was not used again.
        loginsOnceTheSecondWasAsked += login && secondAsked ? 1 : 0;
        // Once set, the flag stays set for the rest of the log.
        secondAsked = secondAsked || parts.value(2).endsWith(clock);
    }
    if (reason.isEmpty()) {
        // One login for the files of the run: the cookies serve the second
        // file. The folder's listing, asked beside the first file, may
        // have logged in on its own.
        QVERIFY2(logins >= 1 && logins <= 2, qPrintable(QString::number(logins)));
        // This holds because parallelFiles is 1: with two files at once, the second could be asked
        // for before any cookie was there.
        QCOMPARE(loginsOnceTheSecondWasAsked, 0);
        // The file is kept compressed as served, so it is compared with the gzip bytes and not
        // with the pattern inside.
        QCOMPARE(ReadAll(destination.filePath(u"IGS0OPSFIN_20260070000_01D_15M_ORB.SP3.gz"_s)),
                 FtpFixture::gzipBytes(FtpFixture::patternBytes(5000, 3)));
    } else {
        // After a refusal the folder must be empty, hidden files included, so that neither a login
        // page nor a partial download is left as if it were data.
        QCOMPARE(QDir(destination.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }
}

void TestHttpSources::settingsTakeSchemesAndLists_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QStringList>("bases");
    QTest::newRow("host") << u"geoftp.ibge.gov.br"_s << QStringList{u"ftp://geoftp.ibge.gov.br"_s};
    QTest::newRow("host and port") << u"127.0.0.1:2121"_s << QStringList{u"ftp://127.0.0.1:2121"_s};
    QTest::newRow("https") << u"https://geoftp.ibge.gov.br/"_s << QStringList{u"https://geoftp.ibge.gov.br"_s};
    QTest::newRow("a list, in order") << u"ftp://geoftp.ibge.gov.br, https://geoftp.ibge.gov.br"_s
                                      << QStringList{u"ftp://geoftp.ibge.gov.br"_s, u"https://geoftp.ibge.gov.br"_s};
}

void TestHttpSources::settingsTakeSchemesAndLists()
{
    QFETCH(QString, setting);
    QFETCH(QStringList, bases);
    QCOMPARE(SourceBases(setting), bases);
    AppSettings settings;
    settings.rbmcHost = setting;
    // Planning needs no server: the sources are worked out from the settings alone, so real host
    // names can stand in the table without being contacted.
    const JobFile file =
        PlanFile(settings, ProductId::StationSheet, ProductFields().forStation(u"alar"_s));
    QStringList urls;
    // The alternatives for one file must share a group, since they are the same source offered at
    // several addresses.
    for (const FileSource &source : file.sources) {
        urls << source.url;
        QCOMPARE(source.group, file.sources.first().group);
    }
    // Built from the row's bases, so it checks their number, their order and a single slash
    // between base and path. The station is given as alar and appears as ALAR in the file's name.
    QStringList expected;
    for (const QString &base : bases)
        expected << base + u"/informacoes_sobre_posicionamento_geodesico/rbmc/relatorio/Descritivo_ALAR.pdf"_s;
    QCOMPARE(urls, expected);
}

// The texts cover matching by host as well as the netrc syntax itself: quotes, escapes, macros and
// several entries on a line.
void TestHttpSources::netrcNamesEachHost_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("login");   // "user:password", empty: none

    const QByteArray earthdata = "machine urs.earthdata.nasa.gov login surveyor password s3cret\n";
    QTest::newRow("its host") << earthdata << u"urs.earthdata.nasa.gov"_s << u"surveyor:s3cret"_s;
    // Host names do not depend on case, so the entry in lower case must serve this spelling too.
    QTest::newRow("case of the name") << earthdata << u"URS.Earthdata.NASA.gov"_s << u"surveyor:s3cret"_s;
    QTest::newRow("another host") << earthdata << u"cddis.nasa.gov"_s << QString();
    // A default entry would hand its password to whatever host is asked. It is ignored, so a host
    // without an entry of its own gets nothing.
    QTest::newRow("default names no host") << QByteArray("default login anonymous password me@example.org")
                                           << u"cddis.nasa.gov"_s << QString();
    // A macro runs up to the next blank line, so its "cd /pub" must not be read as an entry.
    // Inside quotes a space belongs to the value and \" is a plain quote, which makes the login "u
    // v" and the password p"w.
    QTest::newRow("one line, quoted, macro skipped")
        << QByteArray("macdef init\ncd /pub\n\nmachine a.org login \"u v\" password \"p\\\"w\" machine b.org login x password y")
        << u"a.org"_s << u"u v:p\"w"_s;
    // Later entries for the same host neither replace nor complete the first.
    QTest::newRow("first entry of a host wins")
        << QByteArray("machine a.org login one password 1\nmachine a.org login two password 2\n") << u"a.org"_s
        << u"one:1"_s;
}

void TestHttpSources::netrcNamesEachHost()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, host);
    QFETCH(QString, login);
    // Parses the text directly, so no file or permissions are involved; the optional is empty when
    // no entry names the host.
    const std::optional<NetrcFile::Login> found = NetrcFile::fromText(text).loginFor(host);
    // No login becomes an empty string, which cannot be confused with an entry whose fields are
    // empty, as that would still give ":".
    QCOMPARE(found ? QString::fromUtf8(found->user + ':' + found->password) : QString(), login);
}

// No window system is needed, as the macro sets up a QCoreApplication.
QTEST_GUILESS_MAIN(TestHttpSources)
#include "tst_httpsources.moc"
