#pragma once

#include "core/session/SurveySession.h"

#include "cli/GetCommand.h"
#include "core/settings/AppSettings.h"
#include "core/stations/StationInfo.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>

#include <cmath>
#include <limits>
#include <optional>

class TransferService;

// vantolo-get's side of the catalog of today: the estacoes command, and the
// stations that rbmc and descritivos take by distance or by the day's data.

// One station as the command shows it.
struct StationRow {
    StationInfo station;
    double km = std::numeric_limits<double>::quiet_NaN();   // with --perto
    std::optional<bool> hasData;                            // with --data
};

// The stations as the command asks: nearest first with --perto (the first
// --quantas, or those within --raio), else catalog order; with
// --so-com-dados only those withData holds. withData: the day's stations
// with a file, when --data was given.
QList<StationRow> SelectStations(const QList<StationInfo> &catalog, const GetCommand &command,
                                 const std::optional<QSet<QString>> &withData);

// The lines of the estacoes command: a heading, then one line a station.
QString StationsText(const QList<StationRow> &rows, const GetCommand &command);
// An array of objects: codigo, nome, municipio, uf, latitude, longitude,
// distancia_km (with --perto), tem_dados (with --data).
QByteArray StationsJson(const QList<StationRow> &rows, const GetCommand &command);

// The catalog of today: the cache of the network's map, read again from
// the server when old. warning: why the server's map could not be used.
QList<StationInfo> LoadCatalogOfToday(TransferService &ftp, const AppSettings &settings, QString *warning);

// The stations of `codes` that have a file on date, from one listing of the
// day's folder (a folder the server lacks has none); the file is the
// product's (the RINEX 2 zip or the RINEX 3 file). Nothing, with the
// reason, when the folder could not be listed.
std::optional<QSet<QString>> StationsWithFileOn(TransferService &ftp, const AppSettings &settings, const QDate &date,
                                                const QStringList &codes, ProductId product, QString *error);

// rbmc and descritivos with --perto or --so-com-dados: fills
// command->stations (catalog order). Writes what it chose, and warnings,
// to standard error. False, with the reason, when nothing can be chosen.
bool ChooseStations(GetCommand *command, const AppSettings &settings, QString *error);

// --estacoes with codes beyond the 150, or --todas: the stations of the
// network's map that the kept catalog knows join them (--todas takes them
// all). False, with the usage error, for a code it does not know. Reads
// the kept catalog only: nothing is fetched or written.
bool ConfirmStations(GetCommand *command, QString *error);

// sessao --perto: the nearest stations (the first --quantas, or those within
// --raio) whose files cover the session on the server, from one listing of
// each folder the session touches; a nearer station missing a piece is
// passed over and named on standard error. Fills command->stations and
// command->stationKm; candidates, when given, gets every station so listed,
// nearest first: those that take the place of one whose files fall short.
bool ChooseSessionStations(GetCommand *command, const AppSettings &settings, QString *error,
                           QList<SessionCandidate> *candidates = nullptr);

// The estacoes command: 0, or 1 when the server could not answer what was
// asked (the day's listing, positions for --perto).
int RunStationsCommand(const GetCommand &command, const AppSettings &settings);
