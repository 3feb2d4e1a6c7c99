// Points as surveyors write them, great-circle distances and the nearest
// stations.
#include "core/stations/Geodesy.h"
#include "core/stations/StationCatalogToday.h"

#include <QTest>

#include <cmath>

namespace {

// Lets the rows list station codes as plain literals; the codes are ASCII, so Latin-1 is enough.
QStringList Codes(std::initializer_list<const char *> codes)
{
    QStringList list;
    for (const char *code : codes)
        list << QString::fromLatin1(code);
    return list;
}

// Sets only the code and the position; the other fields keep the defaults of StationInfo.
StationInfo station(const char *code, double latitude, double longitude)
{
    StationInfo info;
    info.code = QString::fromLatin1(code);
    info.latitude = latitude;
    info.longitude = longitude;
    return info;
}

// Station positions near those of the real stations with these codes.
QList<StationInfo> fixtureStations()
{
    // Ten stations have a position and stand in no order of distance, so a result in the right
    // order must come from sorting. vico's NaN compares false with every number and would upset a
    // sort if it were not left out first.
    return {
        station("poli", -23.5556, -46.7303), station("riod", -22.8178, -43.3064), station("braz", -15.9475, -47.8779),
        station("poal", -30.0740, -51.1198), station("ufpr", -25.4484, -49.2310), station("naus", -3.0229, -60.0550),
        station("recf", -8.0510, -34.9516),  station("ppte", -22.1199, -51.4085), station("cuib", -15.5553, -56.0698),
        station("salv", -13.0035, -38.5121), station("vico", qQNaN(), qQNaN()),   // no position: never near
    };
}

// Keeps the order of the list, so comparing the codes also checks the sorting.
QStringList codesOf(const QList<StationDistance> &list)
{
    QStringList codes;
    for (const StationDistance &d : list)
        codes << d.station.code;
    return codes;
}

} // namespace

// Parsing, distance, search and warning are tested apart. The search and warning tests share the
// fixture stations, so moving one of those can change the rows of several tests.
class TestGeodesy : public QObject {
    Q_OBJECT

private slots:
    void parsesPoint_data();
    void parsesPoint();
    void refusesPoint_data();
    void refusesPoint();
    void distanceAgreesWithEllipsoid_data();
    void distanceAgreesWithEllipsoid();
    void nearestStations_data();
    void nearestStations();
    void stationsWithinRadius();
    void farPointsAreQuestioned_data();
    void farPointsAreQuestioned();
};

void TestGeodesy::parsesPoint_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("latitude");
    QTest::addColumn<double>("longitude");
    const double lat = -(22 + 40 / 60.0 + 48 / 3600.0);   // 22°40'48"S = -22.68
    QTest::newRow("decimal with comma") << "-22.68, -45.00" << -22.68 << -45.0;
    QTest::newRow("decimal without blank") << "-22.68,-45" << -22.68 << -45.0;
    // A comma between digits is a decimal mark here because the blank already separates the two
    // values.
    QTest::newRow("decimal comma, blank between") << "-22,68 -45,00" << -22.68 << -45.0;
    // Three commas with two roles: the one followed by a blank separates, the other two are
    // decimal marks.
    QTest::newRow("decimal comma, comma between") << "-22,68, -45,5" << -22.68 << -45.5;
    // Read as 10.20 this would be a single value and no point, so the comma separates two whole
    // numbers.
    QTest::newRow("whole degrees, one comma") << "10,20" << 10.0 << 20.0;
    QTest::newRow("semicolon") << " -22.68 ; -45 " << -22.68 << -45.0;
    QTest::newRow("plus sign north") << "+5.5, -60" << 5.5 << -60.0;
    QTest::newRow("DMS with letters after") << "22°40'48\"S 45°00'00\"W" << lat << -45.0;
    // A letter may stand before its coordinate as well as after it; S and W make the value
    // negative in both places.
    QTest::newRow("DMS letters before") << "S 22°40'48\" W 45°0'0\"" << lat << -45.0;
    QTest::newRow("DMS with signs") << "-22°40'48\" -45°00'00\"" << lat << -45.0;
    QTest::newRow("DMS prime symbols") << "22°40′48″S, 45°00′00″W" << lat << -45.0;
    // Typed with the ordinal sign for degrees and two apostrophes for seconds. O is oeste, so the
    // longitude is west and negative.
    QTest::newRow("DMS ordinal sign as degree") << "22º40'48''S 45º00'00''O" << lat << -45.0;
    // Without symbols the numbers count by position as degrees, minutes and seconds, and the
    // letter closes each coordinate.
    QTest::newRow("DMS blanks only") << "22 40 48 S 45 0 0 W" << lat << -45.0;
    // With neither letters nor symbols, six numbers are split into two groups of three, each with
    // its sign on the degrees.
    QTest::newRow("DMS blanks and signs") << "-22 40 48 -45 0 0" << lat << -45.0;
    // 36 seconds are 36/3600 = 0.01 degree, hence -45.01.
    QTest::newRow("DMS decimal seconds, comma") << "22°40'48,0\"S 45°00'36,0\"W" << lat << -45.01;
    // The last part given may have decimals: 40.8/60 = 0.68. The longitude has degrees alone.
    QTest::newRow("minutes only") << "22°40.8'S 45°W" << lat << -45.0;
    // Letters outrank the order: the value with S is the latitude although it comes second.
    QTest::newRow("longitude first by letters") << "45°00'00\"W 22°40'48\"S" << lat << -45.0;
    // L is leste, so the longitude is positive: 10 + 15/60 = 10.25.
    QTest::newRow("north and east (leste)") << "2°30'N 10°15'L" << 2.5 << 10.25;
}

void TestGeodesy::parsesPoint()
{
    QFETCH(QString, text);
    QFETCH(double, latitude);
    QFETCH(double, longitude);
    GeoPoint point;
    QString error;
    QVERIFY2(ParsePoint(text, &point, &error), qPrintable(error));
    // 1e-9 degree is about 0.1 mm on the ground, enough to absorb the rounding of the sums but no
    // error of parsing.
    QVERIFY2(std::fabs(point.latitude - latitude) < 1e-9, qPrintable(QString::number(point.latitude, 'f', 10)));
    QVERIFY2(std::fabs(point.longitude - longitude) < 1e-9, qPrintable(QString::number(point.longitude, 'f', 10)));
}

void TestGeodesy::refusesPoint_data()
{
    // The reason is a fragment of the Portuguese message, so the wording around it can change
    // without breaking a row.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("reason");
    QTest::newRow("empty") << "   " << "vazio";
    QTest::newRow("one value") << "-22.68" << "dois valores";
    QTest::newRow("three values") << "-22.68, -45, 3" << "dois valores";
    QTest::newRow("words") << "São Paulo" << "inesperado";
    QTest::newRow("latitude beyond 90") << "-95, -45" << "latitude";
    QTest::newRow("longitude beyond 180") << "-22, 190" << "longitude";
    // Minutes stop at 59; 60 is refused instead of being carried over to 23 degrees.
    QTest::newRow("60 minutes") << "22°60'S 45°W" << "59";
    // Sign and letter both give the hemisphere, so having both is refused even where they agree.
    QTest::newRow("sign and letter") << "-22°S 45°W" << "sinal";
    // N and S both mark a latitude, which leaves the point without a longitude.
    QTest::newRow("two latitudes") << "22°S 45°N" << "hemisfério";
    QTest::newRow("minutes before degrees") << "40'22°S 45°W" << "ordem";
}

void TestGeodesy::refusesPoint()
{
    QFETCH(QString, text);
    QFETCH(QString, reason);
    // Start values that no row contains, to show that a refused text leaves the caller's point as
    // it was.
    GeoPoint point{1.0, 2.0};
    QString error;
    QVERIFY(!ParsePoint(text, &point, &error));
    QVERIFY2(error.contains(reason), qPrintable(error));
    QCOMPARE(point.latitude, 1.0);   // untouched
}

void TestGeodesy::distanceAgreesWithEllipsoid_data()
{
    // Reference: geodesic distances on the GRS80 ellipsoid (Vincenty's
    // inverse formula) between these city centres. The sphere of the mean
    // radius stays within 0.5 % of them for these lines; along a meridian
    // close to the equator (Belém to Brasília) it is 0.53 % long.
    QTest::addColumn<double>("lat1");
    QTest::addColumn<double>("lon1");
    QTest::addColumn<double>("lat2");
    QTest::addColumn<double>("lon2");
    QTest::addColumn<double>("geodesicKm");
    QTest::newRow("São Paulo - Rio de Janeiro") << -23.5505 << -46.6333 << -22.9068 << -43.1729 << 361.261;
    QTest::newRow("Brasília - São Paulo") << -15.7939 << -47.8828 << -23.5505 << -46.6333 << 868.586;
    QTest::newRow("Porto Alegre - Recife") << -30.0346 << -51.2177 << -8.0476 << -34.8770 << 2971.817;
    QTest::newRow("Manaus - Fortaleza") << -3.1190 << -60.0217 << -3.7319 << -38.5267 << 2389.465;
    QTest::newRow("Curitiba - Porto Alegre") << -25.4284 << -49.2733 << -30.0346 << -51.2177 << 545.224;
    QTest::newRow("Brasília - Manaus") << -15.7939 << -47.8828 << -3.1190 << -60.0217 << 1932.485;
    QTest::newRow("Presidente Prudente - São Paulo") << -22.1207 << -51.3925 << -23.5505 << -46.6333 << 513.495;
    QTest::newRow("Cuiabá - Salvador") << -15.6014 << -56.0979 << -12.9714 << -38.5014 << 1920.162;
    QTest::newRow("Manaus - Porto Alegre") << -3.1190 << -60.0217 << -30.0346 << -51.2177 << 3120.394;
}

void TestGeodesy::distanceAgreesWithEllipsoid()
{
    QFETCH(double, lat1);
    QFETCH(double, lon1);
    QFETCH(double, lat2);
    QFETCH(double, lon2);
    QFETCH(double, geodesicKm);
    const double km = DistanceKm({lat1, lon1}, {lat2, lon2});
    // The limit is relative: for São Paulo - Rio de Janeiro, 0.5 % of 361.261 km allows about 1.8
    // km.
    QVERIFY2(std::fabs(km - geodesicKm) / geodesicKm < 0.005, qPrintable(QString::number(km, 'f', 3)));
    // The same either way.
    QCOMPARE(DistanceKm({lat2, lon2}, {lat1, lon1}), km);
}

void TestGeodesy::nearestStations_data()
{
    QTest::addColumn<double>("latitude");
    QTest::addColumn<double>("longitude");
    QTest::addColumn<int>("count");
    QTest::addColumn<QStringList>("nearest");
    QTest::addColumn<double>("firstKm");   // geodesic to the first, on the ellipsoid
    QTest::newRow("Campinas") << -22.9056 << -47.0608 << 3 << Codes({"poli", "ufpr", "riod"}) << 79.537;
    QTest::newRow("Goiânia") << -16.6869 << -49.2648 << 2 << Codes({"braz", "ppte"}) << 169.295;
    QTest::newRow("Florianópolis") << -27.5954 << -48.5480 << 4 << Codes({"ufpr", "poal", "poli", "ppte"}) << 247.426;
    QTest::newRow("on a station") << -8.0510 << -34.9516 << 1 << Codes({"recf"}) << 0.0;
    // Asking for 50 gives the ten stations with a position, nearest first, without padding and
    // without vico.
    QTest::newRow("more than there are") << -3.0 << -60.0 << 50
                                        << Codes({"naus", "cuib", "braz", "ppte", "salv",
                                                       "poli", "ufpr", "recf", "riod", "poal"})
                                        << 6.618;
}

void TestGeodesy::nearestStations()
{
    QFETCH(double, latitude);
    QFETCH(double, longitude);
    QFETCH(int, count);
    QFETCH(QStringList, nearest);
    QFETCH(double, firstKm);
    const QList<StationDistance> found = NearestStations(fixtureStations(), {latitude, longitude}, count);
    QCOMPARE(codesOf(found), nearest);
    // Equal distances are allowed; only a step back towards the point is wrong.
    for (qsizetype i = 1; i < found.size(); ++i)
        QVERIFY(found[i - 1].km <= found[i].km);
    // On a station the expected distance is 0 and 0.5 % of it would allow nothing, so at least
    // 0.001 km (1 m) is granted. For Campinas the relative part rules: 0.005 * 79.537 is about 0.4
    // km.
    QVERIFY2(std::fabs(found.first().km - firstKm) <= qMax(0.005 * firstKm, 0.001),
             qPrintable(QString::number(found.first().km, 'f', 3)));
}

void TestGeodesy::stationsWithinRadius()
{
    const GeoPoint campinas{-22.9056, -47.0608};
    const QList<StationDistance> all = ByDistance(fixtureStations(), campinas);
    // Also makes sure that the indexes 1 and 2 used below exist.
    QCOMPARE(all.size(), 10);   // vico has no position
    // A radius just past the second station takes the first two only.
    const double radius = (all[1].km + all[2].km) / 2;
    // The radius lies midway between the second and third stations, so the result does not depend
    // on whether the limit itself counts as inside.
    QCOMPARE(codesOf(StationsWithin(fixtureStations(), campinas, radius)), (Codes({"poli", "ufpr"})));
    // The nearest station is about 80 km away, so a radius of 1 km finds none.
    QVERIFY(StationsWithin(fixtureStations(), campinas, 1.0).isEmpty());
}

// A point far from every station is questioned, and a swapped one named.
void TestGeodesy::farPointsAreQuestioned_data()
{
    QTest::addColumn<double>("latitude");
    QTest::addColumn<double>("longitude");
    QTest::addColumn<QString>("warning");   // a part of it; empty: none
    // braz is roughly 170 km away, which is near enough for no warning.
    QTest::newRow("Goiânia: near the network") << -16.68 << -49.26 << QString();
    // Far out at sea as given, but exchanging the two numbers brings it back near braz, so the
    // warning names the swap.
    QTest::newRow("Goiânia swapped") << -49.26 << -16.68 << QStringLiteral("com latitude e longitude trocadas");
    // Latitude and longitude are equal, so exchanging them gives the same far point and a swap
    // cannot be the explanation.
    QTest::newRow("the mid-Atlantic") << -20.0 << -20.0 << QStringLiteral("confira o ponto, latitude primeiro");
}

void TestGeodesy::farPointsAreQuestioned()
{
    QFETCH(double, latitude);
    QFETCH(double, longitude);
    QFETCH(QString, warning);
    const QString said = FarPointWarning(fixtureStations(), {latitude, longitude});
    // contains() is true for an empty text whatever was said, so the row without a warning needs
    // an exact comparison.
    if (warning.isEmpty())
        QCOMPARE(said, QString());
    else
        QVERIFY2(said.contains(warning), qPrintable(said));
    // Picks out the mid-Atlantic row by its latitude; the literal arrives unchanged, so == holds.
    // If that row moves, this number must move with it.
    if (latitude == -20.0)
        QVERIFY2(!said.contains(QStringLiteral("trocadas")), qPrintable(said));
}

// No application object is created: the code tested here only calculates and needs no event loop.
QTEST_APPLESS_MAIN(TestGeodesy)
#include "tst_geodesy.moc"
