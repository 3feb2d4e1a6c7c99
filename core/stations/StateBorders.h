#pragma once

#include "core/stations/Geodesy.h"

#include <QList>
#include <QString>

// Brazil's outline and its states' borders, for the map of the stations.
// Made at build time from the Digital Chart of the World as Debian's gmt-dcw
// keeps it, by make_borders.py (which describes the file), and carried in
// the program as a resource: nothing is read from outside at run time.

// The step, in degrees, the carried borders are thinned to.
inline constexpr double kBordersStepDegrees = 0.02;

// The borders the program carries (a resource path).
QString DefaultChartFile();

// The lines of Brazil (BR) and of its 27 states (BRAC … BRTO), thinned to
// points at least minStepDegrees apart, from a file make_borders.py wrote
// at that step. Empty, with the reason, when the file cannot be read, is
// damaged or was thinned at another step; read once per file and kept.
QList<QList<GeoPoint>> BrazilBorders(const QString &chartFile, double minStepDegrees, QString *error);
