// What a survey session asks of the archive, without a server: the files
// that cover it, their folders, the jobs (the best orbit first), and the
// choice of the nearest stations whose files cover it.
#include "core/session/SurveySession.h"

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

} // namespace

class TestSurveySession : public QObject {
    Q_OBJECT

private slots:
    void oneSecondPiecesAcrossTheDay();
    void bestOrbitFirstThenRapidThenUltraRapid();
    void nearestThatCoverTheSession();
};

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

QTEST_GUILESS_MAIN(TestSurveySession)
#include "tst_surveysession.moc"
