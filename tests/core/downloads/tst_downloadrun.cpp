// A run of several days over the test FTP server, with the record of files
// found whole: each stored file is read through for the record while the
// next ones download, and the run finishes only once the record holds them;
// a zip whose member fails its CRC is stored as before but never recorded;
// a run cancelled while stored files are being read still gives every
// started file its result and leaves nothing half-written. The next days
// download beside a slow file of the day before, within the connection
// cap, their lines still in list order; a cancel then leaves no file
// stored without its lines; a later day's refused destination stops the
// run there.
#include "FtpTestServer.h"
#include "RunLog.h"
#include "TestJobs.h"
#include "core/downloads/DownloadRun.h"
#include "core/files/DurableFile.h"
#include "core/files/WholeFileRecord.h"
#include "core/platform/Platform.h"

#include <QDir>
#include <QTimeZone>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QString Rbmc = u"informacoes_sobre_posicionamento_geodesico/rbmc/"_s;

QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The files a saved record stands for, by device and inode.
QSet<std::pair<quint64, quint64>> RecordedFiles(const QString &recordFile)
{
    QSet<std::pair<quint64, quint64>> files;
    for (const QByteArray &line : ReadAll(recordFile).split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() == 6)
            files.insert({fields[0].toULongLong(), fields[1].toULongLong()});
    }
    return files;
}

QSet<std::pair<quint64, quint64>> FilesAt(const QStringList &paths)
{
    QSet<std::pair<quint64, quint64>> files;
    for (const QString &path : paths) {
        if (const auto stamp = Platform::StampOf(path))
            files.insert({stamp->volume, stamp->index});
    }
    return files;
}

struct DaysLog {
    QStringList lines;
    std::optional<BatchSummary> summary;
};

// Days 245 onwards of the stations, one job a day.
QList<DownloadJob> Days(const AppSettings &settings, int days, const QStringList &stations, const QString &destination)
{
    QList<DownloadJob> jobs;
    for (int day = 245; day < 245 + days; ++day) {
        TestJob job = TestJob::daily(settings, u"2016"_s, QString::number(day));
        job.destinationFolder = destination;
        job.items = TestJob::itemsFrom(stations);
        jobs << job;
    }
    return jobs;
}

void Watch(DownloadRun &run, DaysLog &log)
{
    QObject::connect(&run, &DownloadRun::fileStarted, [&log](const QString &name) { log.lines << StartLogLine(name); });
    QObject::connect(&run, &DownloadRun::filePresent,
                     [&log](const QString &name) { log.lines << PresentLogLine(name); });
    QObject::connect(&run, &DownloadRun::fileFinished, [&log](const BatchFile &file) {
        log.lines << (file.result.ok() ? DoneLogLine(file.storedName) : ErrorLogLine(file.name));
    });
}

} // namespace

class TestDownloadRun : public QObject {
    Q_OBJECT

private slots:
    void recordHoldsEveryStoredFileWhenTheRunFinishes();
    void cancelWhileStoredFilesAreRead();
    void nextDaysDownloadBesideASlowFile_data();
    void nextDaysDownloadBesideASlowFile();
    void laterRefusedDestinationStopsTheRunThere();
    void storedFileTakesTheServersTime_data();
    void storedFileTakesTheServersTime();
    void mlsdListingsSpareTheTimeRequests_data();
    void mlsdListingsSpareTheTimeRequests();
};

void TestDownloadRun::recordHoldsEveryStoredFileWhenTheRunFinishes()
{
    QTemporaryDir archive;
    const QStringList stations{u"alar"_s, u"bepa"_s, u"vico"_s};
    // vico of day 246 has a member that fails its CRC; its end record is whole.
    QByteArray damaged = FtpFixture::zipBytes(FtpFixture::patternBytes(60000, 99));
    std::fill(damaged.begin() + 5000, damaged.begin() + 6000, '\0');
    for (int day = 245; day < 248; ++day) {
        for (int i = 0; i < stations.size(); ++i) {
            const QString name = stations[i] + QString::number(day) + u"1.zip"_s;
            const QByteArray zip = day == 246 && stations[i] == u"vico"_s
                ? damaged
                : FtpFixture::zipBytes(FtpFixture::patternBytes(200000 + i, day * 10 + i));
            QVERIFY(FtpFixture::writeFile(archive.path(), Rbmc + u"dados/2016/%1/"_s.arg(day) + name, zip));
        }
    }
    FtpTestServer server(archive.path());
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    AppSettings settings;
    settings.rbmcHost = server.host();
    settings.fetch.parallelFiles = 2;
    settings.fetch.maxConnectionsPerServer = 2;
    QTemporaryDir scratch;
    const QString destination = scratch.filePath(u"dados"_s);
    const QString recordFile = scratch.filePath(u"cache/arquivos-inteiros.txt"_s);
    const QList<DownloadJob> jobs = Days(settings, 3, stations, destination);

    QStringList expected, good;
    for (int day = 245; day < 248; ++day) {
        for (const QString &station : stations) {
            const QString name = station + QString::number(day) + u"1.zip"_s;
            expected << StartLogLine(name) << DoneLogLine(name);
            if (!(day == 246 && station == u"vico"_s))
                good << destination + u'/' + name;
        }
    }

    for (const bool resumed : {false, true}) {
        WholeFileRecord record(recordFile);
        DaysLog log;
        bool saved = false;
        {
            TransferService service(settings.fetch);
            DownloadRun run(service);
            Watch(run, log);
            // As the window and vantolo-get do: the record is saved at once.
            connect(&run, &DownloadRun::finished, this, [&](const BatchSummary &summary) {
                log.summary = summary;
                saved = record.save();
            });
            RunOptions options;
            options.record = &record;
            QCOMPARE(run.start(int(jobs.size()), [&jobs](int index) { return jobs[index]; }, options),
                     DownloadBatch::Start::Started);
            QVERIFY(run.waitForFinished(60000));
        }
        QVERIFY(log.summary && saved);
        if (!resumed) {
            // The damaged zip is stored and reported as before: its unpacking tells.
            QCOMPARE(log.lines, expected);
            QCOMPARE(log.summary->stored, 9);
        } else {
            // The good files are taken from the record; the damaged one is fetched again.
            QStringList again;
            for (const QString &path : good)
                again << PresentLogLine(QFileInfo(path).fileName());
            again.insert(5, StartLogLine(u"vico2461.zip"_s));
            again.insert(6, DoneLogLine(u"vico2461.zip"_s));
            QCOMPARE(log.lines, again);
        }
        QCOMPARE(RecordedFiles(recordFile), FilesAt(good));
        QCOMPARE(ReadAll(destination + u"/vico2461.zip"_s), damaged);
    }
}

// Cancelled at the first stored file, with the reads for the record under
// way or waiting: finished comes, every started file has its result, only
// whole files are in the folder and the record stands for some of them.
void TestDownloadRun::cancelWhileStoredFilesAreRead()
{
    QTemporaryDir archive;
    QStringList stations;
    QHash<QString, QByteArray> served;
    for (int i = 0; i < 8; ++i) {
        stations << u"st%1"_s.arg(i, 2, 10, QChar(u'0'));
        const QString name = stations.last() + u"2451.zip"_s;
        served.insert(name, FtpFixture::zipBytes(FtpFixture::patternBytes(3000000, i)));
        QVERIFY(FtpFixture::writeFile(archive.path(), Rbmc + u"dados/2016/245/"_s + name, served[name]));
    }
    FtpTestServer server(archive.path());
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    AppSettings settings;
    settings.rbmcHost = server.host();
    QTemporaryDir scratch;
    const QString destination = scratch.filePath(u"dados"_s);
    const QString recordFile = scratch.filePath(u"arquivos-inteiros.txt"_s);
    const QList<DownloadJob> jobs = Days(settings, 1, stations, destination);

    WholeFileRecord record(recordFile);
    DaysLog log;
    {
        TransferService service(settings.fetch);
        DownloadRun run(service);
        Watch(run, log);
        connect(&run, &DownloadRun::fileFinished, &run, [&run](const BatchFile &file) {
            if (file.result.ok())
                run.cancel();
        });
        connect(&run, &DownloadRun::finished, this, [&log](const BatchSummary &summary) { log.summary = summary; });
        RunOptions options;
        options.record = &record;
        QCOMPARE(run.start(1, [&jobs](int index) { return jobs[index]; }, options), DownloadBatch::Start::Started);
        QVERIFY(run.waitForFinished(30000));
        QVERIFY(!run.isRunning());
    }
    QVERIFY(log.summary && log.summary->cancelled);
    QVERIFY(record.save());
    // Start and result lines in pairs, the first file stored.
    QVERIFY2(log.lines.size() >= 2 && log.lines.size() % 2 == 0, qPrintable(log.lines.join(u'\n')));
    QCOMPARE(log.lines.mid(0, 2), (QStringList{StartLogLine(u"st002451.zip"_s), DoneLogLine(u"st002451.zip"_s)}));
    QStringList stored;
    for (int i = 0; i < log.lines.size(); i += 2) {
        const QString name = log.lines[i].section(u' ', 2, 2);
        QCOMPARE(log.lines[i], StartLogLine(name));
        if (log.lines[i + 1] == DoneLogLine(name))
            stored << destination + u'/' + name;
        else
            QCOMPARE(log.lines[i + 1], ErrorLogLine(name));
    }
    // Nothing half-written: the folder holds the files reported stored, each the served one.
    QStringList there;
    for (const QString &name : QDir(destination).entryList(QDir::Files | QDir::Hidden, QDir::Name)) {
        QVERIFY2(!name.endsWith(QLatin1String(DurableFile::TemporarySuffix)), qPrintable(name));
        QCOMPARE(ReadAll(destination + u'/' + name), served.value(name));
        there << destination + u'/' + name;
    }
    QCOMPARE(there, stored);
    QVERIFY(RecordedFiles(recordFile).subtract(FilesAt(stored)).isEmpty());
}

void TestDownloadRun::nextDaysDownloadBesideASlowFile_data()
{
    QTest::addColumn<bool>("cancelled");
    QTest::newRow("to the end") << false;
    QTest::newRow("cancelled at the slow file") << true;
}

// Day 245's last file waits 1.5 s before it is sent: the next days' files
// take the other connection meanwhile, and are already stored when its
// line comes. The lines stay in list order; a cancel at the slow file
// leaves in the folder exactly the files whose done lines were given.
void TestDownloadRun::nextDaysDownloadBesideASlowFile()
{
    QFETCH(bool, cancelled);
    QTemporaryDir archive;
    const QStringList stations{u"alar"_s, u"bepa"_s, u"vico"_s};
    QHash<QString, QByteArray> served;
    for (int day = 245; day < 249; ++day) {
        for (int i = 0; i < stations.size(); ++i) {
            const QString name = stations[i] + QString::number(day) + u"1.zip"_s;
            served.insert(name, FtpFixture::zipBytes(FtpFixture::patternBytes(100000 + i, day * 10 + i)));
            QVERIFY(FtpFixture::writeFile(archive.path(), Rbmc + u"dados/2016/%1/"_s.arg(day) + name, served[name]));
        }
    }
    QTemporaryDir scratch;
    FtpTestServer::Options serverOptions;
    serverOptions.slowFiles << u"vico2451.zip:1500"_s;
    serverOptions.maxPerAddress = 2;   // a third connection would get 421
    serverOptions.logFile = scratch.filePath(u"server.log"_s);
    FtpTestServer server(archive.path(), serverOptions);
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    AppSettings settings;
    settings.rbmcHost = server.host();
    settings.fetch.parallelFiles = 2;
    settings.fetch.maxConnectionsPerServer = 2;
    const QString destination = scratch.filePath(u"dados"_s);
    const QList<DownloadJob> jobs = Days(settings, 4, stations, destination);

    DaysLog log;
    QStringList storedWhenSlowArrived;
    {
        TransferService service(settings.fetch);
        DownloadRun run(service);
        Watch(run, log);
        connect(&run, &DownloadRun::fileFinished, &run, [&](const BatchFile &file) {
            if (file.name != u"vico2451.zip"_s)
                return;
            storedWhenSlowArrived = QDir(destination).entryList({u"*2461.zip"_s}, QDir::Files, QDir::Name);
            if (cancelled)
                run.cancel();
        });
        connect(&run, &DownloadRun::finished, this, [&log](const BatchSummary &summary) { log.summary = summary; });
        QCOMPARE(run.start(int(jobs.size()), [&jobs](int index) { return jobs[index]; }, RunOptions{}),
                 DownloadBatch::Start::Started);
        QVERIFY(run.waitForFinished(60000));
    }
    QVERIFY(log.summary);
    QVERIFY2(!storedWhenSlowArrived.isEmpty(), "the next day waited for the slow file");
    QVERIFY2(!ReadAll(serverOptions.logFile).contains("< 421"), "more connections than the cap");

    QStringList expected;
    for (int day = 245; day < 249; ++day) {
        for (const QString &station : stations) {
            const QString name = station + QString::number(day) + u"1.zip"_s;
            expected << StartLogLine(name) << DoneLogLine(name);
        }
    }
    if (!cancelled) {
        QCOMPARE(log.lines, expected);
        QCOMPARE(log.summary->stored, 12);
        return;
    }
    QVERIFY(log.summary->cancelled);
    // Pairs of lines in list order, from the first file on.
    QVERIFY2(log.lines.size() >= 6 && log.lines.size() % 2 == 0, qPrintable(log.lines.join(u'\n')));
    QStringList stored;
    for (int i = 0; i < log.lines.size(); i += 2) {
        QCOMPARE(log.lines[i], expected[i]);
        const QString name = log.lines[i].section(u' ', 2, 2);
        if (log.lines[i + 1] == DoneLogLine(name))
            stored << name;
        else
            QCOMPARE(log.lines[i + 1], ErrorLogLine(name));
    }
    QCOMPARE(log.summary->stored, int(stored.size()));
    QStringList there;
    for (const QString &name : QDir(destination).entryList(QDir::Files | QDir::Hidden)) {
        QVERIFY2(!name.endsWith(QLatin1String(DurableFile::TemporarySuffix)), qPrintable(name));
        QCOMPARE(ReadAll(destination + u'/' + name), served.value(name));
        there << name;
    }
    stored.sort();
    there.sort();
    QCOMPARE(there, stored);
}

// Day 246's destination cannot be had: day 245 ends whole, the run stops
// with the reason, and nothing of day 246 or 247 is shown or stored.
void TestDownloadRun::laterRefusedDestinationStopsTheRunThere()
{
    QTemporaryDir archive;
    const QStringList stations{u"alar"_s, u"bepa"_s};
    for (int day = 245; day < 248; ++day) {
        for (int i = 0; i < stations.size(); ++i) {
            const QString name = stations[i] + QString::number(day) + u"1.zip"_s;
            QVERIFY(FtpFixture::writeFile(archive.path(), Rbmc + u"dados/2016/%1/"_s.arg(day) + name,
                                          FtpFixture::zipBytes(FtpFixture::patternBytes(50000 + i, day))));
        }
    }
    FtpTestServer server(archive.path());
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    AppSettings settings;
    settings.rbmcHost = server.host();
    QTemporaryDir scratch;
    QList<DownloadJob> jobs = Days(settings, 3, stations, scratch.filePath(u"dados"_s));
    // Below a file: the folder cannot be made.
    QFile plainFile(scratch.filePath(u"arquivo"_s));
    QVERIFY(plainFile.open(QIODevice::WriteOnly));
    plainFile.close();
    jobs[1].destinationFolder = scratch.filePath(u"arquivo/dados"_s);
    jobs[2].destinationFolder = scratch.filePath(u"terceiro"_s);

    DaysLog log;
    {
        TransferService service(settings.fetch);
        DownloadRun run(service);
        Watch(run, log);
        connect(&run, &DownloadRun::finished, this, [&log](const BatchSummary &summary) { log.summary = summary; });
        QCOMPARE(run.start(int(jobs.size()), [&jobs](int index) { return jobs[index]; }, RunOptions{}),
                 DownloadBatch::Start::Started);
        QVERIFY(run.waitForFinished(30000));
    }
    QVERIFY(log.summary);
    QVERIFY2(!log.summary->refusal.isEmpty(), "no reason given");
    QCOMPARE(log.lines, (QStringList{StartLogLine(u"alar2451.zip"_s), DoneLogLine(u"alar2451.zip"_s),
                                     StartLogLine(u"bepa2451.zip"_s), DoneLogLine(u"bepa2451.zip"_s)}));
    QCOMPARE(log.summary->stored, 2);
    QVERIFY(QDir(scratch.filePath(u"terceiro"_s)).entryList(QDir::Files).isEmpty());
}

void TestDownloadRun::storedFileTakesTheServersTime_data()
{
    QTest::addColumn<bool>("mlsd");
    QTest::addColumn<double>("listClockHours");
    QTest::addColumn<int>("daysAgo");   // past six months, LIST gives the date alone
    QTest::addColumn<bool>("orbit");    // an orbit fetched without a listing
    QTest::newRow("MLSD: times in UTC") << true << qQNaN() << 10 << false;
    QTest::newRow("LIST alone, a UTC clock") << false << qQNaN() << 10 << false;
    QTest::newRow("LIST alone, a clock 3 hours behind UTC") << false << -3.0 << 10 << false;
    QTest::newRow("LIST alone, a year-old file: its date alone") << false << qQNaN() << 365 << false;
    QTest::newRow("LIST alone, 3 hours behind, a year-old file") << false << -3.0 << 365 << false;
    QTest::newRow("an orbit, no listing") << false << -3.0 << 10 << true;
}

// A stored file takes the server's own time of it to the second: from an
// MLSD listing, else asked (MDTM); a listing's clock of unknown zone is
// never taken for UTC. A rerun finds the file whole, and fetches it again
// once the server publishes another of the same size a day later.
void TestDownloadRun::storedFileTakesTheServersTime()
{
    QFETCH(bool, mlsd);
    QFETCH(double, listClockHours);
    QFETCH(int, daysAgo);
    QFETCH(bool, orbit);
    const QDate date = QDate::currentDate().addDays(-daysAgo);
    const QString day = u"%1"_s.arg(date.dayOfYear(), 3, 10, QChar(u'0'));
    const QString name = orbit ? u"igs18904.sp3.Z"_s : QString(u"alar"_s + day + u"1.zip"_s);
    const QString served = orbit ? QString(u"igscb/product/1890/"_s + name)
                                 : QString(Rbmc + u"dados/%1/%2/"_s.arg(date.year()).arg(day) + name);
    QTemporaryDir archive;
    const auto publish = [&](int seed, const QDateTime &when) {
        const QByteArray content = orbit ? FtpFixture::patternBytes(40000, seed)
                                         : FtpFixture::zipBytes(FtpFixture::patternBytes(40000, seed));
        QFile file(archive.filePath(served));
        return FtpFixture::writeFile(archive.path(), served, content) && file.open(QIODevice::ReadWrite)
            && file.setFileTime(when, QFileDevice::FileModificationTime);
    };
    const QDateTime published(date.addDays(1), QTime(4, 0, 17), QTimeZone::utc());
    QVERIFY(publish(1, published));

    QTemporaryDir scratch;
    FtpTestServer::Options options;
    options.refuseMlsd = !mlsd;
    options.listClockHours = listClockHours;
    options.logFile = scratch.filePath(u"server.log"_s);
    FtpTestServer server(archive.path(), options);
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    AppSettings settings;
    settings.rbmcHost = server.host();
    settings.igsHost = server.host();
    settings.sp3Mirrors.clear();
    TestJob job = orbit ? TestJob::sp3(settings, u"1890"_s, u"18904"_s)
                        : TestJob::daily(settings, QString::number(date.year()), day);
    job.destinationFolder = scratch.filePath(u"dados"_s);
    job.items = TestJob::itemsFrom({orbit ? u"igs"_s : u"alar"_s});
    const QString stored = job.destinationFolder + u'/' + name;

    QCOMPARE(RunJob(settings, job).lines, (QStringList{StartLogLine(name), DoneLogLine(name)}));
    QCOMPARE(QFileInfo(stored).lastModified().toUTC(), published);
    // MLSD told the time: nothing more is asked for it.
    if (orbit)
        return;   // an orbit present is not asked again
    QCOMPARE(RunJob(settings, job).lines, QStringList{PresentLogLine(name)});
    QCOMPARE(QFileInfo(stored).lastModified().toUTC(), published);

    QVERIFY(publish(2, published.addDays(1)));
    QCOMPARE(RunJob(settings, job).lines, (QStringList{StartLogLine(name), DoneLogLine(name)}));
    QCOMPARE(QFileInfo(stored).lastModified().toUTC(), published.addDays(1));
}

void TestDownloadRun::mlsdListingsSpareTheTimeRequests_data()
{
    QTest::addColumn<bool>("mlsd");
    QTest::newRow("MLSD") << true;
    QTest::newRow("LIST alone") << false;
}

// Once a server has listed with MLSD, its listings give the times: the
// next days' files are fetched without a time request of their own (MDTM).
void TestDownloadRun::mlsdListingsSpareTheTimeRequests()
{
    QFETCH(bool, mlsd);
    const int days = 6;
    QTemporaryDir archive;
    QList<QDateTime> published;
    for (int day = 245; day < 245 + days; ++day) {
        const QString served = Rbmc + u"dados/2016/%1/alar%1"_s.arg(day) + u"1.zip"_s;
        QVERIFY(FtpFixture::writeFile(archive.path(), served, FtpFixture::zipBytes(FtpFixture::patternBytes(30000, day))));
        published << QDateTime(QDate(2016, 9, 2).addDays(day - 245), QTime(4, 0, day - 240), QTimeZone::utc());
        QFile file(archive.filePath(served));
        QVERIFY(file.open(QIODevice::ReadWrite) && file.setFileTime(published.last(), QFileDevice::FileModificationTime));
    }
    QTemporaryDir scratch;
    FtpTestServer::Options options;
    options.refuseMlsd = !mlsd;
    options.logFile = scratch.filePath(u"server.log"_s);
    FtpTestServer server(archive.path(), options);
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    AppSettings settings;
    settings.rbmcHost = server.host();
    const QString destination = scratch.filePath(u"dados"_s);
    const QList<DownloadJob> jobs = Days(settings, days, {u"alar"_s}, destination);
    DaysLog log;
    {
        TransferService service(settings.fetch);
        DownloadRun run(service);
        Watch(run, log);
        connect(&run, &DownloadRun::finished, this, [&](const BatchSummary &summary) { log.summary = summary; });
        QCOMPARE(run.start(days, [&jobs](int index) { return jobs[index]; }, RunOptions()),
                 DownloadBatch::Start::Started);
        QVERIFY(run.waitForFinished(60000));
    }
    QVERIFY(log.summary);
    QCOMPARE(log.summary->stored, days);
    for (int i = 0; i < days; ++i)
        QCOMPARE(QFileInfo(destination + u"/alar%1"_s.arg(245 + i) + u"1.zip"_s).lastModified().toUTC(), published[i]);
    const qsizetype asked = ServerCommands(options.logFile, "MDTM").size();
    // Only files on their way before the server's first listing came ask.
    if (mlsd)
        QVERIFY2(asked <= 3, qPrintable(QString::number(asked)));
    else
        QCOMPARE(asked, days);
}

QTEST_GUILESS_MAIN(TestDownloadRun)
#include "tst_downloadrun.moc"
