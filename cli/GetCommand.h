#pragma once

#include "core/products/ProductTable.h"
#include "core/session/SurveySession.h"
#include "core/stations/Geodesy.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// One invocation of vantolo-get, read from its arguments. Everything here has
// been checked against the catalog and the calendar; only the destination
// folder is still a text, since whether it can be written is the disk's say.
struct GetCommand {
    enum class Action { Help, Version, Rbmc, Descriptions, Maps, Sp3, Calendar, Stations, Unpack, Session };

    Action action = Action::Help;
    QString helpTopic;            // Help: a command name, or empty for the program
    QStringList stations;         // lower case, catalog order
    // Codes that are not among the 150 of the lists: stations of the
    // network's map, to be confirmed against the catalog of today before the
    // run (an unknown one is a usage error then). allStations: --todas,
    // which takes the map's stations too.
    QStringList stationsToConfirm;
    bool allStations = false;
    QList<QDate> days;            // rbmc and sp3: every day to fetch, in date order
    QList<ProductId> products;    // mapas and sp3: the products asked for, in list order
    QString destination;
    QString folderTemplate;       // folders under the destination, as --pastas gives them
    bool overwrite = false;
    bool noWait = false;          // another run in the folder ends this one
    bool unpack = false;          // rbmc, sp3: write beside each file what it holds, down to RINEX
    bool rinex3 = false;          // rbmc: the RINEX 3 daily files instead of the zips
    QStringList files;            // descompactar: the files on disk
    QDate calendarDate;
    bool json = false;
    // Stations by distance from a survey point (rbmc, descritivos,
    // estacoes): `stations` is filled from the catalog of today before the
    // run. onlyWithData keeps those with a file on the one day of `days`.
    bool near = false;
    bool farConfirmed = false;    // --longe: the point stands though every station is far
    GeoPoint point;
    int nearestCount = 0;         // --quantas N; 0 when not given
    double radiusKm = 0.0;        // --raio KM; 0 when not given
    bool onlyWithData = false;    // --so-com-dados
    QString configFile;           // read instead of the settings files
    // sessao: the session in UTC, as --inicio, --fim and --fuso give it,
    // and the output interval (0: the files' own).
    QDateTime sessionStart;
    QDateTime sessionEnd;
    QString zoneName;
    int intervalSeconds = 0;
    SessionRate sessionRate = SessionRate::Daily;   // --taxa
    bool orbits = false;          // --orbitas
    QHash<QString, double> stationKm;   // sessao --perto: each chosen station's distance
    // sessao --rover: the rovers' observation files (a folder given stands
    // for the files in it), which give the session, the point and the rate;
    // the span widened by marginMinutes at each end.
    QStringList rovers;
    int marginMinutes = 0;
    bool rateGiven = false;       // --taxa: the rate does not follow the rover's interval
    bool pointGiven = false;      // --perto beside --rover: the point is not the file's

    bool downloads() const
    {
        return action == Action::Rbmc || action == Action::Descriptions || action == Action::Maps
            || action == Action::Sp3;
    }
};

struct ParsedArguments {
    GetCommand command;
    QString error;                // a usage error, in Portuguese; empty when the command stands
    QString commandName;          // the command the error belongs to, for the hint

    bool ok() const { return error.isEmpty(); }
};

// Reads the arguments after the program name.
ParsedArguments ParseGetArguments(const QStringList &arguments);

// The help text of the program (empty topic) or of one command.
QString GetHelpText(const QString &topic);

// The first GPS day: SP3 products exist from here on.
inline QDate GpsEpochDate() { return QDate(1980, 1, 6); }
