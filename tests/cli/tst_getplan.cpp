// What vantolo-get plans before it fetches: the jobs, one per day, the
// copies already in the destination, whether the destination will do,
// the settings file of the tests, and the figures of the progress bars.
#include "FtpTestServer.h"
#include "TestJobs.h"
#include "TestSystem.h"
#include "cli/GetPlan.h"
#include "cli/ProgressText.h"
#include "core/downloads/DestinationFolder.h"
#include "core/downloads/DownloadRun.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// QTest keeps RunFigures cells as QVariant for addColumn and QFETCH. The macro specializes a Qt
// template, so it stands at global scope.
Q_DECLARE_METATYPE(RunFigures)

namespace {

// The hosts are under .test, a reserved domain, and differ from one another, so an expected URL
// also shows which setting it came from.
AppSettings TestSettings()
{
    AppSettings settings;
    settings.rbmcHost = u"rbmc.test"_s;
    settings.igsHost = u"igs.test"_s;
    settings.glonassHost = u"glonass.test"_s;
    settings.sp3Mirrors = {u"ftp://mirror.test/products/"_s};
    return settings;
}

// "name:kind" files: zip, cutzip, gzip, cutgzip, text, empty, or dir.
bool MakeFiles(const QString &folder, const QStringList &files)
{
    const QByteArray zip = FtpFixture::zipBytes(FtpFixture::patternBytes(3000, 1));
    const QByteArray gzip = FtpFixture::gzipBytes(FtpFixture::patternBytes(3000, 2));
    for (const QString &file : files) {
        const QString name = file.section(u':', 0, 0);
        const QString kind = file.section(u':', 1);
        bool ok = true;
        // Each cut lands in the archive's closing record and leaves the packed data before it
        // intact: a zip ends in a record of at least 22 bytes, of which 10 go, and gzip in 8 bytes
        // of checksum and length, of which 3 go. A check of the first bytes alone would take
        // either for whole.
        if (kind == u"dir")
            ok = QDir(folder).mkpath(name);
        else if (kind == u"zip")
            ok = FtpFixture::writeFile(folder, name, zip);
        else if (kind == u"cutzip")
            ok = FtpFixture::writeFile(folder, name, zip.chopped(10));
        else if (kind == u"gzip")
            ok = FtpFixture::writeFile(folder, name, gzip);
        else if (kind == u"cutgzip")
            ok = FtpFixture::writeFile(folder, name, gzip.chopped(3));
        else if (kind == u"text")
            ok = FtpFixture::writeFile(folder, name, "orbit");
        else if (kind == u"empty")
            ok = FtpFixture::writeFile(folder, name, QByteArray());
        else
            return false;
        if (!ok)
            return false;
    }
    return true;
}

// Splits the text as a shell would, quotes included, and returns the command even when parsing
// failed, with just a warning in the test's log. The caller has to check the command itself, as
// jobs() does with downloads().
GetCommand Parse(const QString &arguments)
{
    const ParsedArguments parsed = ParseGetArguments(QProcess::splitCommand(arguments));
    if (!parsed.ok())
        qWarning("%s", qPrintable(parsed.error));
    return parsed.command;
}

// Only names are filled in, and folders are left out by the filter. That a copy is empty or cut
// short can't be learnt from this list, only from the file itself, under the job's
// destinationFolder.
QList<RemoteEntry> LocalEntries(const QString &folder)
{
    QList<RemoteEntry> entries;
    for (const QString &name : QDir(folder).entryList(QDir::Files)) {
        RemoteEntry entry;
        entry.name = name;
        entries << entry;
    }
    return entries;
}

// Hidden and system entries count too, so a probe file left behind would show. QDir sorts by name
// by default, hence the comparison with an ordered list.
QStringList Entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

} // namespace

// QTest runs each test once per row of the slot with the same name and _data. The tests share no
// fields: those that need a disk make their own QTemporaryDir for the row.
class TestGetPlan : public QObject {
    Q_OBJECT

private slots:
    void jobs_data();
    void jobs();
    void presentCopies_data();
    void presentCopies();
    void destination_data();
    void destination();
    void progressLines_data();
    void progressLines();
    void secondsLeft_data();
    void secondsLeft();
};

void TestGetPlan::jobs_data()
{
    QTest::addColumn<QString>("arguments");
    QTest::addColumn<QStringList>("localFiles");
    // Per job: the folder URL, then each checked file, "=name" for one already present.
    QTest::addColumn<QStringList>("expected");

    const QString rbmc = u"ftp://rbmc.test/informacoes_sobre_posicionamento_geodesico/rbmc/"_s;
    // 2015 has 365 days, so 31 December is 365 and the next day starts again at 001 in the folder
    // of 2016. File names carry the same three digits: alar3651, alar0011.
    QTest::newRow("rbmc days over a year's end, stations in catalog order")
        << u"rbmc --estacoes vico,alar --de 2015-12-31 --ate 2016-01-01"_s << QStringList()
        << QStringList{rbmc + u"dados/2015/365/ alar3651.zip vico3651.zip"_s,
                       rbmc + u"dados/2016/001/ alar0011.zip vico0011.zip"_s};
    QTest::newRow("rbmc with a day already present")
        << u"rbmc --estacoes alar,vico --dia 45 --ano 2016"_s << QStringList{u"vico0451.zip:zip"_s}
        << QStringList{rbmc + u"dados/2016/045/ alar0451.zip =vico0451.zip"_s};
    QTest::newRow("rbmc overwriting what is present")
        << u"rbmc --estacoes alar,vico --dia 45 --ano 2016 --sobrescrever"_s << QStringList{u"vico0451.zip:zip"_s}
        << QStringList{rbmc + u"dados/2016/045/ alar0451.zip vico0451.zip"_s};
    // GPS weeks begin on Sunday. 3 September 2016 is a Saturday, day 6 of week 1912, and the 4th
    // is day 0 of week 1913, hence another folder.
    QTest::newRow("sp3 GPS days over a week's end")
        << u"sp3 --produtos igl,igs --de 2016-09-03 --ate 2016-09-04"_s << QStringList()
        << QStringList{u"ftp://igs.test/igscb/product/1912/ igs19126.sp3.Z igl19126.sp3.Z"_s,
                       u"ftp://igs.test/igscb/product/1913/ igs19130.sp3.Z igl19130.sp3.Z"_s};
    QTest::newRow("descriptions in upper case")
        << u"descritivos --estacoes vico,ALAR"_s << QStringList()
        << QStringList{rbmc + u"relatorio/ Descritivo_ALAR.pdf Descritivo_VICO.pdf"_s};
    // The kmz, not on disk, is listed under its planned name; the png is listed under the name
    // PresentCopy found. Maps have no days, so there is one job.
    QTest::newRow("maps in list order, a newer edition present")
        << u"mapas --tipos png,kmz"_s << QStringList{u"RBMC_2024.png:text"_s}
        << QStringList{rbmc + u"cartogramas/ RBMC_2016.kmz =RBMC_2024.png"_s};
}

void TestGetPlan::jobs()
{
    QFETCH(QString, arguments);
    QFETCH(QStringList, localFiles);
    QFETCH(QStringList, expected);
    QTemporaryDir destination;
    QVERIFY(MakeFiles(destination.path(), localFiles));
    GetCommand command = Parse(arguments + u" --destino=\""_s + destination.path() + u'"');
    QVERIFY(command.downloads());

    QStringList planned;
    const JobPlan plan(command, TestSettings());
    for (int day = 0; day < plan.size(); ++day) {
        const DownloadJob job = plan.job(day);
        QStringList line{job.folderUrl};
        const QList<RemoteEntry> local = LocalEntries(destination.path());
        for (const JobFile &file : job.files) {
            // PresentCopy returns the name on disk, which may differ from the planned one, or
            // nothing. The line records that name after "=", so a match with the wrong copy fails
            // too.
            const QString present = plan.overwrites() ? QString() : PresentCopy(job, file, local);
            line << (present.isEmpty() ? file.name : u'=' + present);
        }
        planned << line.join(u' ');
        QCOMPARE(job.files.size(), plan.filesPerJob());
        QCOMPARE(job.destinationFolder, destination.path());
    }
    QCOMPARE(planned, expected);
}

void TestGetPlan::presentCopies_data()
{
    // Read by presentCopies() as "rbmc", "sp3 week day" or, for anything else, a map. For rbmc the
    // product cell isn't used.
    QTest::addColumn<QString>("job");
    QTest::addColumn<QString>("product");   // the key of a map or SP3 product
    QTest::addColumn<QStringList>("localFiles");
    QTest::addColumn<QString>("present");

    // 2026007 is 7 January 2026: week 2400 begins on Sunday 4 January, so "sp3 2400 3" is the same
    // day.
    const QString longFin = u"IGS0OPSFIN_20260070000_01D_15M_ORB.SP3.gz"_s;
    QTest::newRow("whole zip") << u"rbmc"_s << u"rbmc"_s << QStringList{u"alar2451.zip:zip"_s} << u"alar2451.zip"_s;
    QTest::newRow("zip cut short") << u"rbmc"_s << u"rbmc"_s << QStringList{u"alar2451.zip:cutzip"_s} << QString();
    QTest::newRow("empty file") << u"rbmc"_s << u"rbmc"_s << QStringList{u"alar2451.zip:empty"_s} << QString();
    QTest::newRow("folder of that name") << u"rbmc"_s << u"rbmc"_s << QStringList{u"alar2451.zip:dir"_s} << QString();
    // A whole zip whose name merely begins with the wanted one. Matching on the beginning of the
    // name would take an unfinished download for the day's file.
    QTest::newRow("only a temporary file") << u"rbmc"_s << u"rbmc"_s << QStringList{u"alar2451.zip.Xy12Ab.part:zip"_s}
                                           << QString();
    QTest::newRow("another day") << u"rbmc"_s << u"rbmc"_s << QStringList{u"alar2461.zip:zip"_s} << QString();
    // The content is the text "orbit", no compressed data, and the row still wants it found: for
    // this name, having content is enough, while the empty file below doesn't count.
    QTest::newRow("sp3 by its own name") << u"sp3 1912 4"_s << u"igs"_s << QStringList{u"igs19124.sp3.Z:text"_s}
                                         << u"igs19124.sp3.Z"_s;
    QTest::newRow("sp3 empty") << u"sp3 1912 4"_s << u"igs"_s << QStringList{u"igs19124.sp3.Z:empty"_s} << QString();
    QTest::newRow("ultra-rapid issue") << u"sp3 1912 4"_s << u"igu"_s << QStringList{u"igu19124_06.sp3.Z:text"_s}
                                       << u"igu19124_06.sp3.Z"_s;
    QTest::newRow("ultra-rapid of another product")
        << u"sp3 1912 4"_s << u"igs"_s << QStringList{u"igu19124_06.sp3.Z:text"_s}
                                                    << QString();
    QTest::newRow("mirror's long name") << u"sp3 2400 3"_s << u"igs"_s << QStringList{longFin + u":gzip"_s} << longFin;
    QTest::newRow("mirror's long name cut short") << u"sp3 2400 3"_s << u"igs"_s << QStringList{longFin + u":cutgzip"_s}
                                                  << QString();
    QTest::newRow("long name of the rapid product") << u"sp3 2400 3"_s << u"igr"_s << QStringList{longFin + u":gzip"_s}
                                                    << QString();
    QTest::newRow("map of 2016") << u"maps"_s << u"kmz"_s << QStringList{u"RBMC_2016.kmz:text"_s} << u"RBMC_2016.kmz"_s;
    // 2024 beats 2019 in spite of its lower case, and is returned as spelled on disk. The 2025
    // file is newer but a PDF, so it stays out of the comparison.
    QTest::newRow("newest edition of the kind")
        << u"maps"_s << u"kmz"_s
        << QStringList{u"RBMC_2019.kmz:text"_s, u"rbmc_2024.kmz:text"_s, u"RBMC_2025.pdf:text"_s}
        << u"rbmc_2024.kmz"_s;
    QTest::newRow("edition of another kind")
        << u"maps"_s << u"pdf"_s << QStringList{u"RBMC_2024.kmz:text"_s} << QString();
}

void TestGetPlan::presentCopies()
{
    QFETCH(QString, job);
    QFETCH(QString, product);
    QFETCH(QStringList, localFiles);
    QFETCH(QString, present);
    QTemporaryDir destination;
    QVERIFY(MakeFiles(destination.path(), localFiles));

    DownloadJob downloadJob;
    if (job == u"rbmc") {
        const ProductFields day = ProductFields::ofYearAndDayTexts(u"2016"_s, u"245"_s).forStation(u"alar"_s);
        downloadJob.files << PlanFile(TestSettings(), ProductId::RbmcDaily, day);
    } else if (job.startsWith(u"sp3")) {
        const QStringList parts = job.split(u' ');
        // The second text is the week with the day's digit at its end: "sp3 1912 4" gives "1912"
        // and "19124".
        const ProductFields day = ProductFields::ofGpsTexts(parts[1], parts[1] + parts[2]);
        const ProductRow *row = ProductByKey(product, ProductsIn(ProductList::Sp3Command));
        downloadJob.files << PlanFile(TestSettings(), row->id, day);
    } else {
        downloadJob.files << PlanFile(TestSettings(), ProductByKey(product, ProductsIn(ProductList::MapsCommand))->id,
                                      ProductFields());
    }
    downloadJob.destinationFolder = destination.path();
    QCOMPARE(PresentCopy(downloadJob, downloadJob.files.first(), LocalEntries(destination.path())), present);
}

void TestGetPlan::destination_data()
{
    QTest::addColumn<QString>("relative");   // under a scratch folder holding "file" and "folder/"
    QTest::addColumn<QString>("error");      // the start of the message, or empty

    QTest::newRow("existing folder") << u"folder"_s << QString();
    QTest::newRow("folder to create") << u"folder/new/deeper"_s << QString();
    QTest::newRow("a file") << u"file"_s << u"o destino não é uma pasta"_s;
    QTest::newRow("below a file") << u"file/sub"_s << u"não é possível criar a pasta de destino"_s;
    // Not even root may create a file there.
    QTest::newRow("read-only folder") << u"/proc"_s << u"não é possível gravar na pasta de destino"_s;
    QTest::newRow("blanks") << u"   "_s << u"a pasta de destino está vazia"_s;
    // Windows would make "novo" in its place.
    QTest::newRow("ends in a blank") << u"folder/novo "_s
                                     << (TestSystem::TakesNamesEndingInBlanks()
                                             ? QString()
                                             : u"não é possível criar a pasta de destino"_s);
}

void TestGetPlan::destination()
{
    QFETCH(QString, relative);
    QFETCH(QString, error);
    QTemporaryDir scratch;
    QVERIFY(MakeFiles(scratch.path(), {u"file:text"_s, u"folder:dir"_s}));
    // Blanks go in as they are: joined to the scratch path they would no longer be a blank path,
    // and the row would test something else. An absolute path such as /proc is also taken
    // unchanged.
    const QString path = relative.startsWith(u'/') || relative.trimmed().isEmpty() ? relative
                                                                                     : scratch.filePath(relative);
    const QString result = CheckDestination(path);
    if (error.isEmpty())
        QCOMPARE(result, QString());
    else
        QVERIFY2(result.startsWith(error), qPrintable(result));
    // The check writes nothing, not even the folder it would create.
    QCOMPARE(Entries(scratch.filePath(u"folder"_s)), QStringList());
    QCOMPARE(Entries(scratch.path()), (QStringList{u"file"_s, u"folder"_s}));
}

void TestGetPlan::progressLines_data()
{
    QTest::addColumn<RunFigures>("figures");
    QTest::addColumn<int>("width");
    QTest::addColumn<QStringList>("parts");   // texts the lines must hold, in order

    // secondsLeft is set by hand and shown as given, 75 as 1:15, while the percentage has to be
    // worked out from 512 of 1024.
    RunFigures half;
    half.fileName = u"alar2451.zip"_s;
    half.fileReceived = 512;
    half.fileTotal = 1024;
    half.filesDone = 1;
    half.fileCount = 4;
    half.received = 2048;
    half.bytesPerSecond = 1024;
    half.secondsLeft = 75;
    QTest::newRow("half a file") << half << 100
                                 << QStringList{u"alar2451.zip ["_s, u"]  50%"_s, u"1 de 4 arquivos ["_s, u"/s"_s,
                                                u"faltam 1:15"_s};
    RunFigures unknown = half;
    unknown.fileTotal = -1;
    unknown.bytesPerSecond = -1;
    unknown.secondsLeft = -1;
    QTest::newRow("size and rate unknown") << unknown << 100
                                           << QStringList{u"alar2451.zip ["_s, u"1 de 4 arquivos"_s, u"faltam --:--"_s};
    // "alar2451~" runs straight into the percentage: at 30 columns the file's line gives up its
    // bar and the end of the name, marked by the tilde.
    QTest::newRow("narrow terminal: the name shortened")
        << half << 30 << QStringList{u"alar2451~  50%"_s, u"1 de 4 arquivos"_s};
    RunFigures longName = half;
    longName.fileName = u"IGS0OPSFIN_20260070000_01D_15M_ORB.SP3.gz"_s;
    QTest::newRow("long name on 80 columns") << longName << 80
                                             << QStringList{longName.fileName + u" ["_s, u"]  50%"_s};
}

void TestGetPlan::progressLines()
{
    QFETCH(RunFigures, figures);
    QFETCH(int, width);
    QFETCH(QStringList, parts);
    const QStringList lines = ProgressLines(figures, width);
    QCOMPARE(lines.size(), 2);
    // A line as wide as the terminal wraps, and the redraw would climb too few lines.
    for (const QString &line : lines)
        QVERIFY2(line.size() < width, qPrintable(line));
    const QString both = lines.join(u'\n');
    // The search moves on past each part found, so the parts have to come in the listed order,
    // whichever of the two lines holds them.
    qsizetype at = 0;
    for (const QString &part : parts) {
        const qsizetype found = both.indexOf(part, at);
        QVERIFY2(found >= 0, qPrintable(part + u" not in\n"_s + both));
        at = found + part.size();
    }
    if (figures.fileTotal > 0 && lines[0].contains(u'[')) {
        // The file's bar is filled as far as the file is.
        const QString bar = lines[0].section(u'[', 1).section(u']', 0, 0);
        // The rows with a known size are at 512 of 1024, so half the cells must be "=". The
        // comparison is exact: a bar with an odd number of cells couldn't pass.
        QCOMPARE(double(bar.count(u'=')) / bar.size(), 0.5);
    }
}

void TestGetPlan::secondsLeft_data()
{
    QTest::addColumn<RunFigures>("figures");
    QTest::addColumn<qint64>("seconds");

    RunFigures first;   // the first of three files, 1000 bytes, a quarter in
    first.fileReceived = 250;
    first.fileTotal = 1000;
    first.fileCount = 3;
    first.received = 250;
    first.bytesPerSecond = 250;
    // With no finished file to average, the others are taken to be as large as this one: 3 × 1000
    // − 250 = 2750 bytes to go, at 250 a second 11 s.
    QTest::newRow("before any file is done: the current file's size") << first << qint64(11);
    RunFigures later = first;   // two done of 4000 bytes in all, the last one half in
    later.filesDone = 2;
    later.fileReceived = 1000;
    later.fileTotal = 2000;
    later.received = 5000;
    // 2000 − 1000 = 1000 bytes are left, at the rate kept from first 4 s. No file follows, so the
    // average of the finished ones adds nothing.
    QTest::newRow("the last file: only what it lacks") << later << qint64(4);
    RunFigures unannounced = later;
    unannounced.filesDone = 1;
    unannounced.fileTotal = -1;
    unannounced.fileReceived = 500;
    unannounced.received = 2500;
    // Of the 2500 bytes received, 500 belong to the current file, so the one done had 2000. The
    // current one is taken to be as large, 1500 to go, plus 2000 for the file after it: 3500 / 250
    // = 14.
    QTest::newRow("size not announced: the average of the files done") << unannounced << qint64(14);
    RunFigures noRate = first;
    noRate.bytesPerSecond = -1;
    QTest::newRow("no rate yet") << noRate << qint64(-1);
}

void TestGetPlan::secondsLeft()
{
    QFETCH(RunFigures, figures);
    QFETCH(qint64, seconds);
    QCOMPARE(EstimateSecondsLeft(figures), seconds);
}

QTEST_GUILESS_MAIN(TestGetPlan)
#include "tst_getplan.moc"
