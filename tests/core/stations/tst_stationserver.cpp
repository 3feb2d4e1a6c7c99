// The catalog of today against a local FTP server standing in for the RBMC
// archive: the cache of the network's map, and which stations have a file
// on a day.
#include "FtpTestServer.h"
#include "StationMapFixture.h"
#include "TestSystem.h"
#include "core/transfer/TransferService.h"
#include "core/stations/StationCatalog.h"
#include "core/stations/DayAvailability.h"
#include "core/stations/StationCache.h"
#include "core/stations/StationMapUpdate.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using StationMapFixture::Codes;
using StationMapFixture::codesOf;

namespace {

// Tests the cached station map and the listing of a day's files against a local FTP server. Before
// every test init() fills a fresh folder with maps, serves it and points the settings at it;
// update() then runs one map update to its end and returns the outcome. The tests steer that
// outcome by the files in the folder, by stopping the server and by the time they hand to
// update(). Only the cache file carries anything from one update to the next, and cleanup()
// removes it, since its folder outlives the single test. The test of dates needs none of this.
const QString kMaps = QStringLiteral("informacoes_sobre_posicionamento_geodesico/rbmc/cartogramas/");
const QString kData = QStringLiteral("informacoes_sobre_posicionamento_geodesico/rbmc/dados/");

// A file that cannot be opened gives empty bytes, the same as an empty one. The tests that compare
// the cache before and after therefore first check that an update succeeded.
QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestStationServer : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void readsTheNewestMapIntoTheCache();
    void youngCacheAsksNothing();
    void oldCacheOfTheSameMapIsRenewed();
    void damagedMapKeepsThePreviousCache_data();
    void damagedMapKeepsThePreviousCache();
    void withoutServerTheCacheServes();
    void withoutServerNorCacheNothingIsInForce();
    void cacheLivesInTheUsersCacheFolder();
    void stationsWithFileOnTheDay_data();
    void stationsWithFileOnTheDay();
    void dateOfYearAndDay_data();
    void dateOfYearAndDay();

private:
    // Without a time the update goes by the real clock; a time in the future makes the cache look
    // old.
    MapUpdateOutcome update(const QDateTime &now = {});
    QString cacheFile() const { return m_cache.filePath(QStringLiteral("Vantolo/estacoes-rbmc.json")); }

    // Held by pointer so that init() can replace it, which deletes the folder of the test before.
    // The server is declared later and so is destroyed first, while its folder still exists.
    std::unique_ptr<QTemporaryDir> m_root;
    QTemporaryDir m_cache;
    std::unique_ptr<FtpTestServer> m_server;
    AppSettings m_settings;
};

void TestStationServer::init()
{
    m_root = std::make_unique<QTemporaryDir>();
    QVERIFY(m_root->isValid());
    using namespace StationMapFixture;
    // The older map also has ALAR, under another name and position and with no other station, so
    // reading the wrong map shows in the codes.
    const QByteArray old = kmzOf(plainKml({{"alar", "Antiga", "Arapiraca", "AL", -9.0, -36.0}}));
    QVERIFY(FtpFixture::writeFile(m_root->path(), kMaps + QStringLiteral("RBMC_2016.kmz"), old));
    QVERIFY(FtpFixture::writeFile(m_root->path(), kMaps + QStringLiteral("RBMC_2024.kmz"), kmzOf(oddKml())));
    // The latest year of all, but not a KMZ: the choice of the newest map must pass it over.
    QVERIFY(FtpFixture::writeFile(m_root->path(), kMaps + QStringLiteral("RBMC_2025.pdf"), "%PDF"));
    m_server = std::make_unique<FtpTestServer>(m_root->path());
    QVERIFY2(m_server->isRunning(), qPrintable(m_server->errorString()));
    m_settings = AppSettings::fromBuild();
    // Only the host is replaced. The folders stay those of the build's settings, so kMaps and
    // kData must agree with them.
    m_settings.rbmcHost = m_server->host();
}

void TestStationServer::cleanup()
{
    m_server.reset();
    QDir(m_cache.filePath(QStringLiteral("Vantolo"))).removeRecursively();
}

MapUpdateOutcome TestStationServer::update(const QDateTime &now)
{
    // A new service and a new update for each call, so no open connection or remembered state
    // helps the next one.
    TransferService ftp(m_settings.fetch);
    StationMapUpdate update(ftp, m_settings, cacheFile());
    if (now.isValid())
        update.setNow(now);
    QEventLoop loop;
    MapUpdateOutcome outcome;
    // Connected before start(), so the signal cannot be missed. The outcome is copied out because
    // the update ends with this function.
    connect(&update, &StationMapUpdate::finished, &loop, [&](const MapUpdateOutcome &result) {
        outcome = result;
        loop.quit();
    });
    update.start();
    // Relies on finished coming after start() has returned, even when nothing is fetched: a quit()
    // before exec() has no effect, and the loop would then wait for ever.
    loop.exec();
    return outcome;
}

void TestStationServer::readsTheNewestMapIntoTheCache()
{
    const MapUpdateOutcome outcome = update();
    QVERIFY2(outcome.reason.isEmpty(), qPrintable(outcome.reason));
    QCOMPARE(outcome.kind, MapUpdateOutcome::Kind::Updated);
    QVERIFY(outcome.cache);
    QCOMPARE(outcome.cache->source, QStringLiteral("RBMC_2024.kmz"));
    QCOMPARE(codesOf(outcome.cache->stations), (Codes({"alar", "poli", "ppte", "vico", "new1"})));
    // Read back from the disk, to show that what was stored equals what was handed over.
    const std::optional<StationMapCache> stored = ReadStationCache(cacheFile());
    QVERIFY(stored);
    QCOMPARE(stored->stations, outcome.cache->stations);
    QCOMPARE(stored->sourceSize, contentOf(m_root->filePath(kMaps + QStringLiteral("RBMC_2024.kmz"))).size());
    // Only the cache is left beside it: no map, no temporary file.
    QCOMPARE(QDir(m_cache.filePath(QStringLiteral("Vantolo"))).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("estacoes-rbmc.json")});
}

void TestStationServer::youngCacheAsksNothing()
{
    QCOMPARE(update().kind, MapUpdateOutcome::Kind::Updated);
    // With the server stopped, any request would fail, so Fresh shows that the cache's age alone
    // decided.
    m_server->stop();
    const MapUpdateOutcome outcome = update(QDateTime::currentDateTimeUtc().addDays(StationCacheMaxAgeDays - 1));
    QCOMPARE(outcome.kind, MapUpdateOutcome::Kind::Fresh);
    QVERIFY(outcome.cache);
    QCOMPARE(outcome.cache->stations.size(), 5);
}

void TestStationServer::oldCacheOfTheSameMapIsRenewed()
{
    QCOMPARE(update().kind, MapUpdateOutcome::Kind::Updated);
    const QDateTime later = QDateTime::currentDateTimeUtc().addDays(StationCacheMaxAgeDays + 1);
    const MapUpdateOutcome outcome = update(later);
    // Listed with the same size and time: not fetched again.
    QCOMPARE(outcome.kind, MapUpdateOutcome::Kind::Renewed);
    // Compared in whole seconds, so a stored time without milliseconds also passes.
    QCOMPARE(ReadStationCache(cacheFile())->checked.toSecsSinceEpoch(), later.toSecsSinceEpoch());
    // The map was fetched more than the maximum age before this time, but checked one day before
    // it. Fresh therefore shows that the renewal counts from the check.
    QCOMPARE(update(later.addDays(1)).kind, MapUpdateOutcome::Kind::Fresh);
}

void TestStationServer::damagedMapKeepsThePreviousCache_data()
{
    QTest::addColumn<QByteArray>("newest");
    QTest::addColumn<QString>("reason");
    const QByteArray kmz = StationMapFixture::kmzOf(StationMapFixture::oddKml());
    QTest::newRow("cut short") << kmz.left(kmz.size() / 2) << "KMZ";
    QTest::newRow("a web page") << QByteArray("<html>manutenção</html>") << "não é um KMZ";
    QTest::newRow("no station") << StationMapFixture::kmzOf("<kml><Document/></kml>") << "nenhuma estação";
    // Never kept, never read into memory.
    QTest::newRow("bigger than any map") << QByteArray((32 << 20) + 1, 'x') << "passa de 32 MB";
}

void TestStationServer::damagedMapKeepsThePreviousCache()
{
    QFETCH(QByteArray, newest);
    QFETCH(QString, reason);
    // Puts a good cache in place first, which the failure below must leave alone.
    QCOMPARE(update().kind, MapUpdateOutcome::Kind::Updated);
    const QByteArray before = contentOf(cacheFile());
    QVERIFY(FtpFixture::writeFile(m_root->path(), kMaps + QStringLiteral("RBMC_2025.kmz"), newest));
    // One day past the maximum age, as otherwise the update would not look at the server and the
    // damaged map would go unnoticed.
    const MapUpdateOutcome outcome = update(QDateTime::currentDateTimeUtc().addDays(StationCacheMaxAgeDays + 1));
    QCOMPARE(outcome.kind, MapUpdateOutcome::Kind::Failed);
    QVERIFY2(outcome.reason.contains(QStringLiteral("RBMC_2025.kmz")) && outcome.reason.contains(reason),
             qPrintable(outcome.reason));
    // A failed update still hands over the cache in force, here the one from the 2024 map.
    QVERIFY(outcome.cache);
    QCOMPARE(outcome.cache->source, QStringLiteral("RBMC_2024.kmz"));
    // Equal byte for byte: not even the time of the last check moves, so a failure does not make
    // the cache look young.
    QCOMPARE(contentOf(cacheFile()), before);
    QCOMPARE(QDir(m_cache.filePath(QStringLiteral("Vantolo"))).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("estacoes-rbmc.json")});
}

void TestStationServer::withoutServerTheCacheServes()
{
    QCOMPARE(update().kind, MapUpdateOutcome::Kind::Updated);
    const QByteArray before = contentOf(cacheFile());
    m_server->stop();
    const MapUpdateOutcome outcome = update(QDateTime::currentDateTimeUtc().addDays(StationCacheMaxAgeDays + 1));
    QCOMPARE(outcome.kind, MapUpdateOutcome::Kind::Failed);
    // The failure comes at the listing of the maps' folder, before any map is chosen, so the
    // reason names the folder and not a file.
    QVERIFY2(outcome.reason.contains(QStringLiteral("pasta dos mapas")), qPrintable(outcome.reason));
    QVERIFY(outcome.cache);
    QCOMPARE(outcome.cache->stations.size(), 5);
    QCOMPARE(contentOf(cacheFile()), before);
}

void TestStationServer::withoutServerNorCacheNothingIsInForce()
{
    m_server->stop();
    const MapUpdateOutcome outcome = update();
    QCOMPARE(outcome.kind, MapUpdateOutcome::Kind::Failed);
    QVERIFY(!outcome.cache);
    // A failure must not leave an empty cache file behind for a later run to find.
    QVERIFY(!QFile::exists(cacheFile()));
}

void TestStationServer::cacheLivesInTheUsersCacheFolder()
{
    const QByteArray variable = TestSystem::UserCacheVariable().toLatin1();
    // qgetenv() gives null for a variable that is not set, and empty for one set to nothing; the
    // restoring below keeps the two apart.
    const QByteArray saved = qgetenv(variable.constData());
    qputenv(variable.constData(), m_cache.path().toUtf8());
    const QString path = DefaultStationCacheFile();
    // Put back before the comparison, since a failed QCOMPARE returns at once and would leave the
    // changed variable to the tests that follow.
    if (saved.isNull())
        qunsetenv(variable.constData());
    else
        qputenv(variable.constData(), saved);
    QCOMPARE(path, TestSystem::UserCacheFolderIn(m_cache.path()) + QStringLiteral("/Vantolo/estacoes-rbmc.json"));
}

void TestStationServer::stationsWithFileOnTheDay_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<bool>("folderMissing");
    // 2016 is a leap year: January to August have 244 days, so September 1 is day 245.
    QTest::newRow("day 245") << QDate(2016, 9, 1) << Codes({"alar", "vico"}) << false;
    QTest::newRow("day 5, folder 005") << QDate(2016, 1, 5) << Codes({"poli"}) << false;
    QTest::newRow("a day without folder") << QDate(2016, 1, 6) << QStringList() << true;
}

void TestStationServer::stationsWithFileOnTheDay()
{
    QFETCH(QDate, date);
    QFETCH(QStringList, present);
    QFETCH(bool, folderMissing);
    const QString day245 = kData + QStringLiteral("2016/245/");
    // Only the first two count. spar2441 carries day 244, ppte2450 ends in 0 instead of 1, and
    // leiame.txt is no daily file.
    for (const char *name : {"alar2451.zip", "vico2451.zip", "spar2441.zip", "ppte2450.zip", "leiame.txt"})
        QVERIFY(FtpFixture::writeFile(m_root->path(), day245 + QLatin1String(name), "PK"));
    // A folder named like a daily file is not one.
    QVERIFY(QDir(m_root->path()).mkpath(day245 + QStringLiteral("braz2451.zip")));
    QVERIFY(FtpFixture::writeFile(m_root->path(), kData + QStringLiteral("2016/005/poli0051.zip"), "PK"));

    TransferService ftp(m_settings.fetch);
    QEventLoop loop;
    ListingResult listing;
    // The callback refers to locals of this test, which stay alive because exec() below waits for
    // it.
    ListFolder(ftp, QUrl(DayFolderUrl(m_settings, date)), &loop, [&](ListingResult result) {
        listing = std::move(result);
        loop.quit();
    }, DayFolderBounds());
    loop.exec();
    // Tells a day without a folder from a folder without matching files; the set of stations is
    // empty for both.
    QCOMPARE(listing.folderMissing, folderMissing);
    QSet<QString> expected(present.cbegin(), present.cend());
    QCOMPARE(StationsWithFile(listing.entries, date, StationCodes()), expected);
}

void TestStationServer::dateOfYearAndDay_data()
{
    QTest::addColumn<QString>("year");
    QTest::addColumn<QString>("day");
    QTest::addColumn<QDate>("date");
    QTest::newRow("full fields") << "2016" << "245" << QDate(2016, 9, 1);
    // Blanks may pad the day on the left, but a blank in the year, as in the row "year not full",
    // makes the date invalid.
    QTest::newRow("day written by the picker") << "2016" << "  5" << QDate(2016, 1, 5);
    QTest::newRow("day typed with zeros") << "2016" << "005" << QDate(2016, 1, 5);
    // Day 366 exists in leap years alone, so the same number gives December 31 for 2016 and no
    // date for 2017.
    QTest::newRow("leap day 366") << "2016" << "366" << QDate(2016, 12, 31);
    QTest::newRow("366 in a common year") << "2017" << "366" << QDate();
    QTest::newRow("day 0") << "2016" << "000" << QDate();
    QTest::newRow("year not full") << "201 " << "245" << QDate();
    QTest::newRow("empty day") << "2016" << "   " << QDate();
}

void TestStationServer::dateOfYearAndDay()
{
    QFETCH(QString, year);
    QFETCH(QString, day);
    QFETCH(QDate, date);
    QCOMPARE(DateOfYearAndDay(year, day), date);
}

// Makes a QCoreApplication without a GUI, which the event loops and the network need.
QTEST_GUILESS_MAIN(TestStationServer)
#include "tst_stationserver.moc"
