// Folders and files asked of an archive's sources in turn: the ways to one
// archive ("rbmc = a, b"), independent copies of it (rbmc-mirrors), and
// bases with a path. Local FTP servers stand for them: one up, one up but
// empty, and one whose port is closed.
#include "RunLog.h"
#include "FtpTestServer.h"
#include "TestJobs.h"
#include "core/downloads/DownloadRun.h"
#include "core/stations/DayAvailability.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QString Rbmc = u"informacoes_sobre_posicionamento_geodesico/rbmc/"_s;
const QDate Day(2016, 9, 1);   // 2016/245

// A file that cannot be opened reads as empty bytes, the same as a file with nothing in it.
QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

RunLog Run(const AppSettings &settings, const DownloadJob &job)
{
    return RunJob(settings, job);
}

// Turns the asynchronous listing into a plain call: the callback moves the result out and quits
// the loop, and exec() returns only then. The answer has to come while the loop runs, because a
// quit() before exec() has no effect.
ListingResult ListDay(const AppSettings &settings)
{
    TransferService service(settings.fetch);
    QEventLoop loop;
    ListingResult listing;
    // Declared after the loop and the listing, so it is destroyed before them; the callback holds
    // both by reference.
    QObject context;
    ListFolderFromSources(service, DayFolderSources(settings, Day), &context, [&](ListingResult result) {
        listing = std::move(result);
        loop.quit();
    }, DayFolderBounds());
    loop.exec();
    return listing;
}

QStringList Sorted(QStringList list)
{
    list.sort();
    return list;
}

} // namespace

// The three servers are started once and shared by all rows, so a test that changes the archive
// must put it back, and a count read from the log means something only as a difference within one
// row.
class TestFolderSources : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void dayListing_data();
    void dayListing();
    void files_data();
    void files();
    void resumeReadsTheAnsweringSource_data();
    void resumeReadsTheAnsweringSource();

private:
    // The settings of a row: {up}, {empty} and {closed} stand for the servers.
    AppSettings settingsFor(const QString &rbmc, const QString &mirrors) const;
    // Text without a placeholder comes back unchanged. The three servers must exist already, so
    // this works only after initTestCase().
    QString fill(QString text) const;
    // Logins on the server that is up: each new connection to it starts with one.
    int loginsOnUp() const { return int(ServerCommands(m_upLog, "USER").size()); }

    QTemporaryDir m_archive;     // the RBMC's tree at its root and again under pub/ibge/
    QTemporaryDir m_emptyRoot;
    QTemporaryDir m_logs;
    // Set in initTestCase() before the server starts; loginsOnUp() reads the log again at each
    // call.
    QString m_upLog;
    // The servers are declared after the temporary folders, so they are destroyed first and no
    // folder is removed while its server still exists.
    std::unique_ptr<FtpTestServer> m_up;
    std::unique_ptr<FtpTestServer> m_empty;
    std::unique_ptr<FtpTestServer> m_closed;
};

void TestFolderSources::initTestCase()
{
    const QList<std::pair<QString, QByteArray>> files{
        {u"dados/2016/245/alar2451.zip"_s, FtpFixture::zipBytes(FtpFixture::patternBytes(3000, 1))},
        {u"dados/2016/245/vico2451.zip"_s, FtpFixture::zipBytes(FtpFixture::patternBytes(2000, 2))},
        {u"relatorio/Descritivo_ALAR.pdf"_s, "%PDF alar"},
        {u"cartogramas/RBMC_2019.kmz"_s, "kmz 2019"},
        {u"cartogramas/RBMC_2024.kmz"_s, "kmz 2024"},
    };
    for (const auto &[path, bytes] : files) {
        // Both trees get the same bytes, so a file fetched from under pub/ibge/ can be compared
        // with the copy at the root.
        QVERIFY(FtpFixture::writeFile(m_archive.path(), Rbmc + path, bytes));
        QVERIFY(FtpFixture::writeFile(m_archive.path(), u"pub/ibge/"_s + Rbmc + path, bytes));
    }
    // This server answers, but has no RBMC tree: asking it for the day tells "not here", which
    // differs from not being reached.
    QVERIFY(FtpFixture::writeFile(m_emptyRoot.path(), u"readme.txt"_s, "nothing here"));
    FtpTestServer::Options logged;
    m_upLog = m_logs.filePath(u"up.log"_s);
    logged.logFile = m_upLog;
    m_up = std::make_unique<FtpTestServer>(m_archive.path(), logged);
    m_empty = std::make_unique<FtpTestServer>(m_emptyRoot.path());
    // Started first so that it has a host to put in the settings, then stopped below. The object
    // is kept because fill() still asks it for that host.
    m_closed = std::make_unique<FtpTestServer>(m_emptyRoot.path());
    QVERIFY2(m_up->isRunning() && m_empty->isRunning() && m_closed->isRunning(), qPrintable(m_up->errorString()));
    m_closed->stop();
}

QString TestFolderSources::fill(QString text) const
{
    return text.replace(u"{up}"_s, m_up->host()).replace(u"{empty}"_s, m_empty->host())
        .replace(u"{closed}"_s, m_closed->host());
}

AppSettings TestFolderSources::settingsFor(const QString &rbmc, const QString &mirrors) const
{
    AppSettings settings;
    settings.rbmcHost = fill(rbmc);
    for (const QString &mirror : mirrors.split(u';', Qt::SkipEmptyParts))
        settings.rbmcMirrors << fill(mirror);
    settings.fetch.connectTimeoutSeconds = 5;
    settings.fetch.stallTimeoutSeconds = 10;
    return settings;
}

void TestFolderSources::dayListing_data()
{
    QTest::addColumn<QString>("rbmc");
    QTest::addColumn<QString>("mirrors");
    QTest::addColumn<QString>("answered");   // the base of the source whose answer it is
    QTest::addColumn<int>("outcome");        // 0 listed, 1 missing, 2 unknown
    QTest::addColumn<bool>("upAsked");

    QTest::newRow("first way refused, the second lists") << u"{closed}, {up}"_s << QString() << u"ftp://{up}"_s << 0 << true;
    QTest::newRow("archive refused, a mirror under a path lists")
        << u"{closed}"_s << u"ftp://{up}/pub/ibge"_s << u"ftp://{up}/pub/ibge"_s << 0 << true;
    // The mirror is written with a final slash, but the expected base has none: the folder address
    // must not end up with two.
    QTest::newRow("archive without the day, a mirror has it")
        << u"{empty}"_s << u"ftp://{up}/"_s << u"ftp://{up}"_s << 0 << true;
    // Both hosts are ways to the same archive, so the first one reached settles the matter and the
    // second gets no login, though it does have the day.
    QTest::newRow("one archive: a reachable way without the day answers")
        << u"{empty}, {up}"_s << QString() << u"ftp://{empty}"_s << 1 << false;
    // The mirror's lack of the day proves nothing about the archive that could not be reached. The
    // result carries the archive's own address, and is neither listed nor missing.
    QTest::newRow("archive refused, the mirror lacks the day: unknown, not none")
        << u"{closed}"_s << u"ftp://{empty}/"_s << u"ftp://{closed}"_s << 2 << false;
    QTest::newRow("archive under a path") << u"ftp://{up}/pub/ibge/"_s << QString() << u"ftp://{up}/pub/ibge"_s << 0
                                          << true;
}

void TestFolderSources::dayListing()
{
    QFETCH(QString, rbmc);
    QFETCH(QString, mirrors);
    QFETCH(QString, answered);
    QFETCH(int, outcome);
    QFETCH(bool, upAsked);
    const AppSettings settings = settingsFor(rbmc, mirrors);
    QCOMPARE(DayFolderSources(settings, Day).first().url, DayFolderUrl(settings, Day));
    // The log already holds the logins of earlier rows, so only growth from here on shows that
    // this row reached the server.
    const int before = loginsOnUp();
    const ListingResult listing = ListDay(settings);
    QCOMPARE(listing.folderUrl, fill(answered) + u'/' + Rbmc + u"dados/2016/245/"_s);
    QCOMPARE(listing.ok(), outcome == 0);
    // With the check above, this tells three cases apart: outcome 2 needs both ok() and
    // folderMissing to be false.
    QCOMPARE(listing.folderMissing, outcome == 1);
    if (outcome == 0) {
        // ambc has no file in the archive, so it must drop out of the three names asked. Sorting
        // makes the comparison independent of the order the names come in.
        QCOMPARE(Sorted(StationsWithFile(listing.entries, Day, {u"alar"_s, u"ambc"_s, u"vico"_s}).values()),
                 (QStringList{u"alar"_s, u"vico"_s}));
    }
    QCOMPARE(loginsOnUp() > before, upAsked);
}

void TestFolderSources::files_data()
{
    QTest::addColumn<int>("kind");   // TestJob::Kind
    QTest::addColumn<QString>("rbmc");
    QTest::addColumn<QString>("mirrors");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("served");   // below the archive's root; empty: nothing stored
    QTest::addColumn<bool>("upAsked");

    const int daily = int(TestJob::Kind::Daily);
    const QString alar = Rbmc + u"dados/2016/245/alar2451.zip"_s;
    QTest::newRow("a file only a mirror has")
        << daily << u"{empty}"_s << u"ftp://{up}/pub/ibge"_s
        << QStringList{StartLogLine(u"alar2451.zip"_s), DoneLogLine(u"alar2451.zip"_s)} << alar << true;
    QTest::newRow("one archive: missing on a reachable way is missing")
        << daily << u"{empty}, {up}"_s << QString()
        << QStringList{StartLogLine(u"alar2451.zip"_s), ErrorLogLine(u"alar2451.zip"_s)} << QString() << false;
    QTest::newRow("a daily file under a base with a path")
        << daily << u"ftp://{up}/pub/ibge"_s << QString()
        << QStringList{StartLogLine(u"alar2451.zip"_s), DoneLogLine(u"alar2451.zip"_s)} << alar << true;
    QTest::newRow("a sheet from the second mirror")
        << int(TestJob::Kind::Sheets) << u"{closed}"_s << u"ftp://{empty}/;ftp://{up}/"_s
        << QStringList{StartLogLine(u"Descritivo_ALAR.pdf"_s), DoneLogLine(u"Descritivo_ALAR.pdf"_s)}
        << Rbmc + u"relatorio/Descritivo_ALAR.pdf"_s << true;
    // The start line names RBMC_2016.kmz, while the done line names the file really stored. The
    // archive holds the maps of 2019 and 2024, and the later one must be chosen.
    QTest::newRow("the newest map, listed and fetched on a mirror")
        << int(TestJob::Kind::Maps) << u"{closed}"_s << u"ftp://{up}/pub/ibge"_s
        << QStringList{StartLogLine(u"RBMC_2016.kmz"_s), DoneLogLine(u"RBMC_2024.kmz"_s)}
        << Rbmc + u"cartogramas/RBMC_2024.kmz"_s << true;
}

void TestFolderSources::files()
{
    QFETCH(int, kind);
    QFETCH(QString, rbmc);
    QFETCH(QString, mirrors);
    QFETCH(QStringList, lines);
    QFETCH(QString, served);
    QFETCH(bool, upAsked);
    const AppSettings settings = settingsFor(rbmc, mirrors);
    TestJob job = TestJob::daily(settings, u"2016"_s, u"245"_s);
    job.kind = TestJob::Kind(kind);
    job.items = job.kind == TestJob::Kind::Maps ? TestJob::itemsFrom({u"kmz"_s, u"-pdf"_s, u"-png"_s})
                                                : TestJob::itemsFrom({u"alar"_s});
    // The job was built as a daily one whatever the row's kind, so the date fields are emptied for
    // sheets and maps.
    if (job.kind != TestJob::Kind::Daily)
        job.day = ProductFields();
    QTemporaryDir destination;
    job.destinationFolder = destination.path();
    const int before = loginsOnUp();
    const RunLog log = Run(settings, job);
    QCOMPARE(log.lines, lines);
    if (served.isEmpty()) {
        QCOMPARE(log.summary.failures.value(0).reason, u"não existe no servidor"_s);
        // Hidden files are listed too, so a leftover with a dot name would also fail the row.
        QCOMPARE(QDir(destination.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    } else {
        // The last part of the path is the stored name: "dados/2016/245/alar2451.zip" gives
        // "alar2451.zip".
        QCOMPARE(ReadAll(destination.filePath(served.section(u'/', -1))), ReadAll(m_archive.filePath(served)));
    }
    QCOMPARE(loginsOnUp() > before, upAsked);
}

void TestFolderSources::resumeReadsTheAnsweringSource_data()
{
    QTest::addColumn<QString>("rbmc");
    QTest::addColumn<QString>("mirrors");
    QTest::newRow("the archive's second way") << u"{closed}, {up}"_s << QString();
    QTest::newRow("a mirror") << u"{closed}"_s << u"ftp://{up}/pub/ibge"_s;
}

// A second run finds the files whole; once the archive holds a new edition
// of one, only the listing can tell, and it comes from the source that
// answers when the first cannot be reached.
void TestFolderSources::resumeReadsTheAnsweringSource()
{
    QFETCH(QString, rbmc);
    QFETCH(QString, mirrors);
    const AppSettings settings = settingsFor(rbmc, mirrors);
    QTemporaryDir destination;
    TestJob job = TestJob::daily(settings, u"2016"_s, u"245"_s);
    job.destinationFolder = destination.path();
    job.items = TestJob::itemsFrom({u"alar"_s, u"vico"_s});
    QCOMPARE(Run(settings, job).lines, (QStringList{StartLogLine(u"alar2451.zip"_s), DoneLogLine(u"alar2451.zip"_s),
                                                    StartLogLine(u"vico2451.zip"_s), DoneLogLine(u"vico2451.zip"_s)}));
    QCOMPARE(Run(settings, job).lines,
             (QStringList{PresentLogLine(u"alar2451.zip"_s), PresentLogLine(u"vico2451.zip"_s)}));

    // Both copies are replaced because the rows read different ones: the second way reads the
    // root, the mirror reads pub/ibge/.
    const QStringList copies{Rbmc + u"dados/2016/245/alar2451.zip"_s, u"pub/ibge/"_s + Rbmc + u"dados/2016/245/alar2451.zip"_s};
    const QByteArray older = ReadAll(m_archive.filePath(copies.first()));
    const QByteArray newer = FtpFixture::zipBytes(FtpFixture::patternBytes(3100, 3));
    for (const QString &copy : copies)
        QVERIFY(FtpFixture::writeFile(m_archive.path(), copy, newer));
    const RunLog third = Run(settings, job);
    // The old bytes go back before anything is checked: a failed QCOMPARE leaves the function at
    // once, and the next row would start with the new edition.
    for (const QString &copy : copies)
        QVERIFY(FtpFixture::writeFile(m_archive.path(), copy, older));
    // Only alar changed, so vico must still be found present and not fetched again.
    QCOMPARE(third.lines, (QStringList{StartLogLine(u"alar2451.zip"_s), DoneLogLine(u"alar2451.zip"_s),
                                       PresentLogLine(u"vico2451.zip"_s)}));
    QCOMPARE(ReadAll(destination.filePath(u"alar2451.zip"_s)), newer);
}

// Creates an application object without a GUI, which the event loops here need; no display is
// required.
QTEST_GUILESS_MAIN(TestFolderSources)
#include "tst_foldersources.moc"
