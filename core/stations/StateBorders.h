#pragma once

#include "core/stations/Geodesy.h"

#include <QList>
#include <QString>

// Brazil's outline and its states' borders, for the map of the stations,
// read from the Digital Chart of the World as Debian's gmt-dcw package
// keeps it (dcw-gmt.nc, netCDF-4): per area "<CODE>_lon" and "<CODE>_lat",
// 16-bit steps over the attributes min and scale, a fill value (65535)
// between the area's lines. Offline: nothing is fetched.

// Where Debian puts the chart.
QString DefaultChartFile();

// The lines of Brazil (BR) and of its 27 states (BRAC … BRTO), thinned to
// points at least minStepDegrees apart. Empty, with the reason, when the
// chart cannot be read; read once per file and kept.
QList<QList<GeoPoint>> BrazilBorders(const QString &chartFile, double minStepDegrees, QString *error);
