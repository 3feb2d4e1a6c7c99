#pragma once

#include "core/stations/StationMapView.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

// The map the program draws of the network: an HTML page with one SVG, the
// stations at their coordinates (equirectangular), Brazil's borders, a
// graticule, the survey point and the lines to the nearest stations. Labels
// that would cover one another are left to the stations' tooltips, the
// nearest and checked stations' first. Nothing is fetched: no
// tiles, no map service, no script from outside.

// The pane's scheme of the pages the program draws.
inline constexpr char kStationMapScheme[] = "vantolo-mapa";

QByteArray BuildStationMapPage(const StationMapView &view);

// The station a link of the map asks to check or uncheck, or empty.
QString StationOfMapLink(const QUrl &url);
