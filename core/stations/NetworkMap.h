#pragma once

#include "core/stations/StationInfo.h"

#include <QByteArray>
#include <QList>
#include <QString>

// The network's map as IBGE publishes it: a KMZ (a zip) holding a KML
// document with one placemark per station.

// The KML document of a KMZ: its "doc.kml", else its first ".kml" entry.
// Empty with the reason (Portuguese) when the archive is damaged or holds
// no KML.
QByteArray KmlOfKmz(const QByteArray &kmz, QString *error);

// The stations of a KML document, in document order, each code once.
// Tolerant of what such files carry: any namespace or none, CDATA, names
// like "ALAR - Arapiraca", the city and state in an HTML description or
// in ExtendedData, coordinates "lon,lat[,h]" with blanks around. A
// placemark without a point, or whose name holds no station code, is left
// out. A name or town longer than 200 characters is cut there. Empty with
// the reason when the document is not XML or lists no station.
QList<StationInfo> StationsOfKml(const QByteArray &kml, QString *error);

// Both steps.
QList<StationInfo> StationsOfKmz(const QByteArray &kmz, QString *error);
