#include "cli/SessionCommand.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <cstdio>

namespace {

QJsonValue TimeOrNull(const QDateTime &time)
{
    return time.isValid() ? QJsonValue(SessionEpochText(time)) : QJsonValue();
}

void Print(std::FILE *stream, const QString &text)
{
    std::fputs(text.toUtf8().constData(), stream);
    std::fflush(stream);
}

} // namespace

QJsonObject CoverageJson(const StationCoverage &coverage)
{
    const SpliceResult &splice = coverage.splice;
    QJsonArray gaps;
    for (const auto &[from, to] : splice.gaps)
        gaps.append(QJsonArray{SessionEpochText(from), SessionEpochText(to)});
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
    QJsonArray array;
    bool allCovered = true;
    for (const QString &station : session.stations) {
        const StationCoverage coverage = SpliceStationSession(session, station);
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
