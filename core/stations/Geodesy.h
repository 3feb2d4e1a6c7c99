#pragma once

#include <QString>

// A point on the Earth in decimal degrees: latitude positive north,
// longitude positive east.
struct GeoPoint {
    double latitude = 0.0;
    double longitude = 0.0;
};

// The mean radius of the GRS80 ellipsoid, (2a + b) / 3.
inline constexpr double MeanEarthRadiusKm = 6371.0088;

// Great-circle distance on the sphere of the mean radius (haversine form,
// accurate for points close together and for antipodes alike).
double DistanceKm(const GeoPoint &from, const GeoPoint &to);

// Reads a point as a surveyor writes it:
//   decimal degrees   "-22.68, -45.00"   "-22,68 -45,00"   "-22.68;-45"
//                     "-22,-45" (one comma between plain numbers parts them)
//   degrees, minutes and seconds
//                     "22°40'48\"S 45°00'00\"W"   "22 40 48 S, 45 0 0 W"
//                     "-22°40'48\" -45°00'00\""   "22°40.8'S 45°W"
// Latitude first. A hemisphere letter may stand before or after a value
// (N/S, E/W, L/O for leste and oeste); with one, the value carries no sign.
// Minutes and seconds may have decimals, with a point or a comma; ′ and ″
// stand for ' and ". On failure, false and the reason in Portuguese.
bool ParsePoint(const QString &text, GeoPoint *point, QString *error = nullptr);

// "-22.68000, -45.00000": how a point is shown back to the user.
QString FormatPoint(const GeoPoint &point);

// "12,3 km": a distance as the window shows it.
QString KilometresText(double km);
