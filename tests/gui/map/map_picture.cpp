// Draws the map of the stations of the demonstration catalog into a PNG, for
// the README: map_picture <file.png> [width height]. A point near Goiânia,
// its three nearest stations, São Paulo's checked, Cuiabá without a file.
#include "DemoCatalog.h"
#include "core/stations/StateBorders.h"
#include "gui/map/StationMapWidget.h"

#include <QApplication>
#include <QTextStream>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc != 2 && argc != 4) {
        QTextStream(stderr) << "usage: map_picture <file.png> [width height]\n";
        return 2;
    }
    const QSize size = argc == 4 ? QSize(atoi(argv[2]), atoi(argv[3])) : QSize(760, 600);
    StationMapView view;
    view.stations = DemoCatalog::catalog();
    view.title = QStringLiteral("Estações da RBMC — Dados RBMC");
    view.address = QUrl(QStringLiteral("vantolo-mapa:/dados-rbmc"));
    const GeoPoint point{-16.68, -49.26};
    view.surveyPoint = point;
    for (const StationDistance &nearest : NearestStations(view.stations, point, 3)) {
        view.nearest.insert(nearest.station.code, nearest.km);
        view.checked.insert(nearest.station.code);
    }
    view.checked.insert(QStringLiteral("poli"));
    view.withoutFile.insert(QStringLiteral("cuib"));
    QString error;
    view.borders = BrazilBorders(DefaultChartFile(), kBordersStepDegrees, &error);
    if (view.borders.isEmpty())
        QTextStream(stderr) << "map_picture: " << error << '\n';
    StationMapWidget map;
    map.setView(view);
    if (!map.render(size).save(QString::fromLocal8Bit(argv[1]))) {
        QTextStream(stderr) << "map_picture: cannot write " << argv[1] << '\n';
        return 1;
    }
    return 0;
}
