/*
 * Turns a session command into a SurveySession, has its stations' observations spliced, and
 * reports how far each one covers the session. Stations already fixed go from SpliceSessions
 * straight to ReportSessions; stations picked by distance go through SpliceCoveringSessions, which
 * fetches and splices in rounds before it reaches the same report. Notices about stations passed
 * over go to standard error, so that standard output holds the coverage alone and can be parsed
 * with --json.
 */
#include "cli/SessionCommand.h"

#include <QJsonArray>
#include <QStringList>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <cstdio>

namespace {

// A default QJsonValue is null, so an invalid time keeps its key in the object with null as the
// value.
QJsonValue TimeOrNull(const QDateTime &time)
{
    return time.isValid() ? QJsonValue(SessionEpochText(time)) : QJsonValue();
}

void Print(std::FILE *stream, const QString &text)
{
    std::fputs(text.toUtf8().constData(), stream);
    // Flushed at once: a piped standard output is block buffered and would otherwise hold the
    // lines back.
    std::fflush(stream);
}

} // namespace

QJsonObject CoverageJson(const StationCoverage &coverage)
{
    const SpliceResult &splice = coverage.splice;
    QJsonArray gaps;
    for (const auto &[from, to] : splice.gaps)
        gaps.append(QJsonArray{SessionEpochText(from), SessionEpochText(to)});
    // What is not known is null: the file when its name is empty, the distance when km is
    // negative. A known distance is rounded to the metre: 12.34567 km becomes 12346 and then
    // 12.346. The last key holds the warnings of a splice that worked, or only the error of one
    // that failed.
    return QJsonObject{
        {QStringLiteral("codigo"), coverage.station},
        {QStringLiteral("arquivo"), coverage.file.isEmpty() ? QJsonValue() : QJsonValue(coverage.file)},
        {QStringLiteral("primeira_epoca"), TimeOrNull(splice.first)},
        {QStringLiteral("ultima_epoca"), TimeOrNull(splice.last)},
        {QStringLiteral("epocas"), splice.epochs},
        {QStringLiteral("epocas_esperadas"), splice.expected},
        {QStringLiteral("lacunas"), gaps},
        {QStringLiteral("cobre_sessao"), coverage.covered()},
        {QStringLiteral("distancia_km"),
         coverage.km >= 0 ? QJsonValue(std::round(coverage.km * 1000.0) / 1000.0) : QJsonValue()},
        {QStringLiteral("avisos"), QJsonArray::fromStringList(splice.ok() ? splice.warnings : QStringList{splice.error})},
    };
}

SurveySession SessionOf(const GetCommand &command)
{
    SurveySession session;
    session.start = command.sessionStart;
    session.end = command.sessionEnd;
    session.rate = command.sessionRate;
    session.rinex3 = command.rinex3;
    session.intervalSeconds = command.intervalSeconds;
    session.orbits = command.orbits;
    session.destination = command.destination;
    session.stations = command.stations;
    session.stationKm = command.stationKm;
    return session;
}

int SpliceSessions(const GetCommand &command)
{
    const SurveySession session = SessionOf(command);
    return ReportSessions(command, SpliceStationSessions(session, session.stations));
}

int SpliceCoveringSessions(const GetCommand &command, const QList<SessionCandidate> &candidates,
                           const std::function<bool(const GetCommand &round, SessionSplicer &splicer)> &fetch)
{
    const int wanted = int(command.stations.size());
    const CoveringChoice choice = ChooseStationsByCoverage(
        SessionOf(command), candidates, wanted,
        FetchAndSplice([&](const SurveySession &round) -> std::optional<QList<StationCoverage>> {
            // The round's command is a copy that differs in its stations, distances and orbits
            // alone. The splicer belongs to this one round: fetch feeds it the files, and finish
            // may be asked for only after fetch has returned.
            GetCommand fetched = command;
            fetched.stations = round.stations;
            fetched.stationKm = round.stationKm;
            fetched.orbits = round.orbits;
            SessionSplicer splicer(round);
            // No value, rather than an empty list, passes the stop on: an empty list would read as
            // a round without coverage.
            if (!fetch(fetched, splicer))
                return std::nullopt;
            return splicer.finish();
        }));
    for (const PassedStation &passed : choice.passedOver) {
        Print(stderr, QStringLiteral("vantolo-get: %1 (%2 km) não cobre a sessão: %3; passada à seguinte\n")
                          .arg(passed.coverage.station)
                          .arg(QString::number(passed.coverage.km, 'f', 1), passed.why));
    }
    if (choice.stopped)
        return 1;
    if (!choice.passedOver.isEmpty()) {
        QStringList described;
        for (const StationCoverage &coverage : choice.chosen)
            described << QStringLiteral("%1 (%2 km)").arg(coverage.station, QString::number(coverage.km, 'f', 1));
        Print(stderr, QStringLiteral("vantolo-get: estações que cobrem a sessão: %1\n")
                          .arg(described.isEmpty() ? QStringLiteral("nenhuma") : described.join(QStringLiteral(", "))));
    }
    const int status = ReportSessions(command, choice.chosen);
    // ReportSessions judges just the stations it is given, so 2 covered ones out of 3 wanted, or
    // none at all, would return 0 there; the shortfall is turned into 1 here.
    if (choice.chosen.size() < wanted) {
        Print(stderr, QStringLiteral("vantolo-get: só %1 de %2 estações cobrem a sessão, depois de %3 %4\n")
                          .arg(choice.chosen.size())
                          .arg(wanted)
                          .arg(choice.rounds)
                          .arg(choice.rounds == 1 ? QStringLiteral("rodada") : QStringLiteral("rodadas")));
        return 1;
    }
    return status;
}

int ReportSessions(const GetCommand &command, const QList<StationCoverage> &spliced)
{
    QJsonArray array;
    bool allCovered = true;
    for (const StationCoverage &coverage : spliced) {
        // One station that falls short settles the status, but the loop goes on so that the others
        // are still reported.
        allCovered = allCovered && coverage.covered();
        if (command.json)
            array.append(CoverageJson(coverage));
        else
            Print(stdout, CoverageLine(coverage) + u'\n');
    }
    if (command.json)
        Print(stdout, QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact)) + u'\n');
    return allCovered ? 0 : 1;
}
