#pragma once

#include "core/stations/StationMapView.h"

#include <QString>
#include <QUrl>

// The map of the stations is drawn by the window (gui/map/StationMapWidget.h)
// from a StationMapView; it lives in the pane at an address of its own
// scheme, and a click on a station asks for address?estacao=code.

// The pane's scheme of the pages the program draws.
inline constexpr char kStationMapScheme[] = "vantolo-mapa";

// The station a link of the map asks to check or uncheck, or empty.
QString StationOfMapLink(const QUrl &url);
