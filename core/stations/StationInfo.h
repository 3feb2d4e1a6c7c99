#pragma once

#include "core/stations/Geodesy.h"

#include <QList>
#include <QString>

#include <cmath>
#include <limits>

// One station as the network's map describes it. Only the code is sure:
// a station of the fixed catalog that the map lacks has nothing else.
struct StationInfo {
    QString code;        // four characters, lower case
    QString name;        // the station's name, as the map gives it
    QString city;        // município
    QString state;       // UF, two letters
    double latitude = std::numeric_limits<double>::quiet_NaN();
    double longitude = std::numeric_limits<double>::quiet_NaN();

    bool hasPosition() const { return !std::isnan(latitude) && !std::isnan(longitude); }
    GeoPoint position() const { return GeoPoint{latitude, longitude}; }
    // "Presidente Prudente/SP", "SP" or empty.
    QString place() const;
};

bool operator==(const StationInfo &a, const StationInfo &b);
