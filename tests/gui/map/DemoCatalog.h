/*
 * Builds a station list from constants written in the code, so that a picture of the map can be
 * drawn again with the same positions. The table of towns goes through CatalogOfToday, and
 * map_picture.cpp takes the result as the stations of its view. No state is kept between calls:
 * each one builds its list anew.
 */
#pragma once

// A demonstration catalog: seventeen stations of the network at the centres
// of their towns (not the network's real map), and the catalog of today
// made from it (the fixed 150, most of them without a position).

#include "core/stations/StationCatalogToday.h"
#include "core/stations/StationInfo.h"

#include <QList>

namespace DemoCatalog {

// The codes are keys for the callers: map_picture.cpp marks "poli" as checked and "cuib" as
// without a file by code, so renaming either here would part the mark from its station.
inline QList<StationInfo> townCentres()
{
    // Fields go by position: code, name, city, state, latitude, longitude. Both coordinates are
    // signed decimal degrees, south and west negative, so swapping them still compiles but moves
    // the station. The picture's point at -16.68, -49.26 lies under a kilometre from "goja" at
    // -16.6869, -49.2648, which makes it the nearest.
    return {
        {QStringLiteral("naus"), QStringLiteral("Manaus"), QStringLiteral("Manaus"), QStringLiteral("AM"), -3.1190, -60.0217},
        {QStringLiteral("bele"), QStringLiteral("Belém"), QStringLiteral("Belém"), QStringLiteral("PA"), -1.4558, -48.4902},
        {QStringLiteral("fort"), QStringLiteral("Fortaleza"), QStringLiteral("Fortaleza"), QStringLiteral("CE"), -3.7319, -38.5267},
        {QStringLiteral("recf"), QStringLiteral("Recife"), QStringLiteral("Recife"), QStringLiteral("PE"), -8.0476, -34.8770},
        {QStringLiteral("salv"), QStringLiteral("Salvador"), QStringLiteral("Salvador"), QStringLiteral("BA"), -12.9777, -38.5016},
        {QStringLiteral("cuib"), QStringLiteral("Cuiabá"), QStringLiteral("Cuiabá"), QStringLiteral("MT"), -15.6014, -56.0979},
        {QStringLiteral("braz"), QStringLiteral("Brasília"), QStringLiteral("Brasília"), QStringLiteral("DF"), -15.7939, -47.8828},
        {QStringLiteral("goja"), QStringLiteral("Goiânia"), QStringLiteral("Goiânia"), QStringLiteral("GO"), -16.6869, -49.2648},
        {QStringLiteral("uber"), QStringLiteral("Uberlândia"), QStringLiteral("Uberlândia"), QStringLiteral("MG"), -18.9186, -48.2772},
        {QStringLiteral("mgub"), QStringLiteral("Uberaba"), QStringLiteral("Uberaba"), QStringLiteral("MG"), -19.7472, -47.9381},
        {QStringLiteral("sjrp"), QStringLiteral("São José do Rio Preto"), QStringLiteral("São José do Rio Preto"), QStringLiteral("SP"), -20.8113, -49.3758},
        {QStringLiteral("spar"), QStringLiteral("Araçatuba"), QStringLiteral("Araçatuba"), QStringLiteral("SP"), -21.2089, -50.4328},
        {QStringLiteral("chpi"), QStringLiteral("Cachoeira Paulista"), QStringLiteral("Cachoeira Paulista"), QStringLiteral("SP"), -22.6650, -45.0154},
        {QStringLiteral("onrj"), QStringLiteral("Rio de Janeiro"), QStringLiteral("Rio de Janeiro"), QStringLiteral("RJ"), -22.9068, -43.1729},
        {QStringLiteral("poli"), QStringLiteral("São Paulo"), QStringLiteral("São Paulo"), QStringLiteral("SP"), -23.5505, -46.6333},
        {QStringLiteral("ufpr"), QStringLiteral("Curitiba"), QStringLiteral("Curitiba"), QStringLiteral("PR"), -25.4284, -49.2733},
        {QStringLiteral("poal"), QStringLiteral("Porto Alegre"), QStringLiteral("Porto Alegre"), QStringLiteral("RS"), -30.0346, -51.2177},
    };
}

inline QList<StationInfo> catalog()
{
    return CatalogOfToday(townCentres());
}

} // namespace DemoCatalog
