// A 1 s session spliced while its pieces arrive (SessionSplicer) against
// the splice of the same pieces once they are all there: the same files
// byte for byte and the same coverage, whatever order the pieces are said
// to be stored in, and nothing decoded left on the disk.
#include "CrinexTestEncoder.h"
#include "FtpTestServer.h"
#include "RinexTestWriter.h"
#include "core/session/SessionSplicer.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

QDateTime Gps(int d, int h, int mi)
{
    return QDateTime(QDate(2024, 7, d), QTime(h, mi), QTimeZone::utc());
}

// A receiver at 1 s over [from, from + 15 min), one satellite; each station's values its own.
QByteArray Piece(const QByteArray &station, const QDateTime &from)
{
    QByteArray text = rinex::HeaderLine("     3.04           OBSERVATION DATA    M", "RINEX VERSION / TYPE");
    text += rinex::HeaderLine(station, "MARKER NAME");
    text += rinex::TypesRecords({{'G', {"C1C", "L1C"}}});
    text += rinex::HeaderLine("     1.000", "INTERVAL");
    text += rinex::HeaderLine("", "END OF HEADER");
    qint64 i = qHash(station) % 1000;
    for (QDateTime t = from; t < from.addSecs(900); t = t.addSecs(1), ++i) {
        const QByteArray date = t.toString(u"yyyy MM dd HH mm"_s).toLatin1()
            + QString::asprintf("%11.7f", t.time().second() * 1.0).toLatin1();
        text += rinex::Rinex3Epoch(date.constData(), 0, 1);
        text += rinex::Rinex3Record("G01", {rinex::Field(QByteArray::number(20000000000 + i * 7)),
                                            rinex::Field(QByteArray::number(105000000000 + i * 37))});
    }
    return text;
}

SurveySession Session(const QString &destination)
{
    SurveySession session;
    // 23:50 to 00:20 UTC: 23:50:18 to 00:20:18 GPS, three pieces a station.
    session.start = QDateTime(QDate(2024, 7, 27), QTime(23, 50), QTimeZone::utc());
    session.end = QDateTime(QDate(2024, 7, 28), QTime(0, 20), QTimeZone::utc());
    session.rate = SessionRate::OneSecond;
    session.destination = destination;
    session.stations = {u"braz"_s, u"goja"_s, u"poal"_s};
    return session;
}

// Every file below folder, by its path there, with its bytes.
QMap<QString, QByteArray> FilesBelow(const QString &folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly))
            files.insert(QDir(folder).relativeFilePath(file.fileName()), file.readAll());
    }
    return files;
}

} // namespace

class TestSessionSplicer : public QObject {
    Q_OBJECT

private slots:
    void piecesAsTheyComeGiveTheSameFiles_data();
    void piecesAsTheyComeGiveTheSameFiles();
};

void TestSessionSplicer::piecesAsTheyComeGiveTheSameFiles_data()
{
    QTest::addColumn<QString>("order");        // which stored pieces are said, and how
    QTest::addColumn<QString>("lacking");      // a piece not stored at all
    QTest::addColumn<QString>("damaged");      // a piece stored damaged
    QTest::newRow("in time order") << u"forward"_s << QString() << QString();
    QTest::newRow("last first, each twice, with others' names") << u"backward"_s << QString() << QString();
    QTest::newRow("none said: all read at the end") << u"none"_s << QString() << QString();
    QTest::newRow("goja's second piece never stored") << u"forward"_s << u"GOJA00BRA_R_20242100000"_s << QString();
    QTest::newRow("poal's first piece damaged") << u"forward"_s << QString() << u"POAL00BRA_R_20242092345"_s;
    QTest::newRow("braz's last piece damaged, said first") << u"backward"_s << QString() << u"BRAZ00BRA_R_20242100015"_s;
}

void TestSessionSplicer::piecesAsTheyComeGiveTheSameFiles()
{
    QFETCH(QString, order);
    QFETCH(QString, lacking);
    QFETCH(QString, damaged);
    // The same stored pieces in two destinations: one spliced as they come,
    // the other once they are all there.
    QTemporaryDir asTheyCome;
    QTemporaryDir atTheEnd;
    QStringList stored;
    for (const QString &folder : {asTheyCome.path(), atTheEnd.path()}) {
        const SurveySession session = Session(folder);
        for (const QString &station : session.stations) {
            for (const ProductFields &piece : SessionPieces(session)) {
                const QString path = SessionSourcePath(session, piece, station);
                const QString name = QFileInfo(path).fileName();
                if (!lacking.isEmpty() && name.startsWith(lacking))
                    continue;
                const QDateTime from(QDate(piece.year.toInt(), 1, 1).addDays(piece.dayOfYear.toInt() - 1),
                                     QTime(piece.hour, piece.minute), QTimeZone::utc());
                QByteArray bytes = FtpFixture::gzipBytes(EncodeCrinex(Piece(station.toUpper().toLatin1(), from)));
                if (!damaged.isEmpty() && name.startsWith(damaged))
                    bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x55);
                QVERIFY(FtpFixture::writeFile(folder, QDir(folder).relativeFilePath(path), bytes));
                if (folder == asTheyCome.path())
                    stored << name;
            }
        }
    }
    const SurveySession session = Session(asTheyCome.path());
    QList<StationCoverage> spliced;
    {
        SessionSplicer splicer(session);
        if (order == u"backward") {
            std::reverse(stored.begin(), stored.end());
            for (const QString &name : std::as_const(stored)) {
                splicer.fileStored(name);
                splicer.fileStored(u"igs23246.sp3.Z"_s);
                splicer.fileStored(name);
            }
        } else if (order == u"forward") {
            // As the download says them: hour after hour, each hour's stations.
            std::stable_sort(stored.begin(), stored.end(),
                             [](const QString &a, const QString &b) { return a.mid(12, 11) < b.mid(12, 11); });
            for (const QString &name : std::as_const(stored))
                splicer.fileStored(name);
        }
        spliced = splicer.finish();
    }
    const QList<StationCoverage> reference = SpliceStationSessions(Session(atTheEnd.path()), session.stations);
    QCOMPARE(spliced.size(), 3);
    for (qsizetype i = 0; i < spliced.size(); ++i) {
        QCOMPARE(spliced[i].station, session.stations[i]);
        QCOMPARE(CoverageLine(spliced[i]), CoverageLine(reference[i]));
    }
    // A station is covered unless a piece of its own is lacking or damaged;
    // whole, it has 1801 epochs.
    const bool whole = lacking.isEmpty() && damaged.isEmpty();
    for (const StationCoverage &coverage : spliced) {
        QCOMPARE(coverage.covered(), coverage.splice.error.isEmpty());
        QCOMPARE(coverage.covered(), whole || !QString(lacking + damaged).startsWith(coverage.station.toUpper()));
        if (coverage.covered())
            QCOMPARE(coverage.splice.epochs, 1801);
    }
    if (!damaged.isEmpty()) {
        const qsizetype broken = damaged.startsWith(u"POAL") ? 2 : 0;
        QVERIFY2(spliced[broken].splice.error.contains(u"gzip danificado"_s), qPrintable(spliced[broken].splice.error));
    }
    // The same files, byte for byte: the stored pieces and the sessions
    // written, nothing decoded beside the pieces, no temporary file left.
    const QMap<QString, QByteArray> files = FilesBelow(asTheyCome.path());
    QCOMPARE(files.keys(), FilesBelow(atTheEnd.path()).keys());
    QVERIFY(files == FilesBelow(atTheEnd.path()));
    for (const QString &path : files.keys())
        QVERIFY2(path.endsWith(u".crx.gz"_s) || path.endsWith(u"_01S_MO.rnx"_s), qPrintable(path));
    QCOMPARE(files.size() - stored.size(), whole ? 3 : 2);
}

QTEST_GUILESS_MAIN(TestSessionSplicer)
#include "tst_sessionsplicer.moc"
