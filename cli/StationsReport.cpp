/*
 * Builds the catalog of stations, narrows it by data, distance or session files, and either prints
 * it or writes the chosen codes into the command. Gather loads the catalog and, when asked, the
 * set of stations with a file on the day; SelectStations makes rows of both, which
 * RunStationsCommand prints and ChooseStations turns back into codes. ChooseSessionStations has
 * its own path, matching stations by distance against the folders the session touches, while
 * ConfirmStations works from the kept cache alone. Folder listings answer through callbacks, and a
 * local event loop makes the callers wait for them.
 */
#include "cli/StationsReport.h"

#include "cli/SessionCommand.h"

#include "core/transfer/TransferService.h"
#include "core/listing/RemoteListing.h"
#include "core/stations/StationCatalog.h"
#include "core/stations/DayAvailability.h"
#include "core/stations/StationCache.h"
#include "core/stations/StationCatalogToday.h"
#include "core/stations/StationMapUpdate.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <algorithm>
#include <cstdio>

namespace {

void PrintTo(std::FILE *stream, const QString &text)
{
    std::fputs(text.toUtf8().constData(), stream);
    // Flushed so that notices and list lines keep their order when both streams end in the same
    // terminal or log.
    std::fflush(stream);
}

QString Kilometres(double km)
{
    return QString::number(km, 'f', 1);
}

QStringList CodesOf(const QList<StationInfo> &stations)
{
    QStringList codes;
    for (const StationInfo &station : stations)
        codes << station.code;
    return codes;
}

// One station with a position is enough: only a catalog with none at all leaves nothing to measure
// a distance to.
bool HasPositions(const QList<StationInfo> &catalog)
{
    return std::any_of(catalog.cbegin(), catalog.cend(), [](const StationInfo &s) { return s.hasPosition(); });
}

} // namespace

QList<StationRow> SelectStations(const QList<StationInfo> &catalog, const GetCommand &command,
                                 const std::optional<QSet<QString>> &withData)
{
    QList<StationInfo> candidates;
    for (const StationInfo &station : catalog) {
        // With the filter on and no listing at hand, no station passes: not knowing is never taken
        // as having data.
        if (!command.onlyWithData || (withData && withData->contains(station.code)))
            candidates << station;
    }
    QList<StationRow> rows;
    // hasData stays unset when no day was listed, so that the text and the JSON leave it out
    // instead of saying that there is no data.
    const auto row = [&withData](const StationInfo &station, double km) {
        StationRow result{station, km, std::nullopt};
        if (withData)
            result.hasData = withData->contains(station.code);
        return result;
    };
    if (!command.near) {
        for (const StationInfo &station : candidates)
            rows << row(station, std::numeric_limits<double>::quiet_NaN());
        return rows;
    }
    // The radius is applied first and the count cuts what remains, so both can act together: if 8
    // stations lie within the radius and the count is 3, the nearest 3 are kept. A count of zero
    // or less cuts nothing, and one beyond the list's size keeps the whole list.
    QList<StationDistance> near = command.radiusKm > 0 ? StationsWithin(candidates, command.point, command.radiusKm)
                                                        : ByDistance(candidates, command.point);
    if (command.nearestCount > 0)
        near = near.mid(0, command.nearestCount);
    for (const StationDistance &d : near)
        rows << row(d.station, d.km);
    return rows;
}

namespace {

// Whether the rows come with a map read: then a station without a position
// is one the map leaves out (retired, or not yet on it).
bool MapWasRead(const QList<StationRow> &rows)
{
    return std::any_of(rows.cbegin(), rows.cend(), [](const StationRow &row) { return row.station.hasPosition(); });
}

} // namespace

QString StationsText(const QList<StationRow> &rows, const GetCommand &command)
{
    const auto dash = [](const QString &text) { return text.isEmpty() ? QStringLiteral("-") : text; };
    const bool mapRead = MapWasRead(rows);
    const auto nameOf = [mapRead, &dash](const StationInfo &station) {
        return mapRead && !station.hasPosition() ? QStringLiteral("(fora do mapa da rede)") : dash(station.name);
    };
    // The widths start at the lengths of the headings NOME (4) and MUNICÍPIO/UF (12) and grow with
    // the longest value up to 32. A name of 40 characters is not cut, since leftJustified only
    // pads; it pushes the rest of its own row to the right and leaves the other rows aligned.
    int nameWidth = 4;
    int placeWidth = 12;
    for (const StationRow &row : rows) {
        nameWidth = qMax(nameWidth, int(qMin<qsizetype>(nameOf(row.station).size(), 32)));
        placeWidth = qMax(placeWidth, int(qMin<qsizetype>(row.station.place().size(), 32)));
    }
    QStringList heading{QStringLiteral("CÓDIGO"), QStringLiteral("NOME").leftJustified(nameWidth),
                        QStringLiteral("MUNICÍPIO/UF").leftJustified(placeWidth), QStringLiteral("LATITUDE "),
                        QStringLiteral("LONGITUDE ")};
    if (command.near)
        heading << QStringLiteral("DIST. (km)");
    if (!command.days.isEmpty())
        heading << QStringLiteral("DADOS EM %1").arg(command.days.first().toString(Qt::ISODate));
    // Trimming takes away the padding after the last column, whichever column that is for this
    // command.
    QString text = heading.join(QStringLiteral("  ")).trimmed() + u'\n';
    for (const StationRow &row : rows) {
        const StationInfo &s = row.station;
        QStringList cells{s.code.leftJustified(6), nameOf(s).leftJustified(nameWidth),
                          dash(s.place()).leftJustified(placeWidth),
                          (s.hasPosition() ? QString::number(s.latitude, 'f', 5) : QStringLiteral("-")).rightJustified(9),
                          (s.hasPosition() ? QString::number(s.longitude, 'f', 5) : QStringLiteral("-")).rightJustified(10)};
        if (command.near)
            cells << Kilometres(row.km).rightJustified(10);
        // The first test asks whether the answer is known, the second reads it; testing the
        // optional alone would print "sim" for a station without data.
        if (row.hasData)
            cells << (*row.hasData ? QStringLiteral("sim") : QStringLiteral("não"));
        text += cells.join(QStringLiteral("  ")).trimmed() + u'\n';
    }
    return text;
}

QByteArray StationsJson(const QList<StationRow> &rows, const GetCommand &command)
{
    // JSON has no NaN, so a coordinate that is not known is written as null.
    const auto number = [](double value) { return std::isnan(value) ? QJsonValue() : QJsonValue(value); };
    const bool mapRead = MapWasRead(rows);
    QJsonArray array;
    for (const StationRow &row : rows) {
        const StationInfo &s = row.station;
        QJsonObject object{
            {QStringLiteral("codigo"), s.code},
            {QStringLiteral("nome"), s.name},
            {QStringLiteral("municipio"), s.city},
            {QStringLiteral("uf"), s.state},
            {QStringLiteral("latitude"), number(s.latitude)},
            {QStringLiteral("longitude"), number(s.longitude)},
        };
        // Left out when no row has a position: false on every station would then say that they are
        // missing from a map that was not read.
        if (mapRead)
            object.insert(QStringLiteral("no_mapa"), s.hasPosition());
        // Rounded to the metre, so 7.12345 km becomes 7.123. With a point given, SelectStations
        // puts a measured distance in each row, so the null case of the coordinates is not needed
        // here.
        if (command.near)
            object.insert(QStringLiteral("distancia_km"), std::round(row.km * 1000.0) / 1000.0);
        if (row.hasData)
            object.insert(QStringLiteral("tem_dados"), *row.hasData);
        array.append(object);
    }
    return QJsonDocument(array).toJson(QJsonDocument::Compact) + '\n';
}

QList<StationInfo> LoadCatalogOfToday(TransferService &ftp, const AppSettings &settings, QString *warning)
{
    const MapUpdateOutcome outcome = UpdateStationMap(ftp, settings, DefaultStationCacheFile());
    // A failed update can still bring the cache kept from before. The warning then gives the date
    // of that cache; without one it says that the codes alone are known. An update that did not
    // fail may also carry a reason, which is passed on as it is. When there is nothing to say,
    // warning is left untouched, so the caller must pass it in empty.
    if (outcome.kind == MapUpdateOutcome::Kind::Failed) {
        *warning = outcome.cache ? QStringLiteral("o mapa da rede não foi atualizado (%1); vale o guardado de %2")
                                       .arg(outcome.reason, outcome.cache->checked.toString(QStringLiteral("yyyy-MM-dd")))
                                 : QStringLiteral("o mapa da rede não pôde ser lido (%1); só os códigos das estações "
                                                  "são conhecidos")
                                       .arg(outcome.reason);
    } else if (!outcome.reason.isEmpty()) {
        *warning = outcome.reason;
    }
    // Without a cache the catalog is built from an empty map, so a caller that needs distances has
    // to check HasPositions before using it.
    return CatalogOfToday(outcome.cache ? outcome.cache->stations : QList<StationInfo>());
}

std::optional<QSet<QString>> StationsWithFileOn(TransferService &ftp, const AppSettings &settings, const QDate &date,
                                                const QStringList &codes, ProductId product, QString *error)
{
    // Makes the listing a blocking call: exec runs until the callback has stored the result and
    // quits the loop. The callback writes to locals by reference, which holds because the function
    // waits for it before returning. It has to arrive while exec runs, as a quit sent before exec
    // starts has no effect.
    QEventLoop loop;
    ListingResult listing;
    QObject context;
    ListFolderFromSources(ftp, DayFolderSources(settings, date, product), &context, [&](ListingResult result) {
        listing = std::move(result);
        loop.quit();
    }, DayFolderBounds(product));
    loop.exec();
    // Tested before ok() so that a missing folder gives an empty set, which is an answer, and not
    // an empty optional, which the caller takes as a failure.
    if (listing.folderMissing)
        return QSet<QString>();
    if (!listing.ok()) {
        *error = QStringLiteral("a pasta do dia %1 não pôde ser lida: %2")
                     .arg(date.toString(Qt::ISODate), listing.error);
        return std::nullopt;
    }
    return StationsWithFile(listing.entries, date, codes, product);
}

namespace {

// The catalog and the day's stations with a file, as the command needs them.
bool Gather(const GetCommand &command, const AppSettings &settings, QList<StationInfo> *catalog,
            std::optional<QSet<QString>> *withData, QString *error)
{
    TransferService ftp(settings.fetch);
    QString warning;
    // The map is brought up to date only for distances or for the list itself; the other commands
    // do with the catalog that an empty map gives, and so spare a request to the server.
    if (command.near || command.action == GetCommand::Action::Stations) {
        *catalog = LoadCatalogOfToday(ftp, settings, &warning);
        if (!warning.isEmpty())
            PrintTo(stderr, QStringLiteral("vantolo-get: %1\n").arg(warning));
        if (command.near && !HasPositions(*catalog)) {
            *error = QStringLiteral("as coordenadas das estações não são conhecidas: sem o mapa da rede não há "
                                    "distâncias");
            return false;
        }
    } else {
        *catalog = CatalogOfToday({});
    }
    // Only the first day is listed, even if the command has several. The codes looked for come
    // from the catalog, so it must be filled before this step.
    if (!command.days.isEmpty() && (command.onlyWithData || command.action == GetCommand::Action::Stations)) {
        const ProductId daily = DailyProduct(command.rinex3);
        *withData = StationsWithFileOn(ftp, settings, command.days.first(), CodesOf(*catalog), daily, error);
        // This asks whether there is an answer at all. A set with no stations in it passes and
        // leaves the decision to the caller.
        if (!*withData)
            return false;
    }
    return true;
}

} // namespace

// Every command that takes a point warns alike when the nearest station is
// farther than any survey would use; one that downloads then stops unless
// --longe confirms the point. True when it stops (error says why).
bool FarPointStops(const QList<StationInfo> &catalog, const GetCommand &command, bool downloads, QString *error)
{
    if (!command.near)
        return false;
    const QString warning = FarPointWarning(catalog, command.point);
    if (warning.isEmpty())
        return false;
    PrintTo(stderr, QStringLiteral("vantolo-get: atenção: %1\n").arg(warning));
    if (!downloads || command.farConfirmed)
        return false;
    *error = QStringLiteral("nada foi baixado: toda estação fica a mais de %1 km do ponto; confira o ponto ou, se ele "
                            "está certo, repita com --longe")
                 .arg(qRound(FarFromEveryStationKm));
    return true;
}

bool ChooseStations(GetCommand *command, const AppSettings &settings, QString *error)
{
    QList<StationInfo> catalog;
    std::optional<QSet<QString>> withData;
    if (!Gather(*command, settings, &catalog, &withData, error))
        return false;
    if (FarPointStops(catalog, *command, true, error))
        return false;
    if (!command->near) {
        // --estacoes or --todas, with --so-com-dados: the chosen ones that have a file.
        QList<StationInfo> chosen;
        // SelectStations knows nothing of the codes asked for, so the catalog is cut down to them
        // first and the data filter acts on the rest. The codes must have been through
        // ConfirmStations by now, because those still waiting there are not looked at.
        for (const StationInfo &station : catalog) {
            if (command->stations.contains(station.code))
                chosen << station;
        }
        catalog = chosen;
    }
    const QList<StationRow> rows = SelectStations(catalog, *command, withData);
    if (rows.isEmpty()) {
        if (command->onlyWithData)
            *error = QStringLiteral("nenhuma das estações pedidas tem arquivo em %1")
                         .arg(command->days.first().toString(Qt::ISODate));
        else
            *error = QStringLiteral("nenhuma estação a até %1 km do ponto").arg(Kilometres(command->radiusKm));
        return false;
    }
    // described follows the rows, nearest first when there is a point, and serves the message
    // alone; chosen is only looked up, so its order does not reach the command.
    QStringList chosen;
    QStringList described;
    for (const StationRow &row : rows) {
        chosen << row.station.code;
        described << (command->near ? QStringLiteral("%1 (%2 km)").arg(row.station.code, Kilometres(row.km))
                                    : row.station.code);
    }
    PrintTo(stderr, QStringLiteral("vantolo-get: estações escolhidas: %1\n").arg(described.join(QStringLiteral(", "))));
    // The window's order: the 150 first, then the map's others.
    command->stations.clear();
    for (const StationInfo &station : std::as_const(catalog)) {
        if (chosen.contains(station.code))
            command->stations << station.code;
    }
    return true;
}

bool ConfirmStations(GetCommand *command, QString *error)
{
    // Codes already in command->stations need no check and stay as they are.
    if (command->stationsToConfirm.isEmpty() && !command->allStations)
        return true;
    // The kept catalog only: a usage error must fetch and write nothing.
    const std::optional<StationMapCache> cache = ReadStationCache(DefaultStationCacheFile());
    const QStringList known = CodesOf(CatalogOfToday(cache ? cache->stations : QList<StationInfo>()));
    QStringList unknown;
    for (const QString &code : std::as_const(command->stationsToConfirm)) {
        if (known.contains(code))
            command->stations << code;
        else
            unknown << code;
    }
    // One unknown code fails the whole command. The known ones have been added to
    // command->stations by then, so after false the command must not be run.
    if (!unknown.isEmpty()) {
        *error = (unknown.size() == 1 ? QStringLiteral("estação desconhecida: %1")
                                      : QStringLiteral("estações desconhecidas: %1"))
                     .arg(unknown.join(QStringLiteral(", ")));
        // Without a cache the code may well exist on the map, so the message says how to have it
        // read.
        if (!cache)
            *error += QStringLiteral(" (o mapa da rede ainda não foi lido; \"vantolo-get estacoes\" o lê)");
        return false;
    }
    // Codes already there are skipped so that none is downloaded twice: with A and B in the
    // command and A, B and C known, only C is added.
    if (command->allStations) {
        for (const QString &code : known) {
            if (!command->stations.contains(code))
                command->stations << code;
        }
    }
    // Emptied so that another call on the same command does not append these codes again.
    command->stationsToConfirm.clear();
    return true;
}

bool ChooseSessionStations(GetCommand *command, const AppSettings &settings, QString *error,
                           QList<SessionCandidate> *candidates)
{
    TransferService ftp(settings.fetch);
    QString warning;
    const QList<StationInfo> catalog = LoadCatalogOfToday(ftp, settings, &warning);
    if (!warning.isEmpty())
        PrintTo(stderr, QStringLiteral("vantolo-get: %1\n").arg(warning));
    if (!HasPositions(catalog)) {
        *error = QStringLiteral("as coordenadas das estações não são conhecidas: sem o mapa da rede não há distâncias");
        return false;
    }
    if (FarPointStops(catalog, *command, true, error))
        return false;
    // A copy taken before the stations are filled in, so what is written to the command further
    // down does not reach it.
    const SurveySession session = SessionOf(*command);
    QEventLoop loop;
    FolderNames listed;
    QString listingError;
    ListSessionFolders(ftp, settings, session, &loop,
                       [&](const FolderNames &names, const QString &why) {
                           listed = names;
                           listingError = why;
                           loop.quit();
                       });
    loop.exec();
    // A failed listing ends the choice, because names that were not read would look like files the
    // stations lack, and good stations would be passed over.
    if (!listingError.isEmpty()) {
        *error = QStringLiteral("a pasta %1").arg(listingError);
        return false;
    }
    const QList<StationDistance> byDistance = ByDistance(catalog, command->point);
    const SessionStationChoice choice =
        ChooseCoveringStations(settings, session, byDistance, command->nearestCount, command->radiusKm, listed);
    // The same choice with a count of 0, which sets no limit: the list holds the chosen stations
    // and, after them, those that can replace one whose files turn out short. The radius still
    // applies.
    if (candidates)
        *candidates = ChooseCoveringStations(settings, session, byDistance, 0, command->radiusKm, listed).chosen;
    // How many, the nearest few and why: a far point passes over dozens.
    constexpr int kNamedPassedOver = 5;
    QStringList passedOver;
    for (const SessionCandidate &candidate : choice.passedOver.mid(0, kNamedPassedOver)) {
        passedOver << QStringLiteral("%1 (%2 km; sem arquivo em %3)")
                          .arg(candidate.code, Kilometres(candidate.km), MissingPiecesText(candidate));
    }
    if (const qsizetype count = choice.passedOver.size(); count > 0) {
        QString line = QStringLiteral("vantolo-get: passadas por não cobrirem a sessão: %1").arg(passedOver.join(QStringLiteral(", ")));
        // With 12 stations passed over, 5 are named and the line ends with 7 more, 12 in all.
        if (count > kNamedPassedOver)
            line += QStringLiteral(" e mais %1 (%2 ao todo)").arg(count - kNamedPassedOver).arg(count);
        PrintTo(stderr, line + u'\n');
    }
    // Checked after the passed-over stations are named, so that the user sees what was missing
    // before reading that none was chosen.
    if (choice.chosen.isEmpty()) {
        *error = QStringLiteral("nenhuma estação perto do ponto tem no servidor os arquivos de toda a sessão");
        return false;
    }
    QStringList described;
    // Earlier codes are replaced, and the new ones stay nearest first, unlike the catalog order of
    // ChooseStations. The distances go along in stationKm, from which SessionOf hands them to the
    // session.
    command->stations.clear();
    for (const SessionCandidate &candidate : choice.chosen) {
        command->stations << candidate.code;
        command->stationKm.insert(candidate.code, candidate.km);
        described << QStringLiteral("%1 (%2 km)").arg(candidate.code, Kilometres(candidate.km));
    }
    PrintTo(stderr, QStringLiteral("vantolo-get: estações escolhidas: %1\n").arg(described.join(QStringLiteral(", "))));
    // The choice is made: with near still set, the download would call ChooseStations and replace
    // these stations by the nearest ones, whether or not they cover the session.
    command->near = false;
    return true;
}

int RunStationsCommand(const GetCommand &command, const AppSettings &settings)
{
    QList<StationInfo> catalog;
    std::optional<QSet<QString>> withData;
    QString error;
    if (!Gather(command, settings, &catalog, &withData, &error)) {
        PrintTo(stderr, QStringLiteral("vantolo-get: %1\n").arg(error));
        return 1;
    }
    FarPointStops(catalog, command, false, &error);   // a list fetches nothing: the warning alone
    // No rows is not a failure: the heading alone, or an empty JSON array, is printed and the
    // status is 0.
    const QList<StationRow> rows = SelectStations(catalog, command, withData);
    PrintTo(stdout, command.json ? QString::fromUtf8(StationsJson(rows, command)) : StationsText(rows, command));
    return 0;
}
