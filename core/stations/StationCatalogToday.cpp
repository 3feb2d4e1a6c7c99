#include "core/stations/StationCatalogToday.h"

#include "core/stations/StationCatalog.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <cmath>

QList<StationInfo> CatalogOfToday(const QList<StationInfo> &mapStations)
{
    QHash<QString, StationInfo> byCode;
    for (const StationInfo &station : mapStations)
        byCode.insert(station.code, station);
    QList<StationInfo> catalog;
    for (const QString &code : StationCodes()) {
        StationInfo station = byCode.take(code);
        station.code = code;
        catalog.append(station);
    }
    QList<StationInfo> others = byCode.values();
    std::sort(others.begin(), others.end(), [](const StationInfo &a, const StationInfo &b) { return a.code < b.code; });
    return catalog + others;
}

QList<StationDistance> ByDistance(const QList<StationInfo> &stations, const GeoPoint &from)
{
    QList<StationDistance> result;
    for (const StationInfo &station : stations) {
        if (station.hasPosition())
            result.append(StationDistance{station, DistanceKm(from, station.position())});
    }
    std::stable_sort(result.begin(), result.end(), [](const StationDistance &a, const StationDistance &b) {
        return a.km != b.km ? a.km < b.km : a.station.code < b.station.code;
    });
    return result;
}

QList<StationDistance> NearestStations(const QList<StationInfo> &stations, const GeoPoint &from, int count)
{
    return ByDistance(stations, from).mid(0, qMax(0, count));
}

QList<StationDistance> StationsWithin(const QList<StationInfo> &stations, const GeoPoint &from, double radiusKm)
{
    QList<StationDistance> result = ByDistance(stations, from);
    const auto beyond = std::find_if(result.begin(), result.end(),
                                     [radiusKm](const StationDistance &d) { return d.km > radiusKm; });
    result.erase(beyond, result.end());
    return result;
}

QString StationDescription(const StationInfo &station)
{
    QStringList parts;
    if (!station.name.isEmpty())
        parts << station.name;
    if (!station.place().isEmpty())
        parts << station.place();
    if (station.hasPosition())
        parts << FormatPoint(station.position());
    return parts.join(QStringLiteral(" — "));
}

QString FarPointWarning(const QList<StationInfo> &stations, const GeoPoint &point)
{
    const QList<StationDistance> nearest = NearestStations(stations, point, 1);
    if (nearest.isEmpty() || nearest.first().km <= FarFromEveryStationKm)
        return {};
    QString warning = QStringLiteral("a estação mais próxima (%1) fica a %2 km do ponto %3: confira o ponto, latitude "
                                     "primeiro")
                          .arg(nearest.first().station.code)
                          .arg(qRound(nearest.first().km))
                          .arg(FormatPoint(point));
    const GeoPoint swapped{point.longitude, point.latitude};
    if (std::abs(swapped.latitude) <= 90.0) {
        const QList<StationDistance> otherWay = NearestStations(stations, swapped, 1);
        if (!otherWay.isEmpty() && otherWay.first().km <= FarFromEveryStationKm)
            warning += QStringLiteral(" (com latitude e longitude trocadas, %1, a mais próxima fica a %2 km)")
                           .arg(FormatPoint(swapped))
                           .arg(qRound(otherWay.first().km));
    }
    return warning;
}
