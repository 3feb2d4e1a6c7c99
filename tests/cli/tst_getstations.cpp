// vantolo-get estacoes, and rbmc and descritivos choosing stations by
// distance, run as a script would run them against a local FTP server
// that holds a network map and a day's files.
#include "core/downloads/DownloadBatch.h"
#include "FtpTestServer.h"
#include "ProgramRun.h"
#include "StationMapFixture.h"
#include "TestSystem.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Relative to the root the FTP server serves, with the closing slash, so that a file's path is
// appended to it as it stands. The same constant gives the folder that the mirror test walks.
const QString Rbmc = u"informacoes_sobre_posicionamento_geodesico/rbmc/"_s;
// Passed as an argument of its own after --perto, so these runs also show that a value starting
// with a minus sign is not taken for an option. The nearest station of the map made in init(),
// new1, lies about 18 km away.
const QString Campinas = u"-22.9056,-47.0608"_s;

using Result = ProgramResult;

// Keeps the array's order, so a comparison with a list of codes checks the sorting as well as the
// choice. An entry without a code gives an empty string, not a shorter list.
QStringList Codes(const QJsonArray &array)
{
    QStringList codes;
    for (const QJsonValue &value : array)
        codes << value.toObject().value(u"codigo"_s).toString();
    return codes;
}

// Lets the data tables write lists as plain literals, read as UTF-8. List({}) gives an empty list,
// which a row uses for "no further arguments".
QStringList List(std::initializer_list<const char *> items)
{
    QStringList list;
    for (const char *item : items)
        list << QString::fromUtf8(item);
    return list;
}

} // namespace

// QtTest calls init() and cleanup() around each test function and around each row of its data, so
// every row starts with a new archive, a new server and no cache. A test that needs a cached map
// must therefore make a run of its own first.
class TestGetStations : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void jsonNearestFirst_data();
    void jsonNearestFirst();
    void textListsTheCatalogOfToday();
    void rbmcFetchesTheNearestWithData();
    void rinex3NearestWithData();
    void mapStationsCanBeNamed();
    void descriptionsOfTheNearest();
    void farPointFetchesNothingUntilConfirmed_data();
    void farPointFetchesNothingUntilConfirmed();
    void descriptionsOfTheNearestWithData();
    void sourceThatAnswersServes_data();
    void sourceThatAnswersServes();
    void staleCacheServesWithoutServer();
    void withoutServerNorCache();
    void usageErrors_data();
    void usageErrors();

private:
    // Takes the list by value, because it adds --config to its own copy.
    Result run(QStringList arguments) const;

    // The tree that the server hands out. What the program under test reads or writes on its side
    // (settings, cache, destinations) goes to m_scratch instead, so a download never lands among
    // the served files.
    std::unique_ptr<QTemporaryDir> m_root;
    std::unique_ptr<QTemporaryDir> m_scratch;
    std::unique_ptr<FtpTestServer> m_server;
    // Path of the settings file that run() passes on. A test may write other contents to the same
    // path, as sourceThatAnswersServes does, and the next run uses them.
    QString m_config;
};

// The order matters: the files are on the disk before the server starts, and the settings are
// written last because they need the host of the running server. A failed check here keeps the
// test function from running.
void TestGetStations::init()
{
    m_root = std::make_unique<QTemporaryDir>();
    m_scratch = std::make_unique<QTemporaryDir>();
    using namespace StationMapFixture;
    // Five of these stations are also among the 150 that the program knows by itself; new1 is not,
    // so it shows what the map adds. The coordinates fix the order from Campinas: about 18 km to
    // new1, 80 to poli, 360 to ufpr, 385 to riod, 455 to ppte and 775 to braz.
    const QByteArray map = kmzOf(plainKml({
        {"poli", "Escola Politécnica", "São Paulo", "SP", -23.5556, -46.7303},
        {"ufpr", "UFPR", "Curitiba", "PR", -25.4484, -49.2310},
        {"riod", "IBGE Rio", "Rio de Janeiro", "RJ", -22.8178, -43.3064},
        {"ppte", "Unesp", "Presidente Prudente", "SP", -22.1199, -51.4085},
        {"braz", "Brasília", "Brasília", "DF", -15.9475, -47.8779},
        {"new1", "Nova", "Campinas", "SP", -23.0, -47.2},
    }));
    // The 2016 edition places alar alone, so a run that read the older map would give plainly
    // different answers. Day 245 of 2016 is 2016-09-01, a leap year's 244 days to the end of
    // August plus one. On that day ufpr, ppte and braz have no zip, while alar has one but no
    // place on the newest map.
    const QList<std::pair<QString, QByteArray>> files{
        {u"cartogramas/RBMC_2016.kmz"_s, kmzOf(plainKml({{"alar", "Velha", "Arapiraca", "AL", -9.7, -36.6}}))},
        {u"cartogramas/RBMC_2024.kmz"_s, map},
        {u"dados/2016/245/poli2451.zip"_s, FtpFixture::zipBytes("poli")},
        {u"dados/2016/245/riod2451.zip"_s, FtpFixture::zipBytes("riod")},
        {u"dados/2016/245/new12451.zip"_s, FtpFixture::zipBytes("new1")},
        {u"dados/2016/245/alar2451.zip"_s, FtpFixture::zipBytes("alar")},
        // RINEX 3 of that day: riod and ppte only, poli and new1 not.
        {u"dados_RINEX3/2016/245/RIOD00BRA_R_20162450000_01D_15S_MO.crx.gz"_s, FtpFixture::gzipBytes("riod")},
        {u"dados_RINEX3/2016/245/PPTE00BRA_R_20162450000_01D_15S_MO.crx.gz"_s, FtpFixture::gzipBytes("ppte")},
        {u"relatorio/Descritivo_NEW1.pdf"_s, "%PDF new1"},
        {u"relatorio/Descritivo_POLI.pdf"_s, "%PDF poli"},
    };
    for (const auto &[path, bytes] : files)
        QVERIFY(FtpFixture::writeFile(m_root->path(), Rbmc + path, bytes));
    // Serves the folder as it is on the disk, so files that a test adds to m_root later are served
    // too.
    m_server = std::make_unique<FtpTestServer>(m_root->path());
    QVERIFY2(m_server->isRunning(), qPrintable(m_server->errorString()));
    // One arg() call fills every %1, so all three hosts become the local server, and the empty
    // mirror list leaves no other address for orbits.
    m_config = m_scratch->filePath(u"servers.conf"_s);
    QVERIFY(FtpFixture::writeFile(m_scratch->path(), u"servers.conf"_s,
                                  u"[servidores]\nrbmc = %1\nigs = %1\nglonass = %1\nsp3-mirrors =\nconnect-timeout = 2\n"_s
                                      .arg(m_server->host())
                                      .toUtf8()));
}

void TestGetStations::cleanup()
{
    // Ends the server while its folder still exists; the next init() replaces m_root, which
    // deletes the old tree.
    m_server.reset();
}

Result TestGetStations::run(QStringList arguments) const
{
    // The settings file goes to every command, since without it the program would turn to its
    // built-in servers. A call that starts with --help gets none, and an empty list has no first
    // item to look at.
    if (!arguments.isEmpty() && arguments.first() != u"--help")
        arguments << u"--config"_s << m_config;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // A UTF-8 locale with a decimal point: the tests look for accented text and for "-23.55560" in
    // the output.
    environment.insert(u"LC_ALL"_s, u"C.UTF-8"_s);
    // The cache lies in the scratch folder, so no map read by one row, or by the user's own
    // program, serves another. usageErrors also relies on this path to see that no cache was made.
    environment.insert(TestSystem::UserCacheVariable(), m_scratch->filePath(u"cache"_s));
    return RunProgram(QStringLiteral(VANTOLO_GET_PROGRAM), arguments, environment, 60000);
}

void TestGetStations::jsonNearestFirst_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("codes");
    QTest::addColumn<QString>("hasData");   // one letter a station: s, n, or - for no key
    // The third nearest, ufpr, has no file on the day and is still listed, marked n. In the next
    // row --so-com-dados passes over it and riod, the next by distance, takes its place, so the
    // count applies to the stations left after that choice.
    QTest::newRow("the three nearest, with the day's data")
        << List({"--quantas", "3", "--data", "2016-09-01"}) << List({"new1", "poli", "ufpr"}) << u"ssn"_s;
    QTest::newRow("the three nearest of those with data")
        << List({"--quantas", "3", "--data", "2016-09-01", "--so-com-dados"}) << List({"new1", "poli", "riod"})
        << u"sss"_s;
    // new1 at about 18 km and poli at about 80 km are within the radius, ufpr at about 360 km is
    // not. Without a date the output must not hold the tem_dados key at all.
    QTest::newRow("within 100 km, no date") << List({"--raio", "100"}) << List({"new1", "poli"}) << u"--"_s;
    // Here --perto alone is enough and lists every station with coordinates; rbmc refuses the same
    // without a count or a radius, as usageErrors shows. The stations of the 150 that the map does
    // not place are left out.
    QTest::newRow("all positioned, by distance")
        << List({}) << List({"new1", "poli", "ufpr", "riod", "ppte", "braz"}) << u"------"_s;
}

void TestGetStations::jsonNearestFirst()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, codes);
    QFETCH(QString, hasData);
    const Result result = run(QStringList{u"estacoes"_s, u"--json"_s, u"--perto"_s, Campinas} + arguments);
    QVERIFY2(result.exitCode == 0, qPrintable(Describe(result)));
    const QJsonArray array = QJsonDocument::fromJson(result.out.toUtf8()).array();
    // Compared before the loop, because the loop reads hasData by the array's index: once the
    // codes agree, the array is as long as the row's expectations.
    QCOMPARE(Codes(array), codes);
    for (qsizetype i = 0; i < array.size(); ++i) {
        const QJsonObject object = array[i].toObject();
        QVERIFY(object.value(u"distancia_km"_s).isDouble());
        if (hasData[i] == u'-')
            QVERIFY(!object.contains(u"tem_dados"_s));
        else
            QCOMPARE(object.value(u"tem_dados"_s).toBool(), hasData[i] == u's');
    }
    // Every row must include poli, or indexOf gives -1 here. It is the station whose whole record
    // is checked; the distance at the end may differ by half a percent, so anything from about
    // 79.14 to 79.94 km passes.
    const QJsonObject poli = array[codes.indexOf(u"poli"_s)].toObject();
    QCOMPARE(poli.value(u"nome"_s).toString(), u"Escola Politécnica"_s);
    QCOMPARE(poli.value(u"municipio"_s).toString(), u"São Paulo"_s);
    QCOMPARE(poli.value(u"uf"_s).toString(), u"SP"_s);
    QCOMPARE(poli.value(u"latitude"_s).toDouble(), -23.5556);
    QCOMPARE(poli.value(u"longitude"_s).toDouble(), -46.7303);
    QCOMPARE(poli.value(u"no_mapa"_s).toBool(false), true);
    // Campinas to POLI: 79.54 km on the ellipsoid.
    QVERIFY(qAbs(poli.value(u"distancia_km"_s).toDouble() - 79.54) < 0.005 * 79.54);
}

// Without --perto the list keeps the catalog's order and includes stations that have no
// coordinates. The run fetches the map by itself, since init() left no cache.
void TestGetStations::textListsTheCatalogOfToday()
{
    const Result result = run({u"estacoes"_s, u"--data"_s, u"2016-09-01"_s});
    QVERIFY2(result.exitCode == 0, qPrintable(Describe(result)));
    const QStringList lines = Lines(result.out);
    // A heading, the 150 in their order, then the map's station the 150 lack.
    QCOMPARE(lines.size(), 1 + 150 + 1);
    // The last column exists because of --data and carries the date, so the "sim" and "não"
    // checked below are the answers for that day.
    QVERIFY2(lines[0].startsWith(u"CÓDIGO"_s) && lines[0].endsWith(u"DADOS EM 2016-09-01"_s), qPrintable(lines[0]));
    QVERIFY2(lines[1].startsWith(u"alar "_s) && lines[1].endsWith(u" sim"_s), qPrintable(lines[1]));
    // A station of the 150 that the map leaves out says so.
    const QStringList ambc = lines.filter(QRegularExpression(u"^ambc "_s));
    QVERIFY2(ambc.size() == 1 && ambc[0].contains(u"(fora do mapa da rede)"_s), qPrintable(ambc.join(u'|')));
    // With the heading at index 0, the 150 fill indexes 1 to 150, from alar to vico. Index 151 is
    // then new1, which the map alone provides.
    QVERIFY(lines[150].startsWith(u"vico "_s));
    QVERIFY2(lines[151].startsWith(u"new1 "_s) && lines[151].contains(u"Campinas/SP"_s), qPrintable(lines[151]));
    // value(0) gives an empty string when no line matches, so a missing poli fails the check below
    // with a message instead of reading past the list's end.
    const QString poli = lines.filter(QRegularExpression(u"^poli "_s)).value(0);
    QVERIFY2(poli.contains(u"Escola Politécnica"_s) && poli.contains(u"São Paulo/SP"_s)
                 && poli.contains(u"-23.55560"_s) && poli.endsWith(u" sim"_s),
             qPrintable(poli));
    // The map places ufpr but the day's folder holds no zip of it, so its line must end in "não".
    QVERIFY(lines.filter(QRegularExpression(u"^ufpr .* não$"_s)).size() == 1);
}

void TestGetStations::rbmcFetchesTheNearestWithData()
{
    const QString destination = m_scratch->filePath(u"dados"_s);
    // The message on standard error names the chosen stations nearest first, so new1 leads there,
    // while the downloads below follow the catalog's order and poli comes first. Both orders are
    // checked on purpose in this one run.
    const Result result = run({u"rbmc"_s, u"--perto"_s, Campinas, u"--quantas"_s, u"2"_s, u"--so-com-dados"_s,
                               u"--data"_s, u"2016-09-01"_s, u"--destino"_s, destination});
    QVERIFY2(result.exitCode == 0, qPrintable(Describe(result)));
    QVERIFY2(result.err.contains(u"estações escolhidas: new1 ("_s), qPrintable(result.err));
    // The window's order: the 150 first, then the map's others.
    QCOMPARE(Lines(result.out), (QStringList{StartLogLine(u"poli2451.zip"_s), DoneLogLine(u"poli2451.zip"_s),
                                             StartLogLine(u"new12451.zip"_s), DoneLogLine(u"new12451.zip"_s)}));
    QCOMPARE(QDir(destination).entryList(QDir::Files), List({"new12451.zip", "poli2451.zip"}));
}

// With --rinex3 the stations with data are those with a RINEX 3 file.
void TestGetStations::rinex3NearestWithData()
{
    const QString destination = m_scratch->filePath(u"rinex3"_s);
    // By the daily zips new1 would be the nearest with data, but neither it nor poli has a RINEX 3
    // file that day. Of riod and ppte, which do, riod is nearer: about 385 km against 455 km.
    const Result result = run({u"rbmc"_s, u"--perto"_s, Campinas, u"--quantas"_s, u"1"_s, u"--so-com-dados"_s,
                               u"--rinex3"_s, u"--data"_s, u"2016-09-01"_s, u"--destino"_s, destination});
    QVERIFY2(result.exitCode == 0, qPrintable(Describe(result)));
    QVERIFY2(result.err.contains(u"estações escolhidas: riod ("_s), qPrintable(result.err));
    QCOMPARE(QDir(destination).entryList(QDir::Files), List({"RIOD00BRA_R_20162450000_01D_15S_MO.crx.gz"}));
}

// A station of the map beyond the 150 can be named, and --todas takes it;
// a code the catalog does not know is a usage error.
void TestGetStations::mapStationsCanBeNamed()
{
    // The network's map read once, as the window or "estacoes" does.
    QCOMPARE(run({u"estacoes"_s}).exitCode, 0);
    const QString destination = m_scratch->filePath(u"nomeadas"_s);
    // The first run left the network's map in this test's cache, which is where new1 becomes a
    // known code.
    Result result = run({u"rbmc"_s, u"--estacoes"_s, u"new1,poli"_s, u"--data"_s, u"2016-09-01"_s, u"--destino"_s,
                         destination});
    QVERIFY2(result.exitCode == 0, qPrintable(Describe(result)));
    QCOMPARE(QDir(destination).entryList(QDir::Files), List({"new12451.zip", "poli2451.zip"}));

    // One unknown code refuses the whole command with status 2, although new1 beside it is known.
    result = run({u"rbmc"_s, u"--estacoes"_s, u"new1,qqqq"_s, u"--data"_s, u"2016-09-01"_s, u"--destino"_s,
                  destination});
    QCOMPARE(result.exitCode, 2);
    QVERIFY2(result.err.contains(u"estação desconhecida: qqqq"_s), qPrintable(result.err));

    // The same destination as before, so new1 counts as already present, which proves that --todas
    // includes it. vico has no file on the server and gets its error line; the exit status is left
    // unchecked.
    result = run({u"rbmc"_s, u"--todas"_s, u"--data"_s, u"2016-09-01"_s, u"--destino"_s, destination});
    QVERIFY2(result.out.contains(PresentLogLine(u"new12451.zip"_s)), qPrintable(Describe(result)));
    QVERIFY2(result.out.contains(ErrorLogLine(u"vico2451.zip"_s)), qPrintable(result.out));
}

// A point far from every station (the mid-Atlantic): every command warns;
// one that downloads fetches nothing until --longe confirms the point.
void TestGetStations::farPointFetchesNothingUntilConfirmed_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("stored");   // in the destination
    const QStringList rbmc{u"rbmc"_s, u"--perto"_s, u"-20,-20"_s, u"--quantas"_s, u"1"_s, u"--data"_s, u"2016-09-01"_s};
    QTest::newRow("rbmc stops") << rbmc << 1 << QStringList();
    QTest::newRow("rbmc with --longe") << rbmc + QStringList{u"--longe"_s} << 0 << List({"riod2451.zip"});
    // The radius of 5000 km does take in riod, roughly 2400 km away. The run therefore stops
    // because the point is far from every station, not because the choice is empty.
    QTest::newRow("descritivos stops")
        << QStringList{u"descritivos"_s, u"--perto"_s, u"-20,-20"_s, u"--raio"_s, u"5000"_s} << 1 << QStringList();
    QTest::newRow("estacoes only warns") << QStringList{u"estacoes"_s, u"--perto"_s, u"-20,-20"_s, u"--quantas"_s, u"1"_s}
                                         << 0 << QStringList();
}

void TestGetStations::farPointFetchesNothingUntilConfirmed()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QStringList, stored);
    const QString destination = m_scratch->filePath(u"longe"_s);
    // Only the commands that download get a destination; estacoes has nothing to store.
    if (arguments.first() != u"estacoes")
        arguments << u"--destino"_s << destination;
    const Result result = run(arguments);
    QVERIFY2(result.exitCode == exitCode, qPrintable(Describe(result)));
    QVERIFY2(result.err.contains(u"vantolo-get: atenção: a estação mais próxima (riod) fica a "_s), qPrintable(result.err));
    // Ties the message to the status: it must appear when the run stops and must be absent when
    // --longe or a mere listing lets it go on.
    QCOMPARE(result.err.contains(u"nada foi baixado"_s), exitCode != 0);
    if (exitCode != 0)
        QVERIFY2(result.err.contains(u"repita com --longe"_s), qPrintable(result.err));
    // A folder that was never made lists as empty, so this holds for estacoes and for the runs
    // that stopped before creating anything.
    QCOMPARE(QDir(destination).entryList(QDir::Files), stored);
}

void TestGetStations::descriptionsOfTheNearest()
{
    const QString destination = m_scratch->filePath(u"descritivos"_s);
    // The point is given in degrees and minutes with hemisphere letters: 55/60 and 4/60 make it
    // -22.9167, -47.0667. From there new1 and poli are the stations within 100 km. No date is
    // given, since the sheets belong to stations and not to days.
    const Result result = run({u"descritivos"_s, u"--perto"_s, u"22°55'S 47°04'W"_s, u"--raio"_s, u"100"_s,
                               u"--destino"_s, destination});
    QVERIFY2(result.exitCode == 0, qPrintable(Describe(result)));
    QCOMPARE(QDir(destination).entryList(QDir::Files), List({"Descritivo_NEW1.pdf", "Descritivo_POLI.pdf"}));
}

// The sheets of the nearest stations that have data on the day: near
// Curitiba, ufpr has no file on 2016-09-01, so poli comes first.
void TestGetStations::descriptionsOfTheNearestWithData()
{
    const QString destination = m_scratch->filePath(u"descritivos-com-dados"_s);
    // ufpr is only about 4 km from this point, so the result depends on --so-com-dados looking at
    // the day's files. Of the stations with data, poli at about 331 km comes just before new1 at
    // about 342 km.
    const Result result = run({u"descritivos"_s, u"--perto"_s, u"-25.43,-49.27"_s, u"--quantas"_s, u"1"_s,
                               u"--so-com-dados"_s, u"--data"_s, u"2016-09-01"_s, u"--destino"_s, destination});
    QVERIFY2(result.exitCode == 0, qPrintable(Describe(result)));
    QVERIFY2(result.err.contains(u"estações escolhidas: poli ("_s), qPrintable(result.err));
    QCOMPARE(QDir(destination).entryList(QDir::Files), List({"Descritivo_POLI.pdf"}));
}

void TestGetStations::sourceThatAnswersServes_data()
{
    QTest::addColumn<QString>("servers");   // {closed}: a port that refuses; {up}: the server
    // Two addresses in one value: when the first refuses, the second is tried. The other row gives
    // a single refusing address, so there the answer can come only from the mirror and its extra
    // folder.
    QTest::newRow("the archive's second way") << u"rbmc = {closed}, {up}\n"_s;
    QTest::newRow("a mirror under a path") << u"rbmc = {closed}\nrbmc-mirrors = ftp://{up}/espelho/\n"_s;
}

// With the archive's first source refusing, the network's map and the
// day's stations with data come from the source that answers.
void TestGetStations::sourceThatAnswersServes()
{
    QFETCH(QString, servers);
    // Started and stopped at once to obtain a local address on which nothing listens any more, so
    // that a connection is refused quickly instead of running into the time-out.
    FtpTestServer closed(m_root->path());
    QVERIFY(closed.isRunning());
    closed.stop();
    // The mirror keeps the same tree under its path.
    QDirIterator files(m_root->filePath(Rbmc), QDir::Files, QDirIterator::Subdirectories);
    // The copies go to espelho, outside the folder being walked, so the walk does not meet its own
    // copies. Both rows get the mirror's tree, though just one of them names it.
    while (files.hasNext()) {
        const QString path = QDir(m_root->path()).relativeFilePath(files.next());
        QFile file(m_root->filePath(path));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(FtpFixture::writeFile(m_root->path(), u"espelho/"_s + path, file.readAll()));
    }
    // Each placeholder becomes the host of a test server: the one just stopped or the one init()
    // started.
    servers.replace(u"{closed}"_s, closed.host()).replace(u"{up}"_s, m_server->host());
    // Replaces the file that m_config names, so run() needs no change. The arg() call belongs to
    // the last literal alone and leaves the row's own text untouched.
    QVERIFY(FtpFixture::writeFile(m_scratch->path(), u"servers.conf"_s,
                                  (u"[servidores]\n"_s + servers + u"igs = %1\nglonass = %1\nsp3-mirrors =\nconnect-timeout = 2\n"_s
                                       .arg(m_server->host())).toUtf8()));
    const Result result = run({u"estacoes"_s, u"--json"_s, u"--perto"_s, Campinas, u"--quantas"_s, u"2"_s,
                               u"--so-com-dados"_s, u"--data"_s, u"2016-09-01"_s});
    QVERIFY2(result.exitCode == 0, qPrintable(Describe(result)));
    // A map that could not be read would be reported here; the run must pass the refusing source
    // without a complaint.
    QVERIFY2(!result.err.contains(u"mapa da rede"_s), qPrintable(result.err));
    const QJsonArray array = QJsonDocument::fromJson(result.out.toUtf8()).array();
    // The order needs the map's coordinates, and tem_dados needs the day's files, so together they
    // show that both were read from the source that answers.
    QCOMPARE(Codes(array), List({"new1", "poli"}));
    for (const QJsonValue &station : array)
        QVERIFY(station.toObject().value(u"tem_dados"_s).toBool(false));
}

void TestGetStations::staleCacheServesWithoutServer()
{
    QCOMPARE(run({u"estacoes"_s}).exitCode, 0);
    // The cache was read 31 days ago, and the server is gone now.
    const QString cache = TestSystem::UserCacheFolderIn(m_scratch->filePath(u"cache"_s)) + u"/Vantolo/estacoes-rbmc.json"_s;
    // Only the time of reading is changed; the stations stored by the first run stay as they were
    // and have to serve the second.
    QFile file(cache);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    file.close();
    // insert() replaces the value under an existing key, so the rest of the record keeps its form.
    root.insert(u"consultado"_s, QDateTime::currentDateTimeUtc().addDays(-31).toString(Qt::ISODate));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QJsonDocument(root).toJson());
    file.close();
    // Stopped after the first run filled the cache and before the second, which finds an old map
    // and no way to renew it. It must still answer with status 0 and say on standard error that
    // the map was not updated.
    m_server->stop();
    const Result result = run({u"estacoes"_s, u"--json"_s, u"--perto"_s, Campinas, u"--quantas"_s, u"1"_s});
    QVERIFY2(result.exitCode == 0, qPrintable(Describe(result)));
    QCOMPARE(Codes(QJsonDocument::fromJson(result.out.toUtf8()).array()), List({"new1"}));
    QVERIFY2(result.err.contains(u"o mapa da rede não foi atualizado"_s), qPrintable(result.err));
}

void TestGetStations::withoutServerNorCache()
{
    // init() made a new scratch folder, so with the server stopped there is neither a map to fetch
    // nor one in the cache. Only the built-in list of 150 codes remains.
    m_server->stop();
    const Result codes = run({u"estacoes"_s, u"--json"_s});
    QVERIFY2(codes.exitCode == 0, qPrintable(Describe(codes)));
    const QJsonArray array = QJsonDocument::fromJson(codes.out.toUtf8()).array();
    QCOMPARE(array.size(), 150);
    // isNull() is true for a JSON null and false for a key that is absent, so the latitude must be
    // written out as null.
    QVERIFY(array.first().toObject().value(u"latitude"_s).isNull());
    QVERIFY2(codes.err.contains(u"só os códigos das estações são conhecidos"_s), qPrintable(codes.err));
    // Distance needs coordinates, so here the run fails, with status 1 rather than 2 because the
    // command line itself is right.
    const Result nearest = run({u"estacoes"_s, u"--perto"_s, Campinas});
    QCOMPARE(nearest.exitCode, 1);
    QVERIFY2(nearest.err.contains(u"as coordenadas das estações não são conhecidas"_s), qPrintable(nearest.err));
    QVERIFY(nearest.out.isEmpty());
}

void TestGetStations::usageErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    // The expected text begins with the program's name because the test compares the start of
    // standard error.
    QTest::newRow("count without a point") << List({"estacoes", "--quantas", "3"})
                                           << u"vantolo-get: --quantas e --raio vão com --perto LAT,LON"_s;
    QTest::newRow("a point that is no point") << List({"estacoes", "--perto", "Campinas"})
                                              << u"vantolo-get: ponto inválido em --perto: \"Campinas\""_s;
    // The same --perto is enough for estacoes, which only lists; a command that downloads must be
    // told how many stations or how far.
    QTest::newRow("rbmc near without how many")
        << List({"rbmc", "--perto", "-22.9,-47.06", "--data", "2016-09-01", "--destino", "/tmp/x"})
        << u"vantolo-get: com --perto, diga quantas estações (--quantas N) ou até que distância (--raio KM)"_s;
    QTest::newRow("stations and a point")
        << List({"descritivos", "--estacoes", "alar", "--perto", "-1,-2", "--quantas", "1", "--destino", "/tmp/x"})
        << u"vantolo-get: use --estacoes ou --perto, não as duas"_s;
}

void TestGetStations::usageErrors()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    const Result result = run(arguments);
    QCOMPARE(result.exitCode, 2);
    QVERIFY2(result.err.startsWith(message), qPrintable(result.err));
    // The hint names the command that was typed, taken from the first argument, so each row must
    // begin with its command.
    QVERIFY2(result.err.contains(u"Use \"vantolo-get %1 --help\""_s.arg(arguments.first())), qPrintable(result.err));
    QVERIFY(result.out.isEmpty());
    // Nothing was asked of the server.
    QVERIFY(!QDir(m_scratch->filePath(u"cache"_s)).exists());
}

// Runs the tests with a core application and no window system. The class is declared in this
// source file, which is why its moc output is included below.
QTEST_GUILESS_MAIN(TestGetStations)
#include "tst_getstations.moc"
