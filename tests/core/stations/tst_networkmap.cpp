// The network's map: KML as IBGE and others write it, the KMZ around it,
// and the catalog of today made from it.
#include "StationMapFixture.h"
#include "core/stations/StationCatalog.h"
#include "core/stations/NetworkMap.h"
#include "core/stations/StateBorders.h"
#include "core/stations/StationCatalogToday.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using StationMapFixture::Codes;
using StationMapFixture::codesOf;

namespace {

// Tests the reading of station maps from KML and from KMZ archives, the merging of a map into the
// fixed list of stations, and the loading of Brazil's borders from the chart file. Where a test
// has a _data function beside it, that one fills a table and Qt Test runs the test once for every
// row, which it takes in with QFETCH. The inputs are built in memory by StationMapFixture, but for
// the borders, which come from the carried chart and damaged copies of it. For bad input the tests
// expect an empty result together with a reason in Portuguese. The tests share no state, so a row
// or a test can be run alone.
const StationInfo *find(const QList<StationInfo> &stations, const QString &code)
{
    // The pointer returned leads into the caller's own list, so it holds only while that list
    // lives unchanged. With a code twice in the list, the first entry is returned.
    for (const StationInfo &station : stations) {
        if (station.code == code)
            return &station;
    }
    // A null pointer means the code is absent: callers check it, or have compared the whole list
    // of codes first.
    return nullptr;
}

} // namespace

// Qt Test runs the private slots in the order declared and does not count those ending in _data as
// tests. A new table needs both slots, with names that differ by that ending alone.
class TestNetworkMap : public QObject {
    Q_OBJECT

private slots:
    void oddKmlPlacemarks_data();
    void oddKmlPlacemarks();
    void oddKmlLeavesOutWhatIsNoStation();
    void ibgeMapNamesAsPeopleWriteThem_data();
    void ibgeMapNamesAsPeopleWriteThem();
    void longFieldsAreCut_data();
    void longFieldsAreCut();
    void unreadableKml_data();
    void unreadableKml();
    void kmzHoldsTheDocument_data();
    void kmzHoldsTheDocument();
    void damagedKmz_data();
    void damagedKmz();
    void catalogOfTodayKeepsTheFixedOrder();
    void carriedBordersAreBrazilAndItsStates();
    void damagedBordersFile_data();
    void damagedBordersFile();
};

// Every row looks for one station in the same document, which writes each placemark in another
// way. An empty name means that the placemark gives none and that the reader must not make one up.
void TestNetworkMap::oddKmlPlacemarks_data()
{
    // The columns' types and order must match both the values streamed into the rows and the types
    // named in QFETCH. Plain literals become QString read as UTF-8, so the accents hold.
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("city");
    QTest::addColumn<QString>("state");
    QTest::addColumn<double>("latitude");
    QTest::addColumn<double>("longitude");
    QTest::newRow("HTML table in CDATA") << "alar" << "" << "Arapiraca" << "AL" << -9.7498 << -36.6533;
    QTest::newRow("prefixed namespace, ExtendedData")
        << "poli" << "Escola Politécnica" << "São Paulo" << "SP" << -23.5556 << -46.7303;
    QTest::newRow("code in a longer name, escaped HTML")
        << "ppte" << "Presidente Prudente" << "Presidente Prudente" << "SP" << -22.1199 << -51.4085;
    QTest::newRow("entities, lines of key and value") << "vico" << "" << "Viçosa" << "MG" << -20.7615 << -42.8698;
    QTest::newRow("SchemaData, a station the 150 lack")
        << "new1" << "Nova Estação" << "Natal" << "RN" << -5.8364 << -35.2077;
}

void TestNetworkMap::oddKmlPlacemarks()
{
    QFETCH(QString, code);
    QFETCH(QString, name);
    QFETCH(QString, city);
    QFETCH(QString, state);
    QFETCH(double, latitude);
    QFETCH(double, longitude);
    QString error;
    const QList<StationInfo> stations = StationsOfKml(StationMapFixture::oddKml(), &error);
    // Checked before the search, so that a document refused as a whole shows its reason rather
    // than a missing station.
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const StationInfo *station = find(stations, code);
    // On failure the message lists the codes that were read, which tells a station left out from
    // one read under another code.
    QVERIFY2(station, qPrintable(codesOf(stations).join(u',')));
    QCOMPARE(station->name, name);
    QCOMPARE(station->city, city);
    QCOMPARE(station->state, state);
    // QCOMPARE takes two doubles as equal within about one part in 10^12, so the last bit of the
    // parsed number does not matter.
    QCOMPARE(station->latitude, latitude);
    QCOMPARE(station->longitude, longitude);
}

void TestNetworkMap::oddKmlLeavesOutWhatIsNoStation()
{
    QString error;
    const QList<StationInfo> stations = StationsOfKml(StationMapFixture::oddKml(), &error);
    // Not the line, the office, the point without a position, nor ALAR's
    // second placemark (the first one counts).
    QCOMPARE(codesOf(stations), (Codes({"alar", "poli", "ppte", "vico", "new1"})));
    // The codes alone cannot tell which of ALAR's two placemarks was kept, but the position can.
    // No null check is needed, as the comparison above ends the test when alar is missing.
    QCOMPARE(find(stations, QStringLiteral("alar"))->latitude, -9.7498);
}

// The map writes everything in capitals and the rows hold the spelling wanted: small letters
// within words and for "da", capitals kept for acronyms such as USP, UFPR and UFV, and a capital
// after a hyphen, as in São-José.
void TestNetworkMap::ibgeMapNamesAsPeopleWriteThem_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("place");
    QTest::newRow("name from NM_RBMC, not the numeric id") << "poli" << "Escola Politécnica da USP" << "São Paulo/SP";
    QTest::newRow("an institution's acronym stays") << "ufpr" << "Universidade Federal do Paraná - UFPR"
                                                    << "Curitiba/PR";
    QTest::newRow("foreign station: no UF, the code as id") << "igm1" << "Instituto Geográfico Militar"
                                                             << "Buenos Aires";
    // This station's entry has an empty name and the id 91201, which must not take the name's
    // place.
    QTest::newRow("no name field: none rather than a number") << "bele" << "" << "Belém/PA";
    QTest::newRow("a town of two parts") << "mgub" << "Uberlândia" << "Uberlândia/MG";
    QTest::newRow("acronym after a slash") << "mgu1" << "Uberlândia/UFU" << "Uberlândia/MG";
    QTest::newRow("acronym in parentheses, hyphenated town") << "spj1" << "Campus (UFV) São-José" << "Viçosa/MG";
}

void TestNetworkMap::ibgeMapNamesAsPeopleWriteThem()
{
    QFETCH(QString, code);
    QFETCH(QString, name);
    QFETCH(QString, place);
    // All seven stations are in the map for every row, and the code picks the one to check. A new
    // row needs an entry here and a higher count below.
    const QByteArray kml = StationMapFixture::ibgeKml({
        {"poli", "93237", "ESCOLA POLITÉCNICA DA USP", "SÃO PAULO", "SP", -23.5556, -46.7303},
        {"ufpr", "91105", "UNIVERSIDADE FEDERAL DO PARANÁ - UFPR", "CURITIBA", "PR", -25.4484, -49.2309},
        {"igm1", "IGM1", "INSTITUTO GEOGRÁFICO MILITAR", "BUENOS AIRES", "", -34.5722, -58.4395},
        {"bele", "91201", "", "BELÉM", "PA", -1.4088, -48.4626},
        {"mgub", "93370", "UBERLÂNDIA", "UBERLÂNDIA", "MG", -18.9189, -48.2556},
        {"mgu1", "93371", "UBERLÂNDIA/UFU", "UBERLÂNDIA", "MG", -18.9180, -48.2550},
        {"spj1", "93372", "CAMPUS (UFV) SÃO-JOSÉ", "VIÇOSA", "MG", -20.7615, -42.8698},
    });
    // IBGE's KMZ holds wms.kml, and no doc.kml.
    QString error;
    const QList<StationInfo> stations = StationsOfKmz(StationMapFixture::kmzOf(kml, QStringLiteral("wms.kml")), &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(stations.size(), 7);
    const StationInfo *station = find(stations, code);
    QVERIFY(station);
    QCOMPARE(station->name, name);
    // place() joins town and state with a slash, as in Curitiba/PR; igm1 has no state and gives
    // the town alone, with no slash left over.
    QCOMPARE(station->place(), place);
}

void TestNetworkMap::longFieldsAreCut_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expectedName");
    QTest::addColumn<QString>("city");
    QTest::addColumn<QString>("expectedCity");
    // 1000 times five characters, less the last space, makes 4999.
    const QString sede = QStringLiteral("Sede ").repeated(1000).trimmed();
    QTest::newRow("short fields stay") << QStringLiteral("Sede") << QStringLiteral("Sede") << QStringLiteral("Arapiraca")
                                       << QStringLiteral("Arapiraca");
    // The limit is 200 units and the space left at the cut goes too. For the name, 200 units are
    // 40 times "Sede ", which trimmed leaves 199; for the town, 20 times "Arapiraca ", again 199.
    QTest::newRow("name and town of pages") << sede << sede.left(200).trimmed() << QStringLiteral("Arapiraca ").repeated(500)
                                            << QStringLiteral("Arapiraca ").repeated(20).trimmed();
    // 199 units then a character of two: it goes whole.
    const QString clef = QStringLiteral("\U0001D11E");
    // The name has 199 + 10 × 2 = 219 units. A plain cut at 200 would keep the first half of a
    // surrogate pair, which is no valid character, so 199 units are expected.
    QTest::newRow("a character of two units at the cut") << QStringLiteral("x").repeated(199) + clef.repeated(10)
                                                         << QStringLiteral("x").repeated(199) << QStringLiteral("Natal")
                                                         << QStringLiteral("Natal");
}

// A map's names and towns are bounded, however long the map writes them.
void TestNetworkMap::longFieldsAreCut()
{
    QFETCH(QString, name);
    QFETCH(QString, expectedName);
    QFETCH(QString, city);
    QFETCH(QString, expectedCity);
    // The fields are escaped so that a name with & or < would still give well-formed XML, and
    // written as UTF-8, which XML assumes when nothing is declared. The code stands before the
    // dash and is not part of the name, so the 200 units count from after "ALAR - ". KML puts the
    // longitude first.
    const QByteArray kml = "<kml><Document><Placemark><name>ALAR - " + name.toHtmlEscaped().toUtf8()
        + "</name><ExtendedData><Data name=\"municipio\"><value>" + city.toHtmlEscaped().toUtf8()
        + "</value></Data><Data name=\"uf\"><value>AL</value></Data></ExtendedData>"
          "<Point><coordinates>-36.6533,-9.7498,0</coordinates></Point></Placemark></Document></kml>";
    QString error;
    const QList<StationInfo> stations = StationsOfKml(kml, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // Must come before the indexing below: a failed QCOMPARE leaves the test, so stations[0] is
    // not reached on an empty list.
    QCOMPARE(stations.size(), 1);
    QCOMPARE(stations[0].code, QStringLiteral("alar"));
    QCOMPARE(stations[0].name, expectedName);
    QCOMPARE(stations[0].city, expectedCity);
    QCOMPARE(stations[0].state, QStringLiteral("AL"));
}

void TestNetworkMap::unreadableKml_data()
{
    QTest::addColumn<QByteArray>("kml");
    QTest::addColumn<QString>("reason");
    QTest::newRow("not XML") << QByteArray("PK\x03\x04 garbage") << "não pôde ser lido";
    // The cut leaves elements open, so the XML is not well formed. Whatever was read before the
    // cut must not be returned.
    QTest::newRow("cut short") << StationMapFixture::oddKml().left(900) << "não pôde ser lido";
    // Well-formed KML with a valid point, whose name has four letters as the codes here do. It
    // must still not pass for a station, and the reason differs from that for a file that cannot
    // be parsed.
    QTest::newRow("no station")
        << QByteArray("<kml><Document><Placemark><name>Sede</name><Point><coordinates>1,2</coordinates></Point>"
                      "</Placemark></Document></kml>")
        << "nenhuma estação";
}

void TestNetworkMap::unreadableKml()
{
    QFETCH(QByteArray, kml);
    QFETCH(QString, reason);
    QString error;
    QVERIFY(StationsOfKml(kml, &error).isEmpty());
    QVERIFY2(error.contains(reason), qPrintable(error));
}

void TestNetworkMap::kmzHoldsTheDocument_data()
{
    QTest::addColumn<QByteArray>("kmz");
    // All rows hold the same document, so only the archive around it varies.
    const QByteArray kml = StationMapFixture::oddKml();
    QTest::newRow("doc.kml first") << StationMapFixture::kmzOf(kml);
    QTest::newRow("another name") << StationMapFixture::kmzOf(kml, QStringLiteral("RBMC_2024.kml"));
    // doc.kml wins over a KML that comes before it.
    QTest::newRow("doc.kml after another KML") << StationMapFixture::zipOf(
        {{QStringLiteral("legenda.kml"), QByteArray("<kml/>")}, {QStringLiteral("doc.kml"), kml}});
}

void TestNetworkMap::kmzHoldsTheDocument()
{
    QFETCH(QByteArray, kmz);
    // Stops here if the fixture made no archive, so that the reader is not blamed for it.
    QVERIFY(!kmz.isEmpty());
    QString error;
    const QList<StationInfo> stations = StationsOfKmz(kmz, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // The five stations of oddKml(). The empty legenda.kml has none, so the count also tells which
    // document was read.
    QCOMPARE(stations.size(), 5);
}

void TestNetworkMap::damagedKmz_data()
{
    QTest::addColumn<QByteArray>("kmz");
    QTest::addColumn<QString>("reason");
    const QByteArray good = StationMapFixture::kmzOf(StationMapFixture::oddKml());
    // A copy of its own: the first write detaches it, and good stays whole for the rows that cut
    // it.
    QByteArray flipped = good;
    // Changes bytes 60 to 199. XOR with a value other than zero alters every one of them, and the
    // second bound keeps the index inside a shorter archive.
    for (qsizetype i = 60; i < 200 && i < flipped.size(); ++i)
        flipped[i] = char(flipped[i] ^ 0x5a);   // inside the compressed document
    QTest::newRow("empty file") << QByteArray() << "KMZ";
    QTest::newRow("not a zip") << QByteArray("<html>erro 404</html>") << "não é um KMZ";
    // A zip keeps its directory at the end, so this cut loses it along with part of the document.
    QTest::newRow("cut in the document") << good.left(good.size() / 3) << "KMZ";
    QTest::newRow("bytes changed") << flipped << "KMZ";
    QTest::newRow("no KML inside") << StationMapFixture::zipOf({{QStringLiteral("leiame.txt"), "oi"}}) << "nenhum documento KML";
}

void TestNetworkMap::damagedKmz()
{
    QFETCH(QByteArray, kmz);
    QFETCH(QString, reason);
    QString error;
    QVERIFY(StationsOfKmz(kmz, &error).isEmpty());
    QVERIFY2(error.contains(reason), qPrintable(error));
}

void TestNetworkMap::catalogOfTodayKeepsTheFixedOrder()
{
    QString error;
    const QList<StationInfo> map = StationsOfKml(StationMapFixture::oddKml(), &error);
    // The map's five stations plus one make six. Of these alar, poli, ppte and vico are among the
    // fixed codes and fill their entries; aaa1 and new1 are not, hence the + 2 below.
    QList<StationInfo> extra = map;
    StationInfo other;
    other.code = QStringLiteral("aaa1");   // sorts before every fixed code
    // First in the map as well as in the alphabet, so a catalog that followed either order would
    // put it at the front and shift every fixed index.
    extra.prepend(other);
    const QList<StationInfo> catalog = CatalogOfToday(extra);
    QCOMPARE(catalog.size(), StationCodes().size() + 2);
    QCOMPARE(codesOf(catalog).mid(0, StationCodes().size()), StationCodes());
    QCOMPARE(codesOf(catalog).mid(StationCodes().size()), (Codes({"aaa1", "new1"})));
    QCOMPARE(catalog.first().city, QStringLiteral("Arapiraca"));   // alar, with what the map says
    // A fixed station that the map lacks keeps its entry, without a position. The index from
    // StationCodes() fits the catalog because both begin with the same codes in the same order.
    QVERIFY(!catalog[StationCodes().indexOf(QStringLiteral("braz"))].hasPosition());
    // Without a map: the 150 alone, with nothing but their codes.
    QCOMPARE(codesOf(CatalogOfToday({})), StationCodes());
    // This is still the catalog made with the map. Positions are written with five decimals, so
    // -9.7498 becomes -9.74980.
    QCOMPARE(StationDescription(catalog.first()), QStringLiteral("Arapiraca/AL — -9.74980, -36.65330"));
}

// The borders the program carries, made from gmt-dcw's chart at build time:
// Brazil's outline and its 27 states, each line's coordinates where they
// belong, from Chuí to Monte Caburaí and from Acre to the islands.
void TestNetworkMap::carriedBordersAreBrazilAndItsStates()
{
    QString error;
    const QList<QList<GeoPoint>> borders = BrazilBorders(DefaultChartFile(), kBordersStepDegrees, &error);
    QVERIFY2(!borders.isEmpty(), qPrintable(error));
    // One outline and 27 states give at least 28 lines; there may be more, as one area can take
    // several.
    QVERIFY(borders.size() >= 28);
    qsizetype points = 0;
    bool nearSantos = false;
    // Each extreme starts at the opposite end of its range, so the first point replaces all four.
    double south = 90, north = -90, west = 180, east = -180;
    for (const QList<GeoPoint> &line : borders) {
        QVERIFY(line.size() >= 2);
        points += line.size();
        for (const GeoPoint &point : line) {
            // True once any point lies within 0.1° of 23.99° S, 46.3° W. South and west are
            // negative, hence the additions.
            nearSantos = nearSantos || (std::abs(point.latitude + 23.99) < 0.1 && std::abs(point.longitude + 46.3) < 0.1);
            south = std::min(south, point.latitude);
            north = std::max(north, point.latitude);
            west = std::min(west, point.longitude);
            east = std::max(east, point.longitude);
        }
        // Thinned: no two points in a row within the step in both coordinates,
        // but for a line's last.
        for (qsizetype i = 1; i + 1 < line.size(); ++i)
            QVERIFY(std::abs(line[i].latitude - line[i - 1].latitude) >= kBordersStepDegrees
                    || std::abs(line[i].longitude - line[i - 1].longitude) >= kBordersStepDegrees);
    }
    QVERIFY(nearSantos);
    // The extremes are bounded on both sides: falling short means that part of the border is
    // missing, going beyond means a stray or misread point.
    QVERIFY2(south < -33.6 && south > -34.0, qPrintable(QString::number(south)));   // Chuí
    QVERIFY2(north > 5.1 && north < 5.4, qPrintable(QString::number(north)));       // Monte Caburaí
    QVERIFY2(west < -73.8 && west > -74.1, qPrintable(QString::number(west)));      // Acre
    QVERIFY2(east > -29.5 && east < -28.5, qPrintable(QString::number(east)));      // the islands of Trindade
    // The count guards the thinning: far more points would mean it was not done, far fewer that
    // lines were lost.
    QVERIFY2(points > 30'000 && points < 40'000, qPrintable(QString::number(points)));
}

void TestNetworkMap::damagedBordersFile_data()
{
    QFile carried(DefaultChartFile());
    QVERIFY(carried.open(QIODevice::ReadOnly));
    // The damaged rows are made from the carried chart itself, so each differs from a good file
    // only in what its name says.
    const QByteArray good = carried.readAll();
    QTest::addColumn<QByteArray>("content");   // null: no file
    QTest::addColumn<double>("step");
    QTest::addColumn<QString>("reason");
    QTest::newRow("no file") << QByteArray() << kBordersStepDegrees << "não pôde ser lido";
    // Empty but not null, unlike the row above: the test writes a file of zero bytes.
    QTest::newRow("empty") << QByteArray("") << kBordersStepDegrees << "não é um arquivo de fronteiras";
    QTest::newRow("another format") << QByteArray("CDF\x01") + good.mid(4) << kBordersStepDegrees
                                    << "não é um arquivo de fronteiras";
    // The length 2 is needed to keep the zero byte. Without it the text would end at the zero, one
    // byte would replace two, and all that follows would shift.
    QTest::newRow("a later version") << good.left(4) + QByteArray("\x02\x00", 2) + good.mid(6) << kBordersStepDegrees
                                     << "não é um arquivo de fronteiras";
    QTest::newRow("cut in the header") << good.left(10) << kBordersStepDegrees << "não é um arquivo de fronteiras";
    QTest::newRow("cut in the middle") << good.left(good.size() / 2) << kBordersStepDegrees << "danificado";
    QTest::newRow("cut by one byte") << good.chopped(1) << kBordersStepDegrees << "danificado";
    QTest::newRow("bytes after the end") << good + QByteArray(1, '\0') << kBordersStepDegrees << "danificado";
    // The first area's code, BR, made BX.
    QByteArray renamed = good;
    // Index 18, the second letter of the code, with B just before it at 17. The first two terms
    // are the 4 bytes and the 2 that the rows above replace. A change in the header's layout must
    // be followed here.
    renamed[4 + 2 + 2 + 8 + 1 + 1] = 'X';
    QTest::newRow("another area") << renamed << kBordersStepDegrees << "não traz o Brasil";
    // The file is whole, but its points were thinned at build time for one step, so asking for
    // another is refused.
    QTest::newRow("another step asked") << good << 0.05 << "traz pontos a cada 0.02°, não a cada 0.05°";
}

// A file that is not whole gives no borders and says why: never part of them.
void TestNetworkMap::damagedBordersFile()
{
    QFETCH(QByteArray, content);
    QFETCH(double, step);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile file(dir.filePath(QStringLiteral("fronteiras.bin")));
    // For the null row nothing is written, and the path names a file that does not exist.
    if (!content.isNull()) {
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(content), content.size());
        // Closing flushes QFile's buffer, so that the reader finds all the bytes on the disk.
        file.close();
    }
    QString error;
    QVERIFY(BrazilBorders(file.fileName(), step, &error).isEmpty());
    QVERIFY2(error.contains(reason) && error.contains(file.fileName()), qPrintable(error));
}

// No application object is made, as nothing here needs an event loop.
QTEST_APPLESS_MAIN(TestNetworkMap)
#include "tst_networkmap.moc"
