// What a survey session asks of the archive, without a server: the files
// that cover it, their folders, the jobs (the best orbit first), and the
// choice of the nearest stations whose files cover it.
#include "core/session/SurveySession.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

using namespace Qt::StringLiterals;

namespace {

QDateTime Utc(int y, int mo, int d, int h, int mi)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi), QTimeZone::utc());
}

AppSettings Settings()
{
    AppSettings settings = AppSettings::fromBuild();
    settings.rbmcHost = u"rbmc.test"_s;
    settings.igsHost = u"igs.test"_s;
    settings.sp3Mirrors.clear();
    return settings;
}

SurveySession OneSecond()
{
    SurveySession session;
    // 23:50 to 00:20 UTC: 23:50:18 to 00:20:18 GPS, three 15-minute files.
    session.start = Utc(2024, 7, 27, 23, 50);
    session.end = Utc(2024, 7, 28, 0, 20);
    session.rate = SessionRate::OneSecond;
    session.destination = u"/dados"_s;
    session.stations = {u"braz"_s};
    return session;
}

StationDistance At(const char *code, double km)
{
    StationInfo station;
    station.code = QString::fromLatin1(code);
    return StationDistance{station, km};
}

// A RINEX 3 observation file: one satellite every 15 s within each span (GPS time).
QByteArray Observations(const QList<std::pair<QDateTime, QDateTime>> &spans)
{
    const auto header = [](const QByteArray &content, const char *label) -> QByteArray {
        return content.leftJustified(60, ' ') + label + '\n';
    };
    QByteArray text = header("     3.04           OBSERVATION DATA    M", "RINEX VERSION / TYPE");
    text += header("TEST", "MARKER NAME");
    text += header("G    1 C1C", "SYS / # / OBS TYPES");
    text += header("    15.000", "INTERVAL");
    text += header("", "END OF HEADER");
    for (const auto &[from, to] : spans) {
        for (QDateTime t = from; t < to; t = t.addSecs(15)) {
            text += t.toString(u"> yyyy MM dd HH mm"_s).toLatin1()
                + QString::asprintf("%11.7f  0  1\n", t.time().second() * 1.0).toLatin1();
            text += "G01  20000000.000\n";
        }
    }
    return text;
}

QDateTime Gps(int h, int mi)
{
    return Utc(2024, 7, 27, h, mi);
}

} // namespace

class TestSurveySession : public QObject {
    Q_OBJECT

private slots:
    void filesAreNamedInGpsTime_data();
    void filesAreNamedInGpsTime();
    void oneSecondPiecesAcrossTheDay();
    void bestOrbitFirstThenRapidThenUltraRapid();
    void nearestThatCoverTheSession();
    void stationsThatFallShortAreReplaced();
    void replacementIsBounded();
    void manyGapsAreSummarised();
};

// The name goes by the epochs' time: a rover from 00:00:00 GPS on day 092
// of 2005 starts at 23:59:47 UTC of day 091.
void TestSurveySession::filesAreNamedInGpsTime_data()
{
    QTest::addColumn<bool>("rinex3");
    QTest::addColumn<QString>("name");
    QTest::newRow("RINEX 2") << false << u"braz092a.05o"_s;
    QTest::newRow("RINEX 3") << true << u"BRAZ00BRA_R_20050920000_01H_30S_MO.rnx"_s;
}

void TestSurveySession::filesAreNamedInGpsTime()
{
    QFETCH(bool, rinex3);
    QFETCH(QString, name);
    const QDateTime start = QDateTime(QDate(2005, 4, 1), QTime(23, 59, 47), QTimeZone::utc());
    QCOMPARE(SessionFileName(u"braz"_s, start, start.addSecs(3600), rinex3, 30), name);
}

void TestSurveySession::oneSecondPiecesAcrossTheDay()
{
    const SurveySession session = OneSecond();
    QStringList pieces;
    for (const ProductFields &piece : SessionPieces(session))
        pieces << PieceText(session, piece);
    QCOMPARE(pieces, (QStringList{u"2024-07-27 23:45"_s, u"2024-07-28 00:00"_s, u"2024-07-28 00:15"_s}));
    const QString base = u"ftp://rbmc.test/informacoes_sobre_posicionamento_geodesico/rbmc/dados_RINEX3_1s/"_s;
    QCOMPARE(SessionFolders(Settings(), session), (QStringList{base + u"2024/209/23/"_s, base + u"2024/210/00/"_s}));
    const QList<DownloadJob> jobs = SessionJobs(Settings(), session);
    QCOMPARE(jobs.size(), 2);
    QCOMPARE(jobs[1].files.size(), 2);
    QCOMPARE(jobs[1].files[0].name, u"BRAZ00BRA_R_20242100000_15M_01S_MO.crx.gz"_s);
    QCOMPARE(jobs[1].files[0].subfolder, u"1s/2024/210/00"_s);
    QCOMPARE(DecodedPiecePath(session, SessionPieces(session).first(), u"braz"_s),
             u"/dados/1s/2024/209/23/BRAZ00BRA_R_20242092345_15M_01S_MO.rnx"_s);
}

// One file whose sources are the final orbit's, then the rapid one's, then
// the ultra-rapid issues: stored under the name of the first that exists.
void TestSurveySession::bestOrbitFirstThenRapidThenUltraRapid()
{
    SurveySession session = OneSecond();
    session.orbits = true;
    const QList<DownloadJob> jobs = SessionJobs(Settings(), session);
    QCOMPARE(jobs.size(), 4);   // two hours, then the orbits and clocks of two days
    const JobFile &orbit = jobs[2].files[0];
    QStringList names;
    int lastGroup = 0;
    for (const FileSource &source : orbit.sources) {
        names << source.storedName;
        QVERIFY(source.group >= lastGroup);
        lastGroup = source.group;
    }
    QCOMPARE(names.first(), u"igs23246.sp3.Z"_s);
    QVERIFY(names.indexOf(u"igr23246.sp3.Z"_s) > 0);
    QVERIFY(names.indexOf(u"igu23246_18.sp3.Z"_s) > names.indexOf(u"igr23246.sp3.Z"_s));
    // Each product is its own group: a missing final lets the rapid be asked.
    QVERIFY(orbit.sources[names.indexOf(u"igr23246.sp3.Z"_s)].group > orbit.sources.first().group);
    QCOMPARE(jobs[2].files[1].name, u"igs23246.clk_30s.Z"_s);
    QCOMPARE(jobs[3].files[0].name, u"igs23250.sp3.Z"_s);
}

void TestSurveySession::nearestThatCoverTheSession()
{
    const SurveySession session = OneSecond();
    const QString base = u"ftp://rbmc.test/informacoes_sobre_posicionamento_geodesico/rbmc/dados_RINEX3_1s/"_s;
    FolderNames listed;
    listed[base + u"2024/209/23/"_s] = {u"goja00bra_r_20242092345_15m_01s_mo.crx.gz"_s,
                                        u"braz00bra_r_20242092345_15m_01s_mo.crx.gz"_s,
                                        u"ufpr00bra_r_20242092345_15m_01s_mo.crx.gz"_s};
    listed[base + u"2024/210/00/"_s] = {u"braz00bra_r_20242100000_15m_01s_mo.crx.gz"_s,
                                        u"braz00bra_r_20242100015_15m_01s_mo.crx.gz"_s,
                                        u"ufpr00bra_r_20242100000_15m_01s_mo.crx.gz"_s,
                                        u"ufpr00bra_r_20242100015_15m_01s_mo.crx.gz"_s};
    const SessionStationChoice choice = ChooseCoveringStations(
        Settings(), session, {At("goja", 10.0), At("braz", 170.0), At("ufpr", 900.0), At("poli", 950.0)}, 2, 0.0, listed);
    QCOMPARE(choice.chosen.size(), 2);
    QCOMPARE(choice.chosen[0].code, u"braz"_s);
    QCOMPARE(choice.chosen[1].code, u"ufpr"_s);
    QCOMPARE(choice.passedOver.size(), 1);
    QCOMPARE(choice.passedOver[0].code, u"goja"_s);
    QCOMPARE(choice.passedOver[0].missing, (QStringList{u"2024-07-28 00:00"_s, u"2024-07-28 00:15"_s}));
}

// 10:00 to 12:00 UTC on day 209. What each station's day file holds, the
// listing saying nothing of it: one hour (short), a gap of twenty minutes,
// the whole session. The nearest two that cover it are chosen, over two
// rounds; the others are named with why, and only the round's stations are
// fetched.
void TestSurveySession::stationsThatFallShortAreReplaced()
{
    QTemporaryDir destination;
    SurveySession session;
    session.start = Utc(2024, 7, 27, 10, 0);
    session.end = Utc(2024, 7, 27, 12, 0);
    session.rinex3 = true;
    session.orbits = true;
    session.destination = destination.path();
    const QHash<QString, QList<std::pair<QDateTime, QDateTime>>> held{
        {u"curt"_s, {{Gps(10, 0), Gps(11, 0)}}},
        {u"lacu"_s, {{Gps(9, 0), Gps(10, 50)}, {Gps(11, 10), Gps(13, 0)}}},
        {u"inte"_s, {{Gps(9, 0), Gps(13, 0)}}},
        {u"tudo"_s, {{Gps(9, 0), Gps(13, 0)}}},
        {u"mais"_s, {{Gps(9, 0), Gps(13, 0)}}},
    };
    const QList<SessionCandidate> candidates{{u"curt"_s, 5.0, {}}, {u"lacu"_s, 8.0, {}}, {u"inte"_s, 20.0, {}},
                                             {u"tudo"_s, 30.0, {}}, {u"mais"_s, 40.0, {}}};
    QList<QStringList> fetched;
    QList<bool> orbits;
    const CoveringChoice choice = ChooseStationsByCoverage(session, candidates, 3, [&](const SurveySession &round) {
        fetched << round.stations;
        orbits << round.orbits;
        for (const QString &station : round.stations) {
            QFile file(DecodedPiecePath(round, SessionPieces(round).first(), station));
            if (!file.open(QIODevice::WriteOnly) || file.write(Observations(held.value(station))) < 0)
                return false;
        }
        return true;
    });
    QCOMPARE(fetched, (QList<QStringList>{{u"curt"_s, u"lacu"_s, u"inte"_s}, {u"tudo"_s, u"mais"_s}}));
    QCOMPARE(orbits, (QList<bool>{true, false}));
    QVERIFY(!choice.stopped);
    QCOMPARE(choice.rounds, 2);
    QStringList chosen;
    for (const StationCoverage &coverage : choice.chosen) {
        chosen << coverage.station;
        QVERIFY(coverage.covered());
        QVERIFY(QFile::exists(destination.filePath(coverage.file)));
    }
    QCOMPARE(chosen, (QStringList{u"inte"_s, u"tudo"_s, u"mais"_s}));
    QCOMPARE(choice.chosen[1].km, 30.0);
    QCOMPARE(choice.passedOver.size(), 2);
    QCOMPARE(choice.passedOver[0].coverage.station, u"curt"_s);
    QCOMPARE(choice.passedOver[0].why,
             u"238 de 480 épocas, de 2024-07-27 10:00:30 a 2024-07-27 10:59:45; lacunas: 2024-07-27 10:59:45 a 2024-07-27 12:00:18"_s);
    QCOMPARE(choice.passedOver[1].coverage.station, u"lacu"_s);
    QVERIFY2(choice.passedOver[1].why.contains(u"lacunas: 2024-07-27 10:49:45 a 2024-07-27 11:10:00"_s),
             qPrintable(choice.passedOver[1].why));
}

// Every candidate short: one round and kReplacementRounds more, then the
// choice ends with none; a fetch that gives up stops it at once.
void TestSurveySession::replacementIsBounded()
{
    QTemporaryDir destination;
    SurveySession session;
    session.start = Utc(2024, 7, 27, 10, 0);
    session.end = Utc(2024, 7, 27, 12, 0);
    session.rinex3 = true;
    session.destination = destination.path();
    QList<SessionCandidate> candidates;
    for (int i = 0; i < 10; ++i)
        candidates << SessionCandidate{u"st%1"_s.arg(i, 2, 10, QLatin1Char('0')), double(i), {}};
    int rounds = 0;
    const CoveringChoice none = ChooseStationsByCoverage(session, candidates, 1, [&](const SurveySession &) {
        ++rounds;
        return true;   // nothing written: each station lacks its day
    });
    QCOMPARE(rounds, 1 + kReplacementRounds);
    QCOMPARE(none.rounds, 1 + kReplacementRounds);
    QVERIFY(none.chosen.isEmpty());
    QCOMPARE(none.passedOver.size(), 1 + kReplacementRounds);
    QCOMPARE(none.passedOver[0].why, u"sem o arquivo do dia 2024-07-27"_s);

    const CoveringChoice stopped = ChooseStationsByCoverage(session, candidates, 1, [](const SurveySession &) {
        return false;
    });
    QVERIFY(stopped.stopped);
    QCOMPARE(stopped.rounds, 0);
    QVERIFY(stopped.passedOver.isEmpty());
}

// Every other epoch lost over an hour: the line says how many, the longest
// and the first few, not each; up to three are named each.
void TestSurveySession::manyGapsAreSummarised()
{
    QList<std::pair<QDateTime, QDateTime>> gaps;
    for (int i = 0; i < 1000; ++i)
        gaps.append({Gps(10, 0).addSecs(60 * i), Gps(10, 0).addSecs(60 * i + 45)});
    gaps.append({Gps(9, 0), Gps(9, 5)});
    const QString text = GapsText(gaps);
    QCOMPARE(text, u"; 1001 lacunas, a maior de 5 min (2024-07-27 09:00:00 a 2024-07-27 09:05:00); as primeiras: "
                    "2024-07-27 10:00:00 a 2024-07-27 10:00:45, 2024-07-27 10:01:00 a 2024-07-27 10:01:45, "
                    "2024-07-27 10:02:00 a 2024-07-27 10:02:45, …"_s);
    QCOMPARE(GapsText(gaps.mid(0, 2)),
             u"; lacunas: 2024-07-27 10:00:00 a 2024-07-27 10:00:45, 2024-07-27 10:01:00 a 2024-07-27 10:01:45"_s);
    QVERIFY(GapsText({}).isEmpty());
}

QTEST_GUILESS_MAIN(TestSurveySession)
#include "tst_surveysession.moc"
