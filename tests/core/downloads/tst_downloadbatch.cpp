// DownloadBatch headless: what it reports, against real local FTP servers.
#include "BatchRecorder.h"
#include "BatchWait.h"
#include "FtpTestServer.h"
#include "TestSystem.h"
#include "TestJobs.h"
#include "core/downloads/DownloadBatch.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Common start of the RBMC paths, closing slash included. Fixtures and expected paths are both
// built from it, so they cannot drift apart.
const QString Rbmc = u"informacoes_sobre_posicionamento_geodesico/rbmc/"_s;

QString startLine(const QString &name) { return StartLogLine(name); }
QString doneLine(const QString &name) { return DoneLogLine(name); }
QString errorLine(const QString &name) { return ErrorLogLine(name); }

// Lists folders, hidden and system entries as well as files, so that partial downloads and stray
// folders show up. A folder that does not exist gives an empty list, just like an empty one.
QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// Returns an empty array when the file cannot be opened, so a comparison of contents is paired
// with a check of the folder's entries where a missing file matters.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A leading "-" makes an item unticked: "-alar" is listed in the job but not fetched, while "alar"
// is.
QList<TestJob::Item> itemsFrom(const QStringList &texts)
{
    return TestJob::itemsFrom(texts);
}

} // namespace

// The tests share two servers with fixed content. Those that need a server that stalls, cuts off
// or keeps a log start one of their own, usually over the same archive folder, and point rbmcHost
// at it.
class TestDownloadBatch : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void logLinesAreWordedOnce();
    void jobs_data();
    void jobs();
    void emptyDestinationStopsEverything();
    void destinationForms_data();
    void destinationForms();
    void noItemChecked();
    void replyBudget();
    void cancelEndsQuickly();
    void closingDoesNotWaitForAHungLogout();
    void parallelFilesLogInListOrder();
    void fileWaitingForItsNextTryLetsTheNextStart();
    void cancelParallelBatchLeavesNoFile();
    void unpackingFollowsTheDownloads();
    void rinex3FileMissingHasItsReason();
    void fileNoArchiveNamesFails();

private:
    AppSettings settings() const;
    // Turns the expected log lines into the full sequence of recorded events, so that tests check
    // the place of the summary along with the lines.
    QStringList expectedEvents(const QStringList &lines) const;

    QTemporaryDir m_archive;       // mirrors the RBMC and IGS archives
    QTemporaryDir m_glonass;       // the GLONASS archive on its own server
    // Declared after the folders and therefore destroyed before them, so the servers are gone when
    // the files they serve are removed.
    std::unique_ptr<FtpTestServer> m_archiveServer;
    std::unique_ptr<FtpTestServer> m_glonassServer;
};

void TestDownloadBatch::initTestCase()
{
    // The station xxxx, used by the missing-file row, is left out on purpose. Day 005 is there to
    // test the padding of a day typed as 5.
    const QStringList archiveFiles{
        Rbmc + u"dados/2016/245/alar2451.zip"_s, Rbmc + u"dados/2016/245/vico2451.zip"_s,
        Rbmc + u"dados/2016/005/alar0051.zip"_s,
        Rbmc + u"relatorio/Descritivo_ALAR.pdf"_s, Rbmc + u"relatorio/Descritivo_VICO.pdf"_s,
        Rbmc + u"cartogramas/RBMC_2016.kmz"_s, Rbmc + u"cartogramas/RBMC_2016.pdf"_s,
        Rbmc + u"cartogramas/RBMC_2016.png"_s,
        u"igscb/product/1890/igs18904.sp3.Z"_s, u"igscb/product/1890/igr18904.sp3.Z"_s,
        u"igscb/product/1890/igu18904.sp3.Z"_s,
    };
    // Gives each file its own size and content: the first asks for 20000 bytes, the second for
    // 21000, and so on. Mixed-up files cannot pass the byte comparisons.
    int seed = 0;
    for (const QString &path : archiveFiles) {
        QVERIFY(FtpFixture::writeFile(m_archive.path(), path, FtpFixture::servedBytes(path, 20000 + seed * 1000, seed)));
        ++seed;
    }
    // The GLONASS file exists on the second server only. If the job asked the IGS host for it, the
    // sp3 row would end in an error line.
    QVERIFY(FtpFixture::writeFile(m_glonass.path(), u"glonass/products/1890/igl18904.sp3.Z"_s,
                                  FtpFixture::patternBytes(15000, 99)));

    m_archiveServer = std::make_unique<FtpTestServer>(m_archive.path());
    QVERIFY2(m_archiveServer->isRunning(), qPrintable(m_archiveServer->errorString()));
    m_glonassServer = std::make_unique<FtpTestServer>(m_glonass.path());
    QVERIFY2(m_glonassServer->isRunning(), qPrintable(m_glonassServer->errorString()));
    // Both servers run on this machine, so the port is what tells them apart. With equal ports the
    // row with two servers would prove nothing.
    QVERIFY(m_archiveServer->port() != m_glonassServer->port());
}

// Returns a fresh copy each time, so a test may redirect a host or change the fetch options
// without touching the others.
AppSettings TestDownloadBatch::settings() const
{
    AppSettings s;
    s.rbmcHost = m_archiveServer->host();
    s.igsHost = m_archiveServer->host();
    s.glonassHost = m_glonassServer->host();
    // Never asked while the IGS host serves the specified tree.
    s.sp3Mirrors = {u"ftp://127.0.0.1:1/gnss/products/"_s};
    // Shorter than the default of 60 s, so that a transfer that hangs fails its test soon. Tests
    // that need the default put back a plain FetchOptions.
    s.fetch.stallTimeoutSeconds = 10;
    return s;
}

// Two lines give "log:" plus the first, "log:" plus the second, then "summary". An empty list
// gives the summary alone, which is what a batch with nothing ticked must report.
QStringList TestDownloadBatch::expectedEvents(const QStringList &lines) const
{
    QStringList events;
    for (const QString &line : lines)
        events << u"log:"_s + line;
    events << u"summary"_s;
    return events;
}

// The log's own words, trailing blank included: every other test builds its
// lines with these functions, so a wording is changed here and in the code.
void TestDownloadBatch::logLinesAreWordedOnce()
{
    QCOMPARE(StartLogLine(u"alar2451.zip"_s), u"Baixando arquivo alar2451.zip - Espere... "_s);
    QCOMPARE(DoneLogLine(u"alar2451.zip"_s), u"alar2451.zip - Download Completo"_s);
    QCOMPARE(ErrorLogLine(u"alar2451.zip"_s), u"ERRO ao baixar arquivo alar2451.zip"_s);
    QCOMPARE(PresentLogLine(u"alar2451.zip"_s), u"alar2451.zip - Já existe no destino"_s);
}

// The arguments depend on the kind: year and day for daily files, week and week with day for sp3,
// none for descriptions and maps. Jobs with no arguments must not have them read.
void TestDownloadBatch::jobs_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QString>("folderPath");     // below the server's root
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("stored");     // server paths that must arrive

    const QString daily = Rbmc + u"dados/2016/245/"_s;
    QTest::newRow("daily files") << u"daily"_s << QStringList{u"2016"_s, u"245"_s}
                                 << QStringList{u"alar"_s, u"vico"_s} << daily
                                 << QStringList{startLine(u"alar2451.zip"_s), doneLine(u"alar2451.zip"_s),
                                                startLine(u"vico2451.zip"_s), doneLine(u"vico2451.zip"_s)}
                                 << QStringList{daily + u"alar2451.zip"_s, daily + u"vico2451.zip"_s};
    // The missing file stands between two that exist, so the row shows both that the error gets
    // its line in place and that the next file is still fetched. It is absent from the stored
    // list.
    QTest::newRow("missing file, batch goes on")
        << u"daily"_s << QStringList{u"2016"_s, u"245"_s} << QStringList{u"alar"_s, u"xxxx"_s, u"vico"_s} << daily
        << QStringList{startLine(u"alar2451.zip"_s), doneLine(u"alar2451.zip"_s),
                       startLine(u"xxxx2451.zip"_s), errorLine(u"xxxx2451.zip"_s),
                       startLine(u"vico2451.zip"_s), doneLine(u"vico2451.zip"_s)}
        << QStringList{daily + u"alar2451.zip"_s, daily + u"vico2451.zip"_s};
    QTest::newRow("unchecked item skipped")
        << u"daily"_s << QStringList{u"2016"_s, u"245"_s} << QStringList{u"-alar"_s, u"vico"_s} << daily
        << QStringList{startLine(u"vico2451.zip"_s), doneLine(u"vico2451.zip"_s)}
        << QStringList{daily + u"vico2451.zip"_s};
    const QString day5 = Rbmc + u"dados/2016/005/"_s;
    // Day "5" must be padded to three digits in both places: folder 2016/005 and file
    // alar0051.zip, where the last 1 follows the day just as it does in alar2451.zip.
    QTest::newRow("day 5 padded") << u"daily"_s << QStringList{u"2016"_s, u"5"_s} << QStringList{u"alar"_s} << day5
                                  << QStringList{startLine(u"alar0051.zip"_s), doneLine(u"alar0051.zip"_s)}
                                  << QStringList{day5 + u"alar0051.zip"_s};
    const QString reports = Rbmc + u"relatorio/"_s;
    QTest::newRow("descriptions")
        << u"descriptions"_s << QStringList() << QStringList{u"ALAR"_s, u"VICO"_s} << reports
        << QStringList{startLine(u"Descritivo_ALAR.pdf"_s), doneLine(u"Descritivo_ALAR.pdf"_s),
                       startLine(u"Descritivo_VICO.pdf"_s), doneLine(u"Descritivo_VICO.pdf"_s)}
        << QStringList{reports + u"Descritivo_ALAR.pdf"_s, reports + u"Descritivo_VICO.pdf"_s};
    const QString maps = Rbmc + u"cartogramas/"_s;
    QTest::newRow("maps")
        << u"maps"_s << QStringList() << QStringList{u"kmz"_s, u"pdf"_s, u"png"_s} << maps
        << QStringList{startLine(u"RBMC_2016.kmz"_s), doneLine(u"RBMC_2016.kmz"_s),
                       startLine(u"RBMC_2016.pdf"_s), doneLine(u"RBMC_2016.pdf"_s),
                       startLine(u"RBMC_2016.png"_s), doneLine(u"RBMC_2016.png"_s)}
        << QStringList{maps + u"RBMC_2016.kmz"_s, maps + u"RBMC_2016.pdf"_s, maps + u"RBMC_2016.png"_s};
    const QString sp3 = u"igscb/product/1890/"_s;
    // The first three orbits come from the IGS tree and the fourth from the GLONASS server. The
    // log still reads as a single list in the order of the items.
    QTest::newRow("sp3 from two servers")
        << u"sp3"_s << QStringList{u"1890"_s, u"18904"_s} << QStringList{u"igs"_s, u"igr"_s, u"igu"_s, u"igl"_s} << sp3
        << QStringList{startLine(u"igs18904.sp3.Z"_s), doneLine(u"igs18904.sp3.Z"_s),
                       startLine(u"igr18904.sp3.Z"_s), doneLine(u"igr18904.sp3.Z"_s),
                       startLine(u"igu18904.sp3.Z"_s), doneLine(u"igu18904.sp3.Z"_s),
                       startLine(u"igl18904.sp3.Z"_s), doneLine(u"igl18904.sp3.Z"_s)}
        << QStringList{sp3 + u"igs18904.sp3.Z"_s, sp3 + u"igr18904.sp3.Z"_s, sp3 + u"igu18904.sp3.Z"_s,
                       u"glonass/products/1890/igl18904.sp3.Z"_s};
}

// Runs each row through a whole batch and then checks it from four sides: the lines and events,
// the bytes on disk, the course of the progress reports, and the counts in the summary.
void TestDownloadBatch::jobs()
{
    QFETCH(QString, kind);
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, items);
    QFETCH(QString, folderPath);
    QFETCH(QStringList, lines);
    QFETCH(QStringList, stored);

    const AppSettings s = settings();
    // Any kind other than the first three falls through to sp3, so a new kind of row needs its own
    // branch here or it will read two arguments it may not have.
    TestJob job = kind == u"daily" ? TestJob::daily(s, arguments[0], arguments[1])
        : kind == u"descriptions"  ? TestJob::sheets(s)
        : kind == u"maps"          ? TestJob::maps(s)
                                   : TestJob::sp3(s, arguments[0], arguments[1]);
    QTemporaryDir destination;
    job.destinationFolder = destination.path();
    job.items = itemsFrom(items);

    BatchRecorder view;
    TransferService ftp(s.fetch);
    DownloadBatch batch(ftp);
    view.watch(batch);
    batch.start(job);
    // The batch must count as running as soon as start() returns, before the event loop has
    // turned. The opposite check below holds as soon as the wait ends.
    QVERIFY(batch.isRunning());
    QVERIFY(WaitForBatch(batch, 60000));
    QVERIFY(!batch.isRunning());

    const QString folderUrl = m_archiveServer->url(folderPath);
    QCOMPARE(view.lines, lines);
    // Compares the whole sequence, so a summary that came before the last line, or a second one,
    // would fail even though the lines themselves were right.
    QCOMPARE(view.events, expectedEvents(lines));
    QVERIFY(!view.wrongThread);

    QStringList expectedFiles;
    for (const QString &path : stored) {
        const QString name = path.section(u'/', -1);
        expectedFiles << name;
        // The stored paths do not name their server. Those beginning with "glonass/" belong to the
        // second archive folder, the rest to the first.
        const QString root = path.startsWith(u"glonass/") ? m_glonass.path() : m_archive.path();
        QCOMPARE(readAll(destination.filePath(name)), readAll(root + u'/' + path));
    }
    expectedFiles.sort();
    // An exact comparison with the sorted names: an extra file, such as a partial download of the
    // missing one, fails here.
    QCOMPARE(entries(destination.path()), expectedFiles);

    int checked = 0;
    for (const TestJob::Item &item : job.items)
        checked += item.checked ? 1 : 0;
    // Progress may repeat a value but must not go back, and the total must be the number of ticked
    // items from the first report on.
    int lastDone = 0;
    for (const BatchProgress &p : std::as_const(view.progress)) {
        QCOMPARE(p.fileCount, checked);
        QVERIFY(p.filesDone >= lastDone && p.filesDone <= checked);
        lastDone = p.filesDone;
    }
    // Failed files count as done too. In the row with the missing file three are ticked, so the
    // last report must say 3 although only 2 are stored. With no report at all this would still be
    // 0 and fail.
    QCOMPARE(lastDone, checked);
    QCOMPARE(view.summaries.size(), 1);
    QCOMPARE(view.summaries.first().stored, stored.size());
    // Each ticked item ends either stored or failed: 3 ticked and 2 stored leave exactly 1
    // failure, while an unticked item counts on neither side.
    QCOMPARE(view.summaries.first().failures.size(), checked - stored.size());
}

// The destination is never set, and start() must say so in its return value. No line, no summary
// and no running state may follow, so a caller must not wait for a finish here.
void TestDownloadBatch::emptyDestinationStopsEverything()
{
    const AppSettings s = settings();
    TestJob job = TestJob::daily(s, u"2016"_s, u"245"_s);
    job.items = itemsFrom({u"alar"_s});
    BatchRecorder view;
    TransferService ftp(s.fetch);
    DownloadBatch batch(ftp);
    view.watch(batch);
    QCOMPARE(batch.start(job), DownloadBatch::Start::NoDestination);
    QCOMPARE(view.events, QStringList());
    QVERIFY(!batch.isRunning());
}

void TestDownloadBatch::destinationForms_data()
{
    QTest::addColumn<QString>("suffix");        // appended to a temporary folder
    QTest::addColumn<bool>("relative");         // the folder text is the suffix alone
    QTest::addColumn<QString>("result");      // empty: the run is refused at the start

    const QString name = u"alar2451.zip"_s;
    QTest::newRow("ends in slash") << u"/"_s << false << doneLine(name);
    // Blanks are a folder name, not an empty field: the folder is created.
    // Windows would drop them and fill another folder: the run is refused,
    // with the reason, before anything is made.
    const QString blanksResult = TestSystem::TakesNamesEndingInBlanks() ? doneLine(name) : QString();
    QTest::newRow("only blanks") << u"   "_s << true << blanksResult;
    // Here the blank ends the last part of an absolute path, so the name in question is "dados "
    // below the temporary folder.
    QTest::newRow("ends in a blank") << u"/dados "_s << false << blanksResult;
}

// An empty result selects the refused path, where nothing may be reported or created. Otherwise
// the one file must arrive in exactly the folder that was typed, blanks included.
void TestDownloadBatch::destinationForms()
{
    QFETCH(QString, suffix);
    QFETCH(bool, relative);
    QFETCH(QString, result);

    const AppSettings s = settings();
    TestJob job = TestJob::daily(s, u"2016"_s, u"245"_s);
    QTemporaryDir destination;
    // A relative folder lies under the working folder: a scratch one here.
    const QString workingFolder = QDir::currentPath();
    QVERIFY(QDir::setCurrent(destination.path()));
    // Declared after the temporary folder, so it runs before that folder is removed, on every way
    // out including a failed check. Some systems will not delete a folder that is still the
    // working one.
    const auto restore = qScopeGuard([&workingFolder] { QDir::setCurrent(workingFolder); });
    job.destinationFolder = relative ? suffix : destination.path() + suffix;
    job.items = itemsFrom({u"alar"_s});
    BatchRecorder view;
    TransferService ftp(s.fetch);
    DownloadBatch batch(ftp);
    view.watch(batch);
    if (result.isEmpty()) {
        QCOMPARE(batch.start(job), DownloadBatch::Start::DestinationUnavailable);
        // The reason is available from refusal() right after start() returns. Only the part about
        // ending in a blank is compared, so the rest of the sentence may change.
        QVERIFY2(batch.refusal().contains(u"termina em espaço"_s), qPrintable(batch.refusal()));
        QCOMPARE(view.events, QStringList());
        // Refusal has to come before the folder is created: not even an empty folder may be left
        // below the scratch one.
        QCOMPARE(entries(destination.path()), QStringList());
        return;
    }
    QCOMPARE(batch.start(job), DownloadBatch::Start::Started);
    QVERIFY(WaitForBatch(batch, 60000));
    const QStringList lines{startLine(u"alar2451.zip"_s), result};
    QCOMPARE(view.events, expectedEvents(lines));
    // Looks by absolute path in both cases. For a relative folder of three blanks this is the
    // scratch folder, a slash and the blanks, which shows that the text was neither trimmed nor
    // moved.
    const QString folder = relative ? QString(destination.path() + u'/' + suffix)
                                    : QString(destination.path() + suffix);
    QCOMPARE(entries(folder), QStringList{u"alar2451.zip"_s});
}

// A batch with nothing to do still runs its full course: it starts, gives one summary without any
// log line, and finishes once. Callers can therefore treat it like any other.
void TestDownloadBatch::noItemChecked()
{
    const AppSettings s = settings();
    TestJob job = TestJob::sheets(s);
    QTemporaryDir destination;
    job.destinationFolder = destination.path();
    job.items = itemsFrom({u"-ALAR"_s, u"-VICO"_s});
    BatchRecorder view;
    TransferService ftp(s.fetch);
    DownloadBatch batch(ftp);
    view.watch(batch);
    // Attached before start(), so that a finish signalled early could not be missed. A second
    // signal would show in the count.
    QSignalSpy finished(&batch, &DownloadBatch::finished);
    batch.start(job);
    QVERIFY(WaitForBatch(batch, 60000));
    QCOMPARE(view.events, expectedEvents({}));
    QCOMPARE(finished.count(), 1);
    QCOMPARE(entries(destination.path()), QStringList());
}

// One login serves the whole batch; every file costs MDTM (no listing gave
// its time), EPSV, RETR and the closing reply. The budget leaves room for
// login and the AUTH attempts.
void TestDownloadBatch::replyBudget()
{
    QTemporaryDir root, logDir, destination;
    const QString folder = Rbmc + u"dados/2016/245/"_s;
    QList<TestJob::Item> items;
    for (int i = 0; i < 20; ++i) {
        // Pads the number to three digits, from s000 to s019, which gives twenty names as long as
        // a real station's and all different.
        const QString station = u"s%1"_s.arg(i, 3, 10, QChar(u'0'));
        items.append(TestJob::Item{true, station});
        QVERIFY(FtpFixture::writeFile(root.path(), folder + station + u"2451.zip"_s, FtpFixture::zipBytes(FtpFixture::patternBytes(4096, i))));
    }
    FtpTestServer::Options serverOptions;
    serverOptions.logFile = logDir.filePath(u"server.log"_s);
    auto server = std::make_unique<FtpTestServer>(root.path(), serverOptions);
    QVERIFY2(server->isRunning(), qPrintable(server->errorString()));

    AppSettings s = settings();
    // Replaces the shared archive server by the one that keeps a log, so that the replies counted
    // belong to this batch alone.
    s.rbmcHost = server->host();
    s.fetch.parallelFiles = 1;   // one connection: a second one costs a second login
    TestJob job = TestJob::daily(s, u"2016"_s, u"245"_s);
    job.destinationFolder = destination.path();
    job.items = items;
    BatchRecorder view;
    {
        TransferService ftp(s.fetch);
        DownloadBatch batch(ftp);
        view.watch(batch);
        batch.start(job);
        QVERIFY(WaitForBatch(batch, 60000));
    }
    // Checked before the budget: files that failed would need fewer replies and make the average
    // look better than it is.
    QCOMPARE(view.lines.filter(DoneLogLine(QString())).size(), 20);
    server.reset();   // the log is complete once the server is gone
    // Twenty files at four replies each make 80. The limit of 4.5 per file allows 90 in all, so 10
    // are left for the login and the AUTH attempts, and one more reply per file would break it.
    const double perFile = CountServerReplies(serverOptions.logFile) / 20.0;
    qInfo("server replies per file: %.2f", perFile);
    QVERIFY2(perFile <= 4.5, qPrintable(QString::number(perFile)));
}

// With a server that stops sending, the batch can end in time only if cancel() breaks off the
// running transfer. It must also leave nothing of the unfinished file behind.
void TestDownloadBatch::cancelEndsQuickly()
{
    FtpTestServer::Options serverOptions;
    serverOptions.stall = true;
    FtpTestServer server(m_archive.path(), serverOptions);
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));

    AppSettings s = settings();
    s.rbmcHost = server.host();
    // Replaces all fetch options, including the shorter stall time-out that settings() had put in.
    s.fetch = FetchOptions();   // 60 s stall timeout: only cancel() can end it soon
    TestJob job = TestJob::daily(s, u"2016"_s, u"245"_s);
    QTemporaryDir destination;
    job.destinationFolder = destination.path();
    job.items = itemsFrom({u"alar"_s, u"vico"_s});
    BatchRecorder view;
    TransferService ftp(s.fetch);
    DownloadBatch batch(ftp);
    view.watch(batch);
    batch.start(job);
    // Waits for the first start line, which shows that the batch is under way, and not just
    // accepted, before it is started again and cancelled.
    QTRY_COMPARE(view.lines.size(), 1);

    // A second start while running is refused.
    const QStringList eventsBefore = view.events;
    batch.start(job);
    // The refused start must leave no trace: no line, no summary, and no change to the batch
    // already running.
    QCOMPARE(view.events, eventsBefore);

    QTest::qWait(300);   // let the transfer get under way
    QElapsedTimer clock;
    clock.start();
    batch.cancel();
    // The wait of 5 s is far below the stall time-out of 60 s, so a batch that merely sat the
    // time-out through would fail here.
    QVERIFY(WaitForBatch(batch, 5000));
    qInfo("cancel took %lld ms", clock.elapsed());
    // The file whose start line was shown gets an error line to close it. The second file, never
    // shown, gets no line at all, so the log has no start without an end.
    QCOMPARE(view.lines, (QStringList{startLine(u"alar2451.zip"_s), errorLine(u"alar2451.zip"_s)}));
    QCOMPARE(view.events.last(), u"summary"_s);
    QCOMPARE(entries(destination.path()), QStringList());
}

// The logout after a batch must not hold up the end of the program.
void TestDownloadBatch::closingDoesNotWaitForAHungLogout()
{
    FtpTestServer::Options serverOptions;
    // The server leaves the client's QUIT unanswered while the download itself goes normally.
    serverOptions.muteQuit = true;
    FtpTestServer server(m_archive.path(), serverOptions);
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));

    AppSettings s = settings();
    s.rbmcHost = server.host();
    s.fetch = FetchOptions();   // 60 s server response timeout
    TestJob job = TestJob::daily(s, u"2016"_s, u"245"_s);
    QTemporaryDir destination;
    job.destinationFolder = destination.path();
    job.items = itemsFrom({u"alar"_s});
    BatchRecorder view;
    // Declared outside the block but started just before its end, so it measures the destruction
    // of the batch and of the transfer service and nothing of the download.
    QElapsedTimer clock;
    {
        TransferService ftp(s.fetch);
    DownloadBatch batch(ftp);
    view.watch(batch);
        batch.start(job);
        QVERIFY(WaitForBatch(batch, 10000));
        // Makes sure that the file is complete: only then is the logout the one thing left to hang
        // on.
        QCOMPARE(view.lines.last(), doneLine(u"alar2451.zip"_s));
        QTest::qWait(100);   // the worker is now waiting for the reply to QUIT
        clock.start();
    }
    qInfo("closing took %lld ms", clock.elapsed());
    // A destructor that waited for the reply would take the full 60 s, so 1.5 s tells the two
    // apart with room for a slow machine.
    QVERIFY(clock.elapsed() < 1500);
}

// Two files in flight: the second finishes first, yet every line keeps
// list order and a file's start line waits for the result of the one before.
void TestDownloadBatch::parallelFilesLogInListOrder()
{
    const QString folder = Rbmc + u"dados/2016/245/"_s;
    FtpTestServer::Options serverOptions;
    // Holds back the first file in the list, so that the second, though asked for later, is
    // finished first.
    serverOptions.slowFiles = QStringList{u"alar2451.zip:800"_s};
    FtpTestServer server(m_archive.path(), serverOptions);
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));

    AppSettings s = settings();
    s.rbmcHost = server.host();
    s.fetch.parallelFiles = 2;
    TestJob job = TestJob::daily(s, u"2016"_s, u"245"_s);
    QTemporaryDir destination;
    job.destinationFolder = destination.path();
    job.items = itemsFrom({u"alar"_s, u"vico"_s});
    BatchRecorder view;
    TransferService ftp(s.fetch);
    DownloadBatch batch(ftp);
    view.watch(batch);
    batch.start(job);
    // vico arrives while alar still waits, but shows no line before alar's.
    QTRY_VERIFY(QFile::exists(destination.filePath(u"vico2451.zip"_s)));
    // At this moment the second file is already on disk, yet the log may show nothing of it. Its
    // two lines are kept back until the first file has its result.
    QCOMPARE(view.lines, QStringList{startLine(u"alar2451.zip"_s)});
    QVERIFY(WaitForBatch(batch, 30000));
    const QStringList lines{startLine(u"alar2451.zip"_s), doneLine(u"alar2451.zip"_s),
                            startLine(u"vico2451.zip"_s), doneLine(u"vico2451.zip"_s)};
    // The order of completion was the reverse of this, so the comparison fails if lines are
    // written as the files finish.
    QCOMPARE(view.events, expectedEvents(lines));
    QCOMPARE(readAll(destination.filePath(u"alar2451.zip"_s)), readAll(m_archive.filePath(folder + u"alar2451.zip"_s)));
}

// A file cut off mid-way waits for its next try without holding its
// connection: with one connection, the next file is asked for meanwhile.
void TestDownloadBatch::fileWaitingForItsNextTryLetsTheNextStart()
{
    QTemporaryDir logFolder;
    FtpTestServer::Options serverOptions;
    // The connection is cut after 5000 bytes, well short of the 20000 or more each file has, and
    // only on a file's first try, so that the second one can succeed.
    serverOptions.dropAfter = 5000;
    serverOptions.dropFirst = 1;
    serverOptions.logFile = logFolder.filePath(u"server.log"_s);
    FtpTestServer server(m_archive.path(), serverOptions);
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));

    AppSettings s = settings();
    s.rbmcHost = server.host();
    // With one file and one connection at a time, a waiting file that kept its place would leave
    // the next one nothing to run on.
    s.fetch.parallelFiles = 1;
    s.fetch.maxConnectionsPerServer = 1;
    s.fetch.firstRetryDelayMs = 300;
    TestJob job = TestJob::daily(s, u"2016"_s, u"245"_s);
    QTemporaryDir destination;
    job.destinationFolder = destination.path();
    job.items = itemsFrom({u"alar"_s, u"vico"_s});
    BatchRecorder view;
    TransferService ftp(s.fetch);
    DownloadBatch batch(ftp);
    view.watch(batch);
    QCOMPARE(batch.start(job), DownloadBatch::Start::Started);
    QVERIFY(WaitForBatch(batch, 30000));
    // Both files count as stored in spite of the cut: a try that is repeated successfully is not a
    // failure in the summary.
    QCOMPARE(view.summaries.value(0).stored, 2);

    // Reduces the logged RETR commands to bare file names, in the order in which the server
    // received them. It takes the log's path because the second half of the test reads another
    // log.
    const auto asked = [](const QString &logFile) {
        QStringList names;
        for (const QString &path : ServerCommands(logFile, "RETR"))
            names << path.section(u'/', -1);
        return names;
    };
    // The second file is asked for between the two tries of the first. If the wait held the
    // connection, the order would be alar, alar, vico, vico.
    QCOMPARE(asked(serverOptions.logFile), (QStringList{u"alar2451.zip"_s, u"vico2451.zip"_s, u"alar2451.zip"_s, u"vico2451.zip"_s}));

    // Cancelled while both wait, the batch ends at once, and the file whose
    // start line is shown gets its error line.
    serverOptions.logFile = logFolder.filePath(u"second.log"_s);
    FtpTestServer secondServer(m_archive.path(), serverOptions);
    QVERIFY2(secondServer.isRunning(), qPrintable(secondServer.errorString()));
    s.rbmcHost = secondServer.host();
    // The job is built again because its addresses come from the settings, and the host has just
    // changed. Changing the settings alone would leave it pointing at the first server.
    job = TestJob::daily(s, u"2016"_s, u"245"_s);
    job.items = itemsFrom({u"alar"_s, u"vico"_s});
    // A delay of 20 s is longer than the 10 s the test waits for the end, so the batch can finish
    // in time only if cancelling also ends the pause between tries.
    s.fetch.firstRetryDelayMs = 20000;
    QTemporaryDir secondDestination;
    job.destinationFolder = secondDestination.path();
    TransferService slowRetries(s.fetch);
    DownloadBatch cancelled(slowRetries);
    BatchRecorder cancelledView;
    cancelledView.watch(cancelled);
    QCOMPARE(cancelled.start(job), DownloadBatch::Start::Started);
    // Two requests mean that both files have had their first try. The next one is 20 s away, so
    // the cancel falls into the pause.
    QTRY_COMPARE(asked(serverOptions.logFile).size(), 2);
    cancelled.cancel();
    QVERIFY(WaitForBatch(cancelled, 10000));
    QCOMPARE(cancelledView.lines, (QStringList{startLine(u"alar2451.zip"_s), errorLine(u"alar2451.zip"_s)}));
}

// Cancels two transfers at once. The log shows only the first file, but the partial files of both
// have to be removed.
void TestDownloadBatch::cancelParallelBatchLeavesNoFile()
{
    FtpTestServer::Options serverOptions;
    // Slows the sending down so that both files stay unfinished long enough to be seen in the
    // folder and cancelled there.
    serverOptions.trickle = 2000;
    FtpTestServer server(m_archive.path(), serverOptions);
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));

    AppSettings s = settings();
    s.rbmcHost = server.host();
    s.fetch.parallelFiles = 2;
    TestJob job = TestJob::sheets(s);
    QTemporaryDir destination;
    job.destinationFolder = destination.path();
    job.items = itemsFrom({u"ALAR"_s, u"VICO"_s});
    BatchRecorder view;
    TransferService ftp(s.fetch);
    DownloadBatch batch(ftp);
    view.watch(batch);
    batch.start(job);
    // Both files are under way, partly written.
    QTRY_VERIFY(entries(destination.path()).size() == 2);
    batch.cancel();
    QVERIFY(WaitForBatch(batch, 5000));
    QCOMPARE(view.lines, (QStringList{startLine(u"Descritivo_ALAR.pdf"_s), errorLine(u"Descritivo_ALAR.pdf"_s)}));
    // The summary has to tell a cancelled batch from one whose files simply failed.
    QVERIFY(view.summaries.last().cancelled);
    // Two entries were there just before the cancel, so an empty folder proves that they were
    // cleaned up, and not that nothing had been written yet.
    QCOMPARE(entries(destination.path()), QStringList());
}

// Each stored zip is unpacked beside itself while the batch goes on; one
// whose member fails its CRC stays, stored, with a reason, and writes nothing.
void TestDownloadBatch::unpackingFollowsTheDownloads()
{
    QTemporaryDir archive;
    const QString folder = Rbmc + u"dados/2016/245/"_s;
    const QByteArray content = FtpFixture::patternBytes(40000, 7);
    QByteArray damaged = FtpFixture::zipBytes(FtpFixture::patternBytes(30000, 8));
    // Overwrites bytes 2000 to 2999, the end being exclusive. The length stays the same, so the
    // download itself has nothing to complain of and the damage comes out in unpacking.
    std::fill(damaged.begin() + 2000, damaged.begin() + 3000, '\0');
    QVERIFY(FtpFixture::writeFile(archive.path(), folder + u"alar2451.zip"_s, FtpFixture::zipBytes(content)));
    QVERIFY(FtpFixture::writeFile(archive.path(), folder + u"vico2451.zip"_s, damaged));
    FtpTestServer server(archive.path());
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));

    AppSettings s = settings();
    s.rbmcHost = server.host();
    TestJob job = TestJob::daily(s, u"2016"_s, u"245"_s);
    // Unpacking is off unless a job asks for it, as the other daily batches show: their folders
    // hold the zips alone.
    job.unpack = true;
    QTemporaryDir destination;
    job.destinationFolder = destination.path();
    job.items = itemsFrom({u"alar"_s, u"vico"_s});
    BatchRecorder view;
    TransferService ftp(s.fetch);
    DownloadBatch batch(ftp);
    view.watch(batch);
    QStringList unpacked;
    // Unpacking results come through a signal of their own and not as log lines, so they are
    // collected here beside the recorder.
    connect(&batch, &DownloadBatch::fileUnpacked, this, [&unpacked](const QString &name, const UnpackResult &result) {
        unpacked << name + (result.ok() ? u" ok"_s : u" failed"_s);
    });
    QCOMPARE(batch.start(job), DownloadBatch::Start::Started);
    QVERIFY(WaitForBatch(batch, 30000));
    const QStringList lines{startLine(u"alar2451.zip"_s), doneLine(u"alar2451.zip"_s),
                            startLine(u"vico2451.zip"_s), doneLine(u"vico2451.zip"_s)};
    QCOMPARE(view.events, expectedEvents(lines));   // the summary comes after every unpacking
    unpacked.sort();   // two may be unpacked at once
    QCOMPARE(unpacked, (QStringList{u"alar2451.zip ok"_s, u"vico2451.zip failed"_s}));
    const BatchSummary summary = view.summaries.value(0);
    // Both downloads succeeded, so both count as stored. The failed unpacking is counted
    // separately and does not turn the file into a failed download.
    QCOMPARE(summary.stored, 2);
    QCOMPARE(summary.unpacked, 1);
    QCOMPARE(summary.unpackFailures.size(), 1);
    QCOMPARE(summary.unpackFailures[0].fileName, u"vico2451.zip"_s);
    QVERIFY(!summary.unpackFailures[0].reason.isEmpty());
    // data.bin is the member that the fixture puts in each zip. It appears once, from the good
    // one, with no partial or temporary copy beside it.
    QCOMPARE(entries(destination.path()), (QStringList{u"alar2451.zip"_s, u"data.bin"_s, u"vico2451.zip"_s}));
    // The damaged zip holds a member of the same name, so this also shows that its content did not
    // overwrite the good one.
    QCOMPARE(readAll(destination.filePath(u"data.bin"_s)), content);
    // The zip that could not be unpacked stays as it was received, byte for byte, so the user can
    // still examine it or try again.
    QCOMPARE(readAll(destination.filePath(u"vico2451.zip"_s)), damaged);
}

// A station without a RINEX 3 file that day gets the usual error line, and
// its reason says what is missing.
void TestDownloadBatch::rinex3FileMissingHasItsReason()
{
    QTemporaryDir archive;
    // Year 2024, day 005, 00:00, one day of data at 15 s. The job is given the day as "5" and has
    // to pad it, here and in the folder 2024/005.
    const QString name = u"ALAR00BRA_R_20240050000_01D_15S_MO.crx.gz"_s;
    QVERIFY(FtpFixture::writeFile(archive.path(), Rbmc + u"dados_RINEX3/2024/005/"_s + name,
                                  FtpFixture::gzipBytes("a day of ALAR")));
    FtpTestServer server(archive.path());
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    AppSettings s = settings();
    s.rbmcHost = server.host();
    TestJob job = TestJob::dailyRinex3(s, u"2024"_s, u"5"_s);
    QTemporaryDir destination;
    job.destinationFolder = destination.path();
    job.items = itemsFrom({u"alar"_s, u"vico"_s});
    BatchRecorder view;
    TransferService ftp(s.fetch);
    DownloadBatch batch(ftp);
    view.watch(batch);
    QCOMPARE(batch.start(job), DownloadBatch::Start::Started);
    QVERIFY(WaitForBatch(batch, 30000));
    // The name is made by the same rule for a station that the archive lacks, capitals included:
    // "vico" becomes VICO00BRA. The log can thus name the file that was looked for.
    const QString missing = u"VICO00BRA_R_20240050000_01D_15S_MO.crx.gz"_s;
    QCOMPARE(view.lines, (QStringList{startLine(name), doneLine(name), startLine(missing), errorLine(missing)}));
    const BatchSummary summary = view.summaries.value(0);
    QCOMPARE(summary.failures.size(), 1);
    // The reason speaks of the day's missing RINEX 3 file instead of passing on the server's own
    // reply, so it tells the user what the error line alone does not.
    QCOMPARE(summary.failures[0].reason, u"sem arquivo RINEX 3 neste dia"_s);
}

// CODE's orbits lie on the mirrors alone: without mirrors nothing is asked
// for them, which is a failure with its reason, never a file "stored".
void TestDownloadBatch::fileNoArchiveNamesFails()
{
    AppSettings s = settings();
    // Removes even the unreachable mirror that settings() supplies. With it in place there would
    // be a server to ask, and the failure would be of another kind.
    s.sp3Mirrors.clear();
    TestJob job = TestJob::sp3(s, u"1890"_s, u"18904"_s);
    QTemporaryDir destination;
    job.destinationFolder = destination.path();
    // The file without a server stands between two that the IGS host has, so the row of lines
    // shows that the batch neither stops at it nor skips it silently.
    job.items = itemsFrom({u"igs"_s, u"cod"_s, u"igr"_s});
    BatchRecorder view;
    TransferService ftp(s.fetch);
    DownloadBatch batch(ftp);
    view.watch(batch);
    QCOMPARE(batch.start(job), DownloadBatch::Start::Started);
    QVERIFY(WaitForBatch(batch, 60000));

    QCOMPARE(view.lines, (QStringList{startLine(u"igs18904.sp3.Z"_s), doneLine(u"igs18904.sp3.Z"_s),
                                      startLine(u"cod18904.eph.Z"_s), errorLine(u"cod18904.eph.Z"_s),
                                      startLine(u"igr18904.sp3.Z"_s), doneLine(u"igr18904.sp3.Z"_s)}));
    const BatchSummary &summary = view.summaries.last();
    QCOMPARE(summary.stored, 2);
    QCOMPARE(summary.failed, 1);
    QCOMPARE(summary.failures.first().fileName, u"cod18904.eph.Z"_s);
    // This reason differs from that of a file asked for and not found: here no configured server
    // could be asked for this product at all.
    QCOMPARE(summary.failures.first().reason, u"nenhum servidor configurado tem este arquivo para esta data"_s);
    // Sorted by name, so igr comes before igs although it was fetched after it. No empty file may
    // stand in for the one that failed.
    QCOMPARE(entries(destination.path()), (QStringList{u"igr18904.sp3.Z"_s, u"igs18904.sp3.Z"_s}));
}

// No window system is needed. The moc file below has to be included here because the test class
// with its Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(TestDownloadBatch)
#include "tst_downloadbatch.moc"
