#include "core/stations/StationMapPage.h"

#include <QUrlQuery>

QString StationOfMapLink(const QUrl &url)
{
    if (url.scheme() != QLatin1String(kStationMapScheme))
        return {};
    return QUrlQuery(url).queryItemValue(QStringLiteral("estacao")).toLower();
}
