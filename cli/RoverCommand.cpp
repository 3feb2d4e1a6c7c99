/*
 * Turns rover observation files into download sessions, and afterwards gives each rover its own
 * base files. PlanRoverSessions resolves the paths, reads each file and fills a copy of the
 * command per rover, stopping at the first one that cannot be served. SpliceRoverSessions takes
 * those sessions once the pieces are in the shared destination, joins them unless that was done
 * before, moves each result into the rover's folder and counts the epochs both sides share. Its
 * exit code depends on those counts and on the coverage of each base.
 */
#include "cli/RoverCommand.h"

#include "cli/SessionCommand.h"
#include "cli/StationsReport.h"
#include "core/session/RinexSplice.h"
#include "core/session/SessionRules.h"
#include "core/transfer/TransferService.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <cmath>
#include <cstdio>

namespace {

void Print(std::FILE *stream, const QString &text)
{
    // Flushed on each call, so a line shows at once even when the output goes to a pipe.
    std::fputs(text.toUtf8().constData(), stream);
    std::fflush(stream);
}

// The rover's name without the layers it was packed in: "0759.05o.gz" is
// "0759.05o"'s folder, "07590920".
QString FolderNameOf(const QString &path)
{
    QString name = QFileInfo(path).fileName();
    // Each suffix is tried once, in this order, on what the earlier ones left. The size test keeps
    // a file named just ".gz" from ending up with an empty name.
    for (const QString &suffix : {QStringLiteral(".gz"), QStringLiteral(".z"), QStringLiteral(".bz2"), QStringLiteral(".zip")}) {
        if (name.size() > suffix.size() && name.endsWith(suffix, Qt::CaseInsensitive))
            name.chop(suffix.size());
    }
    const qsizetype dot = name.lastIndexOf(u'.');
    // Only the last extension goes: "a.b.05o" gives "a.b". A name whose only dot comes first is
    // kept whole.
    return dot > 0 ? name.left(dot) : name;
}

// The files a --rover names: a file, or the files of a folder in name order.
QStringList RoverPaths(const QStringList &given, QString *error)
{
    QStringList paths;
    for (const QString &path : given) {
        const QFileInfo info(path);
        if (info.isDir()) {
            // Only the folder's own files are taken, not those of its subfolders. An empty folder
            // is an error, because the caller reads an empty list as failure.
            const QFileInfoList files = QDir(path).entryInfoList(QDir::Files | QDir::Readable, QDir::Name);
            if (files.isEmpty()) {
                *error = QStringLiteral("a pasta %1 não tem arquivos de rover").arg(path);
                return {};
            }
            for (const QFileInfo &file : files)
                paths << file.filePath();
        } else if (info.exists()) {
            // Kept exactly as typed: PlanRoverSessions later looks the path up in command.rovers
            // to tell a named file from one found in a folder.
            paths << path;
        } else {
            *error = QStringLiteral("arquivo do rover não encontrado: %1").arg(path);
            return {};
        }
    }
    return paths;
}

QString GpsText(const QDateTime &gps)
{
    // Milliseconds appear only when there are some: "12:00:00", but "12:00:00.500".
    return gps.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + (gps.time().msec() ? gps.toString(QStringLiteral(".zzz")) : QString());
}

QString SecondsText(double seconds)
{
    // Whole values print without decimals, others with three: 30 gives "30" and 0.5 gives "0.500".
    return seconds == std::floor(seconds) ? QString::number(qint64(seconds)) : QString::number(seconds, 'f', 3);
}

} // namespace

// Sessions are appended as each rover passes, so after a false return the list may hold the
// earlier ones and must not be used. It should be empty on entry, as the last check looks at the
// whole list.
bool PlanRoverSessions(const GetCommand &command, QList<RoverSession> *sessions, QString *error)
{
    const QStringList paths = RoverPaths(command.rovers, error);
    if (paths.isEmpty())
        return false;
    // Only a folder can give more paths than there were arguments. A single folder holding a
    // single file gives one and one, so a problem with that file is reported instead of skipped.
    const bool fromFolder = paths.size() > command.rovers.size();
    QSet<QString> folders;
    for (const QString &path : paths) {
        RoverSession session;
        session.rover = ReadRoverFile(path);
        const QString name = QFileInfo(path).fileName();
        if (!session.rover.ok()) {
            // A folder may hold the rover's navigation file or notes beside it.
            if (fromFolder && !command.rovers.contains(path) && session.rover.problem == RoverProblem::NotObservation)
                continue;
            *error = QStringLiteral("%1: %2").arg(name, session.rover.reason);
            return false;
        }
        const RoverFile &rover = session.rover;
        // Stations are measured from a point, so one must come from the rover's header or from
        // --perto. When both exist, --perto wins below.
        if (!rover.hasPosition && !command.pointGiven) {
            *error = QStringLiteral("%1: o arquivo não diz a posição aproximada (APPROX POSITION XYZ); dê o ponto com --perto")
                         .arg(name);
            return false;
        }
        session.folderName = FolderNameOf(path);
        // Catches the same rover given packed and unpacked: "0759.05o" and "0759.05o.gz" both give
        // "0759", and their base files would overwrite each other.
        if (folders.contains(session.folderName)) {
            *error = QStringLiteral("dois rovers dariam a mesma pasta %1: dê um de cada vez").arg(session.folderName);
            return false;
        }
        folders.insert(session.folderName);

        // A reference into session: the user's options are copied first, then the fields the rover
        // decides are replaced. rovers is cut down to this path so that the command stands for one
        // rover.
        GetCommand &asked = session.command;
        asked = command;
        asked.rovers = {path};
        if (!command.pointGiven)
            asked.point = rover.point;
        // Whole seconds around the epochs (a receiver may steer its clock by
        // milliseconds), widened by the margin; RINEX counts GPS time.
        QDateTime first = rover.first.addMSecs(-(rover.first.time().msec()));
        QDateTime last = rover.last.time().msec() ? rover.last.addMSecs(1000 - rover.last.time().msec()) : rover.last;
        // With epochs from 12:00:00.500 to 13:00:00.500 and a margin of 10 minutes, the rounded
        // span 12:00:00 to 13:00:01 becomes 11:50:00 to 13:10:01.
        first = first.addSecs(-60 * qint64(command.marginMinutes));
        last = last.addSecs(60 * qint64(command.marginMinutes));
        // Converted last, so the rounding and the margin are applied on the rover's GPS time
        // scale; from here on the session is in UTC.
        asked.sessionStart = UtcOfGpsTime(first);
        asked.sessionEnd = UtcOfGpsTime(last);
        // A rover with a single epoch on a whole second and no margin would start and end at the
        // same instant; the session must last at least a second.
        if (asked.sessionEnd <= asked.sessionStart)
            asked.sessionEnd = asked.sessionStart.addSecs(1);
        // Replaces the zone the user gave, since the start and end just set are already UTC.
        asked.zoneName = QStringLiteral("UTC");
        // Intervals under 15 s need the 1 s files: a 5 s rover gets OneSecond, a 15 s or 30 s one
        // Daily. An interval that is not positive also falls back to Daily. A rate given by the
        // user is left alone.
        if (!command.rateGiven)
            asked.sessionRate = rover.intervalSeconds > 0 && rover.intervalSeconds < 15 ? SessionRate::OneSecond
                                                                                         : SessionRate::Daily;
        // The base at the rover's interval when it is a whole multiple of
        // the base's own (and parts the day, as every interval must).
        const int nominal = asked.sessionRate == SessionRate::OneSecond ? 1 : 15;
        const double interval = rover.intervalSeconds;
        // On 15 s files a 30 s rover gives 30, but 20 is no multiple of 15 and is left out. On 1 s
        // files 5 passes, while 7 does not divide 86400. An interval equal to the base's own needs
        // no thinning, and one given by the user stays.
        if (command.intervalSeconds <= 0 && interval > nominal && interval == std::floor(interval)
            && qint64(interval) % nominal == 0 && 86400 % qint64(interval) == 0)
            asked.intervalSeconds = int(interval);

        SessionRequest request;
        request.zoneName = QStringLiteral("UTC");
        request.startDate = asked.sessionStart.date();
        request.startTime = asked.sessionStart.time();
        request.endDate = asked.sessionEnd.date();
        request.endTime = asked.sessionEnd.time();
        request.rate = asked.sessionRate;
        request.intervalSeconds = asked.intervalSeconds;
        // The check sees the widened session, margin included, so the margin counts towards the
        // length limits and the end time. The current time is what tells whether the session has
        // ended.
        const SessionCheck check = CheckSession(request, QDateTime::currentDateTimeUtc());
        // The rules a rover can break by its span, rate or end get a message with the rover's own
        // figures; any other break gets the general one.
        switch (check.broken) {
        case SessionRuleBreak::None:
            break;
        case SessionRuleBreak::LongerThanAWeek:
            *error = QStringLiteral("%1: o rover cobre mais de 7 dias (%2 a %3 GPS): no máximo 7 dias")
                         .arg(name, GpsText(rover.first), GpsText(rover.last));
            return false;
        case SessionRuleBreak::LongerThanADayAtOneSecond:
            *error = QStringLiteral("%1: o rover a %2 s cobre mais de 24 horas: a 1 s, no máximo 24 horas (use --taxa 15s)")
                         .arg(name, SecondsText(interval));
            return false;
        case SessionRuleBreak::NotEnded:
            *error = QStringLiteral("%1: a sessão do rover termina em %2 GPS e seus arquivos ainda não foram publicados")
                         .arg(name, GpsText(last));
            return false;
        default:
            *error = QStringLiteral("%1: a sessão do rover não pode ser atendida").arg(name);
            return false;
        }
        // Notes tell only of choices made here: a rate or interval the user asked for needs no
        // explaining.
        if (asked.sessionRate == SessionRate::OneSecond && !command.rateGiven)
            session.notes << QStringLiteral("rover a %1 s: arquivos de 1 s das bases").arg(SecondsText(interval));
        if (asked.intervalSeconds > 0 && command.intervalSeconds <= 0)
            session.notes << QStringLiteral("bases gravadas a %1 s, o intervalo do rover").arg(asked.intervalSeconds);
        sessions->append(session);
    }
    // Reached when every file of the folders was skipped as not being an observation file.
    if (sessions->isEmpty()) {
        *error = QStringLiteral("nenhum arquivo de observação de rover em %1").arg(command.rovers.join(QStringLiteral(", ")));
        return false;
    }
    return true;
}

QString RoverLine(const RoverSession &session)
{
    const RoverFile &rover = session.rover;
    QStringList said;
    // Empty header fields are left out, so no stray commas appear; with all three empty the
    // parentheses go too.
    for (const QString &part : {rover.marker, rover.receiver, rover.antenna}) {
        if (!part.isEmpty())
            said << part;
    }
    // The order of the arg() calls matters, as each fills the lowest numbers still open: the first
    // call takes %1 to %6, the epochs %7, the last call %8 and %9.
    return QStringLiteral("Rover %1%2: %3; %4 a %5 GPS (%6), %7 épocas a %8 s%9")
        .arg(QFileInfo(rover.path).fileName(), said.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(said.join(QStringLiteral(", "))),
             FormatPoint(session.command.point), GpsText(rover.first), GpsText(rover.last), rover.timeSystem == QStringLiteral("GPS") ? QStringLiteral("tempo GPS") : QStringLiteral("tempo %1 convertido").arg(rover.timeSystem))
        .arg(rover.epochs)
        .arg(SecondsText(rover.intervalSeconds),
             session.notes.isEmpty() ? QString() : QStringLiteral("; ") + session.notes.join(QStringLiteral("; ")));
}

// Text lines are printed as the work goes on, while with json everything is gathered and printed
// once at the end, so standard output holds a single JSON document. A base that fails does not
// stop the others; it only turns the result to 1.
int SpliceRoverSessions(const QList<RoverSession> &sessions, const AppSettings &settings, bool json)
{
    TransferService ftp(settings.fetch);
    QString warning;
    const QList<StationInfo> catalog = LoadCatalogOfToday(ftp, settings, &warning);
    QHash<QString, StationInfo> byCode;
    for (const StationInfo &station : catalog)
        byCode.insert(station.code, station);

    QJsonArray roversJson;
    bool allCovered = true;
    for (const RoverSession &roverSession : sessions) {
        const RoverFile &rover = roverSession.rover;
        const SurveySession session = SessionOf(roverSession.command);
        const QString folder = session.destination + u'/' + roverSession.folderName;
        // The result is not looked at here: if the folder cannot be made, moving a file into it
        // fails below and is reported for that base.
        QDir().mkpath(folder);
        if (!json)
            Print(stdout, RoverLine(roverSession) + u'\n');
        QJsonArray bases;
        // Stations chosen by coverage were already spliced while being judged, so their results
        // are used as they are; otherwise the command's stations are spliced now.
        QList<StationCoverage> spliced = roverSession.spliced;
        if (!roverSession.byCoverage)
            spliced << SpliceStationSessions(session, session.stations);
        // Taken by value, because the file, distance and error are changed below for this rover's
        // report only.
        for (StationCoverage coverage : spliced) {
            const QString station = coverage.station;
            // The pieces are shared by every rover; its session file is its own.
            if (!coverage.file.isEmpty()) {
                const QString from = session.destination + u'/' + coverage.file;
                const QString to = folder + u'/' + coverage.file;
                // QFile::rename does not replace an existing file, so the one left by an earlier
                // run has to go first.
                QFile::remove(to);
                if (!QFile::rename(from, to)) {
                    // Clearing the name makes the epoch count below skip this base: common stays 0
                    // and the base counts as not covering the rover.
                    coverage.splice.error = QStringLiteral("não foi possível mover %1 para %2").arg(coverage.file, folder);
                    coverage.file.clear();
                }
            }
            // A station the catalog does not have gives a default StationInfo, so its position is
            // tested before each use. Without one, the distance found earlier is kept.
            const StationInfo base = byCode.value(station);
            double km = coverage.km;
            if (base.hasPosition())
                km = DistanceKm(roverSession.command.point, base.position());
            coverage.km = km;
            // The rover's epochs that have a base epoch at the same time.
            qint64 common = 0;
            if (!coverage.file.isEmpty()) {
                QString why;
                ForEachObservationEpoch(folder + u'/' + coverage.file,
                                        [&](qint64 ms) { common += rover.hasEpochAt(ms) ? 1 : 0; }, &why);
            }
            // A rover of 3600 epochs at 1 s with a 15 s base can share 240 of them: 0.0667 in the
            // JSON, 6.7% in the text. The share is only reported; it does not decide the coverage.
            const double share = rover.epochs > 0 ? double(common) / double(rover.epochs) : 0.0;
            // The base covers the rover when it has no gap over the rover's
            // span; a 1 s rover on a 15 s base shares one epoch in fifteen.
            const bool covered = coverage.covered() && common > 0;
            // One uncovered base of any rover is enough to make the exit code 1.
            allCovered = allCovered && covered;
            if (json) {
                QJsonObject object = CoverageJson(coverage);
                // An empty QJsonValue is written as null, so an unknown position cannot be
                // mistaken for latitude 0.
                object.insert(QStringLiteral("latitude"), base.hasPosition() ? QJsonValue(base.latitude) : QJsonValue());
                object.insert(QStringLiteral("longitude"), base.hasPosition() ? QJsonValue(base.longitude) : QJsonValue());
                object.insert(QStringLiteral("epocas_do_rover_com_base"), common);
                object.insert(QStringLiteral("parte_das_epocas_do_rover"), std::round(share * 10000.0) / 10000.0);
                object.insert(QStringLiteral("cobre_rover"), covered);
                object.insert(QStringLiteral("pasta"), roverSession.folderName);
                bases.append(object);
            } else {
                const QString where = base.hasPosition() ? QStringLiteral("; base em %1").arg(FormatPoint(base.position()))
                                                         : QString();
                Print(stdout, QStringLiteral("  %1; linha de base %2%3; %4 de %5 épocas do rover com base (%6%)%7\n")
                                  .arg(CoverageLine(coverage), km >= 0 ? KilometresText(km) : QStringLiteral("?"), where)
                                  .arg(common)
                                  .arg(rover.epochs)
                                  .arg(QString::number(share * 100.0, 'f', 1),
                                       covered ? QString() : QStringLiteral("; não cobre o rover")));
            }
        }
        // Added after the loop over the bases, because the array is copied into the object and
        // later additions would not reach it.
        if (json) {
            roversJson.append(QJsonObject{
                {QStringLiteral("rover"), QFileInfo(rover.path).fileName()},
                {QStringLiteral("pasta"), roverSession.folderName},
                {QStringLiteral("latitude"), roverSession.command.point.latitude},
                {QStringLiteral("longitude"), roverSession.command.point.longitude},
                {QStringLiteral("primeira_epoca"), SessionEpochText(rover.first)},
                {QStringLiteral("ultima_epoca"), SessionEpochText(rover.last)},
                {QStringLiteral("intervalo"), rover.intervalSeconds},
                {QStringLiteral("epocas"), rover.epochs},
                {QStringLiteral("marcador"), rover.marker},
                {QStringLiteral("receptor"), rover.receiver},
                {QStringLiteral("antena"), rover.antenna},
                {QStringLiteral("bases"), bases},
            });
        }
    }
    if (json)
        Print(stdout, QString::fromUtf8(QJsonDocument(roversJson).toJson(QJsonDocument::Compact)) + u'\n');
    return allCovered ? 0 : 1;
}
