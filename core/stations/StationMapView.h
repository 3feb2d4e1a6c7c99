#pragma once

#include "core/stations/StationInfo.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>

#include <optional>

// What the map of the network shows: the stations at their coordinates,
// Brazil's borders, the survey point and the nearest stations to it.
struct StationMapView {
    QList<StationInfo> stations;      // those without a position are named under the map
    QSet<QString> checked;            // codes, lower case
    QHash<QString, double> nearest;   // code -> km from the survey point
    QSet<QString> withoutFile;        // no file on the day shown in the first tab
    std::optional<GeoPoint> surveyPoint;
    QString title;
    QUrl address;                     // the map's own address; a click on a station
                                      // asks for address?estacao=code
    QList<QList<GeoPoint>> borders;   // Brazil's outline and its states' borders, drawn under all
};
