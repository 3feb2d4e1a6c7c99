#pragma once

#include "core/stations/StationInfo.h"

#include <QList>

// The fixed 150 codes, in their order, each with what the map says of it,
// then the map's stations that the 150 lack, in code order. Without a map,
// the 150 codes alone.
QList<StationInfo> CatalogOfToday(const QList<StationInfo> &mapStations);

struct StationDistance {
    StationInfo station;
    double km = 0.0;
};

// The stations with a position, nearest first (ties by code).
QList<StationDistance> ByDistance(const QList<StationInfo> &stations, const GeoPoint &from);
// The first count of them.
QList<StationDistance> NearestStations(const QList<StationInfo> &stations, const GeoPoint &from, int count);
// Those within radiusKm, nearest first.
QList<StationDistance> StationsWithin(const QList<StationInfo> &stations, const GeoPoint &from, double radiusKm);

// Farther than any survey takes its base from: even long baselines
// processed over days stay under some hundreds of kilometres, and every
// point of Brazil lies within this of an RBMC station. A point this far
// from every station is most likely mistyped, and nothing is fetched for it
// until the user confirms it (vantolo-get --longe, a question in the window).
inline constexpr double FarFromEveryStationKm = 500.0;

// Why the point looks mistyped, or an empty text: the nearest station is
// farther than FarFromEveryStationKm, and if the point with latitude and
// longitude swapped is near the network, it says so ("-49.26,-16.68").
QString FarPointWarning(const QList<StationInfo> &stations, const GeoPoint &point);

// "Arapiraca — Arapiraca/AL — -9.74983, -36.65336": what a tooltip says
// of a station; empty when the map says nothing of it.
QString StationDescription(const StationInfo &station);
