#include "core/session/SurveySession.h"

#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <memory>

namespace {

constexpr qint64 kPieceSeconds = 15 * 60;

ProductFields PieceAt(const QDateTime &gpsTime)
{
    ProductFields fields = ProductFields::ofDate(gpsTime.date());
    fields.hour = gpsTime.time().hour();
    fields.minute = gpsTime.time().minute();
    return fields;
}

// The unpacked name of a stored product: "….crx.gz" gives "….rnx"; the
// zip "alar2451.zip" holds the Hatanaka file "alar2451.16d", unpacked as
// "alar2451.16o".
QString DecodedName(ProductId product, const ProductFields &fields)
{
    QString name = ProductFileName(product, fields);
    if (name.endsWith(QStringLiteral(".crx.gz")))
        return name.chopped(7) + QStringLiteral(".rnx");
    return name.chopped(4) + u'.' + fields.year.right(2) + u'o';
}

// One file whose sources are those of each product in turn: the first
// product any archive has is the one stored, under its own name.
JobFile BestOf(const AppSettings &settings, const QList<ProductId> &products, const ProductFields &fields)
{
    JobFile best;
    int groups = 0;
    for (const ProductId product : products) {
        const JobFile file = PlanFile(settings, product, fields);
        if (best.sources.isEmpty()) {
            best = file;
            best.sources.clear();
        }
        int last = 0;
        for (FileSource source : file.sources) {
            last = std::max(last, source.group);
            source.group += groups;
            best.sources << source;
        }
        groups += last;
    }
    return best;
}

} // namespace

QTimeZone SessionZone(const QString &name)
{
    if (name.trimmed().isEmpty())
        return QTimeZone::systemTimeZone();
    if (name.trimmed().compare(QStringLiteral("UTC"), Qt::CaseInsensitive) == 0)
        return QTimeZone::utc();
    return QTimeZone(name.trimmed().toUtf8());
}

LocalTimeProblem InstantOfLocalTime(const QDate &date, const QTime &time, const QTimeZone &zone, QDateTime *utc)
{
    // The offsets the zone has half a day either side; each gives an
    // instant, which counts when the zone's clock reads the wall time then.
    const qint64 wall = QDateTime(date, time, QTimeZone::utc()).toSecsSinceEpoch();
    QList<qint64> instants;
    for (const qint64 probe : {wall - 12 * 3600, wall + 12 * 3600}) {
        const qint64 instant = wall - zone.offsetFromUtc(QDateTime::fromSecsSinceEpoch(probe, QTimeZone::utc()));
        const QDateTime shown = QDateTime::fromSecsSinceEpoch(instant, zone);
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
    if (session.rate == SessionRate::OneSecond)
        return ProductId::RbmcOneSecond;
    return session.rinex3 ? ProductId::RbmcDailyRinex3 : ProductId::RbmcDaily;
}

QList<ProductFields> SessionPieces(const SurveySession &session)
{
    const QDateTime start = GpsTimeOf(session.start);
    const QDateTime end = GpsTimeOf(session.end);
    QList<ProductFields> pieces;
    if (session.rate == SessionRate::Daily) {
        for (QDate day = start.date(); day <= end.date(); day = day.addDays(1))
            pieces << ProductFields::ofDate(day);
        return pieces;
    }
    // Each 15-minute file from the one holding the start to the one holding the end.
    const qint64 first = start.toSecsSinceEpoch() / kPieceSeconds * kPieceSeconds;
    for (qint64 t = first; t <= end.toSecsSinceEpoch(); t += kPieceSeconds)
        pieces << PieceAt(QDateTime::fromSecsSinceEpoch(t, QTimeZone::utc()));
    return pieces;
}

QStringList SessionFolders(const AppSettings &settings, const SurveySession &session)
{
    QStringList folders;
    for (const ProductFields &piece : SessionPieces(session)) {
        const QString folder = ProductFolderUrl(settings, SessionProduct(session), piece);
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
    return QStringLiteral("1s/%1/%2/%3").arg(piece.year, piece.dayOfYear).arg(piece.hour, 2, 10, QLatin1Char('0'));
}

QString DecodedPiecePath(const SurveySession &session, const ProductFields &piece, const QString &station)
{
    const QString subfolder = SessionPieceSubfolder(session, piece);
    return session.destination + u'/' + (subfolder.isEmpty() ? QString() : subfolder + u'/')
        + DecodedName(SessionProduct(session), piece.forStation(station));
}

QList<DownloadJob> SessionJobs(const AppSettings &settings, const SurveySession &session)
{
    const ProductId product = SessionProduct(session);
    QList<DownloadJob> jobs;
    for (const ProductFields &piece : SessionPieces(session)) {
        const QString folder = ProductFolderUrl(settings, product, piece);
        if (jobs.isEmpty() || jobs.last().folderUrl != folder) {
            DownloadJob job;
            job.destinationFolder = session.destination;
            job.folderUrl = folder;
            job.unpack = true;
            jobs << job;
        }
        for (const QString &station : session.stations) {
            JobFile file = PlanFile(settings, product, piece.forStation(station));
            file.subfolder = SessionPieceSubfolder(session, piece);
            jobs.last().files << file;
        }
    }
    if (!session.orbits)
        return jobs;
    // The orbits and clocks of each GPS day the session touches.
    for (QDate day = GpsTimeOf(session.start).date(); day <= GpsTimeOf(session.end).date(); day = day.addDays(1)) {
        const ProductFields fields = ProductFields::ofDate(day);
        DownloadJob job;
        job.destinationFolder = session.destination;
        job.folderUrl = ProductFolderUrl(settings, ProductId::OrbitFinal, fields);
        job.unpack = true;
        job.files << BestOf(settings, {ProductId::OrbitFinal, ProductId::OrbitRapid, ProductId::OrbitUltraRapid}, fields)
                  << PlanFile(settings, ProductId::ClockFinal, fields);
        jobs << job;
    }
    return jobs;
}

QList<QList<FolderSource>> SessionFolderSources(const AppSettings &settings, const SurveySession &session)
{
    QList<QList<FolderSource>> folders;
    for (const ProductFields &piece : SessionPieces(session)) {
        const QList<FolderSource> sources = ProductFolderSources(settings, SessionProduct(session), piece);
        if (!folders.contains(sources))
            folders << sources;
    }
    return folders;
}

void ListSessionFolders(TransferService &service, const AppSettings &settings, const SurveySession &session,
                        QObject *context, std::function<void(const FolderNames &listed, const QString &error)> done)
{
    const QList<QList<FolderSource>> folders = SessionFolderSources(settings, session);
    struct Pending {
        FolderNames listed;
        QString error;
        int left = 0;
    };
    auto pending = std::make_shared<Pending>();
    pending->left = int(folders.size());
    if (folders.isEmpty()) {
        done({}, {});
        return;
    }
    ListingBounds bounds;
    bounds.keep = [](const RemoteEntry &entry) { return !entry.isDirectory; };
    for (const QList<FolderSource> &sources : folders) {
        // Known by its first source's address, whichever source lists it.
        const QString folder = sources.first().url;
        pending->listed.insert(folder, {});
        ListFolderFromSources(service, sources, context, [pending, folder, done](ListingResult result) {
            if (result.ok()) {
                QSet<QString> &names = pending->listed[folder];
                for (const RemoteEntry &entry : std::as_const(result.entries))
                    names.insert(entry.name.toLower());
            } else if (!result.folderMissing && pending->error.isEmpty()) {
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
            const QString folder = ProductFolderUrl(settings, product, piece);
            const QString name = ProductFileName(product, piece.forStation(candidate.code)).toLower();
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
    return QStringLiteral("%1 arquivos, de %2 a %3").arg(missing.size()).arg(missing.first(), missing.last());
}

QString SessionEpochText(const QDateTime &time)
{
    return time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString SessionFileName(const QString &station, const QDateTime &startUtc, const QDateTime &endUtc, bool rinex3,
                        int rateSeconds)
{
    const QDateTime start = startUtc.toUTC();
    if (!rinex3) {
        return station.toLower() + QStringLiteral("%1").arg(start.date().dayOfYear(), 3, 10, QLatin1Char('0'))
            + QChar(u'a' + start.time().hour()) + u'.'
            + QString::number(start.date().year() % 100).rightJustified(2, u'0') + u'o';
    }
    const qint64 minutes = (start.secsTo(endUtc) + 59) / 60;
    QString length;
    if (minutes < 60)
        length = QStringLiteral("%1M").arg(minutes, 2, 10, QLatin1Char('0'));
    else if (minutes < 24 * 60)
        length = QStringLiteral("%1H").arg((minutes + 59) / 60, 2, 10, QLatin1Char('0'));
    else
        length = QStringLiteral("%1D").arg((minutes + 24 * 60 - 1) / (24 * 60), 2, 10, QLatin1Char('0'));
    const int interval = rateSeconds > 0 ? rateSeconds : 15;
    const QString rate = interval < 60 ? QStringLiteral("%1S").arg(interval, 2, 10, QLatin1Char('0'))
                                       : QStringLiteral("%1M").arg(interval / 60, 2, 10, QLatin1Char('0'));
    return station.toUpper() + QStringLiteral("00BRA_R_") + start.toString(QStringLiteral("yyyy"))
        + QStringLiteral("%1").arg(start.date().dayOfYear(), 3, 10, QLatin1Char('0'))
        + start.toString(QStringLiteral("HHmm")) + u'_' + length + u'_' + rate + QStringLiteral("_MO.rnx");
}

StationCoverage SpliceStationSession(const SurveySession &session, const QString &station)
{
    StationCoverage coverage;
    coverage.station = station.toLower();
    coverage.km = session.stationKm.value(coverage.station, -1.0);
    const bool rinex3 = session.isRinex3();
    const int nominal = session.rate == SessionRate::OneSecond ? 1 : 15;
    SpliceRequest request;
    QStringList missing;
    for (const ProductFields &piece : SessionPieces(session)) {
        const QString path = DecodedPiecePath(session, piece, coverage.station);
        if (QFileInfo(path).isFile())
            request.sources << path;
        else
            missing << PieceText(session, piece);
    }
    if (!missing.isEmpty()) {
        coverage.splice.error = (session.rate == SessionRate::Daily ? QStringLiteral("sem o arquivo do dia %1")
                                                                    : QStringLiteral("sem os arquivos de 1 s de %1"))
                                    .arg(missing.join(QStringLiteral(", ")));
        return coverage;
    }
    request.start = GpsTimeOf(session.start);
    request.end = GpsTimeOf(session.end);
    request.intervalSeconds = session.intervalSeconds;
    request.outputPath = session.destination + u'/'
        + SessionFileName(coverage.station, session.start, session.end, rinex3,
                          session.intervalSeconds > 0 ? session.intervalSeconds : nominal);
    coverage.splice = SpliceObservations(request);
    // The name gives the rate of the epochs written: the files' own (30 s,
    // say) when no interval was asked for.
    const int rate = int(std::lround(coverage.splice.interval));
    if (coverage.splice.ok() && rinex3 && session.intervalSeconds <= 0 && rate > 0 && rate != nominal) {
        const QString named = session.destination + u'/'
            + SessionFileName(coverage.station, session.start, session.end, true, rate);
        QFile::remove(named);
        if (QFile::rename(request.outputPath, named))
            request.outputPath = named;
    }
    if (coverage.splice.ok())
        coverage.file = QFileInfo(request.outputPath).fileName();
    return coverage;
}

QString CoverageLine(const StationCoverage &coverage)
{
    const SpliceResult &result = coverage.splice;
    if (!result.ok())
        return QStringLiteral("%1: sessão não gravada: %2").arg(coverage.station, result.error);
    QString line = QStringLiteral("%1: %2 — %3 de %4 épocas, de %5 a %6 (tempo GPS); %7")
                       .arg(coverage.station, coverage.file)
                       .arg(result.epochs)
                       .arg(result.expected)
                       .arg(SessionEpochText(result.first), SessionEpochText(result.last),
                            coverage.covered() ? QStringLiteral("cobre a sessão") : QStringLiteral("não cobre a sessão"));
    QStringList gaps;
    for (const auto &[from, to] : result.gaps)
        gaps << SessionEpochText(from) + QStringLiteral(" a ") + SessionEpochText(to);
    if (!gaps.isEmpty())
        line += QStringLiteral("; lacunas: ") + gaps.join(QStringLiteral(", "));
    for (const QString &warning : result.warnings)
        line += QStringLiteral("; atenção: ") + warning;
    return line;
}
