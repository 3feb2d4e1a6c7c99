// vantolo-get sessao --rover against a local server: the rover's own file
// gives the session, the point and the rate; the base the program writes
// for it is what RTKLIB needs to solve the baseline.
#include "CrinexTestEncoder.h"
#include "FtpTestServer.h"
#include "ProgramRun.h"
#include "StationMapFixture.h"
#include "TestSystem.h"

#include "core/session/RoverFile.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>


#include <cmath>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QString Rinex2Folder = u"informacoes_sobre_posicionamento_geodesico/rbmc/dados/"_s;

// GEONET 3040's header position: the base's, placed in the test's catalog
// as station braz.
constexpr double BaseX = -3978242.4348, BaseY = 3382841.1715, BaseZ = 3649902.7667;

QString Fixture(const QString &name)
{
    return QStringLiteral(VANTOLO_ROVER_FIXTURES) + u'/' + name;
}

QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    return file.readAll();
}

// A day's zip as the RBMC publishes it: the one Hatanaka file, stored.
QByteArray ZipOf(const QByteArray &name, const QByteArray &data)
{
    return FtpFixture::zipBytes(data, {}, name);
}

// The rover's text keeping only the epochs before `until` ("hh mm" of the
// epoch line), for a second rover of the same day.
QByteArray RoverUntil(const QByteArray &text, const QByteArray &until)
{
    // The leading newline ties the match to the start of an epoch line, and cut + 1 keeps that
    // newline, so the text ends in a whole line. Minutes take two characters: " 5" leaves 00:00 to
    // 00:04:30, ten epochs. A time not in the text leaves it uncut.
    const qsizetype cut = text.indexOf(QByteArray("\n 05  4  2  0 " + until));
    return cut < 0 ? text : text.left(cut + 1);
}

QList<qint64> Epochs(const QString &path)
{
    QList<qint64> epochs;
    QString error;
    if (!ForEachObservationEpoch(path, [&](qint64 ms) { epochs << ms; }, &error))
        qWarning("%s", qPrintable(error));
    return epochs;
}

} // namespace

// The tests share one server, log, cache folder and station map, set up in initTestCase(), which
// QTest runs first. Each run writes to a destination of its own, but the log goes on growing from
// test to test, so fetches have to be counted as differences.
class TestGetRover : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void rtklibSolvesTheBaselineFromTheBaseWritten();
    void twoRoversOfOneDayShareTheirDownloads();
    void fastRoverWithoutOneSecondFilesNearbyTakesTheDayFiles();
    void marginWidensTheSession();
    void roversThatMakeNoSessionWriteNothing_data();
    void roversThatMakeNoSessionWriteNothing();

private:
    ProgramResult run(const QStringList &arguments);
    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_scratch.filePath(name);
        FtpFixture::writeFile(m_scratch.path(), name, bytes);
        return path;
    }

    // Both folders are declared ahead of the server: members are destroyed in reverse order, so
    // the server goes before the folders it serves from and logs to are removed.
    QTemporaryDir m_root;
    QTemporaryDir m_scratch;
    QString m_config;
    QString m_log;
    std::unique_ptr<FtpTestServer> m_server;
};

void TestGetRover::initTestCase()
{
    // 3040's day 092 of 2005 as an RBMC day file: braz0921.zip holding
    // the Compact RINEX braz0921.05d.
    const QByteArray base = ReadAll(Fixture(u"30400920.05o"_s));
    QVERIFY(FtpFixture::writeFile(m_root.path(), Rinex2Folder + u"2005/092/braz0921.zip"_s,
                                  ZipOf("braz0921.05d", EncodeCrinex(base))));
    // ufpr's file of that day is listed like a whole one but holds only its
    // first ten minutes.
    const qsizetype tenMinutes = base.indexOf("\n 05  4  2  0 10 ");
    QVERIFY(tenMinutes > 0);
    QVERIFY(FtpFixture::writeFile(m_root.path(), Rinex2Folder + u"2005/092/ufpr0921.zip"_s,
                                  ZipOf("ufpr0921.05d", EncodeCrinex(base.left(tenMinutes + 1)))));
    // The map holds latitude and longitude, the header Earth-centred X, Y, Z; converting the same
    // position keeps braz on the spot RTKLIB is later given as the base. A degree of latitude is
    // about 111 km, so 0.001 puts ufpr 111 m farther north and 1.0 puts goja 111 km away.
    const GeoPoint at = GeodeticOfEcef(BaseX, BaseY, BaseZ);
    // ufpr, a hundred metres nearer the rover, falls short of its span: it
    // is passed over for braz; goja, farther, has no file that day.
    QVERIFY(FtpFixture::writeFile(m_root.path(), u"informacoes_sobre_posicionamento_geodesico/rbmc/cartogramas/RBMC_2024.kmz"_s,
                                  StationMapFixture::kmzOf(StationMapFixture::plainKml({
                                      {"braz", "Base", "Tsukuba", "DF", at.latitude, at.longitude},
                                      {"ufpr", "Sem dados", "Tsukuba", "PR", at.latitude + 0.001, at.longitude + 0.001},
                                      {"goja", "Longe", "Longe", "GO", at.latitude + 1.0, at.longitude},
                                  }))));
    FtpTestServer::Options options;
    m_log = m_scratch.filePath(u"ftp.log"_s);
    options.logFile = m_log;
    // The log path must be in the options before the server starts, and the settings file below
    // takes host() from the running server, so the three steps keep this order.
    m_server = std::make_unique<FtpTestServer>(m_root.path(), options);
    QVERIFY2(m_server->isRunning(), qPrintable(m_server->errorString()));
    m_config = m_scratch.filePath(u"servers.conf"_s);
    QVERIFY(FtpFixture::writeFile(m_scratch.path(), u"servers.conf"_s,
                                  u"[servidores]\nrbmc = %1\nigs = %1\nglonass = %1\nsp3-mirrors =\n"_s
                                      .arg(m_server->host())
                                      .toUtf8()));
}

ProgramResult TestGetRover::run(const QStringList &arguments)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Cache and settings go to the scratch folder, so the user's own neither influence a run nor
    // are changed by it. The same cache folder serves every run of this class.
    environment.insert(TestSystem::UserCacheVariable(), m_scratch.filePath(u"cache"_s));
    environment.insert(TestSystem::UserSettingsVariable(), m_scratch.filePath(u"config"_s));
    return RunProgram(QStringLiteral(VANTOLO_GET_PROGRAM), arguments + QStringList{u"--config"_s, m_config}, environment);
}

void TestGetRover::rtklibSolvesTheBaselineFromTheBaseWritten()
{
    const QString destination = m_scratch.filePath(u"um-rover"_s);
    const QString roverPath = Fixture(u"07590920.05o"_s);
    // With one station asked for, the nearest, ufpr, has to be tried, found short and replaced by
    // braz: the messages checked below trace that.
    const ProgramResult result = run({u"sessao"_s, u"--rover"_s, roverPath, u"--quantas"_s, u"1"_s, u"--destino"_s,
                                      destination, u"--json"_s});
    QVERIFY2(result.exitCode == 0, qPrintable(Describe(result)));
    // The archive has no RINEX 3 of 2005: the zips of dados/ serve.
    QVERIFY2(result.err.contains(u"07590920: nenhuma estação perto tem a sessão em RINEX 3; usando RINEX 2"_s),
             qPrintable(result.err));
    QVERIFY2(result.err.contains(u"vantolo-get: 07590920: ufpr (3.3 km) não cobre a sessão: "_s), qPrintable(result.err));
    QVERIFY2(result.err.contains(u"; passada à seguinte"_s), qPrintable(result.err));
    // With --json the result is alone on standard output and the messages are on standard error; a
    // message among the JSON would make the parse fail and the size 0.
    const QJsonArray rovers = QJsonDocument::fromJson(result.out.toUtf8()).array();
    QCOMPARE(rovers.size(), 1);
    const QJsonObject rover = rovers[0].toObject();
    QCOMPARE(rover.value(u"rover"_s).toString(), u"07590920.05o"_s);
    QCOMPARE(rover.value(u"primeira_epoca"_s).toString(), u"2005-04-02 00:00:00"_s);
    QCOMPARE(rover.value(u"ultima_epoca"_s).toString(), u"2005-04-02 00:59:30"_s);
    QCOMPARE(rover.value(u"intervalo"_s).toDouble(), 30.0);
    QVERIFY(qAbs(rover.value(u"latitude"_s).toDouble() - 35.17) < 0.05);
    const QJsonArray bases = rover.value(u"bases"_s).toArray();
    QCOMPARE(bases.size(), 1);
    const QJsonObject braz = bases[0].toObject();
    QCOMPARE(braz.value(u"codigo"_s).toString(), u"braz"_s);
    QVERIFY(braz.value(u"cobre_sessao"_s).toBool());
    QVERIFY(braz.value(u"cobre_rover"_s).toBool());
    QCOMPARE(braz.value(u"parte_das_epocas_do_rover"_s).toDouble(), 1.0);
    // On the ground, without the heights: within some metres of 3,335.4 m.
    QVERIFY2(qAbs(braz.value(u"distancia_km"_s).toDouble() - 3.335) < 0.02, qPrintable(result.out));
    const QString baseFile = destination + u"/07590920/"_s + braz.value(u"arquivo"_s).toString();
    QVERIFY2(QFile::exists(baseFile), qPrintable(baseFile));

    // Epoch for epoch, the base written holds the source's epochs over the
    // rover's span, and only those.
    const QList<qint64> source = Epochs(Fixture(u"30400920.05o"_s));
    const qint64 from = QDateTime(QDate(2005, 4, 2), QTime(0, 0), QTimeZone::utc()).toMSecsSinceEpoch();
    // The span ends one second after the rover's last epoch, 00:59:30, as 3040's epochs can lie a
    // little off the full second.
    const qint64 to = QDateTime(QDate(2005, 4, 2), QTime(0, 59, 31), QTimeZone::utc()).toMSecsSinceEpoch();
    QList<qint64> expected;
    for (const qint64 ms : source) {
        if (ms >= from && ms <= to)
            expected << ms;
    }
    QCOMPARE(Epochs(baseFile), expected);
    // Two empty lists would have passed as equal; the count rules that out.
    QCOMPARE(expected.size(), 120);

    if (QStandardPaths::findExecutable(u"rnx2rtkp"_s).isEmpty())
        QSKIP("rnx2rtkp (Debian's rtklib) is not installed");
    const QString solution = m_scratch.filePath(u"rover.pos"_s);
    QProcess rtk;
    // Mode 3 is static, -f 2 uses two frequencies, -e writes X, Y, Z and -r gives the base's
    // position. The order of the files matters: rnx2rtkp takes the first observation file as the
    // rover and the second as the base.
    rtk.start(u"rnx2rtkp"_s, {u"-p"_s, u"3"_s, u"-f"_s, u"2"_s, u"-e"_s, u"-r"_s, QString::number(BaseX, 'f', 4),
                               QString::number(BaseY, 'f', 4), QString::number(BaseZ, 'f', 4), u"-o"_s, solution,
                               roverPath, baseFile, Fixture(u"07590920.05n"_s)});
    QVERIFY(rtk.waitForFinished(120000));
    QCOMPARE(rtk.exitCode(), 0);
    // Header lines start with %, so what remains after the loop is the last solution: date, time,
    // X, Y, Z, quality. Fields 2 to 4 are thus the coordinates and 5 the quality, where 1 means
    // the carrier-phase ambiguities were resolved.
    QList<QByteArray> last;
    for (const QByteArray &line : ReadAll(solution).split('\n')) {
        if (!line.startsWith('%') && !line.trimmed().isEmpty())
            last = line.simplified().split(' ');
    }
    QVERIFY2(last.size() >= 6, "rnx2rtkp gave no solution");
    QCOMPARE(last[5], QByteArray("1"));   // fixed
    const double dx = last[2].toDouble() - BaseX, dy = last[3].toDouble() - BaseY, dz = last[4].toDouble() - BaseZ;
    const double baseline = std::sqrt(dx * dx + dy * dy + dz * dz);
    QVERIFY2(qAbs(baseline - 3335.4) <= 0.1, qPrintable(QString::number(baseline, 'f', 3)));
}

void TestGetRover::twoRoversOfOneDayShareTheirDownloads()
{
    const QString destination = m_scratch.filePath(u"dois-rovers"_s);
    const QString first = write(u"rovers/07590920.05o"_s, ReadAll(Fixture(u"07590920.05o"_s)));
    // The second rover is the first one's opening half hour, compressed, under its own name: 60
    // epochs at 30 s. Both need the same day file.
    const QString second = write(u"rovers/0759092a.05o.gz"_s, FtpFixture::gzipBytes(RoverUntil(ReadAll(first), "30")));
    // The navigation file beside them in the folder is no rover.
    write(u"rovers/07590920.05n"_s, ReadAll(Fixture(u"07590920.05n"_s)));
    const QString dayFile = Rinex2Folder + u"2005/092/braz0921.zip"_s;
    // An earlier test may have fetched this zip, and the log keeps its entry, so the count is
    // compared with the one before the run. The cache folder is shared too, and still one new
    // fetch is expected: one for both rovers, not none.
    const qsizetype fetchedBefore = ServerCommands(m_log, "RETR").count(dayFile);
    const ProgramResult result = run({u"sessao"_s, u"--rover"_s, m_scratch.filePath(u"rovers"_s), u"--estacoes"_s,
                                      u"braz"_s, u"--destino"_s, destination});
    QVERIFY2(result.exitCode == 0, qPrintable(Describe(result)));
    QCOMPARE(ServerCommands(m_log, "RETR").count(dayFile) - fetchedBefore, 1);
    // Each rover its own base, cut to its own span.
    const QStringList one = QDir(destination + u"/07590920"_s).entryList(QDir::Files);
    const QStringList two = QDir(destination + u"/0759092a"_s).entryList(QDir::Files);
    QCOMPARE(one.size(), 1);
    QCOMPARE(two.size(), 1);
    // 120 for the hour and 60 for the half hour: if the day file were cut once for both rovers,
    // the two counts would be the same.
    QCOMPARE(Epochs(destination + u"/07590920/"_s + one[0]).size(), 120);
    QCOMPARE(Epochs(destination + u"/0759092a/"_s + two[0]).size(), 60);
    QVERIFY2(result.out.contains(u"Rover 07590920.05o (0759, TRIMBLE 5700, TRM29659.00)"_s), qPrintable(result.out));
    QVERIFY2(result.out.contains(u"120 de 120 épocas do rover com base (100.0%)"_s), qPrintable(result.out));
}

void TestGetRover::fastRoverWithoutOneSecondFilesNearbyTakesTheDayFiles()
{
    // A rover that says 1 s: no station near publishes 1 s files for that
    // hour, so the day files serve, at their own 30 s: ufpr's, the nearest,
    // whose ten minutes cover these five.
    QByteArray fast = RoverUntil(ReadAll(Fixture(u"07590920.05o"_s)), " 5");
    // Both texts are equally long, so the label stays in its fixed column. Only the header
    // changes; the epochs stay 30 s apart, and the 1.0 expected below shows that the interval is
    // taken from the header.
    fast.replace("    30.0000                                                 INTERVAL",
                 "     1.0000                                                 INTERVAL");
    const QString path = write(u"rapido/0759092r.05o"_s, fast);
    const QString destination = m_scratch.filePath(u"rapido-base"_s);
    const ProgramResult result =
        run({u"sessao"_s, u"--rover"_s, path, u"--quantas"_s, u"1"_s, u"--destino"_s, destination, u"--json"_s});
    QVERIFY2(result.exitCode == 0, qPrintable(Describe(result)));
    QVERIFY2(result.err.contains(u"0759092r: nenhuma estação perto tem os arquivos de 1 s da sessão; usando os arquivos diários"_s),
             qPrintable(result.err));
    const QJsonObject rover = QJsonDocument::fromJson(result.out.toUtf8()).array()[0].toObject();
    QCOMPARE(rover.value(u"intervalo"_s).toDouble(), 1.0);
    const QJsonObject ufpr = rover.value(u"bases"_s).toArray()[0].toObject();
    QCOMPARE(ufpr.value(u"codigo"_s).toString(), u"ufpr"_s);
    QCOMPARE(ufpr.value(u"epocas"_s).toInt(), 10);
    QVERIFY(ufpr.value(u"cobre_rover"_s).toBool());
}

void TestGetRover::marginWidensTheSession()
{
    // The rover from 00:10 to 00:19:30; five minutes each side.
    const QByteArray whole = ReadAll(Fixture(u"07590920.05o"_s));
    // 14 is the length of "END OF HEADER\n", so the header part includes its own line end.
    const qsizetype header = whole.indexOf("END OF HEADER\n") + 14;
    const qsizetype from = whole.indexOf("\n 05  4  2  0 10 ") + 1;
    // Positions found in whole stay valid in RoverUntil's result, which loses text only at its
    // end. Joined, the two parts give a header and the 20 epochs from 00:10 to 00:19:30.
    const QByteArray cut = whole.left(header) + RoverUntil(whole, "20").mid(from);
    const QString path = write(u"margem/07590920.05o"_s, cut);
    const QString destination = m_scratch.filePath(u"margem-base"_s);
    const ProgramResult result = run({u"sessao"_s, u"--rover"_s, path, u"--estacoes"_s, u"braz"_s, u"--margem"_s,
                                      u"5"_s, u"--destino"_s, destination, u"--json"_s});
    QVERIFY2(result.exitCode == 0, qPrintable(Describe(result)));
    // The start is 00:10 less 5 minutes; the end is 00:19:30 plus 5 minutes and one second more,
    // 00:24:31.
    QVERIFY2(result.err.contains(u"= 2005-04-02 00:05:00–00:24:31 GPS"_s), qPrintable(result.err));
    const QJsonObject rover = QJsonDocument::fromJson(result.out.toUtf8()).array()[0].toObject();
    QCOMPARE(rover.value(u"primeira_epoca"_s).toString(), u"2005-04-02 00:10:00"_s);
    const QJsonObject braz = rover.value(u"bases"_s).toArray()[0].toObject();
    QCOMPARE(braz.value(u"primeira_epoca"_s).toString(), u"2005-04-02 00:05:00"_s);
    // 3040 steers its clock: its last epoch of the span is 00:24:29.999.
    QCOMPARE(braz.value(u"ultima_epoca"_s).toString(), u"2005-04-02 00:24:29"_s);
    QVERIFY(braz.value(u"cobre_rover"_s).toBool());
}

void TestGetRover::roversThatMakeNoSessionWriteNothing_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("more");
    QTest::addColumn<QString>("said");

    const QByteArray rover = ReadAll(Fixture(u"07590920.05o"_s));
    QByteArray noPosition = rover;
    // Zeros in the header's position mean that none is known. The replacement is as wide as the
    // original, as RINEX headers are read by column.
    noPosition.replace(" -3976219.5082  3382372.5671  3652512.9849", "        0.0000        0.0000        0.0000");
    QByteArray future = rover;
    future.replace(" 05  4  2", " 45  4  2");
    future.replace(" 05  4  2", " 45  4  2");
    // Two epochs remain, 00:00:00 and 00:00:30 of 2 April; the one appended is of 12 April, so the
    // file spans ten days with three epochs.
    QByteArray tenDays = RoverUntil(rover, " 1");
    tenDays += " 05  4 12  0  0  0.0000000  0  1G 3\n  55923622.160    24767686.375    43647388.2424   24767684.8224\n";
    QByteArray headerOnly = rover.left(rover.indexOf("END OF HEADER\n") + 14);
    // Named directly, a navigation file is an error, while the same file found in a folder given
    // to --rover is passed over, as the test with two rovers shows.
    QTest::newRow("navigation") << u"07590920.05n"_s << ReadAll(Fixture(u"07590920.05n"_s)) << QStringList()
                                << u"07590920.05n: é um arquivo de navegação RINEX, não de observação"_s;
    QTest::newRow("PDF") << u"levantamento.pdf"_s << QByteArray("%PDF-1.5\n") << QStringList() << u"é um PDF"_s;
    QTest::newRow("no epochs") << u"vazio.05o"_s << headerOnly << QStringList() << u"nenhuma época"_s;
    QTest::newRow("no position") << u"semponto.05o"_s << noPosition << QStringList() << u"dê o ponto com --perto"_s;
    // Half a world from every station: nothing is fetched until --longe confirms it.
    QByteArray farAway = rover;
    // Turning the signs of X and Y moves the point 180 degrees in longitude at the same latitude.
    // The minus takes the place of a blank, so the columns hold.
    farAway.replace(" -3976219.5082  3382372.5671  3652512.9849", "  3976219.5082 -3382372.5671  3652512.9849");
    QTest::newRow("far from every station") << u"longe.05o"_s << farAway << QStringList() << u"repita com --longe"_s;
    QTest::newRow("not yet published") << u"futuro.45o"_s << future
                                        << QStringList() << u"ainda não foram publicados"_s;
    QTest::newRow("longer than a week") << u"longo.05o"_s << tenDays << QStringList() << u"mais de 7 dias"_s;
    // write() still makes an empty nada.05o for the first --rover; the second one names a path
    // that doesn't exist, and the message has to be about that one.
    QTest::newRow("missing file") << u"nada.05o"_s << QByteArray() << QStringList{u"--rover"_s, u"/nao/existe.05o"_s}
                                  << u"arquivo do rover não encontrado: /nao/existe.05o"_s;
    QTest::newRow("hand-given times") << u"horas.05o"_s << rover << QStringList{u"--inicio"_s, u"2005-04-02 00:00"_s}
                                      << u"tire --inicio"_s;
    QTest::newRow("margin not minutes") << u"margem.05o"_s << rover << QStringList{u"--margem"_s, u"dez"_s}
                                        << u"margem inválida: \"dez\""_s;
}

void TestGetRover::roversThatMakeNoSessionWriteNothing()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, more);
    QFETCH(QString, said);
    const QString path = write(u"ruins/"_s + name, bytes);
    // Each row has a folder named after its tag and not created here, so the last check can tell
    // whether this very run made it.
    const QString destination = m_scratch.filePath(u"nada-"_s + QString::fromLatin1(QTest::currentDataTag()));
    const ProgramResult result =
        run(QStringList{u"sessao"_s, u"--rover"_s, path, u"--destino"_s, destination} + more);
    QVERIFY2(result.exitCode != 0, qPrintable(Describe(result)));
    // The message is checked as well as the exit code: a run could fail for some other reason, and
    // the row would then pass without testing its own.
    QVERIFY2(result.err.contains(said), qPrintable(result.err));
    QVERIFY(!QFileInfo::exists(destination));
}

QTEST_GUILESS_MAIN(TestGetRover)
#include "tst_getrover.moc"
