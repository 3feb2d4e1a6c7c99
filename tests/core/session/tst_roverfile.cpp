// The rover's observation file read as it streams, in every form it comes
// in: what a session is made from (the point, the first and last epochs in
// GPS time, the interval) and why a file cannot make one.
#include "CrinexTestEncoder.h"
#include "RinexTestWriter.h"

#include "core/session/RoverFile.h"
#include "core/unpack/CrinexDecoder.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <archive.h>
#include <archive_entry.h>

#include <cmath>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

// The folder comes from a macro set by the build; it must be a string literal for QStringLiteral
// to take it.
QString Fixture(const QString &name)
{
    return QStringLiteral(VANTOLO_ROVER_FIXTURES) + u'/' + name;
}

// QVERIFY returns without a value, so it cannot be used in a function that returns one. A fixture
// that cannot be read ends the whole program instead of giving an empty row.
QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    return file.readAll();
}

// Builds an archive in memory with libarchive. setUp chooses the format and filter and must run
// before the archive is opened; the members are then written in the order given, which lets a test
// decide which one a reader meets first.
QByteArray Write(const std::function<void(archive *)> &setUp, const QList<std::pair<QByteArray, QByteArray>> &members)
{
    // The buffer does not grow while libarchive writes, so it must be large enough from the start:
    // 64 KB, and for each member twice its size and 1 KB. A member of 100000 bytes gives 266560.
    qsizetype capacity = 1 << 16;
    for (const auto &m : members)
        capacity += m.second.size() * 2 + 1024;
    QByteArray out(capacity, Qt::Uninitialized);
    size_t used = 0;
    archive *a = archive_write_new();
    setUp(a);
    archive_write_open_memory(a, out.data(), size_t(out.size()), &used);
    for (const auto &[name, data] : members) {
        archive_entry *entry = archive_entry_new();
        archive_entry_set_pathname(entry, name.constData());
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_size(entry, data.size());
        archive_entry_set_perm(entry, 0644);
        archive_write_header(a, entry);
        archive_write_data(a, data.constData(), size_t(data.size()));
        archive_entry_free(entry);
    }
    // Closing writes what the filter still holds and the zip's directory at the end, so `used` is
    // final only after it. Cutting the buffer any earlier would give a damaged archive.
    archive_write_close(a);
    archive_write_free(a);
    out.truncate(qsizetype(used));
    return out;
}

QByteArray Zip(const QList<std::pair<QByteArray, QByteArray>> &members)
{
    return Write([](archive *a) { archive_write_set_format_zip(a); }, members);
}

// The raw format adds no container of its own, so the result is the data passed through the filter
// alone, as a plain .gz or .Z file is. The member's name does not matter here.
QByteArray Filtered(const QByteArray &data, int (*filter)(archive *))
{
    return Write([filter](archive *a) {
        filter(a);
        archive_write_set_format_raw(a);
    }, {{"data", data}});
}

// Holds a GPS clock reading in a QDateTime marked UTC, with no leap seconds applied. RoverFile's
// times are compared in this form, and their milliseconds since 1970 are counted from the same
// digits.
QDateTime Gps(int y, int mo, int d, int h, int mi, int s = 0, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), QTimeZone::utc());
}

// A rover of 2024-01-01 from 00:00:00 at the given interval, of `epochs`
// epochs, the header's INTERVAL left out when intervalInHeader is false.
QByteArray SyntheticRover(int version, int epochs, int interval, bool intervalInHeader = true)
{
    rinex::SkyOptions sky;
    sky.version = version;
    sky.epochs = epochs;
    sky.interval = interval;
    QByteArray text = rinex::SyntheticRinex(sky);
    const QByteArray position = rinex::HeaderLine(" -3976219.5082  3382372.5671  3652512.9849", "APPROX POSITION XYZ");
    // The replacements look for whole header lines and change nothing if one is not found, so they
    // must match what SyntheticRinex writes. The position is put in after the marker; everyForm
    // checks that it is read.
    text.replace(rinex::HeaderLine("TEST", "MARKER NAME"), QByteArray(rinex::HeaderLine("ROVR", "MARKER NAME") + position));
    // The number is set in ten columns like the one it replaces: an interval of 5 becomes "
    // 5.000". When it is not wanted the whole line goes, not just its value.
    text.replace(rinex::HeaderLine("    30.000", "INTERVAL"),
                 intervalInHeader ? rinex::HeaderLine(QByteArray::number(interval).rightJustified(6) + ".000", "INTERVAL")
                                  : QByteArray());
    return text;
}

} // namespace

class TestRoverFile : public QObject {
    Q_OBJECT

private slots:
    void realRover();
    void everyForm_data();
    void everyForm();
    void decodedTextAgreesWithTheReader();
    void intervalFromTheEpochsWhenTheHeaderHasNone();
    void timeSystems_data();
    void timeSystems();
    void eventRecordsAreNoEpochs();
    void filesThatMakeNoSession_data();
    void filesThatMakeNoSession();
    void geodeticOfEcef();

private:
    // Puts the bytes in the tests' shared folder and returns the path for the reader. A file of
    // the same name is overwritten, as happens with the rows of everyForm that share one.
    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

    // Lives as long as the test object, so a path from write() stays good for the whole test, and
    // the files go away at the end.
    QTemporaryDir m_dir;
};

void TestRoverFile::realRover()
{
    // GEONET 0759, 2005-04-02 00:00-01:00 GPS at 30 s; its receiver steers
    // its clock, so some epochs fall 5 ms after the second.
    const RoverFile rover = ReadRoverFile(Fixture(u"07590920.05o"_s));
    QVERIFY2(rover.ok(), qPrintable(rover.reason));
    QCOMPARE(rover.version, u"2.10"_s);
    QCOMPARE(rover.timeSystem, u"GPS"_s);
    QCOMPARE(rover.marker, u"0759"_s);
    QCOMPARE(rover.receiver, u"TRIMBLE 5700"_s);
    QCOMPARE(rover.antenna, u"TRM29659.00"_s);
    QVERIFY(rover.hasPosition);
    // A twentieth of a degree is about 5 km: enough to show that the right coordinates were read
    // and converted, not a measure of their accuracy. geodeticOfEcef checks that.
    QVERIFY(qAbs(rover.point.latitude - 35.17) < 0.05);
    QVERIFY(qAbs(rover.point.longitude - 139.62) < 0.05);
    QCOMPARE(rover.first, Gps(2005, 4, 2, 0, 0));
    QCOMPARE(rover.last, Gps(2005, 4, 2, 0, 59, 30, 5));
    QCOMPARE(rover.epochs, 120);
    // Exactly 30, although steps to and from the epochs that are 5 ms late differ from it.
    QCOMPARE(rover.intervalSeconds, 30.0);
    QVERIFY(rover.hasEpochAt(Gps(2005, 4, 2, 0, 30).toMSecsSinceEpoch()));
    // Half a step from its neighbours, so no tolerance for a steered clock may accept it; the next
    // check asks for one full step past the last epoch.
    QVERIFY(!rover.hasEpochAt(Gps(2005, 4, 2, 0, 30, 15).toMSecsSinceEpoch()));
    QVERIFY(!rover.hasEpochAt(Gps(2005, 4, 2, 1, 0).toMSecsSinceEpoch()));
}

void TestRoverFile::everyForm_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("interval");

    // The two sources differ in length as well as interval: 240 epochs at 1 s and 120 at 30 s.
    // everyForm works out the number of epochs from the interval, so a row with another interval
    // needs a change there.
    const QByteArray v2 = SyntheticRover(2, 240, 1);
    const QByteArray v3 = SyntheticRover(3, 120, 30);
    QByteArray v4 = v3;
    // Only the version in the first line changes; the epochs and records stay those of the 3.04
    // file.
    v4.replace("     3.04           OBSERVATION", "     4.01           OBSERVATION");
    const QByteArray crinex1 = EncodeCrinex(v2);
    const QByteArray crinex3 = EncodeCrinex(v3);
    QTest::newRow("RINEX 2.11") << u"rovr0010.24o"_s << v2 << 1;
    QTest::newRow("RINEX 3.04") << u"ROVR00BRA_R_20240010000_01H_30S_MO.rnx"_s << v3 << 30;
    QTest::newRow("RINEX 4.01") << u"ROVR00BRA_R_20240010000_01H_30S_MO.rnx"_s << v4 << 30;
    QTest::newRow("Hatanaka 1") << u"rovr0010.24d"_s << crinex1 << 1;
    QTest::newRow("Hatanaka 3") << u"ROVR00BRA_R_20240010000_01H_30S_MO.crx"_s << crinex3 << 30;
    QTest::newRow("gzip") << u"rovr0010.24o.gz"_s << Filtered(v2, archive_write_add_filter_gzip) << 1;
    QTest::newRow("Hatanaka in gzip") << u"x.crx.gz"_s << Filtered(crinex3, archive_write_add_filter_gzip) << 30;
    QTest::newRow(".Z") << u"rovr0010.24d.Z"_s << Filtered(crinex1, archive_write_add_filter_compress) << 1;
    QTest::newRow("bzip2") << u"rovr0010.24o.bz2"_s << Filtered(v2, archive_write_add_filter_bzip2) << 1;
    // The navigation file comes first in the archive, so the reader must pass over it instead of
    // judging the zip by its first member.
    QTest::newRow("zip with navigation") << u"rovr0011.zip"_s
                                         << Zip({{"rovr0010.24n", ReadAll(Fixture(u"07590920.05n"_s))},
                                                 {"rovr0010.24d", crinex1}})
                                         << 1;
    // The name promises plain text while the content is Compact RINEX: the form has to be known
    // from the bytes.
    QTest::newRow("named wrong") << u"rover.txt"_s << crinex3 << 30;
}

void TestRoverFile::everyForm()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(int, interval);
    const RoverFile rover = ReadRoverFile(write(name, bytes));
    QVERIFY2(rover.ok(), qPrintable(rover.reason));
    const int epochs = interval == 1 ? 240 : 120;
    QCOMPARE(rover.epochs, epochs);
    QCOMPARE(rover.first, Gps(2024, 1, 1, 0, 0));
    // One step fewer than the epochs: 239 s gives 00:03:59 for the first source, and 119 steps of
    // 30 s give 00:59:30 for the second.
    QCOMPARE(rover.last, Gps(2024, 1, 1, 0, 0).addSecs(qint64(epochs - 1) * interval));
    QCOMPARE(rover.intervalSeconds, double(interval));
    QCOMPARE(rover.marker, u"ROVR"_s);
    QVERIFY(rover.hasPosition);
    // With no epoch missing, all of them form a single run.
    QCOMPARE(rover.runs.size(), 1);
}

void TestRoverFile::decodedTextAgreesWithTheReader()
{
    // The decoder's own text, counted apart by the epochs of the plain file,
    // is what the reader of the Compact RINEX must agree with.
    rinex::SkyOptions sky;
    sky.epochs = 300;
    sky.interval = 1;
    sky.clockRate = 0.3;
    sky.visibleShare = 0.6;
    const QByteArray crinex = EncodeCrinex(rinex::SyntheticRinex(sky));
    QByteArray text;
    QVERIFY(CrinexDecoder::decode(crinex, &text).ok());
    qint64 counted = 0;
    QDateTime firstSeen, lastSeen;
    QString error;
    // The epochs come one at a time as milliseconds, in the file's order, so the first call sets
    // firstSeen and the latest one leaves lastSeen.
    QVERIFY2(ForEachObservationEpoch(write(u"decoded.rnx"_s, text), [&](qint64 ms) {
        const QDateTime t = QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc());
        if (!firstSeen.isValid())
            firstSeen = t;
        lastSeen = t;
        ++counted;
    }, &error), qPrintable(error));
    const RoverFile rover = ReadRoverFile(write(u"sky.crx"_s, crinex));
    QVERIFY2(rover.ok(), qPrintable(rover.reason));
    // The number asked of the generator is checked as well; otherwise both readings could agree on
    // the same wrong count.
    QCOMPARE(counted, 300);
    QCOMPARE(rover.epochs, counted);
    QCOMPARE(rover.first, firstSeen);
    QCOMPARE(rover.last, lastSeen);
    QCOMPARE(rover.last, Gps(2024, 1, 1, 0, 4, 59));
}

void TestRoverFile::intervalFromTheEpochsWhenTheHeaderHasNone()
{
    // Five-second epochs with one gap: the commonest step, not the first.
    QByteArray text = SyntheticRover(3, 60, 5, false);
    const qsizetype cut = text.indexOf("> 2024 01 01 00 00 10.");
    const qsizetype resume = text.indexOf("> 2024 01 01 00 01  0.");
    // Both marks must be found, in this order; a search that failed gives -1, and the removal
    // below would then cut the wrong part.
    QVERIFY(cut > 0 && resume > cut);
    // Takes out 00:00:10 to 00:00:55, ten epochs, and leaves 00:00:00 and 00:00:05 before the gap.
    text.remove(cut, resume - cut);
    const RoverFile rover = ReadRoverFile(write(u"gap.rnx"_s, text));
    QVERIFY2(rover.ok(), qPrintable(rover.reason));
    QVERIFY(!rover.intervalFromHeader);
    QCOMPARE(rover.intervalSeconds, 5.0);
    QCOMPARE(rover.epochs, 60 - 10);
    // The first run has just two epochs; the second goes from 00:01:00 to 00:04:55.
    QCOMPARE(rover.runs.size(), 2);
    QVERIFY(rover.hasEpochAt(Gps(2024, 1, 1, 0, 0, 5).toMSecsSinceEpoch()));
    // This time is on the five-second grid and between the first and last epochs, but inside the
    // gap: hasEpochAt must look at the runs, not only at the grid.
    QVERIFY(!rover.hasEpochAt(Gps(2024, 1, 1, 0, 0, 30).toMSecsSinceEpoch()));
    QVERIFY(rover.hasEpochAt(Gps(2024, 1, 1, 0, 1, 0).toMSecsSinceEpoch()));
}

void TestRoverFile::timeSystems_data()
{
    QTest::addColumn<QByteArray>("system");       // TIME OF FIRST OBS's, or empty
    QTest::addColumn<QByteArray>("satellites");   // the header's system letter
    QTest::addColumn<int>("secondsToGps");
    // 2024: GPS is 18 s ahead of UTC; GLONASS time is UTC + 3 h.
    QTest::newRow("GPS by default") << QByteArray() << QByteArray("M") << 0;
    QTest::newRow("GPS said") << QByteArray("     GPS") << QByteArray("M") << 0;
    QTest::newRow("Galileo") << QByteArray("     GAL") << QByteArray("E") << 0;
    // BeiDou time stays 14 s behind GPS time, so 00:00:00 in the file is 00:00:14 GPS.
    QTest::newRow("BeiDou") << QByteArray("     BDT") << QByteArray("C") << 14;
    // Three hours are taken off to reach UTC and 18 s added to reach GPS, -10782 s in all:
    // 00:00:00 on 2024-01-01 becomes 21:00:18 of the day before.
    QTest::newRow("GLONASS said") << QByteArray("     GLO") << QByteArray("M") << 18 - 3 * 3600;
    // A writer that puts the system a column off (seen in real files).
    QTest::newRow("GLONASS a column off") << QByteArray("    GLO") << QByteArray("M") << 18 - 3 * 3600;
    QTest::newRow("no system after the seconds") << QByteArray("        ") << QByteArray("M") << 0;
    // Nothing names the time system here; it has to be inferred from the satellite system in the
    // first header line.
    QTest::newRow("GLONASS-only file") << QByteArray() << QByteArray("R") << 18 - 3 * 3600;
}

void TestRoverFile::timeSystems()
{
    QFETCH(QByteArray, system);
    QFETCH(QByteArray, satellites);
    QFETCH(int, secondsToGps);
    QByteArray text = SyntheticRover(3, 10, 30);
    text.replace("OBSERVATION DATA    M", QByteArray("OBSERVATION DATA    " + satellites));
    // An empty system adds no line, so those rows test what is assumed. Otherwise the line goes in
    // just before the header's end, with the system appended as the row gives it, misplaced column
    // and all.
    if (!system.isEmpty())
        text.replace(rinex::HeaderLine("", "END OF HEADER"),
                     QByteArray(rinex::HeaderLine("  2024    01    01    00    00    0.0000000" + system, "TIME OF FIRST OBS")
                                + rinex::HeaderLine("", "END OF HEADER")));
    const RoverFile rover = ReadRoverFile(write(u"systems.rnx"_s, text));
    QVERIFY2(rover.ok(), qPrintable(rover.reason));
    QCOMPARE(rover.first, Gps(2024, 1, 1, 0, 0).addSecs(secondsToGps));
    // Ten epochs at 30 s end at 00:04:30. Checking the last as well as the first shows that the
    // shift is applied throughout.
    QCOMPARE(rover.last, Gps(2024, 1, 1, 0, 4, 30).addSecs(secondsToGps));
}

void TestRoverFile::eventRecordsAreNoEpochs()
{
    // A new site occupation (flag 3) and header records (flag 4) that
    // change the types between epochs: the reader must count the
    // satellites' lines with the new types, and no event is an epoch.
    QByteArray text = rinex::Rinex2Header({"C1", "L1"});
    text += rinex::Rinex2Epoch("24  1  1  0  0  0.0000000", 0, {"G01"});
    text += rinex::Rinex2Record({rinex::Field("20000000.000"), rinex::Field("1.000")});
    // The flag stands in column 29 after blanks, as this event has no date of its own, and the 1
    // says that one header line follows.
    text += "                            4  1\n";
    // From here each satellite takes two lines, as five values fit on one. A reader still counting
    // with the two old types would take the second line for an epoch.
    text += rinex::HeaderLine("     6    C1    L1    C2    L2    P1    P2", "# / TYPES OF OBSERV");
    for (int e = 1; e <= 2; ++e) {
        // Gives 00:00:30 for the first and 00:01:00 for the second; the seconds are padded to two
        // places to keep the columns.
        const QByteArray date = "24  1  1  0  " + QByteArray::number(e * 30 / 60) + ' '
            + QByteArray::number(e * 30 % 60).rightJustified(2) + ".0000000";
        text += rinex::Rinex2Epoch(date.constData(), 0, {"G01"});
        text += rinex::Rinex2Record(QList<QByteArray>(6, rinex::Field("1.000")));
    }
    text += " 24  1  1  0  1 30.0000000  3  1\n";
    text += rinex::HeaderLine("NEXT", "MARKER NAME");
    const RoverFile rover = ReadRoverFile(write(u"events.24o"_s, text));
    QVERIFY2(rover.ok(), qPrintable(rover.reason));
    QCOMPARE(rover.epochs, 3);
    // The event after it has a readable time, 00:01:30, which must not become the last epoch.
    QCOMPARE(rover.last, Gps(2024, 1, 1, 0, 1));
}

void TestRoverFile::filesThatMakeNoSession_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("problem");
    QTest::addColumn<QString>("reason");

    const QByteArray v3 = SyntheticRover(3, 40, 30);
    const QByteArray crinex3 = EncodeCrinex(v3);
    // The 14 takes in the label and its line end, so the header is whole and nothing follows it.
    QByteArray headerOnly = v3.left(v3.indexOf("END OF HEADER\n") + 14);
    QByteArray damagedCrinex = crinex3;
    damagedCrinex.truncate(damagedCrinex.size() / 2);
    QByteArray garbledCrinex = crinex3;
    // Four characters replace the year's four, so the line keeps its length and only its content
    // is damaged.
    garbledCrinex.replace(garbledCrinex.indexOf("> 2024") + 2, 4, "x@#!");
    QByteArray cutGzip = Filtered(v3, archive_write_add_filter_gzip);
    cutGzip.truncate(cutGzip.size() / 2);
    QByteArray badEpoch = v3;
    // Ten epochs, 00:00:00 to 00:04:30, can be read before this one. The eighteen characters are
    // replaced by as many, so only the month is unreadable and the columns stay in place.
    badEpoch.replace(badEpoch.indexOf("> 2024 01 01 00 05"), 18, "> 2024 xx 01 00 05");

    QTest::newRow("navigation") << u"0759.05n"_s << ReadAll(Fixture(u"07590920.05n"_s))
                                << int(RoverProblem::NotObservation) << u"navegação"_s;
    QTest::newRow("PDF") << u"relatorio.pdf"_s << QByteArray("%PDF-1.4\n%\xe2\xe3\n1 0 obj\n")
                         << int(RoverProblem::NotObservation) << u"PDF"_s;
    QTest::newRow("KMZ") << u"rbmc.kmz"_s << Zip({{"doc.kml", "<kml></kml>"}}) << int(RoverProblem::NotObservation)
                         << u"KMZ"_s;
    QTest::newRow("text") << u"notas.txt"_s << QByteArray("ponto 1 às 9h\n") << int(RoverProblem::NotObservation)
                          << u"não é um arquivo de observação"_s;
    QTest::newRow("no epochs") << u"vazio.rnx"_s << headerOnly << int(RoverProblem::NoEpochs) << u"nenhuma época"_s;
    QTest::newRow("Hatanaka cut") << u"cut.crx"_s << damagedCrinex << int(RoverProblem::DamagedCrinex)
                                  << u"Hatanaka"_s;
    QTest::newRow("Hatanaka garbled") << u"garbled.crx"_s << garbledCrinex << int(RoverProblem::DamagedCrinex)
                                      << u"Hatanaka"_s;
    QTest::newRow("gzip cut") << u"cut.rnx.gz"_s << cutGzip << int(RoverProblem::DamagedArchive) << u"danificad"_s;
    QTest::newRow("epoch unreadable") << u"bad.rnx"_s << badEpoch << int(RoverProblem::DamagedRinex)
                                      << u"época ilegível"_s;
    // Each member could make a session alone; the reader must refuse to choose between them.
    QTest::newRow("two observation files") << u"two.zip"_s << Zip({{"a.24o", v3}, {"b.24o", v3}})
                                           << int(RoverProblem::NotObservation) << u"mais de um"_s;
}

void TestRoverFile::filesThatMakeNoSession()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(int, problem);
    QFETCH(QString, reason);
    const RoverFile rover = ReadRoverFile(write(name, bytes));
    QCOMPARE(int(rover.problem), problem);
    QVERIFY2(rover.reason.contains(reason), qPrintable(rover.reason));
    // Holds also for files damaged after some sound epochs, as in "epoch unreadable": no partial
    // session may be offered.
    QVERIFY(!rover.first.isValid());
}

void TestRoverFile::geodeticOfEcef()
{
    // Points on GRS80 made by the forward formula come back, to well under a
    // millimetre (1e-8 degrees), at the heights and latitudes of Brazil and
    // at the pole.
    constexpr double a = 6378137.0, f = 1.0 / 298.257222101, e2 = f * (2 - f), rad = 3.14159265358979323846 / 180;
    const struct {
        // South and west are negative. The last point is about 112 m from the Earth's axis, where
        // x and y are small and a method that divides by the cosine of the latitude loses
        // precision.
        double latitude, longitude, height;
    } points[] = {{-15.947475, -47.877869, 1106.0}, {-33.75, -53.37, 10.0}, {5.27, -60.2, 2800.0}, {35.17, 139.62, 40.0},
                  {89.999, 10.0, 0.0}};
    for (const auto &p : points) {
        // The ellipsoid's radius of curvature in the prime vertical. It depends on the latitude,
        // which is why going back from x, y and z is harder than this direction.
        const double n = a / std::sqrt(1 - e2 * std::sin(p.latitude * rad) * std::sin(p.latitude * rad));
        const double x = (n + p.height) * std::cos(p.latitude * rad) * std::cos(p.longitude * rad);
        const double y = (n + p.height) * std::cos(p.latitude * rad) * std::sin(p.longitude * rad);
        const double z = (n * (1 - e2) + p.height) * std::sin(p.latitude * rad);
        double height = 0;
        const GeoPoint back = GeodeticOfEcef(x, y, z, &height);
        QVERIFY(qAbs(back.latitude - p.latitude) < 1e-8);
        QVERIFY(qAbs(back.longitude - p.longitude) < 1e-8);
        // The height is in metres, so this allows one millimetre; the two limits above are in
        // degrees.
        QVERIFY(qAbs(height - p.height) < 1e-3);
    }
}

QTEST_GUILESS_MAIN(TestRoverFile)
#include "tst_roverfile.moc"
