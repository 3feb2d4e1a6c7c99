// The built vantolo-get, run as a script would run it, against local FTP
// servers that a settings file of the tests points it at.
#include "core/downloads/DownloadBatch.h"
#include "FtpTestServer.h"
#include "ProgramRun.h"
#include "TestSystem.h"
#include "core/downloads/FolderLock.h"
#include "core/unpack/CrinexTestEncoder.h"
#include "core/unpack/RinexTestWriter.h"

#include "BuildSettings.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace Qt::StringLiterals;

namespace {

// Relative to the served root and closed with a slash, so the archive's paths are formed by adding
// to it.
const QString Rbmc = u"informacoes_sobre_posicionamento_geodesico/rbmc/"_s;

using Result = ProgramResult;

QProcessEnvironment Environment(const QString &locale = u"C"_s)
{
    // The record of files found whole goes to a cache of the tests' own.
    static const QTemporaryDir cache;
    // Starts from the system's variables and changes two. The cache folder above is static, so
    // every run of this test program shares one record and the folder goes away when the tests
    // end. The result is a copy, to which a caller may add its own variables.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"LC_ALL"_s, locale);
    environment.insert(TestSystem::UserCacheVariable(), cache.path());
    return environment;
}

// Starts the built program and waits for it to end. Tests that must act while it is running, by
// sending a signal or letting go of a lock, use a QProcess of their own.
Result Run(const QStringList &arguments, const QProcessEnvironment &environment = Environment())
{
    return RunProgram(QStringLiteral(VANTOLO_GET_PROGRAM), arguments, environment);
}

// Hidden entries are included so that a lock file or temporary file left behind breaks an exact
// comparison. The names come sorted, not in download order, and a folder that does not exist gives
// an empty list.
QStringList Entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// A file that cannot be opened reads as empty, so comparing it with contents that are not empty
// still fails.
QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString Start(const QString &name) { return StartLogLine(name); }
QString Done(const QString &name) { return DoneLogLine(name); }
QString Error(const QString &name) { return ErrorLogLine(name); }
QString Present(const QString &name) { return PresentLogLine(name); }

// An archive tree as the servers keep it; each file's bytes differ.
class TestArchive {
public:
    // Builds the files that the tests ask for by name: days 245 and 246 of 2016 are 2016-09-01 and
    // 2016-09-02. A write that fails does not stop the constructor but is kept in m_ok, which a
    // test checks through ok() before it starts a server.
    TestArchive()
    {
        const QStringList daily{u"245/alar2451.zip"_s, u"245/vico2451.zip"_s, u"246/alar2461.zip"_s,
                                u"246/vico2461.zip"_s};
        // The index changes both the length and the pattern, so a file stored under another's name
        // cannot pass a comparison of bytes.
        for (int seed = 0; seed < daily.size(); ++seed)
            add(Rbmc + u"dados/2016/"_s + daily[seed], FtpFixture::zipBytes(FtpFixture::patternBytes(20000 + seed, seed)));
        add(Rbmc + u"relatorio/Descritivo_ALAR.pdf"_s, "%PDF alar");
        add(Rbmc + u"relatorio/Descritivo_VICO.pdf"_s, "%PDF vico");
        // The kmz exists for 2016, the pdf only for later years. This makes the maps command look
        // for a newer pdf and choose 2024 over 2019.
        add(Rbmc + u"cartogramas/RBMC_2016.kmz"_s, "kmz of 2016");
        add(Rbmc + u"cartogramas/RBMC_2019.pdf"_s, "pdf of 2019");
        add(Rbmc + u"cartogramas/RBMC_2024.pdf"_s, "pdf of 2024");
        // The two orbit products lie in different trees, and the folders are GPS weeks: 2016-09-03
        // is day 6 of week 1912, and the next day opens week 1913.
        add(u"igscb/product/1912/igs19126.sp3.Z"_s, "igs 1912 6");
        add(u"igscb/product/1913/igs19130.sp3.Z"_s, "igs 1913 0");
        add(u"glonass/products/1912/igl19126.sp3.Z"_s, "igl 1912 6");
        add(u"glonass/products/1913/igl19130.sp3.Z"_s, "igl 1913 0");
    }

    QString root() const { return m_root.path(); }
    bool ok() const { return m_ok; }
    // The slash before the name makes the match cover the whole file name. The hash has no order,
    // so this suits names that occur in one folder; for the yearly files that share a name,
    // addDayOne returns the bytes itself.
    QByteArray bytes(const QString &name) const
    {
        for (auto it = m_files.cbegin(); it != m_files.cend(); ++it) {
            if (it.key().endsWith(u'/' + name))
                return it.value();
        }
        return {};
    }
    // The write stands before m_ok in the condition, so it is tried even after an earlier failure,
    // and a failure is never forgotten. Adding an existing path replaces the file on the disk and
    // its remembered bytes, also while a server is serving the tree.
    void add(const QString &path, const QByteArray &bytes)
    {
        m_ok = FtpFixture::writeFile(m_root.path(), path, bytes) && m_ok;
        m_files.insert(path, bytes);
    }
    // alar's file of day 1 of a year, a zip of size bytes of the year's own:
    // the same name every year. Returns the zip.
    QByteArray addDayOne(int year, int size)
    {
        // The last two digits of the year choose the pattern, 24 for 2024 and 25 for 2025, so
        // files with the same name still differ in content.
        const QByteArray zip = FtpFixture::zipBytes(FtpFixture::patternBytes(size, year % 100));
        add(Rbmc + u"dados/%1/001/alar0011.zip"_s.arg(year), zip);
        return zip;
    }
    // Removing a path that is not there counts as a failure, so a misspelt path shows up in ok().
    void remove(const QString &path)
    {
        m_ok = QFile::remove(m_root.filePath(path)) && m_ok;
        m_files.remove(path);
    }

private:
    // The folder is deleted with this object, so a test declares its archive before the server
    // that reads from it.
    QTemporaryDir m_root;
    // Path below the root to the bytes written there: what a download is compared with.
    QHash<QString, QByteArray> m_files;
    bool m_ok = true;
};

// The settings file that points every host at server; no mirrors.
QString SettingsFor(const FtpTestServer &server, const QString &folder)
{
    const QString path = folder + u"/servers.conf"_s;
    // The address of the running server, port included, so the server must have started before its
    // settings are written.
    const QString host = server.host();
    // The file always has the same name, so a second call for the same folder replaces the first
    // one's settings. A test that changes servers relies on this.
    FtpFixture::writeFile(folder, u"servers.conf"_s,
                          u"# every server on this machine\n[servidores]\nrbmc = %1\nigs = %1\nglonass = %1\nsp3-mirrors =\nconnect-timeout = 5\n"_s
                              .arg(host)
                              .toUtf8());
    return path;
}

} // namespace

// The tests have no common setup: those that need an archive, a server or a scratch folder make
// their own as local objects. What they share is the cache folder of Environment(), which lives as
// long as the test program.
class TestVantoloGet : public QObject {
    Q_OBJECT

private slots:
    void rangeThenResumeThenOverwrite();
    void plainOutputIsTheLogLines();
    void otherCommands_data();
    void otherCommands();
    void usageErrorsWriteNothing_data();
    void usageErrorsWriteNothing();
    void interruptLeavesNoTemporaryFile_data();
    void interruptLeavesNoTemporaryFile();
    void terminalShowsProgressBars();
    void longRangeStartsAtOnceAndStopsAtOnce();
    void oneRunPerFolder();
    void brokenLockFileIsExplained();
    void refusedServerStopsTheRun();
    void manyFailuresAreSummedUp();
    void newestMapAmongAFloodOfNames();
    void untrustedCertificateKeepsTheFallbacks();
    void silentServerCostsOneTimeOut();
    void anotherYearsFileIsNotTakenForThisOne();
    void foldersPerDayKeepYearsApart();
    void rinex3DaysUnpackedToRinex();
    void unpackFilesOnDisk();
    void plainFtpWhenTheCertificateIsNotTrusted();
    void settingsProblemsAreNamed();
    void productNoArchiveNamesFails();
    void calendar_data();
    void calendar();
    void calendarJson();
    void helpAndVersion_data();
    void helpAndVersion();
};

// Runs one command line four times against the same destination: on an empty folder, unchanged,
// after one file changed on the server, and with --sobrescrever. Each step depends on the files
// the earlier ones left.
void TestVantoloGet::rangeThenResumeThenOverwrite()
{
    TestArchive archive;
    QVERIFY(archive.ok());
    FtpTestServer server(archive.root());
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    QTemporaryDir scratch;
    const QString destination = scratch.filePath(u"rbmc/2016"_s);   // created by the run
    // The stations are given in reverse order and mixed case; the output must still list alar
    // first and in small letters.
    const QStringList arguments{u"rbmc"_s, u"--estacoes"_s, u"vico,ALAR"_s, u"--de"_s, u"2016-09-01"_s,
                                u"--ate"_s, u"2016-09-02"_s, u"--destino"_s, destination,
                                u"--config"_s, SettingsFor(server, scratch.path())};
    // The order of the downloads: day by day, and within a day by station. The folder listing
    // below sorts by name instead, which puts both files of alar first, hence the indexes 0, 2, 1,
    // 3.
    const QStringList names{u"alar2451.zip"_s, u"vico2451.zip"_s, u"alar2461.zip"_s, u"vico2461.zip"_s};

    Result result = Run(arguments);
    QVERIFY2(result.exitCode == 0, qPrintable(Describe(result)));
    // Start and end lines come in pairs, with no other file's line between them. The same list is
    // expected again when everything is overwritten.
    QStringList fetched;
    for (const QString &name : names)
        fetched << Start(name) << Done(name);
    QCOMPARE(Lines(result.out), fetched);
    QVERIFY2(result.err.contains(u"Resumo: 4 salvos, 0 já existentes, 0 com falha"_s), qPrintable(result.err));
    QCOMPARE(Entries(destination), (QStringList{names[0], names[2], names[1], names[3]}));
    for (const QString &name : names)
        QCOMPARE(ReadAll(destination + u'/' + name), archive.bytes(name));

    // Unchanged, everything is already here.
    result = Run(arguments);
    QVERIFY2(result.exitCode == 0, qPrintable(Describe(result)));
    QStringList present;
    for (const QString &name : names)
        present << Present(name);
    QCOMPARE(Lines(result.out), present);
    QVERIFY2(result.err.contains(u"Resumo: 0 salvos, 4 já existentes, 0 com falha"_s), qPrintable(result.err));

    // The archive changes: the file whose size the server lists no longer
    // counts as here and comes again; the others stay.
    const QByteArray newer = FtpFixture::zipBytes("a newer issue");
    // The file is replaced under the running server and the destination is left alone, so the
    // difference can be noticed only by asking the server.
    archive.add(Rbmc + u"dados/2016/245/alar2451.zip"_s, newer);
    result = Run(arguments);
    QVERIFY2(result.exitCode == 0, qPrintable(Describe(result)));
    QCOMPARE(Lines(result.out), (QStringList{Start(names[0]), Done(names[0]), Present(names[1]), Present(names[2]),
                                             Present(names[3])}));
    // The count of one takes the singular, "1 salvo", while zero above takes the plural.
    QVERIFY2(result.err.contains(u"Resumo: 1 salvo, 3 já existentes, 0 com falha"_s), qPrintable(result.err));
    QCOMPARE(ReadAll(destination + u"/alar2451.zip"_s), newer);

    // Files that are present and unchanged are fetched as well, so the output is that of the first
    // run.
    result = Run(arguments + QStringList{u"--sobrescrever"_s});
    QVERIFY2(result.exitCode == 0, qPrintable(Describe(result)));
    QCOMPARE(Lines(result.out), fetched);
    QCOMPARE(ReadAll(destination + u"/alar2451.zip"_s), newer);
    // Still four entries: the new copies took the old names and left nothing beside them.
    QCOMPARE(Entries(destination).size(), 4);
}

// Off a terminal, standard output is the window's log lines and the line of
// each file already present, in list order; the summary goes to standard error.
void TestVantoloGet::plainOutputIsTheLogLines()
{
    TestArchive archive;
    // Gives the second day one station with a file and one without, for the failure checked below.
    archive.remove(Rbmc + u"dados/2016/246/vico2461.zip"_s);
    QVERIFY(archive.ok());
    FtpTestServer server(archive.root());
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    QTemporaryDir scratch;
    const QString destination = scratch.filePath(u"dados"_s);
    // Put there by the test and not by an earlier run: a whole file counts as present wherever it
    // came from.
    QVERIFY(FtpFixture::writeFile(destination, u"alar2451.zip"_s, archive.bytes(u"alar2451.zip"_s)));
    // Cut short by an earlier run that was killed: fetched again.
    QVERIFY(FtpFixture::writeFile(destination, u"vico2451.zip"_s, archive.bytes(u"vico2451.zip"_s).left(5000)));

    // Day 245 of year 2016 is the same day as 2016-09-01, and the stations are given in the form
    // with an equals sign.
    const Result result = Run({u"rbmc"_s, u"--estacoes=alar,vico"_s, u"--dia"_s, u"245"_s, u"--ano"_s, u"2016"_s,
                               u"--destino"_s, destination, u"--config"_s, SettingsFor(server, scratch.path())});
    QVERIFY2(result.exitCode == 0, qPrintable(Describe(result)));
    // The whole of standard output is compared, down to the last newline, so a progress bar or a
    // summary line that strayed into it would fail here.
    QCOMPARE(result.out, Present(u"alar2451.zip"_s) + u'\n' + Start(u"vico2451.zip"_s) + u'\n'
                             + Done(u"vico2451.zip"_s) + u'\n');

    // The first day is now complete and gives two lines of files present. Of the second day one
    // file comes and one fails, and a single failure is enough for status 1.
    const Result range = Run({u"rbmc"_s, u"--estacoes=alar,vico"_s, u"--de=2016-09-01"_s, u"--ate=2016-09-02"_s,
                              u"--destino"_s, destination, u"--config"_s, SettingsFor(server, scratch.path())});
    QVERIFY2(range.exitCode == 1, qPrintable(Describe(range)));
    QCOMPARE(range.out, Present(u"alar2451.zip"_s) + u'\n' + Present(u"vico2451.zip"_s) + u'\n'
                            + Start(u"alar2461.zip"_s) + u'\n' + Done(u"alar2461.zip"_s) + u'\n'
                            + Start(u"vico2461.zip"_s) + u'\n' + Error(u"vico2461.zip"_s) + u'\n');
    // A server with no TLS is said once, in the summary.
    QCOMPARE(Lines(range.err), (QStringList{u"Resumo: 1 salvo, 2 já existentes, 1 com falha"_s,
                                            u"  vico2461.zip: não existe no servidor"_s,
                                            u"  %1: sem TLS: o servidor não a ofereceu (tls-obrigatorio pode exigi-la)"_s.arg(server.host())}));
    // The file that failed left no entry, neither under its own name nor as a temporary file.
    QCOMPARE(Entries(destination), (QStringList{u"alar2451.zip"_s, u"alar2461.zip"_s, u"vico2451.zip"_s}));
    QCOMPARE(ReadAll(destination + u"/vico2451.zip"_s), archive.bytes(u"vico2451.zip"_s));
}

// CODE's orbits lie on the mirrors alone: with none set, the run asks for
// nothing, stores nothing and says why, with the status of a failure.
void TestVantoloGet::productNoArchiveNamesFails()
{
    TestArchive archive;
    QVERIFY(archive.ok());
    FtpTestServer server(archive.root());
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    QTemporaryDir scratch;
    const QString destination = scratch.filePath(u"sp3"_s);
    // 2016-09-01 is a Thursday in GPS week 1912, which makes the name cod19124. The settings leave
    // the mirror list empty, so no configured source has this product.
    const Result result = Run({u"sp3"_s, u"--produtos"_s, u"cod"_s, u"--data"_s, u"2016-09-01"_s, u"--destino"_s,
                               destination, u"--config"_s, SettingsFor(server, scratch.path())});
    QVERIFY2(result.exitCode == 1, qPrintable(Describe(result)));
    QCOMPARE(Lines(result.out), (QStringList{Start(u"cod19124.eph.Z"_s), Error(u"cod19124.eph.Z"_s)}));
    // Only the summary and the reason are compared; what may follow them is left open.
    QCOMPARE(Lines(result.err).mid(0, 2),
             (QStringList{u"Resumo: 0 salvos, 0 já existentes, 1 com falha"_s,
                          u"  cod19124.eph.Z: nenhum servidor configurado tem este arquivo para esta data"_s}));
    // Holds whether or not the run created the destination, since a missing folder lists as empty
    // too.
    QCOMPARE(Entries(destination), QStringList());
}

void TestVantoloGet::otherCommands_data()
{
    // The columns are the command without its destination, the exact standard output of a first
    // run, and the files then stored, sorted by name.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("stored");

    // Saturday 2016-09-03 is day 6 of week 1912 and Sunday the 4th is day 0 of week 1913, so the
    // two days come from different folders. The products are asked for as igl,igs, but igs comes
    // first within each day.
    QTest::newRow("sp3 over a GPS week's end, igl from its own server")
        << QStringList{u"sp3"_s, u"--produtos"_s, u"igl,igs"_s, u"--de"_s, u"2016-09-03"_s, u"--ate"_s, u"2016-09-04"_s}
        << QStringList{Start(u"igs19126.sp3.Z"_s), Done(u"igs19126.sp3.Z"_s), Start(u"igl19126.sp3.Z"_s),
                       Done(u"igl19126.sp3.Z"_s), Start(u"igs19130.sp3.Z"_s), Done(u"igs19130.sp3.Z"_s),
                       Start(u"igl19130.sp3.Z"_s), Done(u"igl19130.sp3.Z"_s)}
        << QStringList{u"igl19126.sp3.Z"_s, u"igl19130.sp3.Z"_s, u"igs19126.sp3.Z"_s, u"igs19130.sp3.Z"_s};
    // Week 1913, day 0 is 2016-09-04, the second day of the row above, given in the other form of
    // date.
    QTest::newRow("sp3 by GPS week and day")
        << QStringList{u"sp3"_s, u"--produtos"_s, u"igs"_s, u"--semana"_s, u"1913"_s, u"--dia-semana"_s, u"0"_s}
        << QStringList{Start(u"igs19130.sp3.Z"_s), Done(u"igs19130.sp3.Z"_s)} << QStringList{u"igs19130.sp3.Z"_s};
    QTest::newRow("descriptions")
        << QStringList{u"descritivos"_s, u"--estacoes"_s, u"VICO,alar"_s}
        << QStringList{Start(u"Descritivo_ALAR.pdf"_s), Done(u"Descritivo_ALAR.pdf"_s),
                       Start(u"Descritivo_VICO.pdf"_s), Done(u"Descritivo_VICO.pdf"_s)}
        << QStringList{u"Descritivo_ALAR.pdf"_s, u"Descritivo_VICO.pdf"_s};
    // The start line names the pdf of 2016, which the archive lacks, and the end line names the
    // edition that came in its place. The kmz of 2016 exists and keeps its name. The kmz also
    // comes first, although pdf was typed first.
    QTest::newRow("maps, the pdf of 2016 replaced by the newest edition")
        << QStringList{u"mapas"_s, u"--tipos"_s, u"pdf,kmz"_s}
        << QStringList{Start(u"RBMC_2016.kmz"_s), Done(u"RBMC_2016.kmz"_s), Start(u"RBMC_2016.pdf"_s),
                       Done(u"RBMC_2024.pdf"_s)}
        << QStringList{u"RBMC_2016.kmz"_s, u"RBMC_2024.pdf"_s};
}

// The same jobs as the window, then a rerun that finds everything present.
void TestVantoloGet::otherCommands()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, lines);
    QFETCH(QStringList, stored);
    TestArchive archive;
    QVERIFY(archive.ok());
    FtpTestServer server(archive.root());
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    QTemporaryDir scratch;
    const QString destination = scratch.filePath(u"out"_s);
    arguments << u"--destino"_s << destination << u"--config"_s << SettingsFor(server, scratch.path());

    Result result = Run(arguments);
    QVERIFY2(result.exitCode == 0, qPrintable(Describe(result)));
    QCOMPARE(Lines(result.out), lines);
    QCOMPARE(Entries(destination), stored);
    // Checks contents as well as names, so a file fetched from another product's folder would be
    // noticed.
    for (const QString &name : stored)
        QCOMPARE(ReadAll(destination + u'/' + name), archive.bytes(name));

    result = Run(arguments);
    QVERIFY2(result.exitCode == 0, qPrintable(Describe(result)));
    QStringList present;
    for (const QString &line : std::as_const(lines)) {
        // The rerun's lines are built from the end lines because they carry the name that was
        // really stored: for the pdf that is RBMC_2024.pdf, not the RBMC_2016.pdf of the start
        // line. The first word of the line is the file name.
        if (line.endsWith(DoneLogLine(QString())))
            present << Present(line.section(u' ', 0, 0));
    }
    QCOMPARE(Lines(result.out), present);
}

void TestVantoloGet::usageErrorsWriteNothing_data()
{
    // @NEW@ is a folder that does not exist yet, @EMPTY@ an empty one, @FILE@ a file.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");

    // Pieces shared by the rows, so that a row spells out the part that is wrong and the rest of
    // its command line is right.
    const QStringList alar{u"rbmc"_s, u"--estacoes"_s, u"alar"_s};
    const QStringList day{u"--data"_s, u"2016-09-01"_s};
    const QStringList toNew{u"--destino"_s, u"@NEW@"_s};
    QTest::newRow("date that does not exist") << alar + QStringList{u"--data"_s, u"2016-02-30"_s} + toNew
                                              << u"data inválida: \"2016-02-30\""_s;
    QTest::newRow("range that ends before it starts")
        << alar + QStringList{u"--de"_s, u"2016-09-02"_s, u"--ate"_s, u"2016-09-01"_s} + toNew
        << u"o período termina antes de começar"_s;
    // The unknown code is reported in small letters, however it was typed.
    QTest::newRow("unknown station named")
        << QStringList{u"rbmc"_s, u"--estacoes"_s, u"alar,BRAS"_s} + day + toNew << u"estação desconhecida: bras"_s;
    // Both forms name the same day, 2016-09-01; giving two is refused all the same.
    QTest::newRow("date twice over") << alar + day + QStringList{u"--dia"_s, u"245"_s, u"--ano"_s, u"2016"_s} + toNew
                                     << u"use só uma forma de data"_s;
    QTest::newRow("stations twice over") << alar + QStringList{u"--todas"_s} + day + toNew
                                         << u"use --estacoes ou --todas, não as duas"_s;
    QTest::newRow("empty destination") << alar + day + QStringList{u"--destino"_s, QString()}
                                       << u"a pasta de destino está vazia"_s;
    QTest::newRow("destination is a file") << alar + day + QStringList{u"--destino"_s, u"@FILE@"_s}
                                           << u"o destino não é uma pasta"_s;
    // The parent is a plain file, so the folder cannot be made. This differs from the row above,
    // where the destination itself exists but is no folder.
    QTest::newRow("destination below a file") << alar + day + QStringList{u"--destino"_s, u"@FILE@/dados"_s}
                                              << u"não é possível criar a pasta de destino"_s;
    // /proc is a folder that exists but in which no file can be created, even by the superuser, so
    // the row does not depend on who runs the tests.
    QTest::newRow("destination not writable") << alar + day + QStringList{u"--destino"_s, u"/proc"_s}
                                              << u"não é possível gravar na pasta de destino: /proc"_s;
    // GPS time starts on 1980-01-06, so an orbit of 1979 has no week to be named by. The calendar
    // command does accept such dates.
    QTest::newRow("sp3 before GPS time")
        << QStringList{u"sp3"_s, u"--produtos"_s, u"igs"_s, u"--data"_s, u"1979-12-31"_s, u"--destino"_s, u"@EMPTY@"_s}
        << u"data anterior ao início do tempo GPS"_s;
    // The template begins inside the destination; it is refused for the step upwards in its
    // middle.
    QTest::newRow("folder template above the destination")
        << alar + day + toNew + QStringList{u"--pastas"_s, u"{ano}/../x"_s} << u"modelo de pastas inválido"_s;
    QTest::newRow("absolute folder template") << alar + day + toNew + QStringList{u"--pastas"_s, u"/tmp/{ano}"_s}
                                              << u"as pastas ficam dentro do destino"_s;
    QTest::newRow("unknown field in the template") << alar + day + toNew + QStringList{u"--pastas"_s, u"{mes}"_s}
                                                   << u"{mes} não existe"_s;
    // An orbit file belongs to no station, so the field that rbmc could fill has no meaning here.
    QTest::newRow("station folders for orbits")
        << QStringList{u"sp3"_s, u"--produtos"_s, u"igs"_s} + day + toNew + QStringList{u"--pastas"_s, u"{estacao}"_s}
        << u"{estacao} não serve para o comando sp3"_s;
    QTest::newRow("RINEX 3 of orbits")
        << QStringList{u"sp3"_s, u"--produtos"_s, u"igs"_s, u"--rinex3"_s} + day + toNew
        << u"opção desconhecida para sp3: --rinex3"_s;
    // The name becomes "new.conf" in the scratch folder, where no such file is made.
    QTest::newRow("settings file that does not exist")
        << alar + day + QStringList{u"--destino"_s, u"@EMPTY@"_s, u"--config"_s, u"@NEW@.conf"_s}
        << u"arquivo de configuração não encontrado"_s;
    // Never the built-in internet servers in place of the file named.
    QTest::newRow("settings file that is a folder")
        << alar + day + QStringList{u"--destino"_s, u"@EMPTY@"_s, u"--config"_s, u"@EMPTY@"_s}
        << u"não foi possível ler o arquivo de configuração"_s;
    // On Linux this file can be opened, but reading from its start fails, because nothing is
    // mapped at address zero. The row therefore covers an error that appears on reading and not on
    // opening.
    QTest::newRow("settings file that cannot be read")
        << alar + day + QStringList{u"--destino"_s, u"@EMPTY@"_s, u"--config"_s, u"/proc/self/mem"_s}
        << u"não foi possível ler o arquivo de configuração /proc/self/mem"_s;
}

// A usage error fetches nothing and writes nothing: no folder, no file, and
// the server never hears from the program.
void TestVantoloGet::usageErrorsWriteNothing()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    TestArchive archive;
    QVERIFY(archive.ok());
    QTemporaryDir scratch;
    // The server writes its log into the scratch folder, which gives the test a way to see whether
    // anyone connected.
    FtpTestServer::Options options;
    options.logFile = scratch.filePath(u"server.log"_s);
    FtpTestServer server(archive.root(), options);
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    const QString settings = SettingsFor(server, scratch.path());
    QVERIFY(FtpFixture::writeFile(scratch.path(), u"file"_s, "a file"));
    QVERIFY(QDir(scratch.path()).mkdir(u"empty"_s));
    // Taken after the server, the settings and the two fixtures are in place, so that whatever
    // appears later comes from the program.
    const QStringList before = Entries(scratch.path());

    // The marks are replaced inside longer arguments too: "@FILE@/dados" becomes a path below the
    // file. The list is this test's own copy of the row.
    for (QString &argument : arguments) {
        argument.replace(u"@NEW@"_s, scratch.filePath(u"new"_s));
        argument.replace(u"@EMPTY@"_s, scratch.filePath(u"empty"_s));
        argument.replace(u"@FILE@"_s, scratch.filePath(u"file"_s));
    }
    // Rows about the settings file bring a --config of their own, which must stay the only one.
    if (!arguments.contains(u"--config"_s))
        arguments << u"--config"_s << settings;
    // The log may already hold lines from the server's start, so the comparison is with this
    // moment and not with an empty file.
    const QByteArray logBefore = ReadAll(options.logFile);

    const Result result = Run(arguments);
    QVERIFY2(result.exitCode == 2, qPrintable(Describe(result)));
    QCOMPARE(result.out, QString());
    QVERIFY2(result.err.startsWith(u"vantolo-get: "_s) && result.err.contains(message), qPrintable(result.err));
    // The entries show that no folder or file was added; the two checks after it look inside the
    // fixtures, whose names alone would not show a change.
    QCOMPARE(Entries(scratch.path()), before);
    QCOMPARE(Entries(scratch.filePath(u"empty"_s)), QStringList());
    QCOMPARE(ReadAll(scratch.filePath(u"file"_s)), QByteArray("a file"));
    // An unchanged log means that the command was refused before any connection was made.
    QCOMPARE(ReadAll(options.logFile), logBefore);
}

void TestVantoloGet::interruptLeavesNoTemporaryFile_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<int>("exitCode");
    // The statuses follow the shell's convention of 128 plus the signal number: 128 + 2 = 130 for
    // SIGINT, 128 + 15 = 143 for SIGTERM.
    QTest::newRow("Ctrl-C") << int(SIGINT) << 130;
    QTest::newRow("SIGTERM") << int(SIGTERM) << 143;
}

// Interrupted while the second file trickles in: the first is kept, the
// second leaves nothing behind, and a second run completes the day.
void TestVantoloGet::interruptLeavesNoTemporaryFile()
{
    QFETCH(int, signalNumber);
    QFETCH(int, exitCode);
    TestArchive archive;
    // Takes the place of the small vico file, so the second download lasts long enough to be
    // interrupted while the first is soon done.
    const QByteArray big = FtpFixture::zipBytes(FtpFixture::patternBytes(3000000, 9));
    archive.add(Rbmc + u"dados/2016/245/vico2451.zip"_s, big);
    QVERIFY(archive.ok());
    QTemporaryDir scratch;
    const QString destination = scratch.filePath(u"dados"_s);
    const QStringList arguments{u"rbmc"_s, u"--estacoes"_s, u"alar,vico"_s, u"--data"_s, u"2016-09-01"_s,
                                u"--destino"_s, destination};
    {
        // The slow server lives in this block only. It is gone before the second run, which gets a
        // server at full speed on the same archive.
        FtpTestServer::Options options;
        options.trickle = 100000;
        FtpTestServer slow(archive.root(), options);
        QVERIFY2(slow.isRunning(), qPrintable(slow.errorString()));
        // Started directly and not through Run(), which returns when the program has ended and
        // would leave no moment for a signal.
        QProcess process;
        process.setProcessEnvironment(Environment());
        process.start(QStringLiteral(VANTOLO_GET_PROGRAM),
                      arguments + QStringList{u"--config"_s, SettingsFor(slow, scratch.path())});
        QVERIFY(process.waitForStarted());
        QString out;
        // Looks at the folder anew on each call, hidden files included, so it can serve as a
        // condition to wait for.
        const auto partFiles = [&] {
            return QDir(destination).entryList({u"*.part"_s}, QDir::Files | QDir::Hidden);
        };
        // The comma expression first adds the new output and then tests it, and the macro
        // evaluates it again until it holds. The start line alone would not do: the signal must
        // come when a temporary file exists, or there would be nothing to clean up.
        QTRY_VERIFY_WITH_TIMEOUT((out += QString::fromUtf8(process.readAllStandardOutput()),
                                  out.contains(Start(u"vico2451.zip"_s)) && !partFiles().isEmpty()),
                                 60000);
        // Where no signal can be sent the program is ended first, so that skipping the test does
        // not leave it downloading.
        if (!TestSystem::SendSignal(process.processId(), signalNumber)) {
            process.kill();
            QSKIP("this system has no signals to send");
        }
        QVERIFY(process.waitForFinished(20000));
        // A process killed by the signal's default action would be reported as a crash. A normal
        // exit shows that the program caught the signal and ended by its own path.
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), exitCode);
        // The lines read while waiting and those written after the signal are joined, so the
        // interrupted file's error line is compared in its place.
        out += QString::fromUtf8(process.readAllStandardOutput());
        QCOMPARE(Lines(out), (QStringList{Start(u"alar2451.zip"_s), Done(u"alar2451.zip"_s), Start(u"vico2451.zip"_s),
                                          Error(u"vico2451.zip"_s)}));
        QVERIFY(QString::fromUtf8(process.readAllStandardError()).startsWith(u"Resumo (interrompido): 1 salvo"_s));
        // Only the finished file remains: the temporary file that the wait had seen is gone, and
        // so is any lock.
        QCOMPARE(Entries(destination), QStringList{u"alar2451.zip"_s});
    }

    FtpTestServer server(archive.root());
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    // SettingsFor writes the same servers.conf again, now with the second server's address. The
    // file finished before the signal counts as present, and only the other is fetched.
    const Result result = Run(arguments + QStringList{u"--config"_s, SettingsFor(server, scratch.path())});
    QVERIFY2(result.exitCode == 0, qPrintable(Describe(result)));
    QCOMPARE(Lines(result.out), (QStringList{Present(u"alar2451.zip"_s), Start(u"vico2451.zip"_s),
                                             Done(u"vico2451.zip"_s)}));
    QCOMPARE(ReadAll(destination + u"/vico2451.zip"_s), big);
}

// A value that cannot be used is named with its file and key, its default
// serves, and the run goes on.
void TestVantoloGet::settingsProblemsAreNamed()
{
    TestArchive archive;
    QVERIFY(archive.ok());
    FtpTestServer server(archive.root());
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    QTemporaryDir scratch;
    const QString config = SettingsFor(server, scratch.path());
    QFile file(config);
    // The lines are added at the end, which is still inside [servidores], the only section that
    // SettingsFor writes.
    QVERIFY(file.open(QIODevice::Append));
    // One known key with a value that is no number, and one key the program does not know. Each
    // gets its own message, and neither stops the run, unlike the unusable server in
    // refusedServerStopsTheRun.
    file.write("parallel-files = dois\nproxy = 127.0.0.1\n");
    file.close();
    const Result result = Run({u"rbmc"_s, u"--estacoes"_s, u"alar"_s, u"--data"_s, u"2016-09-01"_s, u"--destino"_s,
                               scratch.filePath(u"out"_s), u"--config"_s, config});
    QVERIFY2(result.exitCode == 0, qPrintable(Describe(result)));
    QVERIFY2(result.err.contains(config + u": [servidores] parallel-files = \"dois\": deve ser um número inteiro de 1 a 16; mantido \"2\""_s),
             qPrintable(result.err));
    QVERIFY2(result.err.contains(u"[servidores] proxy = \"127.0.0.1\": chave desconhecida, ignorada"_s),
             qPrintable(result.err));
    QCOMPARE(Lines(result.out), (QStringList{Start(u"alar2451.zip"_s), Done(u"alar2451.zip"_s)}));
}

// Two centuries of every station: planned day by day, the first file starts
// at once and a SIGTERM ends the run at once (it used to plan everything
// first, for minutes and gigabytes).
void TestVantoloGet::longRangeStartsAtOnceAndStopsAtOnce()
{
    TestArchive archive;
    QVERIFY(archive.ok());
    FtpTestServer server(archive.root());
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    QTemporaryDir scratch;
    QProcess process;
    process.setProcessEnvironment(Environment());
    QElapsedTimer clock;
    clock.start();
    // The range has 73,414 days, which at 150 stations makes about 11 million files. Listing them
    // all before the first download is what the ten-second limit below rules out.
    process.start(QStringLiteral(VANTOLO_GET_PROGRAM),
                  {u"rbmc"_s, u"--todas"_s, u"--de"_s, u"1900-01-01"_s, u"--ate"_s, u"2100-12-31"_s, u"--destino"_s,
                   scratch.filePath(u"out"_s), u"--config"_s, SettingsFor(server, scratch.path())});
    QVERIFY(process.waitForStarted());
    QString out;
    // alar is the first of the stations and 1900-01-01 is day 001, so this is the very first file
    // of the range. Its start line is enough, since the archive holds nothing of that year.
    QTRY_VERIFY_WITH_TIMEOUT((out += QString::fromUtf8(process.readAllStandardOutput()),
                              out.contains(Start(u"alar0011.zip"_s))),
                             10000);
    qInfo("first file after %lld ms", clock.elapsed());
    // Lets the run get well under way, so that the signal meets it among the files and not at its
    // start.
    QTest::qWait(500);
    // Measured anew from the signal. The time is only reported; the limit that can fail is the ten
    // seconds of the wait for the end.
    clock.restart();
    if (!TestSystem::SendSignal(process.processId(), SIGTERM)) {
        process.kill();
        QSKIP("this system has no signals to send");
    }
    QVERIFY(process.waitForFinished(10000));
    qInfo("ended %lld ms after SIGTERM", clock.elapsed());
    QCOMPARE(process.exitCode(), 143);
    QVERIFY(QDir(scratch.filePath(u"out"_s)).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

// A second run into a folder in use waits for the first (or, with
// --nao-esperar, ends with status 1); under the lock, the temporary files an
// earlier run left for its files are removed.
void TestVantoloGet::oneRunPerFolder()
{
    TestArchive archive;
    QVERIFY(archive.ok());
    FtpTestServer server(archive.root());
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    QTemporaryDir scratch;
    const QString destination = scratch.filePath(u"dados"_s);
    QVERIFY(QDir().mkpath(destination));
    // Left by a run that was killed: two for this run's files (of its first
    // and second day), one of their unpacking, one for another.
    QVERIFY(FtpFixture::writeFile(destination, u"alar2451.zip.Ab3dE9.part"_s, "half"));
    // The four names cover what the cleaning must tell apart: a download of each day, the output
    // of an unpacking, and a file of ambc, which this run does not ask for.
    QVERIFY(FtpFixture::writeFile(destination, u"alar2461.16m.ZLoQ1L.part"_s, "half unpacked"));
    QVERIFY(FtpFixture::writeFile(destination, u"alar2461.zip.Qq11Rr.part"_s, "half"));
    QVERIFY(FtpFixture::writeFile(destination, u"ambc2451.zip.Zz12aB.part"_s, "other"));
    // Used for both the refused and the waiting run, so the extra option alone makes the
    // difference between them.
    const QStringList arguments{u"rbmc"_s, u"--estacoes"_s, u"alar"_s, u"--de"_s, u"2016-09-01"_s, u"--ate"_s,
                                u"2016-09-02"_s, u"--destino"_s, destination, u"--config"_s,
                                SettingsFor(server, scratch.path())};

    // The test's own process plays the first run by holding the lock. It is kept through a pointer
    // so that it can be let go in the middle of the test.
    auto other = std::make_unique<FolderLock>(destination);
    QVERIFY(other->tryLock());
    // With --nao-esperar the run ends without a line on standard output, so a script sees that no
    // file was begun.
    const Result refused = Run(arguments + QStringList{u"--nao-esperar"_s});
    QCOMPARE(refused.exitCode, 1);
    QVERIFY2(refused.err.contains(u"outra execução está gravando em "_s + destination), qPrintable(refused.err));
    QCOMPARE(refused.out, QString());

    QProcess waiting;
    waiting.setProcessEnvironment(Environment());
    waiting.start(QStringLiteral(VANTOLO_GET_PROGRAM), arguments);
    QVERIFY(waiting.waitForStarted());
    QString err;
    // The output is gathered on every try, since the message may arrive in pieces.
    QTRY_VERIFY_WITH_TIMEOUT((err += QString::fromUtf8(waiting.readAllStandardError()), err.contains(u"esperando"_s)),
                             10000);
    // A little later the program must still be running: saying that it waits and then leaving
    // would pass the check before this one.
    QTest::qWait(300);
    QCOMPARE(waiting.state(), QProcess::Running);
    // Releases the lock, and only now may the second run begin. It then fetches both days as if it
    // had been alone.
    other.reset();   // the first run ends
    QVERIFY(waiting.waitForFinished(20000));
    QCOMPARE(waiting.exitCode(), 0);
    QCOMPARE(Lines(QString::fromUtf8(waiting.readAllStandardOutput())),
             (QStringList{Start(u"alar2451.zip"_s), Done(u"alar2451.zip"_s), Start(u"alar2461.zip"_s),
                          Done(u"alar2461.zip"_s)}));
    // The temporary files of alar are gone for both days, which shows that the cleaning covers the
    // whole range. The one of ambc stays, because it is not among this run's files.
    QCOMPARE(Entries(destination),
             (QStringList{u"alar2451.zip"_s, u"alar2461.zip"_s, u"ambc2451.zip.Zz12aB.part"_s}));
}

// A lock file that no run holds but that cannot be had (a folder of that
// name, a link out of the folder): the run says so at once, waiting for
// nobody, and touches nothing through the link.
void TestVantoloGet::brokenLockFileIsExplained()
{
    TestArchive archive;
    QVERIFY(archive.ok());
    FtpTestServer server(archive.root());
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    QTemporaryDir scratch;
    const QString destination = scratch.filePath(u"dados"_s);
    // mkpath makes the destination and, in it, a folder with the lock file's name, which cannot be
    // opened as a file.
    QVERIFY(QDir().mkpath(destination + u"/.vantolo.lock"_s));
    const QStringList arguments{u"rbmc"_s, u"--estacoes"_s, u"alar"_s, u"--data"_s, u"2016-09-01"_s,
                                u"--destino"_s, destination, u"--config"_s, SettingsFor(server, scratch.path())};
    const Result folder = Run(arguments);
    QCOMPARE(folder.exitCode, 1);
    QVERIFY2(folder.err.contains(u"o arquivo de trava "_s + destination + u"/.vantolo.lock não pode ser aberto"_s),
             qPrintable(folder.err));
    // Nobody holds the lock, so the message for a folder in use would send the user looking for a
    // run that does not exist.
    QVERIFY(!folder.err.contains(u"outra execução"_s));

    // The name must be free before the link can take it. On a system without symbolic links the
    // test stops after this, with the first case already checked.
    QVERIFY(QDir(destination).rmdir(u".vantolo.lock"_s));
    if (const QString gap = TestSystem::SymbolicLinkGap(); !gap.isEmpty())
        QSKIP(qPrintable(gap));
    const QString outside = scratch.filePath(u"outside.txt"_s);
    QVERIFY(FtpFixture::writeFile(scratch.path(), u"outside.txt"_s, "someone's file"));
    // The link has the lock file's name and leads out of the destination, so opening it in the
    // ordinary way would reach someone else's file.
    QVERIFY(TestSystem::MakeSymbolicLink(outside, destination + u"/.vantolo.lock"_s));
    const Result link = Run(arguments);
    QCOMPARE(link.exitCode, 1);
    QVERIFY2(link.err.contains(u".vantolo.lock é um link"_s), qPrintable(link.err));
    // The contents are read back to show that the lock was neither written through the link nor
    // emptied the file behind it.
    QFile kept(outside);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("someone's file"));
    QVERIFY(!QFile::exists(destination + u"/alar2451.zip"_s));
}

// A server value that cannot be used stops the run (status 2) rather than
// leave the built-in server in its place; nothing is fetched or written.
void TestVantoloGet::refusedServerStopsTheRun()
{
    QTemporaryDir scratch;
    const QString config = scratch.filePath(u"servers.conf"_s);
    // The address has a query part, which no server name has. No server is started here, as the
    // run must end before it connects to anything.
    QVERIFY(FtpFixture::writeFile(scratch.path(), u"servers.conf"_s, "[servidores]\nrbmc = 127.0.0.1:2227?x=1\n"));
    const QString destination = scratch.filePath(u"dados"_s);
    const Result result = Run({u"rbmc"_s, u"--estacoes"_s, u"alar"_s, u"--data"_s, u"2016-09-01"_s, u"--destino"_s,
                               destination, u"--config"_s, config});
    QCOMPARE(result.exitCode, 2);
    QVERIFY2(result.err.contains(u"rbmc = \"127.0.0.1:2227?x=1\": deve ser um servidor"_s)
                 && result.err.contains(u"nada é baixado até que seja corrigido"_s),
             qPrintable(result.err));
    QCOMPARE(result.out, QString());
    // Not even the destination folder was made, so the settings are judged before the disk is
    // touched.
    QVERIFY(!QFile::exists(destination));
}

// 450 files the server lacks: each has its line, but the summary names the
// first 300 and counts the rest by reason.
void TestVantoloGet::manyFailuresAreSummedUp()
{
    // An empty folder as the archive: the server answers, but every file asked for is missing, so
    // each failure has the same reason.
    QTemporaryDir empty;
    FtpTestServer server(empty.path());
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    QTemporaryDir scratch;
    const QString destination = scratch.filePath(u"dados"_s);
    // Three days of 150 stations make the 450 files.
    const Result result = Run({u"rbmc"_s, u"--todas"_s, u"--de"_s, u"2016-09-01"_s, u"--ate"_s, u"2016-09-03"_s,
                               u"--destino"_s, destination, u"--config"_s, SettingsFor(server, scratch.path())});
    QCOMPARE(result.exitCode, 1);
    // The error line built for an empty name, without its outer spaces, is the text that such
    // lines have in common; filter() keeps the lines that contain it.
    QCOMPARE(Lines(result.out).filter(ErrorLogLine(QString()).trimmed()).size(), 450);
    const QStringList summary = Lines(result.err);
    QVERIFY2(summary.contains(u"Resumo: 0 salvos, 0 já existentes, 450 com falha"_s), qPrintable(result.err));
    // Matches the summary's indented lines that start with a daily file name, four characters and
    // four digits. 300 of them are named, and the line for the rest must count 450 - 300 = 150.
    QCOMPARE(summary.filter(QRegularExpression(u"^  \\w{4}\\d{4}\\.zip: "_s)).size(), 300);
    QVERIFY2(summary.contains(u"  e mais 150 com falha: 150 não existe no servidor"_s), qPrintable(result.err.right(300)));
}

// The maps' folder lists 300,000 other names before the maps: the newest
// edition is found, and only the names that matter are kept on the way.
void TestVantoloGet::newestMapAmongAFloodOfNames()
{
    QTemporaryDir root;
    // Only the edition of 2024 exists, so no fixed name leads to it: the run has to read the
    // folder's listing.
    QVERIFY(FtpFixture::writeFile(root.path(), u"informacoes_sobre_posicionamento_geodesico/rbmc/cartogramas/RBMC_2024.kmz"_s,
                                  "kmz of 2024"));
    FtpTestServer::Options options;
    // The long listing is made for the folder of the maps, the one this command reads to find the
    // newest edition.
    options.huge = 300000;
    options.hugeFolder = u"cartogramas"_s;
    FtpTestServer server(root.path(), options);
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    QTemporaryDir scratch;
    const QString destination = scratch.filePath(u"mapas"_s);
    const Result result = Run({u"mapas"_s, u"--tipos"_s, u"kmz"_s, u"--destino"_s, destination, u"--config"_s,
                               SettingsFor(server, scratch.path())});
    QVERIFY2(result.exitCode == 0, qPrintable(result.err));
    QFile map(destination + u"/RBMC_2024.kmz"_s);
    QVERIFY(map.open(QIODevice::ReadOnly));
    QCOMPARE(map.readAll(), QByteArray("kmz of 2024"));
}

// TLS offered with a certificate nobody trusts, and not demanded: the maps'
// newest edition and the SP3 fallbacks are asked over plain FTP as the files
// asked by name are; the certificate does not make the server look dead.
void TestVantoloGet::untrustedCertificateKeepsTheFallbacks()
{
    // The helper returns a reason when this system cannot play the case, and an empty text when it
    // can.
    if (const QString gap = TestSystem::UntrustedCertificateGap(); !gap.isEmpty())
        QSKIP(qPrintable(gap));
    QTemporaryDir root, scratch;
    QVERIFY(FtpFixture::writeFile(root.path(), u"informacoes_sobre_posicionamento_geodesico/rbmc/cartogramas/RBMC_2024.kmz"_s,
                                  "kmz of 2024"));
    // The archive has the igr orbit of the day but no igs, so the run must report one as missing
    // and still bring the other.
    QVERIFY(FtpFixture::writeFile(root.path(), u"igscb/product/1912/igr19126.sp3.Z"_s, FtpFixture::gzipBytes("igr\n")));
    QString cert, key;
    QVERIFY(FtpFixture::makeSelfSignedCertificate(scratch.path(), &cert, &key));
    FtpTestServer::Options options;
    // With a certificate and key the server offers TLS. The certificate is signed by itself, so no
    // authority on the system vouches for it.
    options.tlsCert = cert;
    options.tlsKey = key;
    FtpTestServer server(root.path(), options);
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    const QString destination = scratch.filePath(u"out"_s);
    const Result maps = Run({u"mapas"_s, u"--tipos"_s, u"kmz"_s, u"--destino"_s, destination, u"--config"_s,
                             SettingsFor(server, scratch.path())});
    QVERIFY2(maps.exitCode == 0, qPrintable(Describe(maps)));
    QVERIFY(QFile::exists(destination + u"/RBMC_2024.kmz"_s));
    // 2016-09-03 is day 6 of week 1912, hence the 19126 in both names. The maps run before it
    // stored into the same folder.
    const Result orbits = Run({u"sp3"_s, u"--produtos"_s, u"igs,igr"_s, u"--data"_s, u"2016-09-03"_s, u"--destino"_s,
                               destination, u"--config"_s, SettingsFor(server, scratch.path())});
    QCOMPARE(orbits.exitCode, 1);   // no final orbit: igs is missing, and said so
    QVERIFY2(orbits.err.contains(u"igs19126.sp3.Z: não existe no servidor"_s), qPrintable(orbits.err));
    QVERIFY(QFile::exists(destination + u"/igr19126.sp3.Z"_s));
}

// TLS offered with a certificate nobody trusts: the files come over plain
// FTP, with the specified lines, and the summary says so.
void TestVantoloGet::plainFtpWhenTheCertificateIsNotTrusted()
{
    if (const QString gap = TestSystem::UntrustedCertificateGap(); !gap.isEmpty())
        QSKIP(qPrintable(gap));
    TestArchive archive;
    QVERIFY(archive.ok());
    QTemporaryDir scratch;
    QString cert, key;
    QVERIFY(FtpFixture::makeSelfSignedCertificate(scratch.path(), &cert, &key));
    // The settings written by SettingsFor do not demand TLS, so the refused certificate leads to
    // plain FTP and not to a failure.
    FtpTestServer::Options options;
    options.tlsCert = cert;
    options.tlsKey = key;
    FtpTestServer server(archive.root(), options);
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    const Result result = Run({u"rbmc"_s, u"--estacoes"_s, u"alar,vico"_s, u"--data"_s, u"2016-09-01"_s,
                               u"--destino"_s, scratch.filePath(u"out"_s), u"--config"_s,
                               SettingsFor(server, scratch.path())});
    // Status 0: a transfer without TLS is a note in the summary and does not count as a failed
    // file.
    QVERIFY2(result.exitCode == 0, qPrintable(Describe(result)));
    QCOMPARE(Lines(result.out), (QStringList{Start(u"alar2451.zip"_s), Done(u"alar2451.zip"_s),
                                             Start(u"vico2451.zip"_s), Done(u"vico2451.zip"_s)}));
    // The note names the server as it was given: host and port.
    QVERIFY2(result.err.contains(u"  %1: sem TLS: certificado não verificado\n"_s.arg(server.host())), qPrintable(result.err));
}

// RBMC names carry no year: the file of day 1 of 2025 has the name of day 1
// of 2024. The server's listing (size, time) tells them apart, and a stored
// file gets the listed time, so that an unchanged one counts as here.
void TestVantoloGet::anotherYearsFileIsNotTakenForThisOne()
{
    TestArchive archive;
    const QByteArray of2024 = archive.addDayOne(2024, 5000);
    const QByteArray of2025 = archive.addDayOne(2025, 7000);
    QVERIFY(archive.ok());
    FtpTestServer server(archive.root());
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    QTemporaryDir scratch;
    const QString destination = scratch.filePath(u"dados"_s);
    // Fetches a single day into the same destination on every call, without folders per year, so
    // the two years compete for one file name.
    const auto run = [&](const QString &date) {
        return Run({u"rbmc"_s, u"--estacoes"_s, u"alar"_s, u"--data"_s, date, u"--destino"_s, destination,
                    u"--config"_s, SettingsFor(server, scratch.path())});
    };
    // 2025 goes first, so that the run for 2024 finds a file with the right name and the wrong
    // contents, and has to replace it.
    Result result = run(u"2025-01-01"_s);
    QVERIFY2(result.exitCode == 0, qPrintable(Describe(result)));
    result = run(u"2024-01-01"_s);
    QVERIFY2(result.exitCode == 0, qPrintable(Describe(result)));
    QCOMPARE(Lines(result.out), (QStringList{Start(u"alar0011.zip"_s), Done(u"alar0011.zip"_s)}));
    QCOMPARE(ReadAll(destination + u"/alar0011.zip"_s), of2024);
    // The same day once more: the file now on the disk agrees with the server's listing and must
    // not be fetched again.
    result = run(u"2024-01-01"_s);
    QCOMPARE(Lines(result.out), QStringList{Present(u"alar0011.zip"_s)});
}

// With a folder per year and day, both years' files are kept, each is found
// again in its own folder, and a zip whose data was damaged in place (same
// size, same time) is fetched again.
void TestVantoloGet::foldersPerDayKeepYearsApart()
{
    TestArchive archive;
    const QByteArray of2024 = archive.addDayOne(2024, 5000);
    const QByteArray of2025 = archive.addDayOne(2025, 7000);
    QVERIFY(archive.ok());
    FtpTestServer server(archive.root());
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    QTemporaryDir scratch;
    const QString destination = scratch.filePath(u"dados"_s);
    // vico is asked for as well, though it has no file in either year, to show what a failure
    // leaves in the folders. The template ends in a slash, which is accepted.
    const auto run = [&](const QString &date) {
        return Run({u"rbmc"_s, u"--estacoes"_s, u"alar,vico"_s, u"--data"_s, date, u"--destino"_s, destination,
                    u"--pastas"_s, u"{ano}/{dia}/"_s, u"--config"_s, SettingsFor(server, scratch.path())});
    };
    // Both years go into one destination; unlike the test before this one, neither may replace the
    // other.
    for (const QString &date : {u"2025-01-01"_s, u"2024-01-01"_s}) {
        const Result result = run(date);
        QVERIFY2(result.exitCode == 1, qPrintable(Describe(result)));   // vico has no file
        QCOMPARE(Lines(result.out), (QStringList{Start(u"alar0011.zip"_s), Done(u"alar0011.zip"_s),
                                                 Start(u"vico0011.zip"_s), Error(u"vico0011.zip"_s)}));
    }
    QCOMPARE(Entries(destination), (QStringList{u"2024"_s, u"2025"_s}));
    // A day without a file leaves no folder behind: only alar's came.
    QCOMPARE(Entries(destination + u"/2024/001"_s), QStringList{u"alar0011.zip"_s});
    QCOMPARE(ReadAll(destination + u"/2024/001/alar0011.zip"_s), of2024);
    QCOMPARE(ReadAll(destination + u"/2025/001/alar0011.zip"_s), of2025);
    // The later year is asked for again after the earlier one was stored, so its file must have
    // been looked for in its own folder.
    Result result = run(u"2025-01-01"_s);
    QCOMPARE(Lines(result.out).first(), Present(u"alar0011.zip"_s));

    const QString stored = destination + u"/2024/001/alar0011.zip"_s;
    // Read before the file is changed, since writing moves the time of modification.
    const QDateTime stamped = QFileInfo(stored).lastModified();
    QFile damaged(stored);
    // Opened for reading and writing, so the contents stay and the zeros replace bytes 1000 to
    // 1999 in place; opening for writing alone would empty the file.
    QVERIFY(damaged.open(QIODevice::ReadWrite));
    QVERIFY(damaged.seek(1000));
    damaged.write(QByteArray(1000, '\0'));
    // The zeros must reach the disk before the time is set back. Written later, on closing, they
    // would give the file a new time and reveal the change.
    QVERIFY(damaged.flush());
    // The server's size and time as they were: only the members' CRC tells.
    QVERIFY(damaged.setFileTime(stamped, QFileDevice::FileModificationTime));
    damaged.close();
    result = run(u"2024-01-01"_s);
    // Only alar's two lines are compared; those of vico, which has no file, come after them.
    QCOMPARE(Lines(result.out).mid(0, 2), (QStringList{Start(u"alar0011.zip"_s), Done(u"alar0011.zip"_s)}));
    QCOMPARE(ReadAll(stored), of2024);
}

// A server that takes the connection and never greets (as one on an
// implicit-TLS port does) costs one connect time-out for the run, not one
// per day, and its reason says what it may be.
void TestVantoloGet::silentServerCostsOneTimeOut()
{
    FtpTestServer::Options mute;
    mute.mute = true;
    // Any existing folder serves as the root, because the server never gets as far as showing a
    // file.
    FtpTestServer server(QDir::tempPath(), mute);
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    QTemporaryDir scratch;
    const QString config = scratch.filePath(u"silent.conf"_s);
    // Written by hand and not with SettingsFor, whose time-out of five seconds would leave less
    // room to tell one time-out from several.
    QVERIFY(FtpFixture::writeFile(scratch.path(), u"silent.conf"_s,
                                  u"[servidores]\nrbmc = %1\nigs = %1\nglonass = %1\nsp3-mirrors =\nconnect-timeout = 2\n"_s
                                      .arg(server.host())
                                      .toUtf8()));
    QElapsedTimer clock;
    clock.start();
    const Result result = Run({u"rbmc"_s, u"--estacoes"_s, u"alar"_s, u"--de"_s, u"2016-09-01"_s, u"--ate"_s,
                               u"2016-09-04"_s, u"--destino"_s, scratch.filePath(u"out"_s), u"--config"_s, config});
    QCOMPARE(result.exitCode, 1);
    // Four days: one time-out of 2 s, not four.
    QVERIFY2(clock.elapsed() < 6000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY2(result.err.contains(u"se ele usa TLS implícito, o endereço é ftps://"_s), qPrintable(result.err));
}

// On a terminal the lines stay and the bars of the file and of the run are
// drawn under them.
void TestVantoloGet::terminalShowsProgressBars()
{
    if (QStandardPaths::findExecutable(u"script"_s).isEmpty())
        QSKIP("script(1), which gives the program a terminal of its own, is not on this system");
    TestArchive archive;
    QVERIFY(archive.ok());
    FtpTestServer server(archive.root());
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    QTemporaryDir scratch;
    // The program's path comes first, because the whole list becomes one command line for
    // script(1) and not the arguments of a QProcess.
    const QStringList arguments{QStringLiteral(VANTOLO_GET_PROGRAM), u"rbmc"_s, u"--estacoes"_s, u"alar,vico"_s,
                                u"--data"_s, u"2016-09-01"_s, u"--destino"_s, scratch.filePath(u"out"_s),
                                u"--config"_s, SettingsFor(server, scratch.path())};
    // script(1) hands the command to a shell, so each argument is put in single quotes to stay one
    // word. This relies on no argument holding such a quote itself.
    QStringList quoted;
    for (const QString &argument : arguments)
        quoted << u'\'' + argument + u'\'';
    // script(1) gives the program a terminal of its own.
    QProcess script;
    QProcessEnvironment environment = Environment();
    // The terminal's type must be one that can redraw lines, whatever the tests themselves were
    // started in.
    environment.insert(u"TERM"_s, u"xterm"_s);
    script.setProcessEnvironment(environment);
    // -q leaves out script's own messages, -c gives the command, and -e returns the command's
    // status, without which the check of the exit code would not be about the program. The
    // recording itself goes to /dev/null.
    script.start(u"script"_s, {u"-qec"_s, quoted.join(u' '), u"/dev/null"_s});
    QVERIFY2(script.waitForFinished(60000), "script(1) did not end");
    QCOMPARE(script.exitCode(), 0);
    const QString shown = QString::fromUtf8(script.readAllStandardOutput());
    // The end of the run's text and the opening of its bar, for the two files asked for.
    QVERIFY2(shown.contains(u"de 2 arquivos ["_s), qPrintable(shown));
    // The sequence ESC [2K erases the whole line, so its presence shows that the bars are drawn
    // again in place.
    QVERIFY2(shown.contains(u"\033[2K"_s), "the bars are never redrawn");
    // Looked for one by one, since on a terminal the log lines are mixed with the bars and no
    // exact list of lines can be compared.
    for (const QString &line : {Start(u"alar2451.zip"_s), Done(u"alar2451.zip"_s), Done(u"vico2451.zip"_s)})
        QVERIFY2(shown.contains(line), qPrintable(line));
    QCOMPARE(Entries(scratch.filePath(u"out"_s)), (QStringList{u"alar2451.zip"_s, u"vico2451.zip"_s}));
}

void TestVantoloGet::calendar_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("locale");
    // What the window's date panel writes for the date: day field, year
    // field, Julian date, GPS week, GPS week-day number; plus the week day.
    QTest::addColumn<QString>("date");
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<int>("weekDay");

    // Plain literals keep the table readable. Year is not a field, because it is the first four
    // characters of the date.
    struct Row { const char *date, *doy, *jd, *week, *number; int day; };
    // Week and day come from the days since 1980-01-06, whose Julian date is 2444244.5. For
    // 2016-09-01 that is 13388 days, or 1912 weeks and 4 days. The weeks do not start again at
    // 1024 or 2048. Before the start the division goes towards zero: one day earlier is week 0,
    // day -1, written "0-1", and seven days earlier is week -1, day 0, written "-10".
    const Row rows[] = {
        {"2016-09-01", "245", "2457632.5", "1912", "19124", 4},
        {"1980-01-06", "006", "2444244.5", "0", "00", 0},
        {"1980-01-13", "013", "2444251.5", "1", "10", 0},
        {"1999-08-22", "234", "2451412.5", "1024", "10240", 0},
        {"2000-02-29", "060", "2451603.5", "1051", "10512", 2},
        {"2015-12-31", "365", "2457387.5", "1877", "18774", 4},
        {"2016-01-01", "001", "2457388.5", "1877", "18775", 5},
        {"2016-12-31", "366", "2457753.5", "1929", "19296", 6},
        {"2019-04-07", "097", "2458580.5", "2048", "20480", 0},
        {"1980-01-05", "005", "2444243.5", "0", "0-1", -1},
        {"1979-12-30", "364", "2444237.5", "-1", "-10", 0},
    };
    for (const Row &row : rows) {
        const QString date = QString::fromLatin1(row.date);
        // The date names the row and is also the value expected back in the output. These rows run
        // in the C locale, so the Julian date has a point.
        QTest::newRow(row.date) << QStringList{u"calendario"_s, date} << u"C"_s << date
                                << QStringList{QString::fromLatin1(row.doy), date.left(4), QString::fromLatin1(row.jd),
                                               QString::fromLatin1(row.week), QString::fromLatin1(row.number)}
                                << row.day;
    }
    // The way back, from week and day to the date: 1912 weeks and 4 days after the start of GPS
    // time.
    QTest::newRow("by GPS week and day")
        << QStringList{u"calendario"_s, u"--semana"_s, u"1912"_s, u"--dia-semana"_s, u"4"_s} << u"C"_s
        << u"2016-09-01"_s << QStringList{u"245"_s, u"2016"_s, u"2457632.5"_s, u"1912"_s, u"19124"_s} << 4;
    // The same day as a row above; only the separator of the Julian date changes, to a comma.
    QTest::newRow("decimal comma of the locale")
        << QStringList{u"calendario"_s, u"2016-01-01"_s} << u"pt_BR.UTF-8"_s
        << u"2016-01-01"_s << QStringList{u"001"_s, u"2016"_s, u"2457388,5"_s, u"1877"_s, u"18775"_s} << 5;
}

void TestVantoloGet::calendar()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, locale);
    QFETCH(QString, date);
    QFETCH(QStringList, fields);
    QFETCH(int, weekDay);
    // Rows in the C locale run everywhere. The one with a locale of its own needs a system where
    // the environment decides the form of numbers.
    if (locale != u"C" && !TestSystem::LocaleFollowsEnvironment())
        QSKIP("a Windows program takes its numbers' form from the user's regional settings, not from LC_ALL");
    const Result result = Run(arguments, Environment(locale));
    QVERIFY2(result.exitCode == 0, qPrintable(Describe(result)));
    // The year is printed before the day of the year, while fields holds them the other way round,
    // hence index 1 before index 0. The last line is the week followed directly by the day.
    QCOMPARE(Lines(result.out), (QStringList{u"Data: "_s + date, u"Ano: "_s + fields[1], u"Dia do ano: "_s + fields[0],
                                             u"Data Juliana: "_s + fields[2], u"Semana GPS: "_s + fields[3],
                                             u"Dia da semana GPS: "_s + QString::number(weekDay),
                                             u"Número Semana GPS: "_s + fields[4]}));
    // The command needs no server, and the run without a settings file must not produce any remark
    // either.
    QCOMPARE(result.err, QString());
}

void TestVantoloGet::calendarJson()
{
    // A locale with a decimal comma leaves JSON numbers alone.
    const Result result = Run({u"calendario"_s, u"--json"_s, u"1979-12-30"_s}, Environment(u"pt_BR.UTF-8"_s));
    QVERIFY2(result.exitCode == 0, qPrintable(Describe(result)));
    QJsonParseError error;
    // A text that fails to parse gives an empty object, so the parser's own report is checked
    // before the values are read.
    const QJsonObject object = QJsonDocument::fromJson(result.out.toUtf8(), &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(object.value(u"data"_s).toString(), u"1979-12-30"_s);
    QCOMPARE(object.value(u"ano"_s).toInt(), 1979);
    QCOMPARE(object.value(u"dia_do_ano"_s).toInt(), 364);
    // Must be a JSON number with a point, though the same locale prints a comma in the text form.
    // A comma here would end the number and break the parse.
    QCOMPARE(object.value(u"data_juliana"_s).toDouble(), 2444237.5);
    // 1979-12-30 is exactly seven days before the start of GPS time, so the week is -1 and the day
    // 0.
    QCOMPARE(object.value(u"semana_gps"_s).toInt(), -1);
    QCOMPARE(object.value(u"dia_semana_gps"_s).toInt(), 0);
    // A string and not a number: it joins week and day as text, so "-10" here means week -1, day
    // 0, and not ten below zero.
    QCOMPARE(object.value(u"numero_semana_gps"_s).toString(), u"-10"_s);
    QVERIFY(result.out.endsWith(u"}\n"_s));
}

void TestVantoloGet::helpAndVersion_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("start");
    // The version macro must expand to a plain string literal, because it is joined to its
    // neighbours while compiling. With the newline included, nothing may follow the version on its
    // line.
    QTest::newRow("version") << QStringList{u"--version"_s} << u"vantolo-get " VANTOLO_VERSION "\n"_s;
    QTest::newRow("program") << QStringList{u"--help"_s} << u"Uso: vantolo-get COMANDO"_s;
    for (const char *command : {"rbmc", "descritivos", "mapas", "sp3", "calendario"}) {
        // The space at the end makes the command a whole word in the usage line, so a longer name
        // beginning with the same letters would not match.
        QTest::addRow("%s", command) << QStringList{QString::fromLatin1(command), u"--help"_s}
                                     << u"Uso: vantolo-get "_s + QString::fromLatin1(command) + u' ';
    }
}

void TestVantoloGet::helpAndVersion()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, start);
    const Result result = Run(arguments);
    QVERIFY2(result.exitCode == 0, qPrintable(Describe(result)));
    QVERIFY2(result.out.startsWith(start), qPrintable(result.out));
    // Help that was asked for goes to standard output with status 0, and nothing to standard
    // error, where usage errors go.
    QCOMPARE(result.err, QString());
}

// The RINEX 3 day of each station, unpacked down to RINEX while the run
// goes on; a station without one gets its error line and its reason.
void TestVantoloGet::rinex3DaysUnpackedToRinex()
{
    rinex::SkyOptions sky;
    sky.epochs = 30;
    const QByteArray rinex = rinex::SyntheticRinex(sky);
    // 2024, day 005 is 2024-01-05, the date the run asks for below; the station's code is in
    // capitals and the extensions are added where they are needed.
    const QString name = u"ALAR00BRA_R_20240050000_01D_15S_MO"_s;
    TestArchive archive;
    // The file is packed twice, as compact RINEX and then with gzip, so unpacking has two steps to
    // undo and leaves two files.
    archive.add(Rbmc + u"dados_RINEX3/2024/005/"_s + name + u".crx.gz"_s, FtpFixture::gzipBytes(EncodeCrinex(rinex)));
    QVERIFY(archive.ok());
    FtpTestServer server(archive.root());
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    QTemporaryDir scratch;
    const QString destination = scratch.filePath(u"rinex3"_s);
    const QStringList arguments{u"rbmc"_s, u"--estacoes"_s, u"alar,vico"_s, u"--data"_s, u"2024-01-05"_s,
                                u"--rinex3"_s, u"--descompactar"_s, u"--destino"_s, destination, u"--config"_s,
                                SettingsFor(server, scratch.path())};
    Result result = Run(arguments);
    // Status 1 comes from vico alone; alar is downloaded and unpacked in the same run.
    QVERIFY2(result.exitCode == 1, qPrintable(Describe(result)));
    const QString missing = u"VICO00BRA_R_20240050000_01D_15S_MO.crx.gz"_s;
    QCOMPARE(Lines(result.out), (QStringList{Start(name + u".crx.gz"_s), Done(name + u".crx.gz"_s), Start(missing),
                                             Error(missing)}));
    QVERIFY2(result.err.contains(u"Resumo: 1 salvo, 0 já existentes, 1 com falha; 1 descompactado"_s), qPrintable(result.err));
    QVERIFY2(result.err.contains(missing + u": sem arquivo RINEX 3 neste dia"_s), qPrintable(result.err));
    // The archive, the file between the two steps and the RINEX all stay in the folder, and no
    // temporary file remains.
    QCOMPARE(Entries(destination), (QStringList{name + u".crx"_s, name + u".crx.gz"_s, name + u".rnx"_s}));
    QCOMPARE(ReadAll(destination + u'/' + name + u".rnx"_s), rinex);

    // A run stopped between the download and the unpacking: the file is
    // there, its RINEX is not; the rerun unpacks it, the next one does not.
    QVERIFY(QFile::remove(destination + u'/' + name + u".rnx"_s));
    result = Run(arguments);
    // The archive counts as present and is not fetched again, yet the summary must still tell of
    // one file unpacked.
    QCOMPARE(Lines(result.out).first(), Present(name + u".crx.gz"_s));
    QVERIFY2(result.err.contains(u"0 salvos, 1 já existente, 1 com falha; 1 descompactado"_s), qPrintable(result.err));
    QCOMPARE(ReadAll(destination + u'/' + name + u".rnx"_s), rinex);
    // Now archive and RINEX are both whole, so there is nothing to unpack and the summary leaves
    // the word out.
    result = Run(arguments);
    QVERIFY2(!result.err.contains(u"descompactado"_s), qPrintable(result.err));

    // A RINEX damaged beside its intact archive is unpacked again.
    const QByteArray lastEpochCut = rinex.left(rinex.lastIndexOf('\n', rinex.size() - 2) + 1);
    // The cut above starts its search one byte before the last, so it finds the end of the line
    // before the final one: the file loses its last line but still ends cleanly. This one stops in
    // the middle of the line that closes the header.
    const QByteArray headerCut = rinex.left(rinex.indexOf("END OF HEADER"));
    // From nothing at all to nearly everything: an empty file, one that lacks its last line and
    // one without a complete header. All three have the right name, so looking only for the file's
    // existence would miss them.
    for (const QByteArray &damaged : {QByteArray(), lastEpochCut, headerCut}) {
        QVERIFY(FtpFixture::writeFile(destination, name + u".rnx"_s, damaged));
        result = Run(arguments);
        QVERIFY2(result.err.contains(u"0 salvos, 1 já existente, 1 com falha; 1 descompactado"_s), qPrintable(result.err));
        QCOMPARE(ReadAll(destination + u'/' + name + u".rnx"_s), rinex);
    }
}

// Older downloads on the disk: each file unpacked beside itself; what is
// not an archive, or is missing, is named and makes the status 1.
void TestVantoloGet::unpackFilesOnDisk()
{
    // RINEX 2 this time, with the short names of older downloads: the letter d after the year
    // marks the compact form and o the plain one, so "24d" unpacks to "24o".
    rinex::SkyOptions sky;
    sky.version = 2;
    sky.epochs = 20;
    const QByteArray rinex = rinex::SyntheticRinex(sky);
    QTemporaryDir folder;
    QVERIFY(FtpFixture::writeFile(folder.path(), u"alar0051.24d.gz"_s, FtpFixture::gzipBytes(EncodeCrinex(rinex))));
    QVERIFY(FtpFixture::writeFile(folder.path(), u"notes.txt"_s, "not packed"));
    const QString packed = folder.filePath(u"alar0051.24d.gz"_s);

    Result result = Run({u"descompactar"_s, packed});
    QVERIFY2(result.exitCode == 0, qPrintable(Describe(result)));
    // The line gives the argument as it was typed, then the names made from it, the file between
    // the two steps first.
    QCOMPARE(Lines(result.out), QStringList{packed + u" -> alar0051.24d, alar0051.24o"_s});
    QCOMPARE(ReadAll(folder.filePath(u"alar0051.24o"_s)), rinex);

    // The good file stands last on purpose: two failures before it must not keep it from being
    // done. Its outputs exist already from the run before.
    result = Run({u"descompactar"_s, folder.filePath(u"notes.txt"_s), folder.filePath(u"none.zip"_s), packed});
    QVERIFY2(result.exitCode == 1, qPrintable(Describe(result)));
    QCOMPARE(Lines(result.out).size(), 1);   // the good one still done
    QVERIFY2(result.err.contains(u"notes.txt: não descompactado"_s), qPrintable(result.err));
    QVERIFY2(result.err.contains(u"none.zip: arquivo não encontrado"_s), qPrintable(result.err));
    // The text file is left as it was, and neither failure added anything to the folder.
    QCOMPARE(Entries(folder.path()),
             (QStringList{u"alar0051.24d"_s, u"alar0051.24d.gz"_s, u"alar0051.24o"_s, u"notes.txt"_s}));

    // A zip cut in its central directory still has every member's bytes;
    // it is damaged all the same and writes none of them.
    const QByteArray zip = FtpFixture::zipBytes(EncodeCrinex(rinex));
    // Without a comment the record that ends a zip has 22 bytes, so taking off 30 removes it and
    // the last 8 bytes of the directory before it. The member's data lies earlier and is
    // untouched.
    QVERIFY(FtpFixture::writeFile(folder.path(), u"alar0051.zip"_s, zip.left(zip.size() - 30)));
    result = Run({u"descompactar"_s, folder.filePath(u"alar0051.zip"_s)});
    QVERIFY2(result.exitCode == 1, qPrintable(Describe(result)));
    QVERIFY2(result.err.contains(u"alar0051.zip: não descompactado: arquivo zip danificado"_s), qPrintable(result.err));
    // The damaged zip is the only new entry: the member that could still have been read was not
    // written out.
    QCOMPARE(Entries(folder.path()), (QStringList{u"alar0051.24d"_s, u"alar0051.24d.gz"_s, u"alar0051.24o"_s,
                                                  u"alar0051.zip"_s, u"notes.txt"_s}));
}

// A main function without a window system, as these tests only start another program. The moc
// output below is needed because the class is declared in this source file.
QTEST_GUILESS_MAIN(TestVantoloGet)
#include "tst_vantologet.moc"
