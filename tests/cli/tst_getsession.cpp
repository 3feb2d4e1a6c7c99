// vantolo-get sessao against a local server: the RINEX 3 day files of the
// two UTC days an evening session in Brazil touches, fetched, unpacked and
// spliced into one file per station, with the coverage of each.
#include "CrinexTestEncoder.h"
#include "FtpTestServer.h"
#include "ProgramRun.h"
#include "RinexTestWriter.h"
#include "StationMapFixture.h"
#include "TestSystem.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Relative to the server's root. The trailing slash matters, since the year folder is appended
// directly, as in "2024/209/...".
const QString Rinex3Folder = u"informacoes_sobre_posicionamento_geodesico/rbmc/dados_RINEX3/"_s;

// Here the tree goes one level deeper than the day files: year, day of the year, then the hour in
// which the piece starts.
const QString OneSecondFolder = u"informacoes_sobre_posicionamento_geodesico/rbmc/dados_RINEX3_1s/"_s;

// One satellite every `step` seconds from `from` (GPS time) while before `to`.
QByteArray DayFile(const QDateTime &from, const QDateTime &to, int step = 15)
{
    // The label goes in as the second argument, apart from the content, because a RINEX reader
    // finds header records by their label.
    QByteArray text = rinex::HeaderLine("     3.04           OBSERVATION DATA    M", "RINEX VERSION / TYPE");
    text += rinex::HeaderLine("vantolo             tests               20240101 000000 UTC", "PGM / RUN BY / DATE");
    // The marker is BRAZ in every file made here, including those stored as GOJA, POAL or VANT. In
    // these tests only the file name tells which station a file belongs to.
    text += rinex::HeaderLine("BRAZ", "MARKER NAME");
    // Two observation types are declared for G, so each G01 record below has to carry exactly two
    // fields, in this order.
    text += rinex::TypesRecords({{'G', {"C1C", "L1C"}}});
    // Six columns plus ".000" give the ten-column number the INTERVAL record wants: a step of 15
    // becomes "    15.000".
    text += rinex::HeaderLine(QByteArray::number(step).rightJustified(6) + ".000", "INTERVAL");
    text += rinex::HeaderLine("", "END OF HEADER");
    qint64 i = 0;
    // The end is excluded, so files that meet at midnight share no epoch. From 23:00 to 00:00 at
    // 15 s there are 240 epochs, the last at 23:59:45, and the next day's file starts at 00:00:00.
    for (QDateTime t = from; t < to; t = t.addSecs(step), ++i) {
        // The seconds take 11 columns with 7 decimals, and the width supplies the space after the
        // minutes: "2024 07 27 23 59" is followed by " 30.0000000". Multiplying by 1.0 turns the
        // int into the double that %f requires.
        const QByteArray date = t.toString(u"yyyy MM dd HH mm"_s).toLatin1()
            + QString::asprintf("%11.7f", t.time().second() * 1.0).toLatin1();
        text += rinex::Rinex3Epoch(date.constData(), 0, 1);
        // The values grow by a fixed amount per epoch, so no two records of a file are equal. The
        // counter is 64-bit and starts again at 0 in each file.
        text += rinex::Rinex3Record("G01", {rinex::Field(QByteArray::number(20000000000 + i * 7)),
                                            rinex::Field(QByteArray::number(105000000000 + i * 37))});
    }
    return text;
}

QDateTime Gps(int y, int mo, int d, int h, int mi, int s = 0)
{
    // UTC serves only as a scale without clock changes, so that addSecs and the printed fields
    // stay in step. The reading itself is GPS time, which ran 18 s ahead of UTC in 2024.
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), QTimeZone::utc());
}

} // namespace

// Each test runs the real vantolo-get as a separate process and judges it by exit status, standard
// output, standard error and the files it leaves. initTestCase runs once, before the others, and
// builds the server tree and settings they share; a slot ending in _data supplies the rows of its
// namesake. Tests that go through run() also share one cache folder, so each success case writes
// to a destination of its own.
class TestGetSession : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void eveningSessionAcrossTheUtcDay_data();
    void eveningSessionAcrossTheUtcDay();
    void stationMissingADayIsNotCovered();
    void nearestStationsThatCoverTheSession_data();
    void nearestStationsThatCoverTheSession();
    void shortDayFileIsReplacedByTheNextNearest();
    void intervalFinerThanTheDataKeepsTheDataSpacing();
    void oneSecondPiecesWithOrbitsAndClocks();
    void stationsTheMapAddsAreSplicedToo();
    void badSessionsAreUsageErrors_data();
    void badSessionsAreUsageErrors();

private:
    ProgramResult run(const QStringList &arguments, const QString &config = QString());

    // The tree both FTP servers are given. It is declared before them, so it is destroyed after
    // them and the folder outlives the servers.
    QTemporaryDir m_root;
    // Everything on the client's side: settings files, the program's cache and configuration
    // folders, and the destinations of the sessions.
    QTemporaryDir m_scratch;
    // Path of the settings file that run() falls back on when a test passes none.
    QString m_config;
    std::unique_ptr<FtpTestServer> m_server;
    std::unique_ptr<FtpTestServer> m_closed;   // stopped: its port refuses
};

// Every station is given a different shortcoming: braz has both days at both rates, goja lacks the
// second day, and poal has both day files but with the wrong hours. The tests count on exactly
// this mix, so a file added here can change which station is chosen elsewhere.
void TestGetSession::initTestCase()
{
    // BRAZ has days 209 and 210 of 2024 (each 23:00 to 01:00 around midnight
    // is enough here); GOJA has only day 209.
    const QByteArray day209 = DayFile(Gps(2024, 7, 27, 23, 0), Gps(2024, 7, 28, 0, 0));
    // Starts exactly where day 209 stops, so a splice of the two has neither a gap nor a repeated
    // epoch at midnight.
    const QByteArray day210 = DayFile(Gps(2024, 7, 28, 0, 0), Gps(2024, 7, 28, 3, 0));
    QVERIFY(FtpFixture::writeFile(m_root.path(), Rinex3Folder + u"2024/209/BRAZ00BRA_R_20242090000_01D_15S_MO.crx.gz"_s,
                                  FtpFixture::gzipBytes(EncodeCrinex(day209))));
    QVERIFY(FtpFixture::writeFile(m_root.path(), Rinex3Folder + u"2024/210/BRAZ00BRA_R_20242100000_01D_15S_MO.crx.gz"_s,
                                  FtpFixture::gzipBytes(EncodeCrinex(day210))));
    QVERIFY(FtpFixture::writeFile(m_root.path(), Rinex3Folder + u"2024/209/GOJA00BRA_R_20242090000_01D_15S_MO.crx.gz"_s,
                                  FtpFixture::gzipBytes(EncodeCrinex(day209))));
    // POAL's day files are both listed but hold one morning hour each: no
    // epoch of the evening session.
    QVERIFY(FtpFixture::writeFile(m_root.path(), Rinex3Folder + u"2024/209/POAL00BRA_R_20242090000_01D_15S_MO.crx.gz"_s,
                                  FtpFixture::gzipBytes(EncodeCrinex(DayFile(Gps(2024, 7, 27, 10, 0), Gps(2024, 7, 27, 11, 0))))));
    // The name promises a whole day (01D) whatever the content, so a folder listing alone makes
    // poal look complete. Only reading the files shows that they hold nothing of the evening.
    QVERIFY(FtpFixture::writeFile(m_root.path(), Rinex3Folder + u"2024/210/POAL00BRA_R_20242100000_01D_15S_MO.crx.gz"_s,
                                  FtpFixture::gzipBytes(EncodeCrinex(DayFile(Gps(2024, 7, 28, 10, 0), Gps(2024, 7, 28, 11, 0))))));
    // At 1 s, the 15-minute files of 23:45 on day 209 and 00:00 on day 210
    // (hour folders 23 and 00); goja lacks the second.
    const auto quarter = [&](const char *station, const QDateTime &from) {
        // BRAZ at 23:45 on 27 July 2024, day 209 of a leap year, becomes
        // 2024/209/23/BRAZ00BRA_R_20242092345_15M_01S_MO.crx.gz. The day is padded to three digits
        // in both the folder and the name.
        const QString name = u"%1/%2/%3/%4_15M_01S_MO.crx.gz"_s.arg(from.toString(u"yyyy"_s))
                                 .arg(from.date().dayOfYear(), 3, 10, QLatin1Char('0'))
                                 .arg(from.toString(u"HH"_s))
                                 .arg(QString::fromLatin1(station) + u"00BRA_R_"_s
                                      + from.toString(u"yyyy"_s)
                                      + u"%1"_s.arg(from.date().dayOfYear(), 3, 10, QLatin1Char('0'))
                                      + from.toString(u"HHmm"_s));
        // 900 epochs, the last one second before the next quarter begins. The result is returned
        // rather than checked here because a failing QVERIFY only returns from the function it
        // stands in, which has to be the test slot.
        return FtpFixture::writeFile(m_root.path(), OneSecondFolder + name,
                                     FtpFixture::gzipBytes(EncodeCrinex(DayFile(from, from.addSecs(900), 1))));
    };
    QVERIFY(quarter("BRAZ", Gps(2024, 7, 27, 23, 45)));
    QVERIFY(quarter("BRAZ", Gps(2024, 7, 28, 0, 0)));
    QVERIFY(quarter("GOJA", Gps(2024, 7, 27, 23, 45)));
    // The orbits of days 209 (week 2324, day 6) and 210 (2325, day 0), and
    // the clocks. (Which product is asked first is the plan's test.)
    for (const QString &path : {u"igscb/product/2324/igs23246.sp3.Z"_s, u"igscb/product/2325/igs23250.sp3.Z"_s,
                                u"igscb/product/2324/igs23246.clk_30s.Z"_s, u"igscb/product/2325/igs23250.clk_30s.Z"_s})
        QVERIFY(FtpFixture::writeFile(m_root.path(), path, FtpFixture::gzipBytes("* orbits or clocks\n")));
    // The network's map: goja is nearer Goiânia than braz.
    QVERIFY(FtpFixture::writeFile(m_root.path(), u"informacoes_sobre_posicionamento_geodesico/rbmc/cartogramas/RBMC_2024.kmz"_s,
                                  StationMapFixture::kmzOf(StationMapFixture::plainKml({
                                      {"braz", "Brasília", "Brasília", "DF", -15.9475, -47.8779},
                                      {"goja", "Goiânia", "Goiânia", "GO", -16.68, -49.26},
                                      {"poal", "Porto Alegre", "Porto Alegre", "RS", -30.07, -51.12},
                                  }))));
    // A mirror keeps the RBMC's tree under a path of its own.
    const QString tree = u"informacoes_sobre_posicionamento_geodesico"_s;
    // Only the RBMC tree is walked. The copies go to espelho/, outside it, so the iterator never
    // meets files it has just caused to be written. This has to come after every RBMC file is in
    // place, or the mirror would lack some; the igscb products are not copied.
    QDirIterator files(m_root.filePath(tree), QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        // Taken relative to the root, so that prefixing espelho/ reproduces the same tree one
        // level down.
        const QString path = QDir(m_root.path()).relativeFilePath(files.next());
        QFile file(m_root.filePath(path));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(FtpFixture::writeFile(m_root.path(), u"espelho/"_s + path, file.readAll()));
    }
    m_server = std::make_unique<FtpTestServer>(m_root.path());
    QVERIFY2(m_server->isRunning(), qPrintable(m_server->errorString()));
    // Started first and then stopped, so that it gets a real port on which nothing listens any
    // more. The object is kept because nearestStationsThatCoverTheSession still asks it for its
    // host.
    m_closed = std::make_unique<FtpTestServer>(m_root.path());
    QVERIFY(m_closed->isRunning());
    m_closed->stop();
    m_config = m_scratch.filePath(u"servers.conf"_s);
    // A single arg() call fills every %1, so all three services point at the one local server.
    // With sp3-mirrors empty, the settings name no host but that one.
    QVERIFY(FtpFixture::writeFile(m_scratch.path(), u"servers.conf"_s,
                                  u"[servidores]\nrbmc = %1\nigs = %1\nglonass = %1\nsp3-mirrors =\n"_s
                                      .arg(m_server->host())
                                      .toUtf8()));
}

ProgramResult TestGetSession::run(const QStringList &arguments, const QString &config)
{
    // The inherited environment is kept, but the per-user cache and settings folders are moved
    // into m_scratch, so the tests do not touch those of whoever runs them. The cache lasts from
    // one call to the next.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(TestSystem::UserCacheVariable(), m_scratch.filePath(u"cache"_s));
    environment.insert(TestSystem::UserSettingsVariable(), m_scratch.filePath(u"config"_s));
    // --config is added to every call here, so callers must not pass it themselves. An empty
    // config stands for m_config.
    return RunProgram(QStringLiteral(VANTOLO_GET_PROGRAM), arguments + QStringList{u"--config"_s, config.isEmpty() ? m_config : config},
                      environment);
}

// 19:00 to 21:30 in São Paulo (UTC−3) is 22:00 to 00:30 UTC: two UTC days.
// The zone as people write it: an IANA name, Brazil's abbreviation, an offset.
void TestGetSession::eveningSessionAcrossTheUtcDay_data()
{
    QTest::addColumn<QString>("zone");
    // The beginning of standard error, compared with startsWith. The first row spells out its line
    // to the end; the other two stop early, where only what differs for their way of writing the
    // zone matters.
    QTest::addColumn<QString>("said");
    QTest::newRow("IANA name") << u"America/Sao_Paulo"_s
                               << u"Sessão: 2024-07-27 20:59–21:01 America/Sao_Paulo = 2024-07-27 23:59:18–2024-07-28 00:01:18 GPS\n"_s;
    // Given in lower case, the abbreviation is reported in capitals on a line of its own, with the
    // zone it was taken for, before the session line.
    QTest::newRow("abbreviation") << u"brt"_s
                                  << u"Fuso BRT: America/Sao_Paulo\nSessão: 2024-07-27 20:59–21:01 America/Sao_Paulo = "_s;
    // The offset is echoed in its short form, UTC-03, not as typed. 20:59 at three hours behind is
    // 23:59 UTC, hence 23:59:18 GPS.
    QTest::newRow("offset") << u"UTC-03:00"_s << u"Sessão: 2024-07-27 20:59–21:01 UTC-03 = 2024-07-27 23:59:18"_s;
}

void TestGetSession::eveningSessionAcrossTheUtcDay()
{
    QFETCH(QString, zone);
    QFETCH(QString, said);
    // Named after the row, so no row can pass on a file left by another. The tag "IANA name" also
    // puts a space in the path.
    const QString destination = m_scratch.filePath(u"sessao-"_s + QString::fromLatin1(QTest::currentDataTag()));
    const ProgramResult result = run({u"sessao"_s, u"--estacoes"_s, u"braz"_s, u"--inicio"_s, u"2024-07-27 20:59"_s,
                                      u"--fim"_s, u"2024-07-27 21:01"_s, u"--fuso"_s, zone,
                                      u"--rinex3"_s, u"--destino"_s, destination, u"--json"_s});
    QVERIFY2(result.exitCode == 0, qPrintable(Describe(result)));
    // Said before anything is fetched.
    QVERIFY2(result.err.startsWith(said), qPrintable(result.err));
    // With --json, standard output must be a JSON document and nothing else. Anything that does
    // not parse gives an empty array, which the size check catches before element 0 is read.
    const QJsonArray array = QJsonDocument::fromJson(result.out.toUtf8()).array();
    QCOMPARE(array.size(), 1);
    const QJsonObject braz = array[0].toObject();
    QCOMPARE(braz.value(u"codigo"_s).toString(), u"braz"_s);
    // 23:59 to 00:01 UTC, 18 s later in GPS time; 15 s epochs in between.
    QCOMPARE(braz.value(u"arquivo"_s).toString(), u"BRAZ00BRA_R_20242092359_02M_15S_MO.rnx"_s);
    QCOMPARE(braz.value(u"primeira_epoca"_s).toString(), u"2024-07-27 23:59:30"_s);
    QCOMPARE(braz.value(u"ultima_epoca"_s).toString(), u"2024-07-28 00:01:15"_s);
    // The session runs from 23:59:18 to 00:01:18 GPS. On the 15 s grid that leaves 23:59:30 and
    // 23:59:45 from day 209, and 00:00:00 to 00:01:15 from day 210: 2 + 6 = 8.
    QCOMPARE(braz.value(u"epocas"_s).toInt(), 8);
    QCOMPARE(braz.value(u"epocas_esperadas"_s).toInt(), 8);
    QVERIFY(braz.value(u"cobre_sessao"_s).toBool());
    QVERIFY(braz.value(u"lacunas"_s).toArray().isEmpty());
    // The spliced file is there, whole, beside the day files it came from.
    QFile file(destination + u"/BRAZ00BRA_R_20242092359_02M_15S_MO.rnx"_s);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // Every epoch line of RINEX 3 starts with ">", and the header stands before the first, so
    // counting it after a newline misses none.
    QCOMPARE(text.count("\n> "), 8);
    QVERIFY(text.contains("SPLICED BY VANTOLO FROM 2 FILES"));

    // A real processing program reads it: RTKLIB's convbin, from Debian.
    if (QStandardPaths::findExecutable(u"convbin"_s).isEmpty())
        QSKIP("convbin (Debian's rtklib) is not installed");
    // All the checks on vantolo's own output are done by now, so where convbin is absent only this
    // outside reading is skipped.
    QProcess convbin;
    convbin.start(u"convbin"_s, {u"-r"_s, u"rinex"_s, u"-d"_s, m_scratch.filePath(u"convbin"_s), file.fileName()});
    QVERIFY(convbin.waitForFinished(60000));
    // Both streams are joined, so the check does not depend on which of them convbin reports to.
    const QString read = QString::fromUtf8(convbin.readAllStandardError() + convbin.readAllStandardOutput());
    // The range and O=8 must agree with the first epoch, last epoch and count already read from
    // the JSON.
    QVERIFY2(read.contains(u"2024/07/27 23:59:30-07/28 00:01:15: O=8"_s), qPrintable(read));
}

void TestGetSession::stationMissingADayIsNotCovered()
{
    const QString destination = m_scratch.filePath(u"sessao2"_s);
    // Here the session is given in UTC, so its two ends carry different dates. It is the same two
    // minutes as 20:59 to 21:01 in São Paulo.
    const ProgramResult result = run({u"sessao"_s, u"--estacoes"_s, u"goja,braz"_s, u"--inicio"_s,
                                      u"2024-07-27 23:59"_s, u"--fim"_s, u"2024-07-28 00:01"_s, u"--fuso"_s, u"UTC"_s,
                                      u"--rinex3"_s, u"--destino"_s, destination});
    // One station without its session is enough for status 1, even though braz is written. Status
    // 2 is for usage errors, as badSessionsAreUsageErrors checks.
    QCOMPARE(result.exitCode, 1);
    const QStringList lines = Lines(result.out).filter(QRegularExpression(u"^(braz|goja): "_s));
    QCOMPARE(lines.size(), 2);
    // The first day's file of goja does exist; even so the station is refused as a whole, and the
    // message names the day that is missing.
    QVERIFY2(lines.filter(u"goja: sessão não gravada: sem o arquivo do dia 2024-07-28"_s).size() == 1,
             qPrintable(result.out));
    QVERIFY2(lines.filter(QRegularExpression(u"^braz: .* cobre a sessão$"_s)).size() == 1, qPrintable(result.out));
}

void TestGetSession::nearestStationsThatCoverTheSession_data()
{
    QTest::addColumn<QString>("rbmc");   // {closed}: a port that refuses; {up}: the server; empty: the usual settings
    // A null string leaves config empty below, so run() uses the shared settings file.
    QTest::newRow("the archive") << QString();
    // Two hosts in one value, tried in turn: the first refuses the connection and the second has
    // the files.
    QTest::newRow("the archive's second way, the first refusing") << u"rbmc = {closed}, {up}"_s;
    // The archive itself has only the refusing host here. The mirror is a URL whose path,
    // /espelho, has to be put before the usual folders.
    QTest::newRow("a mirror under a path, the archive refusing")
        << u"rbmc = {closed}\nrbmc-mirrors = ftp://{up}/espelho"_s;
}

// Near Goiânia, goja lacks the second day: braz, farther, serves. The
// folders are read from the source that answers.
void TestGetSession::nearestStationsThatCoverTheSession()
{
    QFETCH(QString, rbmc);
    // Qt Test calls the function once per row, so the static counter gives each row its own number
    // for the settings file and the destination.
    static int row = 0;
    ++row;
    QString config;
    if (!rbmc.isEmpty()) {
        config = m_scratch.filePath(u"servers-%1.conf"_s.arg(row));
        rbmc.replace(u"{closed}"_s, m_closed->host()).replace(u"{up}"_s, m_server->host());
        // The file lives only in this block: leaving it closes the file and flushes the text to
        // disk, which must happen before the program started below reads it.
        QFile file(config);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // arg() binds to the last literal alone, so it fills the two %1 there and leaves the rbmc
        // text, already complete, untouched. The connect timeout is set low because two of the
        // rows begin with a host that refuses.
        file.write((u"[servidores]\n"_s + rbmc + u"\nigs = %1\nglonass = %1\nsp3-mirrors =\nconnect-timeout = 2\n"_s
                        .arg(m_server->host())).toUtf8());
    }
    const QString destination = m_scratch.filePath(u"sessao3-%1"_s.arg(row));
    // The point asked for is goja's own position on the map, so goja would come first at distance
    // zero if coverage did not count.
    const ProgramResult result = run({u"sessao"_s, u"--perto"_s, u"-16.68,-49.26"_s, u"--quantas"_s, u"1"_s,
                                      u"--inicio"_s, u"2024-07-27 23:59"_s, u"--fim"_s, u"2024-07-28 00:01"_s,
                                      u"--fuso"_s, u"UTC"_s, u"--rinex3"_s, u"--destino"_s, destination, u"--json"_s},
                                     config);
    QVERIFY2(result.exitCode == 0, qPrintable(Describe(result)));
    QVERIFY2(result.err.contains(u"passadas por não cobrirem a sessão: goja"_s), qPrintable(result.err));
    QVERIFY2(result.err.contains(u"estações escolhidas: braz ("_s), qPrintable(result.err));
    const QJsonArray array = QJsonDocument::fromJson(result.out.toUtf8()).array();
    QCOMPARE(array.size(), 1);
    QCOMPARE(array[0].toObject().value(u"codigo"_s).toString(), u"braz"_s);
    // braz lies 0.73° of latitude (about 81 km) and 1.38° of longitude (about 147 km) away, some
    // 168 km in all. The margin accepts 150 to 200 km, whatever Earth model is used.
    QVERIFY(qAbs(array[0].toObject().value(u"distancia_km"_s).toDouble() - 175.0) < 25.0);
    QVERIFY(array[0].toObject().value(u"cobre_sessao"_s).toBool());
}

// Near Porto Alegre, poal's files are listed but hold no epoch of the
// session: it is named with why, and braz, the next that the listing
// allows (goja lacks a day), is fetched in its place and serves.
void TestGetSession::shortDayFileIsReplacedByTheNextNearest()
{
    const QString destination = m_scratch.filePath(u"sessao-curta"_s);
    const ProgramResult result = run({u"sessao"_s, u"--perto"_s, u"-30.07,-51.12"_s, u"--quantas"_s, u"1"_s,
                                      u"--inicio"_s, u"2024-07-27 23:59"_s, u"--fim"_s, u"2024-07-28 00:01"_s,
                                      u"--fuso"_s, u"UTC"_s, u"--rinex3"_s, u"--destino"_s, destination, u"--json"_s});
    QVERIFY2(result.exitCode == 0, qPrintable(Describe(result)));
    // poal is chosen first, on the strength of the listing. The two messages checked next come
    // from the later stage, when its files have been read.
    QVERIFY2(result.err.contains(u"estações escolhidas: poal ("_s), qPrintable(result.err));
    // The distance is 0.0 km because the point asked for is poal's own position.
    QVERIFY2(result.err.contains(
                 u"poal (0.0 km) não cobre a sessão: nenhuma época dos arquivos cai na sessão; passada à seguinte"_s),
             qPrintable(result.err));
    QVERIFY2(result.err.contains(u"estações que cobrem a sessão: braz ("_s), qPrintable(result.err));
    const QJsonArray array = QJsonDocument::fromJson(result.out.toUtf8()).array();
    QCOMPARE(array.size(), 1);
    QCOMPARE(array[0].toObject().value(u"codigo"_s).toString(), u"braz"_s);
    QVERIFY(array[0].toObject().value(u"cobre_sessao"_s).toBool());
    QVERIFY(QFile::exists(destination + u"/BRAZ00BRA_R_20242092359_02M_15S_MO.rnx"_s));

    // Two wanted, and only braz covers: the status says the session is short.
    const ProgramResult two = run({u"sessao"_s, u"--perto"_s, u"-30.07,-51.12"_s, u"--quantas"_s, u"2"_s,
                                   u"--inicio"_s, u"2024-07-27 23:59"_s, u"--fim"_s, u"2024-07-28 00:01"_s,
                                   u"--fuso"_s, u"UTC"_s, u"--rinex3"_s, u"--destino"_s, destination});
    QCOMPARE(two.exitCode, 1);
    QVERIFY2(two.err.contains(u"só 1 de 2 estações cobrem a sessão"_s), qPrintable(two.err));
    QVERIFY2(Lines(two.out).filter(QRegularExpression(u"^braz: .* cobre a sessão$"_s)).size() == 1, qPrintable(two.out));
}

// 15 s data asked at 10 s keeps the epochs on both, 30 s apart: the header,
// the name and the count say 30 s, the finer interval is said once, and no
// epoch is taken for a gap.
void TestGetSession::intervalFinerThanTheDataKeepsTheDataSpacing()
{
    const QString destination = m_scratch.filePath(u"sessao-intervalo"_s);
    const ProgramResult result = run({u"sessao"_s, u"--estacoes"_s, u"braz"_s, u"--inicio"_s, u"2024-07-27 23:59"_s,
                                      u"--fim"_s, u"2024-07-28 00:01"_s, u"--fuso"_s, u"UTC"_s, u"--rinex3"_s,
                                      u"--intervalo"_s, u"10"_s, u"--destino"_s, destination});
    QVERIFY2(result.exitCode == 0, qPrintable(Describe(result)));
    const QStringList lines = Lines(result.out).filter(QRegularExpression(u"^braz: "_s));
    QCOMPARE(lines.size(), 1);
    const QString line = lines.first();
    // Between 23:59:18 and 00:01:18 the multiples of both 10 and 15 s are 23:59:30, 00:00:00,
    // 00:00:30 and 00:01:00, hence 4 of 4. Were the expected count taken from the 10 s asked for,
    // it would be 12 and the session would seem full of gaps.
    QVERIFY2(line.startsWith(u"braz: BRAZ00BRA_R_20242092359_02M_30S_MO.rnx — 4 de 4 épocas"_s), qPrintable(line));
    // "cobre a sessão" is also part of "não cobre a sessão", so the negative form has to be ruled
    // out separately.
    QVERIFY2(line.contains(u"cobre a sessão"_s) && !line.contains(u"não cobre"_s) && !line.contains(u"lacuna"_s),
             qPrintable(line));
    // The splice draws on two day files, yet the notice must appear once for the station, not once
    // per file.
    QCOMPARE(line.count(u"mais fino que o dos arquivos: as épocas gravadas ficam a 30 s"_s), 1);
    QFile file(destination + u"/BRAZ00BRA_R_20242092359_02M_30S_MO.rnx"_s);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // The number fills the first ten columns and the label starts after column 60. The day files
    // say 15.000, so the header has to be rewritten, not copied.
    QVERIFY2(text.contains("    30.000                                                  INTERVAL"), text.constData());
    QVERIFY(!QFile::exists(destination + u"/BRAZ00BRA_R_20242092359_02M_10S_MO.rnx"_s));
}

// A session at 1 s near Goiânia: goja lacks the second 15-minute file and
// is passed over; braz's two are spliced; the days' orbits and clocks come
// beside them.
void TestGetSession::oneSecondPiecesWithOrbitsAndClocks()
{
    const QString destination = m_scratch.filePath(u"sessao1s"_s);
    // In GPS time the session is 23:50:18 to 00:05:18, which needs the quarters starting at 23:45
    // and 00:00.
    const ProgramResult result = run({u"sessao"_s, u"--perto"_s, u"-16.68,-49.26"_s, u"--quantas"_s, u"1"_s,
                                      u"--inicio"_s, u"2024-07-27 23:50"_s, u"--fim"_s, u"2024-07-28 00:05"_s,
                                      u"--fuso"_s, u"UTC"_s, u"--taxa"_s, u"1s"_s, u"--orbitas"_s, u"--destino"_s,
                                      destination, u"--json"_s});
    QVERIFY2(result.exitCode == 0, qPrintable(Describe(result)));
    // At this rate a missing piece is named by date and time, not by day alone as with the day
    // files.
    QVERIFY2(result.err.contains(u"passadas por não cobrirem a sessão: goja (") && result.err.contains(u"sem arquivo em 2024-07-28 00:00)"_s),
             qPrintable(result.err));
    const QJsonArray array = QJsonDocument::fromJson(result.out.toUtf8()).array();
    QCOMPARE(array.size(), 1);
    const QJsonObject braz = array[0].toObject();
    QCOMPARE(braz.value(u"arquivo"_s).toString(), u"BRAZ00BRA_R_20242092350_15M_01S_MO.rnx"_s);
    // 23:50:18 to 00:05:18 GPS time, every second.
    QCOMPARE(braz.value(u"primeira_epoca"_s).toString(), u"2024-07-27 23:50:18"_s);
    QCOMPARE(braz.value(u"ultima_epoca"_s).toString(), u"2024-07-28 00:05:18"_s);
    // Both ends fall on a whole second and both count: 582 epochs from 23:50:18 to 23:59:59 and
    // 319 from 00:00:00 to 00:05:18, that is 900 seconds plus one.
    QCOMPARE(braz.value(u"epocas"_s).toInt(), 901);
    QVERIFY(braz.value(u"cobre_sessao"_s).toBool());
    // The pieces keep to their day and hour, as stored: the splice decodes
    // them in memory, and nothing decoded is left beside them. The orbits
    // and clocks are unpacked.
    for (const QString &piece : {u"/1s/2024/209/23/BRAZ00BRA_R_20242092345_15M_01S_MO"_s,
                                 u"/1s/2024/210/00/BRAZ00BRA_R_20242100000_15M_01S_MO"_s}) {
        QVERIFY2(QFile::exists(destination + piece + u".crx.gz"_s), qPrintable(piece));
        QVERIFY2(!QFile::exists(destination + piece + u".crx"_s) && !QFile::exists(destination + piece + u".rnx"_s),
                 qPrintable(piece));
    }
    for (const QString &name : {u"igs23246.sp3"_s, u"igs23250.sp3"_s, u"igs23246.clk_30s"_s, u"igs23250.clk_30s"_s})
        QVERIFY2(QFile::exists(destination + u'/' + name), qPrintable(name + u'\n' + Describe(result)));
}

// A station the network's map adds to the 150 is fetched and spliced like
// those of the list: none asked for is left out of the session.
void TestGetSession::stationsTheMapAddsAreSplicedToo()
{
    // Own folders and an own server, since the shared map does not list vant and the shared cache
    // may already hold what other tests fetched.
    QTemporaryDir root;
    QTemporaryDir scratch;
    for (const char *station : {"BRAZ", "VANT"}) {
        for (const QDateTime &from : {Gps(2024, 7, 27, 23, 45), Gps(2024, 7, 28, 0, 0)}) {
            const QString day = u"%1"_s.arg(from.date().dayOfYear(), 3, 10, QLatin1Char('0'));
            const QString name = QString::fromLatin1(station) + u"00BRA_R_2024"_s + day + from.toString(u"HHmm"_s)
                + u"_15M_01S_MO.crx.gz"_s;
            QVERIFY(FtpFixture::writeFile(root.path(), OneSecondFolder + u"2024/"_s + day + u'/' + from.toString(u"HH"_s)
                                                           + u'/' + name,
                                          FtpFixture::gzipBytes(EncodeCrinex(DayFile(from, from.addSecs(900), 1)))));
        }
    }
    QVERIFY(FtpFixture::writeFile(root.path(), u"informacoes_sobre_posicionamento_geodesico/rbmc/cartogramas/RBMC_2024.kmz"_s,
                                  StationMapFixture::kmzOf(StationMapFixture::plainKml({
                                      {"braz", "Brasília", "Brasília", "DF", -15.9475, -47.8779},
                                      {"vant", "Nova", "Anápolis", "GO", -16.33, -48.95},
                                  }))));
    // Declared after root, so it is destroyed before the folder it serves is removed.
    FtpTestServer server(root.path());
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    const QString config = scratch.filePath(u"servers.conf"_s);
    QVERIFY(FtpFixture::writeFile(scratch.path(), u"servers.conf"_s,
                                  u"[servidores]\nrbmc = %1\nigs = %1\nglonass = %1\nsp3-mirrors =\n"_s.arg(server.host()).toUtf8()));
    // run() is not used because it would bring in the cache and settings under m_scratch. Both
    // runs below must share this environment.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(TestSystem::UserCacheVariable(), scratch.filePath(u"cache"_s));
    environment.insert(TestSystem::UserSettingsVariable(), scratch.filePath(u"config"_s));
    // estacoes goes first, with the same cache, settings and servers as the session that then asks
    // for vant.
    const ProgramResult stations = RunProgram(QStringLiteral(VANTOLO_GET_PROGRAM), {u"estacoes"_s, u"--config"_s, config}, environment);
    QVERIFY2(stations.exitCode == 0, qPrintable(Describe(stations)));
    const QString destination = scratch.filePath(u"sessao"_s);
    const ProgramResult result = RunProgram(
        QStringLiteral(VANTOLO_GET_PROGRAM),
        {u"sessao"_s, u"--estacoes"_s, u"vant,braz"_s, u"--inicio"_s, u"2024-07-27 23:50"_s, u"--fim"_s,
         u"2024-07-28 00:05"_s, u"--fuso"_s, u"UTC"_s, u"--taxa"_s, u"1s"_s, u"--destino"_s, destination, u"--json"_s,
         u"--config"_s, config},
        environment);
    QVERIFY2(result.exitCode == 0, qPrintable(Describe(result)));
    QStringList spliced;
    for (const QJsonValue &value : QJsonDocument::fromJson(result.out.toUtf8()).array()) {
        const QJsonObject station = value.toObject();
        spliced << station.value(u"codigo"_s).toString();
        // Checked for each station inside the loop. An empty array would pass through unchecked,
        // but the comparison of the codes after the loop would then fail.
        QVERIFY2(station.value(u"cobre_sessao"_s).toBool(), qPrintable(result.out));
        QVERIFY(QFile::exists(destination + u'/' + station.value(u"arquivo"_s).toString()));
    }
    // Sorted because the stations were asked for as vant,braz, and the order in which they are
    // reported is not what is tested.
    spliced.sort();
    QCOMPARE(spliced, (QStringList{u"braz"_s, u"vant"_s}));
}

void TestGetSession::badSessionsAreUsageErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("error");
    // Common to all rows, so that each adds only the session and the one thing wrong with it.
    const QStringList base{u"sessao"_s, u"--estacoes"_s, u"braz"_s, u"--destino"_s, u"/tmp/x"_s};
    QTest::newRow("end before start") << base + QStringList{u"--inicio"_s, u"2024-07-27 20:00"_s, u"--fim"_s,
                                                            u"2024-07-27 19:00"_s, u"--fuso"_s, u"UTC"_s}
                                      << u"o fim da sessão deve vir depois do início"_s;
    // Equal times are refused like reversed ones: a session must have some length.
    QTest::newRow("end at the start") << base + QStringList{u"--inicio"_s, u"2024-07-27 20:00"_s, u"--fim"_s,
                                                            u"2024-07-27 20:00"_s, u"--fuso"_s, u"UTC"_s}
                                      << u"o fim da sessão deve vir depois do início"_s;
    // Its files are published only once it has ended.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QTest::newRow("not over yet") << base + QStringList{u"--inicio"_s, now.addSecs(-3600).toString(u"yyyy-MM-dd HH:mm"_s),
                                                        u"--fim"_s, now.addSecs(3600).toString(u"yyyy-MM-dd HH:mm"_s),
                                                        u"--fuso"_s, u"UTC"_s}
                                  << u"a sessão ainda não terminou: seus arquivos só são publicados depois"_s;
    // 86400 / 7 is not whole, so epochs every 7 s would not fall at the same times each day. The
    // 10 s used in intervalFinerThanTheDataKeepsTheDataSpacing does divide it.
    QTest::newRow("an interval not dividing the day")
        << base + QStringList{u"--inicio"_s, u"2024-07-27 20:00"_s, u"--fim"_s, u"2024-07-27 21:00"_s, u"--fuso"_s,
                              u"UTC"_s, u"--intervalo"_s, u"7"_s}
        << u"intervalo inválido: \"7\""_s;
    // From the 1st to the 9th is eight days, one more than a week.
    QTest::newRow("longer than a week") << base + QStringList{u"--inicio"_s, u"2024-07-01 00:00"_s, u"--fim"_s,
                                                              u"2024-07-09 00:00"_s, u"--fuso"_s, u"UTC"_s}
                                        << u"sessão longa demais"_s;
    // Just one minute over the limit. It is the 1 s rate that brings in this tighter bound and its
    // own message.
    QTest::newRow("a day and more at 1 s") << base + QStringList{u"--inicio"_s, u"2024-07-01 00:00"_s, u"--fim"_s,
                                                                 u"2024-07-02 00:01"_s, u"--fuso"_s, u"UTC"_s,
                                                                 u"--taxa"_s, u"1s"_s}
                                           << u"sessão longa demais a 1 s: no máximo 24 horas"_s;
    QTest::newRow("a rate there is not") << base + QStringList{u"--inicio"_s, u"2024-07-01 00:00"_s, u"--fim"_s,
                                                               u"2024-07-01 01:00"_s, u"--taxa"_s, u"5s"_s}
                                         << u"taxa inválida: \"5s\""_s;
    QTest::newRow("unknown zone") << base + QStringList{u"--inicio"_s, u"2024-07-27 20:00"_s, u"--fim"_s,
                                                        u"2024-07-27 21:00"_s, u"--fuso"_s, u"America/Atlantida"_s}
                                  << u"fuso desconhecido: America/Atlantida"_s;
    // Read as POSIX rules, these were UTC (or five hours off): never a zone by accident.
    for (const QString &zone : {u"BRTX"_s, u"XYZ"_s, u"EST"_s, u"UTC-15"_s}) {
        // addRow formats the tag as printf does, which newRow cannot, so every zone of the loop
        // gets a row name of its own.
        QTest::addRow("not a zone: %s", qPrintable(zone))
            << base + QStringList{u"--inicio"_s, u"2024-07-27 20:00"_s, u"--fim"_s, u"2024-07-27 21:00"_s, u"--fuso"_s, zone}
            << u"fuso desconhecido: "_s + zone;
    }
    // São Paulo's clocks went from 00:00 to 01:00 on 2018-11-04 and back from 00:00 to 23:00 on 2019-02-17.
    QTest::newRow("a time the clocks skipped") << base + QStringList{u"--inicio"_s, u"2018-11-04 00:30"_s, u"--fim"_s,
                                                                     u"2018-11-04 02:00"_s, u"--fuso"_s,
                                                                     u"America/Sao_Paulo"_s}
                                               << u"não existe no fuso America/Sao_Paulo"_s;
    // 23:30 came first at UTC−2 (01:30 UTC) and again an hour later at UTC−3 (02:30 UTC). The
    // program has to refuse rather than pick one.
    QTest::newRow("a time shown twice") << base + QStringList{u"--inicio"_s, u"2019-02-16 23:30"_s, u"--fim"_s,
                                                              u"2019-02-17 02:00"_s, u"--fuso"_s,
                                                              u"America/Sao_Paulo"_s}
                                        << u"acontece duas vezes no fuso America/Sao_Paulo"_s;
    // The message must name the option at fault, since --fim is well formed here.
    QTest::newRow("an hour that is no time") << base + QStringList{u"--inicio"_s, u"2024-07-27 25:00"_s, u"--fim"_s,
                                                                   u"2024-07-27 21:00"_s}
                                             << u"hora inválida em --inicio"_s;
}

void TestGetSession::badSessionsAreUsageErrors()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, error);
    const ProgramResult result = run(arguments);
    // Status 2 sets a request that cannot be carried out apart from status 1, a valid session that
    // some station does not cover.
    QCOMPARE(result.exitCode, 2);
    QVERIFY2(result.err.contains(error), qPrintable(result.err));
}

// The guiless main creates a QCoreApplication, so no display is needed. The moc output is included
// after it because the Q_OBJECT class is defined in a source file, not in a header.
QTEST_GUILESS_MAIN(TestGetSession)
#include "tst_getsession.moc"
