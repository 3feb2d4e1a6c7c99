#pragma once

#include "core/stations/StationInfo.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>

#include <optional>

// The map the program draws of the network: an HTML page with one SVG, the
// stations at their coordinates (equirectangular), Brazil's borders, a
// graticule, the survey point and the lines to the nearest stations. Labels
// that would cover one another are left to the stations' tooltips, the
// nearest and checked stations' first. Nothing is fetched: no
// tiles, no map service, no script from outside.

// The pane's scheme of the pages the program draws.
inline constexpr char kStationMapScheme[] = "vantolo-mapa";

struct StationMapView {
    QList<StationInfo> stations;      // those without a position are named under the map
    QSet<QString> checked;            // codes, lower case
    QHash<QString, double> nearest;   // code -> km from the survey point
    QSet<QString> withoutFile;        // no file on the day shown in the first tab
    std::optional<GeoPoint> surveyPoint;
    QString title;
    QUrl address;                     // the page's own address; a click on a station
                                      // asks for address?estacao=code
    QList<QList<GeoPoint>> borders;   // Brazil's outline and its states' borders, drawn under all
};

QByteArray BuildStationMapPage(const StationMapView &view);

// The station a link of the map asks to check or uncheck, or empty.
QString StationOfMapLink(const QUrl &url);
