/*
 * Turns a survey session (two UTC instants, a rate, stations) into the GPS-time files that cover
 * it, the jobs that fetch them and one spliced observation file per station. SessionPieces is the
 * base of the rest: folders, jobs, listings, source paths and the missing-file check walk its list
 * in its order. Stations are picked in two ways, from folder listings before a download, or by
 * CoveringStationSearch, which alternates nextRound and judgeRound until enough spliced sessions
 * cover the span. Times of day typed by a user become instants through SessionZone and
 * InstantOfLocalTime first.
 */
#include "core/session/SurveySession.h"

#include "core/platform/Platform.h"

#include "core/downloads/JobPlanner.h"
#include "core/unpack/UnpackFile.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

namespace {

// SessionPieces both rounds down to a multiple of this and steps by it, so 1 s pieces start at
// minute 0, 15, 30 or 45.
constexpr qint64 kPieceSeconds = 15 * 60;

// Seconds are dropped; the caller passes the exact start of a quarter hour, so nothing is lost.
ProductFields PieceAt(const QDateTime &gpsTime)
{
    ProductFields fields = ProductFields::ofDate(gpsTime.date());
    fields.hour = gpsTime.time().hour();
    fields.minute = gpsTime.time().minute();
    return fields;
}

// The observation file a stored product unpacks to, by the unpacker's own
// names: "….crx.gz" gives "….rnx"; the zip "alar2451.zip" holds the
// Hatanaka file "alar2451.16d", which gives "alar2451.16o".
QString DecodedName(ProductId product, const ProductFields &fields)
{
    const QString name = ProductFileName(product, fields);
    // The zip's own name lacks the year suffix of the file inside, so it is rebuilt from the
    // piece's year before the unpacker's naming rule is applied.
    if (name.endsWith(QStringLiteral(".zip"), Qt::CaseInsensitive))
        return UnpackedName(name.chopped(4) + u'.' + fields.year.right(2) + u'd');
    return UnpackedName(name);
}

} // namespace

QString SessionZoneAlias(const QString &name)
{
    // Brazil's zones by the abbreviations people write; BRST, summer time in
    // the South-East until 2019, is São Paulo's zone, which keeps its rules.
    static const QList<std::pair<QString, QString>> aliases{
        {QStringLiteral("BRT"), QStringLiteral("America/Sao_Paulo")},
        {QStringLiteral("BRST"), QStringLiteral("America/Sao_Paulo")},
        {QStringLiteral("AMT"), QStringLiteral("America/Manaus")},
        {QStringLiteral("ACT"), QStringLiteral("America/Rio_Branco")},
        {QStringLiteral("FNT"), QStringLiteral("America/Noronha")},
    };
    const QString trimmed = name.trimmed();
    for (const auto &[abbreviation, zone] : aliases) {
        // The whole trimmed name must match, in any case: " brt " finds São Paulo, "BRT-3" finds
        // nothing and falls through to the empty result.
        if (trimmed.compare(abbreviation, Qt::CaseInsensitive) == 0)
            return zone;
    }
    return {};
}

namespace {

// "UTC-3", "UTC+05:30", "UTC-0300": a fixed offset; 0 hours is UTC itself.
std::optional<int> UtcOffsetOf(const QString &name)
{
    // The sign is required and the minutes are optional. Without a colon the hour group gives a
    // digit back when it must: "UTC+530" first tries 53, then settles on 5 hours and 30 minutes.
    static const QRegularExpression offset(
        QStringLiteral("^(?:UTC|GMT)([+-])(\\d{1,2})(?::?(\\d{2}))?$"), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = offset.match(name);
    if (!match.hasMatch())
        return std::nullopt;
    const int hours = match.captured(2).toInt();
    // For "UTC-3" the third group captured nothing, and an empty capture converts to 0.
    const int minutes = match.captured(3).toInt();
    if (hours > 14 || minutes > 59)
        return std::nullopt;
    const int seconds = hours * 3600 + minutes * 60;
    // The sign covers hours and minutes together: "UTC-3" gives -10800 and "UTC+05:30" gives
    // 19800.
    return match.captured(1) == u"-" ? -seconds : seconds;
}

} // namespace

// Tries the readings from the most specific to the loosest: the system zone, UTC, a fixed offset,
// an abbreviation, the database. The order keeps names handled here away from Qt's own parsing.
QTimeZone SessionZone(const QString &name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return QTimeZone::systemTimeZone();
    if (trimmed.compare(QStringLiteral("UTC"), Qt::CaseInsensitive) == 0
        || trimmed.compare(QStringLiteral("GMT"), Qt::CaseInsensitive) == 0)
        return QTimeZone::utc();
    // The test is whether an offset was parsed, not whether it is non-zero, so "UTC+0" enters this
    // branch too and yields UTC itself.
    if (const std::optional<int> offset = UtcOffsetOf(trimmed))
        return *offset == 0 ? QTimeZone::utc() : QTimeZone(*offset);
    if (const QString alias = SessionZoneAlias(trimmed); !alias.isEmpty())
        return QTimeZone(alias.toUtf8());
    // Qt reads a name it does not know as a POSIX rule: "BRT" or "XYZ" would
    // be UTC, "EST" five hours behind whatever the user meant. Only the
    // database's zones count: those it lists, and the Area/Place names it
    // keeps for older names ("Brazil/East", "Etc/GMT+3").
    const QByteArray id = trimmed.toUtf8();
    if (QTimeZone::isTimeZoneIdAvailable(id))
        return QTimeZone(id);
    const QTimeZone zone(id);
    // Both conditions must hold for the name to count. A default QTimeZone is invalid, and that is
    // how the caller learns the name is unknown.
    return zone.isValid() && trimmed.contains(u'/') ? zone : QTimeZone();
}

QString SessionZoneName(const QTimeZone &zone)
{
    // UTC is recognised by value or by ID, so both forms print the same word.
    if (zone == QTimeZone::utc() || zone.id() == "UTC")
        return QStringLiteral("UTC");
    const QString id = QString::fromUtf8(zone.id());
    if (!id.isEmpty())
        return id;
    return zone.displayName(QTimeZone::StandardTime, QTimeZone::OffsetName);
}

QString SessionSpanText(const QDateTime &startUtc, const QDateTime &endUtc, const QTimeZone &zone)
{
    // The end repeats its date only when it differs from the start's, so a session across midnight
    // shows both days. The same lambda serves the local and the GPS half, whose dates can differ
    // from each other.
    const auto span = [](const QDateTime &from, const QDateTime &to, bool withSeconds) -> QString {
        const QString time = withSeconds ? QStringLiteral("HH:mm:ss") : QStringLiteral("HH:mm");
        const QString first = from.toString(QStringLiteral("yyyy-MM-dd ") + time);
        const QString last = to.date() == from.date() ? to.toString(time)
                                                       : to.toString(QStringLiteral("yyyy-MM-dd ") + time);
        return first + QStringLiteral("–") + last;
    };
    const QDateTime localStart = startUtc.toTimeZone(zone);
    const QDateTime localEnd = endUtc.toTimeZone(zone);
    // Local seconds appear when either end has them. The GPS half always shows them, since the
    // leap-second offset leaves even a whole local minute with odd seconds.
    const bool localSeconds = localStart.time().second() != 0 || localEnd.time().second() != 0;
    return span(localStart, localEnd, localSeconds) + u' ' + SessionZoneName(zone) + QStringLiteral(" = ")
        + span(GpsTimeOf(startUtc), GpsTimeOf(endUtc), true) + QStringLiteral(" GPS");
}

// Example for São Paulo: 2018-11-04 00:30 has offsets -3 h before and -2 h after. The first gives
// 03:30 UTC, which the clock shows as 01:30; the second gives 02:30 UTC, shown as 23:30. Neither
// matches, so the time is Skipped. On 2019-02-16, 23:30 matches both 01:30 and 02:30 UTC and is
// Twice. utc is written only on None.
LocalTimeProblem InstantOfLocalTime(const QDate &date, const QTime &time, const QTimeZone &zone, QDateTime *utc)
{
    // The offsets the zone has half a day either side; each gives an
    // instant, which counts when the zone's clock reads the wall time then.
    const qint64 wall = QDateTime(date, time, QTimeZone::utc()).toSecsSinceEpoch();
    // Holds distinct candidates, so its size is the answer: none, one or two.
    QList<qint64> instants;
    for (const qint64 probe : {wall - 12 * 3600, wall + 12 * 3600}) {
        const qint64 instant = wall - zone.offsetFromUtc(QDateTime::fromSecsSinceEpoch(probe, QTimeZone::utc()));
        const QDateTime shown = QDateTime::fromSecsSinceEpoch(instant, zone);
        // Away from a clock change both probes give the same instant, and without the duplicate
        // check an ordinary time would be reported as Twice. Instants are whole seconds, so time
        // must be too, or nothing matches.
        if (shown.date() == date && shown.time() == time && !instants.contains(instant))
            instants << instant;
    }
    if (instants.isEmpty())
        return LocalTimeProblem::Skipped;
    if (instants.size() > 1)
        return LocalTimeProblem::Twice;
    *utc = QDateTime::fromSecsSinceEpoch(instants.first(), QTimeZone::utc());
    return LocalTimeProblem::None;
}

ProductId SessionProduct(const SurveySession &session)
{
    // The rinex3 flag is not consulted at 1 s; it picks between the two daily products alone.
    if (session.rate == SessionRate::OneSecond)
        return ProductId::RbmcOneSecond;
    return DailyProduct(session.rinex3);
}

// Works on GPS readings of both ends, because the archive's day and quarter-hour borders are GPS
// ones; a session starting just before midnight UTC may need the next day's file.
QList<ProductFields> SessionPieces(const SurveySession &session)
{
    const QDateTime start = GpsTimeOf(session.start);
    const QDateTime end = GpsTimeOf(session.end);
    QList<ProductFields> pieces;
    if (session.rate == SessionRate::Daily) {
        // The end day is included even when the session ends at exactly 00:00:00 GPS, since that
        // last epoch belongs to the new day's file.
        for (QDate day = start.date(); day <= end.date(); day = day.addDays(1))
            pieces << ProductFields::ofDate(day);
        return pieces;
    }
    // Each 15-minute file from the one holding the start to the one holding the end.
    const qint64 first = start.toSecsSinceEpoch() / kPieceSeconds * kPieceSeconds;
    // The end is inclusive here too. A session from 10:07:18 to 10:30:00 GPS starts at 10:00 and
    // takes the 10:00, 10:15 and 10:30 files, the last for its single epoch.
    for (qint64 t = first; t <= end.toSecsSinceEpoch(); t += kPieceSeconds)
        pieces << PieceAt(QDateTime::fromSecsSinceEpoch(t, QTimeZone::utc()));
    return pieces;
}

QStringList SessionFolders(const AppSettings &settings, const SurveySession &session)
{
    QStringList folders;
    for (const ProductFields &piece : SessionPieces(session)) {
        const QString folder = ProductFolderUrl(settings, SessionProduct(session), piece);
        // Many pieces may share a folder; the check keeps the first occurrence, so the folders
        // stay in time order.
        if (!folders.contains(folder))
            folders << folder;
    }
    return folders;
}

QString SessionPieceSubfolder(const SurveySession &session, const ProductFields &piece)
{
    // The day files lie in the destination, as the first tab leaves them; a
    // session's ninety-odd 1 s pieces keep to their day and hour.
    if (session.rate == SessionRate::Daily)
        return {};
    // The hour is padded to two digits: 07h on day 209 of 2024 gives "1s/2024/209/07".
    return QStringLiteral("1s/%1/%2/%3").arg(piece.year, piece.dayOfYear).arg(piece.hour, 2, 10, QLatin1Char('0'));
}

QString DecodedPiecePath(const SurveySession &session, const ProductFields &piece, const QString &station)
{
    const QString subfolder = SessionPieceSubfolder(session, piece);
    // The subfolder brings its own slash only when there is one, so day files do not get a doubled
    // separator.
    return session.destination + u'/' + (subfolder.isEmpty() ? QString() : subfolder + u'/')
        + DecodedName(SessionProduct(session), piece.forStation(station));
}

QString SessionSourcePath(const SurveySession &session, const ProductFields &piece, const QString &station)
{
    // Day files are unpacked by their job, so the splice reads the decoded file. At 1 s the path
    // must match where SessionJobs stores the packed piece, hence the same subfolder function in
    // both.
    if (session.rate == SessionRate::Daily)
        return DecodedPiecePath(session, piece, station);
    const QString subfolder = SessionPieceSubfolder(session, piece);
    return session.destination + u'/' + subfolder + u'/'
        + ProductFileName(SessionProduct(session), piece.forStation(station.toLower()));
}

// Reuses one request for the observation pieces, changing the day and subfolder each time, and
// merges neighbouring jobs that share a folder. Orbit and clock jobs follow the observation jobs.
QList<DownloadJob> SessionJobs(const AppSettings &settings, const SurveySession &session)
{
    JobRequest request;
    request.products = {SessionProduct(session)};
    request.stations = session.stations;
    // The 1 s pieces are decoded by the splice as it reads them: their
    // RINEX, some 400 MB a station a day, never goes to the disk.
    request.unpack = session.rate == SessionRate::Daily;
    request.destination = session.destination;
    QList<DownloadJob> jobs;
    // One job per remote folder: the pieces of a folder share it.
    for (const ProductFields &piece : SessionPieces(session)) {
        request.day = piece;
        // The piece is captured by value because it changes with each turn of the loop; the
        // session is captured by reference, so it must outlive any call of this function.
        request.subfolder = [&session, piece](const ProductFields &) { return SessionPieceSubfolder(session, piece); };
        const DownloadJob job = PlanJob(settings, request);
        // Comparing with the last job is enough, because pieces come in time order and those of
        // one folder are adjacent. A merged piece adds its files; the other fields of the job stay
        // those of the folder's first piece.
        if (jobs.isEmpty() || jobs.last().folderUrl != job.folderUrl)
            jobs << job;
        else
            jobs.last().files << job.files;
    }
    if (!session.orbits)
        return jobs;
    // The orbits and clocks of each GPS day the session touches: the best
    // orbit (final, else rapid, else ultra-rapid), the clocks.
    JobRequest orbits;
    orbits.products = {ProductChoice(ProductId::OrbitFinal, {ProductId::OrbitRapid, ProductId::OrbitUltraRapid}),
                       ProductId::ClockFinal};
    orbits.unpack = true;
    orbits.destination = session.destination;
    // Orbits go by whole GPS days at either rate, so a 1 s session within one day still gets a
    // single orbit job.
    for (QDate day = GpsTimeOf(session.start).date(); day <= GpsTimeOf(session.end).date(); day = day.addDays(1)) {
        orbits.day = ProductFields::ofDate(day);
        jobs << PlanJob(settings, orbits);
    }
    return jobs;
}

QList<QList<FolderSource>> SessionFolderSources(const AppSettings &settings, const SurveySession &session)
{
    QList<QList<FolderSource>> folders;
    for (const ProductFields &piece : SessionPieces(session)) {
        const QList<FolderSource> sources = ProductFolderSources(settings, SessionProduct(session), piece);
        // Whole source lists are compared, so two pieces collapse into one entry only when all
        // their sources agree.
        if (!folders.contains(sources))
            folders << sources;
    }
    return folders;
}

// Starts one listing per folder and counts the answers down; the last to arrive calls done once,
// with whatever was listed and the first error met.
void ListSessionFolders(TransferService &service, const AppSettings &settings, const SurveySession &session,
                        QObject *context, std::function<void(const FolderNames &listed, const QString &error)> done)
{
    const QList<QList<FolderSource>> folders = SessionFolderSources(settings, session);
    struct Pending {
        FolderNames listed;
        QString error;
        int left = 0;
    };
    // The listings may answer after this function has returned, so the state is owned jointly by
    // their callbacks and freed with the last of them.
    auto pending = std::make_shared<Pending>();
    // The full count is set before the first listing starts. Counting up inside the loop could
    // reach zero early and call done before the other folders were asked for.
    pending->left = int(folders.size());
    // With no folder no callback would run, so done is called here or the caller would wait for
    // ever.
    if (folders.isEmpty()) {
        done({}, {});
        return;
    }
    ListingBounds bounds;
    bounds.keep = [](const RemoteEntry &entry) { return !entry.isDirectory; };
    for (const QList<FolderSource> &sources : folders) {
        // Known by its first source's address, whichever source lists it.
        const QString folder = sources.first().url;
        // The empty entry goes in first, so a folder that is missing or unreadable still appears
        // in the result, with no names.
        pending->listed.insert(folder, {});
        ListFolderFromSources(service, sources, context, [pending, folder, done](ListingResult result) {
            if (result.ok()) {
                QSet<QString> &names = pending->listed[folder];
                // Names are lowered because ChooseCoveringStations looks them up in lower case.
                for (const RemoteEntry &entry : std::as_const(result.entries))
                    names.insert(entry.name.toLower());
            } else if (!result.folderMissing && pending->error.isEmpty()) {
                // A missing folder is no error: its pieces simply count as lacking. Later errors
                // are dropped in favour of the first.
                pending->error = QStringLiteral("%1 não pôde ser lida: %2").arg(result.folderUrl, result.error);
            }
            if (--pending->left == 0)
                done(pending->listed, pending->error);
        }, bounds);
    }
}

QString PieceText(const SurveySession &session, const ProductFields &piece)
{
    if (session.rate == SessionRate::Daily)
        return piece.date.toString(Qt::ISODate);
    return QStringLiteral("%1 %2:%3").arg(piece.date.toString(Qt::ISODate))
        .arg(piece.hour, 2, 10, QLatin1Char('0'))
        .arg(piece.minute, 2, 10, QLatin1Char('0'));
}

// Relies on byDistance being sorted nearest first: both limits end the walk instead of skipping a
// station. A count or radius of zero or less switches that limit off.
SessionStationChoice ChooseCoveringStations(const AppSettings &settings, const SurveySession &session,
                                            const QList<StationDistance> &byDistance, int count, double radiusKm,
                                            const FolderNames &listed)
{
    const ProductId product = SessionProduct(session);
    const QList<ProductFields> pieces = SessionPieces(session);
    SessionStationChoice choice;
    for (const StationDistance &d : byDistance) {
        if (count > 0 && choice.chosen.size() >= count)
            break;
        if (radiusKm > 0 && d.km > radiusKm)
            break;
        SessionCandidate candidate{d.station.code.toLower(), d.km, {}};
        for (const ProductFields &piece : pieces) {
            // This address must be the key under which the listing was filed, that of
            // SessionFolders.
            const QString folder = ProductFolderUrl(settings, product, piece);
            const QString name = ProductFileName(product, piece.forStation(candidate.code)).toLower();
            // A folder absent from listed gives an empty set, so the piece is counted as missing
            // and not as unknown.
            if (!listed.value(folder).contains(name))
                candidate.missing << PieceText(session, piece);
        }
        if (candidate.missing.isEmpty())
            choice.chosen << candidate;
        else
            choice.passedOver << candidate;
    }
    return choice;
}

QString MissingPiecesText(const SessionCandidate &candidate)
{
    const QStringList &missing = candidate.missing;
    if (missing.size() <= 3)
        return missing.join(QStringLiteral(", "));
    // Gives the first and last missing pieces as a range, but the pieces between them need not all
    // be missing.
    return QStringLiteral("%1 arquivos, de %2 a %3").arg(missing.size()).arg(missing.first(), missing.last());
}

QString SessionEpochText(const QDateTime &time)
{
    return time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString SessionFileName(const QString &station, const QDateTime &startUtc, const QDateTime &endUtc, bool rinex3,
                        int rateSeconds)
{
    // Named as its epochs count time, GPS time: a session from 00:00:00 GPS
    // is of that day, though UTC still reads the day before.
    const QDateTime start = GpsTimeOf(startUtc);
    // The short name carries the start alone, not the length or rate. BRAZ from 22:00 GPS on
    // 2024-07-27 gives "braz", day "209", 'a' + 22 = 'w' and year "24": "braz209w.24o".
    if (!rinex3) {
        return station.toLower() + QStringLiteral("%1").arg(start.date().dayOfYear(), 3, 10, QLatin1Char('0'))
            + QChar(u'a' + start.time().hour()) + u'.'
            + QString::number(start.date().year() % 100).rightJustified(2, u'0') + u'o';
    }
    // Each step rounds up before the unit is chosen. 59 min 30 s becomes 60 minutes and so "01H";
    // 4 h 30 min is 270 minutes, and (270 + 59) / 60 gives "05H"; exactly 24 h is "01D", while 25
    // h is "02D".
    const qint64 minutes = (startUtc.secsTo(endUtc) + 59) / 60;
    QString length;
    if (minutes < 60)
        length = QStringLiteral("%1M").arg(minutes, 2, 10, QLatin1Char('0'));
    else if (minutes < 24 * 60)
        length = QStringLiteral("%1H").arg((minutes + 59) / 60, 2, 10, QLatin1Char('0'));
    else
        length = QStringLiteral("%1D").arg((minutes + 24 * 60 - 1) / (24 * 60), 2, 10, QLatin1Char('0'));
    const int interval = rateSeconds > 0 ? rateSeconds : 15;
    // From 60 s on the rate is in whole minutes: 30 gives "30S", 60 gives "01M", 120 gives "02M".
    const QString rate = interval < 60 ? QStringLiteral("%1S").arg(interval, 2, 10, QLatin1Char('0'))
                                       : QStringLiteral("%1M").arg(interval / 60, 2, 10, QLatin1Char('0'));
    return station.toUpper() + QStringLiteral("00BRA_R_") + start.toString(QStringLiteral("yyyy"))
        + QStringLiteral("%1").arg(start.date().dayOfYear(), 3, 10, QLatin1Char('0'))
        + start.toString(QStringLiteral("HHmm")) + u'_' + length + u'_' + rate + QStringLiteral("_MO.rnx");
}

namespace {

// The rate assumed for naming before any file is read; finish() corrects the name when the epochs
// turn out otherwise.
int NominalRate(const SurveySession &session)
{
    return session.rate == SessionRate::OneSecond ? 1 : 15;
}

SpliceRequest StationSpliceRequest(const SurveySession &session, const QString &station)
{
    SpliceRequest request;
    // Sources follow SessionPieces one for one; finish() depends on that to name the piece behind
    // a missing path.
    for (const ProductFields &piece : SessionPieces(session))
        request.sources << SessionSourcePath(session, piece, station);
    request.start = GpsTimeOf(session.start);
    request.end = GpsTimeOf(session.end);
    request.intervalSeconds = session.intervalSeconds;
    request.outputPath = session.destination + u'/'
        + SessionFileName(station, session.start, session.end, session.isRinex3(),
                          session.intervalSeconds > 0 ? session.intervalSeconds : NominalRate(session));
    return request;
}

} // namespace

// m_splice is built from m_request, so the header must keep declaring the request before it. The
// station is lowered once here, for the paths, the output name and the lookup in stationKm, whose
// keys are lower case.
StationSessionSplice::StationSessionSplice(const SurveySession &session, const QString &station)
    : m_session(session)
    , m_request(StationSpliceRequest(session, station.toLower()))
    , m_splice(m_request)
{
    m_coverage.station = station.toLower();
    // A station without a recorded distance gets -1, which marks it as not chosen by distance.
    m_coverage.km = session.stationKm.value(m_coverage.station, -1.0);
}

// Checks that all sources are on the disk before letting the splice write, so a station lacking a
// piece ends with an error naming it and no output. The check looks at the files themselves, so
// pieces handed over already decoded must be stored as well.
StationCoverage StationSessionSplice::finish()
{
    StationCoverage coverage = m_coverage;
    const SurveySession &session = m_session;
    const bool rinex3 = session.isRinex3();
    const int nominal = NominalRate(session);
    QStringList missing;
    const QList<ProductFields> pieces = SessionPieces(session);
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        if (!QFileInfo(m_request.sources[i]).isFile())
            missing << PieceText(session, pieces[i]);
    }
    if (!missing.isEmpty()) {
        coverage.splice.error = (session.rate == SessionRate::Daily ? QStringLiteral("sem o arquivo do dia %1")
                                                                    : QStringLiteral("sem os arquivos de 1 s de %1"))
                                    .arg(missing.join(QStringLiteral(", ")));
        return coverage;
    }
    QString outputPath = m_request.outputPath;
    coverage.splice = m_splice.finish();
    // The name gives the rate of the epochs written: the files' own (30 s,
    // say) when no interval was asked for, or when the one asked is finer.
    const int named = session.intervalSeconds > 0 ? session.intervalSeconds : nominal;
    const int rate = int(std::lround(coverage.splice.interval));
    // Only the long name carries a rate. If 15 s was assumed and the files hold 30 s, "_15S_"
    // becomes "_30S_"; an interval that rounds to 0 leaves the name alone.
    if (coverage.splice.ok() && rinex3 && rate > 0 && rate != named) {
        const QString renamed = session.destination + u'/'
            + SessionFileName(coverage.station, session.start, session.end, true, rate);
        // Over an earlier run's file of that name, never removing it first.
        if (Platform::RenameOver(outputPath, renamed) == 0)
            outputPath = renamed;
    }
    // Set from whichever path holds the file now: if the rename failed, outputPath is still the
    // first name.
    if (coverage.splice.ok())
        coverage.file = QFileInfo(outputPath).fileName();
    return coverage;
}

StationCoverage SpliceStationSession(const SurveySession &session, const QString &station)
{
    return StationSessionSplice(session, station).finish();
}

QList<StationCoverage> SpliceStationSessions(const SurveySession &session, const QStringList &stations)
{
    // Sized up front so each task writes its own slot by index; results stay in the order of
    // stations, whichever finishes first.
    QList<StationCoverage> coverage(stations.size());
    QThreadPool pool;
    // Three stations on eight cores use three threads; the floor of 1 keeps the limit valid for an
    // empty list.
    pool.setMaxThreadCount(std::max(1, std::min<int>(int(stations.size()), QThread::idealThreadCount())));
    for (qsizetype i = 0; i < stations.size(); ++i)
        pool.start([&coverage, &session, &stations, i] { coverage[i] = SpliceStationSession(session, stations[i]); });
    // The tasks hold references to locals and arguments of this function, so it must not return
    // before they are done.
    pool.waitForDone();
    return coverage;
}

namespace {

QString GapText(const std::pair<QDateTime, QDateTime> &gap)
{
    return SessionEpochText(gap.first) + QStringLiteral(" a ") + SessionEpochText(gap.second);
}

// "45 s", "5 min 30 s", "2 h 05 min".
QString DurationText(qint64 seconds)
{
    if (seconds < 60)
        return QStringLiteral("%1 s").arg(seconds);
    if (seconds < 3600) {
        // A whole number of minutes drops the seconds: 300 gives "5 min", 330 gives "5 min 30 s".
        return seconds % 60 == 0 ? QStringLiteral("%1 min").arg(seconds / 60)
                                 : QStringLiteral("%1 min %2 s").arg(seconds / 60).arg(seconds % 60);
    }
    // From an hour on, leftover seconds are cut off: 7530 gives "2 h 05 min".
    return QStringLiteral("%1 h %2 min").arg(seconds / 3600).arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

QString GapsText(const QList<std::pair<QDateTime, QDateTime>> &gaps)
{
    if (gaps.isEmpty())
        return {};
    QStringList shown;
    for (qsizetype i = 0; i < gaps.size() && i < kGapsNamed; ++i)
        shown << GapText(gaps[i]);
    if (gaps.size() <= kGapsNamed)
        return QStringLiteral("; lacunas: ") + shown.join(QStringLiteral(", "));
    // Thousands of gaps make no line to read: how many, the longest, the first few.
    qsizetype longest = 0;
    for (qsizetype i = 1; i < gaps.size(); ++i) {
        // The strict comparison keeps the earliest of equally long gaps.
        if (gaps[i].first.msecsTo(gaps[i].second) > gaps[longest].first.msecsTo(gaps[longest].second))
            longest = i;
    }
    return QStringLiteral("; %1 lacunas, a maior de %2 (%3); as primeiras: %4, …")
        .arg(gaps.size())
        .arg(DurationText(gaps[longest].first.secsTo(gaps[longest].second)), GapText(gaps[longest]),
             shown.join(QStringLiteral(", ")));
}

QString CoverageLine(const StationCoverage &coverage)
{
    const SpliceResult &result = coverage.splice;
    // Without a written file there are no epochs to report, so the line ends with the reason.
    if (!result.ok())
        return QStringLiteral("%1: sessão não gravada: %2").arg(coverage.station, result.error);
    QString line = QStringLiteral("%1: %2 — %3 de %4 épocas, de %5 a %6 (tempo GPS); %7")
                       .arg(coverage.station, coverage.file)
                       .arg(result.epochs)
                       .arg(result.expected)
                       .arg(SessionEpochText(result.first), SessionEpochText(result.last),
                            coverage.covered() ? QStringLiteral("cobre a sessão") : QStringLiteral("não cobre a sessão"));
    line += GapsText(result.gaps);
    for (const QString &warning : result.warnings)
        line += QStringLiteral("; atenção: ") + warning;
    return line;
}

QString ShortfallText(const StationCoverage &coverage)
{
    const SpliceResult &result = coverage.splice;
    // An error is itself the reason; otherwise the epoch counts and gaps show how far the file
    // falls short.
    if (!result.ok())
        return result.error;
    return QStringLiteral("%1 de %2 épocas, de %3 a %4").arg(result.epochs).arg(result.expected)
               .arg(SessionEpochText(result.first), SessionEpochText(result.last))
        + GapsText(result.gaps);
}

CoveringStationSearch::CoveringStationSearch(SurveySession session, QList<SessionCandidate> candidates, int count,
                                             int replacementRounds)
    : m_session(std::move(session))
    , m_candidates(std::move(candidates))
    , m_count(count)
    , m_replacementRounds(replacementRounds)
{
}

// Rounds are counted after judging, so the limit is passed one round late on purpose: with 3
// replacement rounds, four rounds run and the search ends once rounds reaches 4. A count of 0 is
// finished at once.
bool CoveringStationSearch::finished() const
{
    return m_choice.stopped || m_choice.chosen.size() >= m_count || m_next >= m_candidates.size()
        || m_choice.rounds > m_replacementRounds;
}

// Moves m_next past the stations it hands out, so no candidate is tried twice, and keeps the round
// in m_round for judgeRound() to splice.
SurveySession CoveringStationSearch::nextRound()
{
    // Copying the whole session keeps its times, rate and destination; only the stations, their
    // distances and the orbits flag differ by round.
    m_round = m_session;
    m_round.stations.clear();
    m_round.stationKm.clear();
    m_round.orbits = m_session.orbits && m_choice.rounds == 0;
    // Asks for the shortfall alone: with 5 wanted and 3 already covering, the next round takes 2
    // stations, or fewer when candidates run out.
    const qsizetype wanted = m_count - m_choice.chosen.size();
    while (m_round.stations.size() < wanted && m_next < m_candidates.size()) {
        const SessionCandidate &candidate = m_candidates[m_next++];
        m_round.stations << candidate.code;
        m_round.stationKm.insert(candidate.code, candidate.km);
    }
    return m_round;
}

void CoveringStationSearch::judgeRound()
{
    // Splices what the last nextRound() returned, so that must be called and its files fetched
    // beforehand.
    judgeRound(SpliceStationSessions(m_round, m_round.stations));
}

void CoveringStationSearch::judgeRound(const QList<StationCoverage> &spliced)
{
    for (const StationCoverage &coverage : spliced) {
        if (coverage.covered())
            m_choice.chosen << coverage;
        else
            m_choice.passedOver << PassedStation{coverage, ShortfallText(coverage)};
    }
    // Nearest first, whichever round found them.
    std::stable_sort(m_choice.chosen.begin(), m_choice.chosen.end(),
                     [](const StationCoverage &a, const StationCoverage &b) { return a.km < b.km; });
    // Ends the first-round condition that nextRound() uses for orbits, and moves finished()
    // towards its limit.
    ++m_choice.rounds;
}

CoveringChoice ChooseStationsByCoverage(const SurveySession &session, const QList<SessionCandidate> &candidates,
                                        int count, const std::function<bool(const SurveySession &round)> &fetch,
                                        int replacementRounds)
{
    // Wraps the plain fetch so that both forms share one loop. The wrapper may hold fetch by
    // reference because the search ends before this call returns.
    return ChooseStationsByCoverage(
        session, candidates, count,
        FetchAndSplice([&fetch](const SurveySession &round) -> std::optional<QList<StationCoverage>> {
            if (!fetch(round))
                return std::nullopt;
            return SpliceStationSessions(round, round.stations);
        }),
        replacementRounds);
}

CoveringChoice ChooseStationsByCoverage(const SurveySession &session, const QList<SessionCandidate> &candidates,
                                        int count, const FetchAndSplice &fetchAndSplice, int replacementRounds)
{
    CoveringStationSearch search(session, candidates, count, replacementRounds);
    while (!search.finished()) {
        const std::optional<QList<StationCoverage>> spliced = fetchAndSplice(search.nextRound());
        // No value means the round was given up; an empty list, by contrast, is judged and counted
        // as a round.
        if (!spliced) {
            // The abandoned round is not judged, so its stations appear neither as chosen nor as
            // passed over; earlier rounds' results are still returned.
            search.stop();
            break;
        }
        search.judgeRound(*spliced);
    }
    return search.choice();
}
