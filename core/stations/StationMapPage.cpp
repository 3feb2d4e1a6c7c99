#include "core/stations/StationMapPage.h"

#include "core/stations/StationCatalogToday.h"

#include <QHash>
#include <QPointF>
#include <QUrlQuery>

#include <algorithm>
#include <cmath>

namespace {

QString Escaped(const QString &text)
{
    return text.toHtmlEscaped();
}

struct Frame {
    double west = -75.0;
    double east = -28.0;
    double south = -35.0;
    double north = 7.0;
    double width = 1000.0;
    double height = 0.0;
    double x(double longitude) const { return (longitude - west) / (east - west) * width; }
    double y(double latitude) const { return (north - latitude) / (north - south) * height; }
};

// Brazil with a margin, widened to hold every station and the point.
Frame FrameOf(const StationMapView &view)
{
    Frame frame;
    const auto take = [&frame](const GeoPoint &p) {
        frame.west = std::min(frame.west, std::floor(p.longitude) - 1.0);
        frame.east = std::max(frame.east, std::ceil(p.longitude) + 1.0);
        frame.south = std::min(frame.south, std::floor(p.latitude) - 1.0);
        frame.north = std::max(frame.north, std::ceil(p.latitude) + 1.0);
    };
    for (const StationInfo &station : view.stations) {
        if (station.hasPosition())
            take(station.position());
    }
    if (view.surveyPoint)
        take(*view.surveyPoint);
    frame.height = frame.width * (frame.north - frame.south) / (frame.east - frame.west);
    return frame;
}

QString Number(double value)
{
    return QString::number(value, 'f', 1);
}

// Sizes in the drawing's units (1000 across): about 11 px for a label in
// the pane at its first size.
constexpr double LabelSize = 22.0;
constexpr double MarkerRadius = 7.0;

struct Box {
    double left, top, right, bottom;
    bool overlaps(const Box &other) const
    {
        return left < other.right && other.left < right && top < other.bottom && other.top < bottom;
    }
};

// Where each label goes: beside its station (right, left, above, below)
// wherever it covers no other label and no station; nowhere when nothing fits.
QHash<QString, std::pair<double, double>> PlaceLabels(const QList<std::pair<QString, QPointF>> &markers,
                                                      const QHash<QString, QString> &labels,
                                                      const QList<QString> &priority, double width, double height)
{
    QList<Box> taken;
    for (const auto &[code, at] : markers)
        taken << Box{at.x() - MarkerRadius, at.y() - MarkerRadius, at.x() + MarkerRadius, at.y() + MarkerRadius};
    QHash<QString, QPointF> position;
    for (const auto &[code, at] : markers)
        position.insert(code, at);
    QHash<QString, std::pair<double, double>> placed;
    for (const QString &code : priority) {
        const QPointF at = position.value(code);
        const double w = 0.62 * LabelSize * labels.value(code).size();
        const double h = LabelSize;
        const double gap = MarkerRadius + 3;
        const Box candidates[] = {
            {at.x() + gap, at.y() - h / 2, at.x() + gap + w, at.y() + h / 2},
            {at.x() - gap - w, at.y() - h / 2, at.x() - gap, at.y() + h / 2},
            {at.x() - w / 2, at.y() - gap - h, at.x() + w / 2, at.y() - gap},
            {at.x() - w / 2, at.y() + gap, at.x() + w / 2, at.y() + gap + h},
        };
        for (const Box &box : candidates) {
            if (box.left < 0 || box.top < 0 || box.right > width || box.bottom > height)
                continue;
            const Box own{at.x() - MarkerRadius, at.y() - MarkerRadius, at.x() + MarkerRadius, at.y() + MarkerRadius};
            bool free = true;
            for (const Box &other : std::as_const(taken)) {
                if (!(other.left == own.left && other.top == own.top) && box.overlaps(other)) {
                    free = false;
                    break;
                }
            }
            if (!free)
                continue;
            taken << box;
            placed.insert(code, {box.left, box.bottom - 0.22 * h});
            break;
        }
    }
    return placed;
}

const char Style[] = R"(
body { margin: 0; font: 13px sans-serif; background: #f4f1ea; color: #222; }
h1 { font-size: 15px; margin: 8px 12px 2px; }
p { margin: 2px 12px; }
svg { display: block; width: 100%; height: auto; background: #dbe8f0; }
.grade { stroke: #9fb4c4; stroke-width: 0.6; }
.grade-texto { fill: #5a7080; font-size: 11px; }
.fronteira { fill: none; stroke: #8a8070; stroke-width: 1.2; stroke-linejoin: round; }
.estacao circle { fill: #ffffff; stroke: #2a4a6a; stroke-width: 2; }
.estacao text { fill: #1d3550; font-size: 22px; pointer-events: none; paint-order: stroke; stroke: #dbe8f0; stroke-width: 4px; }
.estacao:hover circle { stroke: #d04010; stroke-width: 3.5; }
.estacao.marcada circle { fill: #1f6fd0; stroke: #0b3d80; }
.estacao.marcada text { font-weight: bold; }
.estacao.proxima circle { stroke: #e07000; stroke-width: 4; }
.estacao.proxima text { fill: #a04a00; font-weight: bold; font-size: 22px; }
.estacao.sem-arquivo circle { fill: #c8c8c8; stroke: #8a8a8a; }
.estacao.sem-arquivo text { fill: #8a8a8a; }
.ligacao { stroke: #e07000; stroke-width: 1.2; stroke-dasharray: 4 3; }
.ponto { fill: #d01010; stroke: #ffffff; stroke-width: 1.5; }
.legenda circle { stroke-width: 1.4; }
)";

// A click checks or unchecks the station in the window; the page shows the
// new state at once.
// A click takes the station nearest to it (within 30 px), not the one
// whose marker happens to lie on top.
const char Script[] = R"(
document.addEventListener('click', function (event) {
  var map = document.querySelector('svg');
  if (!map || !map.contains(event.target)) return;
  var best = null, bestDistance = 30;
  document.querySelectorAll('a.estacao').forEach(function (link) {
    var r = link.querySelector('circle').getBoundingClientRect();
    var dx = r.x + r.width / 2 - event.clientX, dy = r.y + r.height / 2 - event.clientY;
    var d = Math.sqrt(dx * dx + dy * dy);
    if (d < bestDistance) { best = link; bestDistance = d; }
  });
  event.preventDefault();
  if (!best) return;
  best.classList.toggle('marcada');
  window.location.href = best.getAttribute('href');
});
)";

} // namespace

QString StationOfMapLink(const QUrl &url)
{
    if (url.scheme() != QLatin1String(kStationMapScheme))
        return {};
    return QUrlQuery(url).queryItemValue(QStringLiteral("estacao")).toLower();
}

QByteArray BuildStationMapPage(const StationMapView &view)
{
    const Frame frame = FrameOf(view);
    QString svg = QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 %1 %2\">\n")
                      .arg(Number(frame.width), Number(frame.height));
    // Graticule every 5 degrees.
    for (int lon = int(std::ceil(frame.west / 5.0)) * 5; lon <= frame.east; lon += 5) {
        const QString x = Number(frame.x(lon));
        svg += QStringLiteral("<line class=\"grade\" x1=\"%1\" y1=\"0\" x2=\"%1\" y2=\"%2\"/>"
                              "<text class=\"grade-texto\" x=\"%3\" y=\"%4\">%5°</text>\n")
                   .arg(x, Number(frame.height), Number(frame.x(lon) + 2), Number(frame.height - 4))
                   .arg(lon);
    }
    for (int lat = int(std::ceil(frame.south / 5.0)) * 5; lat <= frame.north; lat += 5) {
        if (frame.y(lat) > frame.height - 16)
            continue;   // the longitudes' labels are there
        const QString y = Number(frame.y(lat));
        svg += QStringLiteral("<line class=\"grade\" x1=\"0\" y1=\"%1\" x2=\"%2\" y2=\"%1\"/>"
                              "<text class=\"grade-texto\" x=\"4\" y=\"%3\">%4°</text>\n")
                   .arg(y, Number(frame.width), Number(frame.y(lat) - 3))
                   .arg(lat);
    }
    // Brazil and its states under everything else.
    for (const QList<GeoPoint> &line : view.borders) {
        QString path;
        for (const GeoPoint &point : line)
            path += (path.isEmpty() ? QStringLiteral("M") : QStringLiteral(" L")) + Number(frame.x(point.longitude))
                + u' ' + Number(frame.y(point.latitude));
        svg += QStringLiteral("<path class=\"fronteira\" d=\"%1\"/>\n").arg(path);
    }
    // Lines from the point to the nearest stations, under the markers.
    if (view.surveyPoint) {
        const double px = frame.x(view.surveyPoint->longitude);
        const double py = frame.y(view.surveyPoint->latitude);
        for (const StationInfo &station : view.stations) {
            if (!station.hasPosition() || !view.nearest.contains(station.code))
                continue;
            const double sx = frame.x(station.longitude);
            const double sy = frame.y(station.latitude);
            svg += QStringLiteral("<line class=\"ligacao\" x1=\"%1\" y1=\"%2\" x2=\"%3\" y2=\"%4\"/>\n")
                       .arg(Number(px), Number(py), Number(sx), Number(sy));
        }
        // The point under the stations, so that each stays clickable.
        svg += QStringLiteral("<g id=\"ponto\"><title>Ponto do levantamento: %1</title>"
                              "<path class=\"ponto\" d=\"M %2 %3 l 2.6 5.8 l 6.4 0.7 l -4.8 4.3 l 1.4 6.3 "
                              "l -5.6 -3.3 l -5.6 3.3 l 1.4 -6.3 l -4.8 -4.3 l 6.4 -0.7 z\"/></g>\n")
                   .arg(FormatPoint(*view.surveyPoint), Number(px), Number(py - 9));
    }
    // The labels first: the nearest stations', then the checked ones', then the rest.
    QList<std::pair<QString, QPointF>> markers;
    QHash<QString, QString> labels;
    QList<QString> priority[3];
    for (const StationInfo &station : view.stations) {
        if (!station.hasPosition())
            continue;
        markers.append({station.code, QPointF(frame.x(station.longitude), frame.y(station.latitude))});
        QString label = station.code.toUpper();
        if (view.nearest.contains(station.code))
            label += QStringLiteral(" · ") + KilometresText(view.nearest.value(station.code));
        labels.insert(station.code, label);
        priority[view.nearest.contains(station.code) ? 0 : view.checked.contains(station.code) ? 1 : 2] << station.code;
    }
    const QHash<QString, std::pair<double, double>> placed =
        PlaceLabels(markers, labels, priority[0] + priority[1] + priority[2], frame.width, frame.height);
    QStringList unplaced;
    for (const StationInfo &station : view.stations) {
        if (!station.hasPosition()) {
            unplaced << station.code;
            continue;
        }
        QStringList classes{QStringLiteral("estacao")};
        if (view.checked.contains(station.code))
            classes << QStringLiteral("marcada");
        if (view.nearest.contains(station.code))
            classes << QStringLiteral("proxima");
        if (view.withoutFile.contains(station.code))
            classes << QStringLiteral("sem-arquivo");
        QUrl link = view.address;
        link.setQuery(QStringLiteral("estacao=") + station.code);
        QString tip = station.code.toUpper();
        if (!StationDescription(station).isEmpty())
            tip += QStringLiteral(" — ") + StationDescription(station);
        if (view.nearest.contains(station.code))
            tip += QStringLiteral(" — ") + KilometresText(view.nearest.value(station.code)) + QStringLiteral(" do ponto");
        if (view.withoutFile.contains(station.code))
            tip += QStringLiteral(" — sem arquivo neste dia");
        const double x = frame.x(station.longitude);
        const double y = frame.y(station.latitude);
        QString text;
        if (const auto at = placed.constFind(station.code); at != placed.constEnd())
            text = QStringLiteral("<text x=\"%1\" y=\"%2\">%3</text>")
                       .arg(Number(at->first), Number(at->second), Escaped(labels.value(station.code)));
        svg += QStringLiteral("<a class=\"%1\" data-codigo=\"%2\" href=\"%3\"><title>%4</title>"
                              "<circle cx=\"%5\" cy=\"%6\" r=\"%7\"/>%8</a>\n")
                   .arg(classes.join(u' '), station.code, Escaped(QString::fromUtf8(link.toEncoded())), Escaped(tip),
                        Number(x), Number(y), Number(MarkerRadius), text);
    }
    // Legend, bottom right.
    const double lx = frame.width - 190;
    const double ly = frame.height - 92;
    svg += QStringLiteral(
               "<g class=\"legenda\"><rect x=\"%1\" y=\"%2\" width=\"180\" height=\"82\" fill=\"#ffffff\" "
               "fill-opacity=\"0.85\" stroke=\"#9fb4c4\"/>"
               "<circle cx=\"%3\" cy=\"%4\" r=\"5\" fill=\"#1f6fd0\" stroke=\"#0b3d80\"/>"
               "<text x=\"%5\" y=\"%6\" font-size=\"11\">marcada na lista</text>"
               "<circle cx=\"%3\" cy=\"%7\" r=\"5\" fill=\"#ffffff\" stroke=\"#e07000\" stroke-width=\"3\"/>"
               "<text x=\"%5\" y=\"%8\" font-size=\"11\">mais próxima do ponto</text>"
               "<circle cx=\"%3\" cy=\"%9\" r=\"5\" fill=\"#c8c8c8\" stroke=\"#8a8a8a\"/>"
               "<text x=\"%5\" y=\"%10\" font-size=\"11\">sem arquivo neste dia</text>"
               "<path class=\"ponto\" d=\"M %3 %11 l 3 6 l 6.5 0.8 l -5 4.3 l 1.6 6.5 l -6 -3.6 l -6 3.6 "
               "l 1.6 -6.5 l -5 -4.3 l 6.5 -0.8 z\"/>"
               "<text x=\"%5\" y=\"%12\" font-size=\"11\">ponto do levantamento</text></g>\n")
               .arg(Number(lx), Number(ly), Number(lx + 14), Number(ly + 14), Number(lx + 26), Number(ly + 18),
                    Number(ly + 32), Number(ly + 36), Number(ly + 50))
               .arg(Number(ly + 54), Number(ly + 60), Number(ly + 72));
    svg += QStringLiteral("</svg>\n");

    QString html = QStringLiteral("<!DOCTYPE html>\n<html lang=\"pt-BR\"><head><meta charset=\"utf-8\">"
                                  "<title>%1</title><style>%2</style></head><body>\n<h1>%1</h1>\n")
                       .arg(Escaped(view.title), QString::fromUtf8(Style));
    QString summary = QStringLiteral("%1 estações no mapa; um clique numa estação a marca ou desmarca na lista.")
                          .arg(view.stations.size() - unplaced.size());
    if (view.surveyPoint)
        summary += QStringLiteral(" Ponto do levantamento: %1.").arg(FormatPoint(*view.surveyPoint));
    html += QStringLiteral("<p>%1</p>\n").arg(Escaped(summary)) + svg;
    if (!unplaced.isEmpty())
        html += QStringLiteral("<p id=\"sem-posicao\">Sem coordenadas no mapa da rede: %1.</p>\n")
                    .arg(Escaped(unplaced.join(QStringLiteral(", "))));
    html += QStringLiteral("<script>%1</script>\n</body></html>\n").arg(QString::fromUtf8(Script));
    return html.toUtf8();
}
