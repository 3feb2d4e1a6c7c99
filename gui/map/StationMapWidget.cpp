/*
 * Draws the station map and answers the mouse on it. A view given to setView is turned into a
 * Layout, which holds the places of texts, map, legend, markers and labels in pixels for one size
 * and zoom. Painting, tooltips, hover and clicks read that same Layout, so what is hit is what was
 * drawn. It is built when first needed and dropped by setZoom, through which new views, drags and
 * the wheel all pass. A click only emits a signal; the checked stations change when a new view
 * arrives.
 */
#include "gui/map/StationMapWidget.h"

#include "core/stations/StationCatalogToday.h"

#include <QFontMetricsF>
#include <QHelpEvent>
#include <QLineF>
#include <QMouseEvent>
#include <QPainter>
#include <QTextDocument>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// The colours of the map, as the page of the map had them.
const QColor PageColour(0xf4, 0xf1, 0xea);
const QColor TextColour(0x22, 0x22, 0x22);
const QColor SeaColour(0xdb, 0xe8, 0xf0);
const QColor GridColour(0x9f, 0xb4, 0xc4);
const QColor GridTextColour(0x5a, 0x70, 0x80);
const QColor BorderColour(0x8a, 0x80, 0x70);
const QColor LabelColour(0x1d, 0x35, 0x50);
const QColor StationFill(Qt::white);
const QColor StationLine(0x2a, 0x4a, 0x6a);
const QColor HoverLine(0xd0, 0x40, 0x10);
const QColor CheckedFill(0x1f, 0x6f, 0xd0);
const QColor CheckedLine(0x0b, 0x3d, 0x80);
const QColor NearestLine(0xe0, 0x70, 0x00);
const QColor NearestText(0xa0, 0x4a, 0x00);
const QColor NoFileFill(0xc8, 0xc8, 0xc8);
const QColor NoFileLine(0x8a, 0x8a, 0x8a);
const QColor PointFill(0xd0, 0x10, 0x10);

// The order is that of the cases in PaintLegend, which draws the mark for text i. A new entry
// needs a case there, and the counts of 4 in PaintLegend and in the legend's size changed with it.
const char *const LegendTexts[] = {"marcada na lista", "mais próxima do ponto", "sem arquivo neste dia",
                                   "ponto do levantamento"};

// At this factor a twelfth of the frame's width and height fills the map.
constexpr double MaxZoom = 12.0;
constexpr double PointRadius = 9.0;   // the survey point's star

// Brazil with a margin, widened to hold every station and the point, in
// degrees; the drawing is 1000 units across.
struct Frame {
    double west = -75.0;
    double east = -28.0;
    double south = -35.0;
    double north = 7.0;
    static constexpr double width = 1000.0;
    // Degrees count the same in both directions. The default frame is 47 degrees wide and 42 high,
    // so its height is 1000 × 42 / 47, about 894 units.
    double height() const { return width * (north - south) / (east - west); }
    QPointF units(double latitude, double longitude) const
    {
        // Units start at the north-west corner and y grows southwards. In the default frame
        // longitude -51.5 gives 23.5 / 47 × 1000 = 500, the middle.
        return {(longitude - west) / (east - west) * width, (north - latitude) / (north - south) * height()};
    }
    // The inverses of units(), used to find which degrees the zoomed map shows.
    double longitudeAt(double x) const { return west + x / width * (east - west); }
    double latitudeAt(double y) const { return north - y / height() * (north - south); }
};

// The result depends on the view alone, so setView, setZoom and layoutFor get the same frame for
// the same view. The border path relies on that, as its points are stored in this frame's units.
Frame FrameOf(const StationMapView &view)
{
    Frame frame;
    const auto take = [&frame](const GeoPoint &p) {
        // Rounds outwards to a whole degree and adds one more: longitude -80.3 gives -81, then
        // -82. A latitude of -34.2 lies inside the default frame but still moves the south edge to
        // -36, so that no marker sits on the rim.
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
    return frame;
}

// The values index byKind in layoutFor and run from the bottom of the drawing to its top;
// reordering them changes which markers cover others.
enum class Kind { Plain, NoFile, Checked, Nearest };

Kind KindOf(const StationMapView &view, const QString &code)
{
    // A station may be in several of these sets, and the first match wins: one that is both
    // checked and nearest counts as Nearest.
    if (view.nearest.contains(code))
        return Kind::Nearest;
    if (view.checked.contains(code))
        return Kind::Checked;
    if (view.withoutFile.contains(code))
        return Kind::NoFile;
    return Kind::Plain;
}

// The widget's own family (the window's), at a size in pixels.
QFont PixelFont(const QFont &base, double pixels, bool bold = false)
{
    QFont font = base;
    // Never below 1, as Qt refuses a pixel size of 0 or less.
    font.setPixelSize(std::max(1, int(std::lround(pixels))));
    font.setBold(bold);
    return font;
}

// From the point to the nearest point of the box, 0 inside it.
double DistanceTo(const QRectF &box, QPointF point)
{
    // Each axis counts only what lies beyond the box's edge. A point 3 to the right of the box and
    // 4 below it is hypot(3, 4) = 5 away; between two opposite edges that axis adds 0.
    const double dx = std::max({box.left() - point.x(), 0.0, point.x() - box.right()});
    const double dy = std::max({box.top() - point.y(), 0.0, point.y() - box.bottom()});
    return std::hypot(dx, dy);
}

// A five-pointed star around its centre.
QPainterPath Star(QPointF centre, double radius)
{
    QPainterPath star;
    for (int i = 0; i < 10; ++i) {
        // Ten corners, 36 degrees apart, start at the top and alternate between the full radius
        // and 0.45 of it. The sine is subtracted because y grows downwards on the screen.
        const double angle = std::numbers::pi / 2 + i * std::numbers::pi / 5;
        const double r = i % 2 ? radius * 0.45 : radius;
        const QPointF at(centre.x() + r * std::cos(angle), centre.y() - r * std::sin(angle));
        if (i == 0)
            star.moveTo(at);
        else
            star.lineTo(at);
    }
    star.closeSubpath();
    return star;
}

// Text with a halo of the sea's colour, so that it reads over lines.
void HaloText(QPainter &painter, QPointF baseline, const QFont &font, const QString &text, const QColor &colour,
              double halo)
{
    QPainterPath path;
    path.addText(baseline, font, text);
    // The halo goes first and the letters over it; the other way round it would eat into them.
    // Half the pen lies outside the outline, so a halo of 3.5 shows about 1.75 pixels.
    painter.strokePath(path, QPen(SeaColour, halo, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.fillPath(path, colour);
}

// What the colours and the star mean, in the box.
void PaintLegend(QPainter &painter, const QRectF &legend, const QFont &font)
{
    painter.setPen(GridColour);
    painter.setBrush(QColor(255, 255, 255, 217));
    painter.drawRect(legend);
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    // Undoes the height layoutFor gave the box, 4 rows plus 8. With rows of 20 the box is 88 high
    // and the first mark's centre lies 4 + 10 = 14 below its top.
    const double row = (legend.height() - 8) / 4;
    for (int i = 0; i < 4; ++i) {
        const QPointF mark(legend.left() + 14, legend.top() + 4 + row * (i + 0.5));
        switch (i) {
        case 0:
            painter.setPen(QPen(CheckedLine, 1.5));
            painter.setBrush(CheckedFill);
            painter.drawEllipse(mark, 5.5, 5.5);
            break;
        case 1:
            painter.setPen(QPen(NearestLine, 3));
            painter.setBrush(StationFill);
            painter.drawEllipse(mark, 5.5, 5.5);
            break;
        case 2:
            painter.setPen(QPen(NoFileLine, 1.5));
            painter.setBrush(NoFileFill);
            painter.drawEllipse(mark, 5.5, 5.5);
            break;
        default:
            painter.setPen(QPen(Qt::white, 1.2));
            painter.setBrush(PointFill);
            painter.drawPath(Star(mark, 8));
            break;
        }
        painter.setPen(TextColour);
        // drawText takes the baseline here, so half the ascent below the mark's centre brings the
        // letters level with the mark.
        painter.drawText(QPointF(legend.left() + 28, mark.y() + metrics.ascent() / 2 - 1), QString::fromUtf8(LegendTexts[i]));
    }
}

QString UnplacedText(const QStringList &codes, qsizetype shown)
{
    // With all codes shown the short sentence serves. Otherwise the total, the first codes and the
    // remainder are given: 30 codes with 12 shown end in "e mais 18".
    if (shown >= codes.size())
        return QStringLiteral("Sem coordenadas no mapa da rede: %1.").arg(codes.join(QStringLiteral(", ")));
    return QStringLiteral("Sem coordenadas no mapa da rede (%1): %2… e mais %3 — passe o mouse para ver todas.")
        .arg(codes.size())
        .arg(codes.mid(0, shown).join(QStringLiteral(", ")))
        .arg(codes.size() - shown);
}

// The stations without a position, in three lines at most: the map keeps
// its room; the tooltip names them all.
QString UnplacedText(const QStringList &codes, const QFontMetricsF &metrics, double width)
{
    const int wrap = Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop;
    // The rectangle is practically endless in height, so only the width makes the text wrap. The
    // extra pixel keeps rounding from rejecting a text of exactly three lines.
    const auto fits = [&](qsizetype shown) {
        return metrics.boundingRect(QRectF(0, 0, width, 1e6), wrap, UnplacedText(codes, shown)).height()
            <= 3 * metrics.lineSpacing() + 1;
    };
    if (fits(codes.size()))
        return UnplacedText(codes, codes.size());
    qsizetype low = 0;   // fits, or nothing does
    qsizetype high = codes.size();
    // Halves the range between a count that fits and one that does not; the full count has just
    // failed. If 6 of 10 codes fit, it tries 5 (fits), 7 (does not) and 6 (fits), and stops with
    // low at 6.
    while (high - low > 1) {
        const qsizetype middle = (low + high) / 2;
        (fits(middle) ? low : high) = middle;
    }
    return UnplacedText(codes, low);
}

} // namespace

// The geometry for one widget size, one view and one zoom. Apart from the frame and centre, which
// are in degrees and units, positions are in the pixels of the widget or image.
struct StationMapWidget::Layout {
    QSize size;
    Frame frame;
    double unitScale = 1.0;   // pixels per unit, the zoom included
    QPointF centre;           // the drawing's unit at the map's centre
    QRectF titleRect;
    QRectF summaryRect;
    QRectF mapRect;
    QRectF unplacedRect;
    QRectF legendRect;
    QString summary;
    QString unplaced;
    QFont titleFont;
    QFont textFont;
    QFont labelFont;
    QFont boldLabelFont;
    QFont smallFont;
    double markerRadius = 6.0;
    QHash<QString, QPointF> points;   // the stations inside the map, in pixels
    QList<QString> drawingOrder;      // the special ones last, on top
    QHash<QString, QString> labelTexts;
    QHash<QString, QRectF> labels;    // the labels drawn, their boxes
    std::optional<QPointF> surveyPoint;

    QPointF pixel(double latitude, double longitude) const
    {
        // The offset from the unit at the map's centre, scaled to pixels. The result may lie
        // outside mapRect when zoomed in, so callers test it or rely on the painter's clip.
        return mapRect.center() + (frame.units(latitude, longitude) - centre) * unitScale;
    }
};

StationMapWidget::StationMapWidget(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("StationMap"));
    // Without tracking, move events would come only while a button is held, and no station would
    // light up under the pointer.
    setMouseTracking(true);
    // Promises Qt that each paint covers the whole widget, so the background is not erased first.
    // The fill with PageColour in paint() keeps that promise.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

StationMapWidget::~StationMapWidget() = default;

void StationMapWidget::setView(StationMapView view)
{
    // Compared before m_view is replaced. The same address keeps the user's zoom, so an update of
    // the checked stations does not throw the map back; an empty address counts as a new place
    // each time.
    const bool samePlace = view.address == m_view.address && !m_view.address.isEmpty();
    m_view = std::move(view);
    if (!samePlace)
        m_zoom = Zoom{};
    const Frame frame = FrameOf(m_view);
    // Rebuilt for every view because a station or point outside the old frame changes what a unit
    // means. Zoom and size do not touch the path: paint() applies them as a transform.
    m_borderPath = QPainterPath();
    for (const QList<GeoPoint> &line : std::as_const(m_view.borders)) {
        for (qsizetype i = 0; i < line.size(); ++i) {
            const QPointF at = frame.units(line[i].latitude, line[i].longitude);
            if (i == 0)
                m_borderPath.moveTo(at);
            else
                m_borderPath.lineTo(at);
        }
    }
    // A hovered station the new view no longer has is forgotten, lest it light up unasked if a
    // later view brings it back.
    if (std::none_of(m_view.stations.cbegin(), m_view.stations.cend(),
                     [this](const StationInfo &station) { return station.code == m_hovered; }))
        m_hovered.clear();
    // This call also drops the layout made from the old view and asks for a repaint, so it is
    // needed even when the zoom stays the same.
    setZoom(m_zoom);   // clamped to the new frame
}

const StationMapView &StationMapWidget::view() const
{
    return m_view;
}

void StationMapWidget::setZoom(Zoom zoom)
{
    const Frame frame = FrameOf(m_view);
    zoom.factor = std::clamp(zoom.factor, 1.0, MaxZoom);
    // A null centre means the middle of the drawing, as in a fresh Zoom. Clamping below keeps both
    // coordinates above 0, so a stored centre is not mistaken for it.
    if (zoom.centre.isNull())
        zoom.centre = QPointF(frame.width / 2, frame.height() / 2);
    // Half of what is visible must fit on each side of the centre. At factor 4 that is 125 units
    // across, so x stays within 125 to 875; at factor 1 only 500 is left and the map cannot be
    // moved.
    const double halfWidth = frame.width / 2 / zoom.factor;
    const double halfHeight = frame.height() / 2 / zoom.factor;
    zoom.centre.setX(std::clamp(zoom.centre.x(), halfWidth, frame.width - halfWidth));
    zoom.centre.setY(std::clamp(zoom.centre.y(), halfHeight, frame.height() - halfHeight));
    m_zoom = zoom;
    m_layout.reset();
    update();
}

const StationMapWidget::Layout &StationMapWidget::layout() const
{
    // The reference returned stays good only until the next setZoom, setView or resize. A caller
    // that changes the zoom must take what it needs from it first.
    if (!m_layout || m_layout->size != size())
        m_layout = std::make_unique<Layout>(layoutFor(size()));
    return *m_layout;
}

// Works from the outside in: the texts take their height, the map gets what is left, then come the
// legend, the markers and the labels. Each step needs the rectangles before it. No member is
// changed, so render() can ask for another size without disturbing the widget's own layout.
StationMapWidget::Layout StationMapWidget::layoutFor(QSize size) const
{
    Layout layout;
    layout.size = size;
    layout.frame = FrameOf(m_view);
    const Frame &frame = layout.frame;
    const double margin = 10.0;
    const double textWidth = std::max(1.0, size.width() - 2 * margin);

    layout.titleFont = PixelFont(font(), 16, true);
    layout.textFont = PixelFont(font(), 13);
    QStringList unplaced;
    for (const StationInfo &station : m_view.stations) {
        if (!station.hasPosition())
            unplaced << station.code;
    }
    layout.summary = QStringLiteral("%1 estações no mapa; um clique numa estação a marca ou desmarca na lista.")
                         .arg(m_view.stations.size() - unplaced.size());
    if (m_view.surveyPoint)
        layout.summary += QStringLiteral(" Ponto do levantamento: %1.").arg(FormatPoint(*m_view.surveyPoint));

    const int wrap = Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop;
    const QFontMetricsF titleMetrics(layout.titleFont);
    const QFontMetricsF textMetrics(layout.textFont);
    double top = 6.0;
    if (!m_view.title.isEmpty()) {
        // The tall rectangle leaves the height open. boundingRect returns the wrapped text's real
        // box, and its bottom is where the next text starts.
        layout.titleRect = titleMetrics.boundingRect(QRectF(margin, top, textWidth, 1e6), wrap, m_view.title);
        top = layout.titleRect.bottom() + 2;
    }
    layout.summaryRect = textMetrics.boundingRect(QRectF(margin, top, textWidth, 1e6), wrap, layout.summary);
    top = layout.summaryRect.bottom() + 6;
    double bottom = size.height() - 4.0;
    if (!unplaced.isEmpty()) {
        layout.unplaced = UnplacedText(unplaced, textMetrics, textWidth);
        const QRectF need = textMetrics.boundingRect(QRectF(margin, 0, textWidth, 1e6), wrap, layout.unplaced);
        // Measured first, then hung from the bottom edge, so the text grows upwards and takes its
        // height from the map.
        layout.unplacedRect = QRectF(margin, bottom - need.height(), textWidth, need.height());
        bottom = layout.unplacedRect.top() - 6;
    }

    // The map keeps its aspect ratio, centred in what is left.
    const double availableWidth = std::max(1.0, size.width() - 2 * margin);
    // Kept at 1 or more, so that a widget too small for its texts still gives a positive map size
    // and scale; later code divides by that scale.
    const double availableHeight = std::max(1.0, bottom - top);
    const double aspect = frame.height() / frame.width;
    // The tighter of the two limits decides. With 600 by 400 pixels free and an aspect of 0.894,
    // the height allows a width of about 447, so the map is 447 by 400.
    const double mapWidth = std::min(availableWidth, availableHeight / aspect);
    layout.mapRect = QRectF(margin + (availableWidth - mapWidth) / 2, top, mapWidth, mapWidth * aspect);

    // The scale without zoom. Markers and letters are sized from it, so zooming spreads the
    // stations apart instead of enlarging them.
    const double baseScale = mapWidth / frame.width;
    layout.unitScale = baseScale * m_zoom.factor;
    layout.centre = m_zoom.centre.isNull() ? QPointF(frame.width / 2, frame.height() / 2) : m_zoom.centre;

    // Sizes follow the map's, within what reads.
    const double unit = baseScale;
    // A map 1000 pixels wide has unit 1 and a radius of 7. At 600 pixels 7 × 0.6 = 4.2 is raised
    // to 5, and the label's 12.6 to 13.
    layout.markerRadius = std::clamp(7.0 * unit, 5.0, 8.0);
    const double labelPixels = std::clamp(21.0 * unit, 13.0, 17.0);
    layout.labelFont = PixelFont(font(), labelPixels);
    layout.boldLabelFont = PixelFont(font(), labelPixels, true);
    layout.smallFont = PixelFont(font(), std::clamp(12.0 * unit, 10.0, 13.0));

    // The legend beside the map where the widget is wider than the map, the
    // two centred together; else in the map's bottom right corner, above the
    // longitudes' labels; left out where it would cover much of the map.
    const QFontMetricsF smallMetrics(layout.smallFont);
    double legendTextWidth = 0;
    for (const char *text : LegendTexts)
        legendTextWidth = std::max(legendTextWidth, smallMetrics.horizontalAdvance(QString::fromUtf8(text)));
    // A row holds the taller of a text line and a round mark of 11 pixels, plus 4. The 36 added to
    // the width is 28 for the mark's column, where PaintLegend starts its text, and 8 after it.
    const double row = std::max(smallMetrics.height(), 2 * 5.5) + 4;
    const QSizeF legendSize(legendTextWidth + 36, 4 * row + 8);
    constexpr double legendGap = 10.0;
    if (availableWidth >= mapWidth + legendGap + legendSize.width()) {
        // The map moves here, before any station is placed: pixel() works from mapRect's centre,
        // and points computed earlier would stay behind.
        layout.mapRect.moveLeft(margin + (availableWidth - mapWidth - legendGap - legendSize.width()) / 2);
        layout.legendRect = QRectF(QPointF(layout.mapRect.right() + legendGap, layout.mapRect.bottom() - legendSize.height()),
                                   legendSize);
    } else if (legendSize.width() <= 0.36 * layout.mapRect.width()) {
        // Reached only when the legend takes at most 0.36 of the map's width; one 160 wide needs a
        // map of about 445. Otherwise legendRect stays empty and paint() draws no legend.
        layout.legendRect = QRectF(layout.mapRect.right() - legendSize.width() - 8,
                                   layout.mapRect.bottom() - smallMetrics.height() - 8 - legendSize.height(),
                                   legendSize.width(), legendSize.height());
    }

    // The stations inside the map, and the order they are drawn in.
    QList<QString> byKind[4];
    // Widened by a marker's radius so that a station just past the edge still shows the part of
    // its circle that reaches in.
    const QRectF inside = layout.mapRect.adjusted(-layout.markerRadius, -layout.markerRadius, layout.markerRadius,
                                                  layout.markerRadius);
    for (const StationInfo &station : m_view.stations) {
        if (!station.hasPosition())
            continue;
        const QPointF at = layout.pixel(station.latitude, station.longitude);
        // A station zoomed out of sight gets no point, and with that no marker, label, hover or
        // click.
        if (!inside.contains(at))
            continue;
        layout.points.insert(station.code, at);
        byKind[int(KindOf(m_view, station.code))] << station.code;
        QString label = station.code.toUpper();
        if (m_view.nearest.contains(station.code))
            label += QStringLiteral(" · ") + KilometresText(m_view.nearest.value(station.code));
        layout.labelTexts.insert(station.code, label);
    }
    // Plain, without file, checked, nearest: later ones are painted over earlier ones.
    layout.drawingOrder = byKind[0] + byKind[1] + byKind[2] + byKind[3];
    if (m_view.surveyPoint) {
        const QPointF at = layout.pixel(m_view.surveyPoint->latitude, m_view.surveyPoint->longitude);
        if (layout.mapRect.contains(at))
            layout.surveyPoint = at;
    }

    // The labels: the nearest stations' first (the nearest of them first),
    // then the checked ones', then the rest; each beside its station wherever
    // it covers no other label, no station, the point or the legend.
    const double radius = layout.markerRadius;
    // Boxes a label may not cover. Labels are placed one after the other and never moved again, so
    // the order of the stations decides who gets the room. A legend beside the map takes none of
    // it.
    QList<QRectF> taken;
    if (layout.legendRect.intersects(layout.mapRect))
        taken << layout.legendRect;
    for (auto it = layout.points.cbegin(); it != layout.points.cend(); ++it)
        taken << QRectF(it.value() - QPointF(radius, radius), QSizeF(2 * radius, 2 * radius));
    if (layout.surveyPoint)
        taken << QRectF(*layout.surveyPoint - QPointF(PointRadius, PointRadius), QSizeF(2 * PointRadius, 2 * PointRadius));
    QList<QString> nearestFirst = byKind[3];
    // Stations at equal distance keep the order they have in the view.
    std::stable_sort(nearestFirst.begin(), nearestFirst.end(), [this](const QString &a, const QString &b) {
        return m_view.nearest.value(a) < m_view.nearest.value(b);
    });
    // Not the drawing order: plain stations come before those without a file, which get a label
    // only where room remains.
    const QList<QString> priority = nearestFirst + byKind[2] + byKind[0] + byKind[1];
    for (const QString &code : priority) {
        const QPointF at = layout.points.value(code);
        const Kind kind = KindOf(m_view, code);
        const QFontMetricsF metrics(kind == Kind::Nearest || kind == Kind::Checked ? layout.boldLabelFont
                                                                                     : layout.labelFont);
        const QString &text = layout.labelTexts[code];
        // One pixel spare on each side; paint() starts the text one pixel in from the box's left
        // edge to match.
        const double w = metrics.horizontalAdvance(text) + 2;
        const double h = metrics.ascent() + metrics.descent();
        const double gap = radius + 3;
        // The same expression as in the list of taken boxes, so the two compare equal and the
        // station's own marker can be passed over. That matters at the corners: with a radius of 8
        // a corner label starts 0.7 × 11 = 7.7 from the centre, inside the marker's box.
        const QRectF own(at - QPointF(radius, radius), QSizeF(2 * radius, 2 * radius));
        // Beside the station, then at its corners; then the same a little
        // farther (past the point's star).
        QList<QRectF> candidates;
        // Sixteen places, best first: right, left, above, below, the four corners, then all again
        // farther out. With a radius of 6 the distances are 9 and 18, and 0.7 of each at the
        // corners.
        for (const double d : {gap, gap + PointRadius}) {
            const double c = 0.7 * d;
            candidates << QRectF(at.x() + d, at.y() - h / 2, w, h) << QRectF(at.x() - d - w, at.y() - h / 2, w, h)
                       << QRectF(at.x() - w / 2, at.y() - d - h, w, h) << QRectF(at.x() - w / 2, at.y() + d, w, h)
                       << QRectF(at.x() + c, at.y() - c - h, w, h) << QRectF(at.x() + c, at.y() + c, w, h)
                       << QRectF(at.x() - c - w, at.y() - c - h, w, h) << QRectF(at.x() - c - w, at.y() + c, w, h);
        }
        for (const QRectF &box : std::as_const(candidates)) {
            // Painting is clipped to the map, so a label that sticks out would lose letters.
            if (!layout.mapRect.contains(box))
                continue;
            const bool free = std::none_of(taken.cbegin(), taken.cend(), [&](const QRectF &other) {
                return other != own && box.intersects(other);
            });
            // A label nearer another station than its own would name that
            // one; but for those whose markers lie on its own (a town's).
            const double ownDistance = DistanceTo(box, at);
            // Another station must be at least one pixel farther from the box than its own: with 9
            // to its own, one at 9.5 rules the place out and one at 10 does not. The station
            // itself is skipped too, being at length 0.
            const bool closest = std::none_of(layout.points.cbegin(), layout.points.cend(), [&](const QPointF &other) {
                return QLineF(other, at).length() >= radius && DistanceTo(box, other) < ownDistance + 1.0;
            });
            if (!free || !closest)
                continue;
            // The box now blocks later labels. When no candidate passes, the station has no entry
            // in labels and is drawn without a name; its tooltip still gives it.
            taken << box;
            layout.labels.insert(code, box);
            break;
        }
    }
    return layout;
}

// Draws from back to front for both the screen and render(). The layout must come from the present
// m_view, as colours and the title are read from the view and positions from the layout.
void StationMapWidget::paint(QPainter &painter, const Layout &layout) const
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.fillRect(QRect(QPoint(0, 0), layout.size), PageColour);
    const Frame &frame = layout.frame;
    const int wrap = Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop;

    painter.setPen(TextColour);
    if (!layout.titleRect.isEmpty()) {
        painter.setFont(layout.titleFont);
        painter.drawText(layout.titleRect, wrap, m_view.title);
    }
    painter.setFont(layout.textFont);
    painter.drawText(layout.summaryRect, wrap, layout.summary);
    if (!layout.unplaced.isEmpty())
        painter.drawText(layout.unplacedRect, wrap, layout.unplaced);

    painter.save();
    // Grid, borders, link lines and edge markers may run past the map; the clip cuts them off. It
    // lasts until the matching restore, after which the map's outline and the legend are drawn.
    painter.setClipRect(layout.mapRect);
    painter.fillRect(layout.mapRect, SeaColour);

    // The graticule, every few degrees as the zoom allows.
    const double pixelsPerDegree = layout.unitScale * frame.width / (frame.east - frame.west);
    double spacing = 10;
    // Takes the smallest step whose lines are at least 40 pixels apart. At 12 pixels a degree, 1
    // and 2 give 12 and 24, so 5 with its 60 is used; under 8 pixels a degree it stays at 10.
    for (const double step : {1.0, 2.0, 5.0}) {
        if (step * pixelsPerDegree >= 40) {
            spacing = step;
            break;
        }
    }
    const QRectF &map = layout.mapRect;
    // The degrees at the map's visible edges, found by going half the map's size from its centre,
    // in units.
    const double west = frame.longitudeAt(layout.centre.x() - map.width() / 2 / layout.unitScale);
    const double east = frame.longitudeAt(layout.centre.x() + map.width() / 2 / layout.unitScale);
    const double north = frame.latitudeAt(layout.centre.y() - map.height() / 2 / layout.unitScale);
    const double south = frame.latitudeAt(layout.centre.y() + map.height() / 2 / layout.unitScale);
    painter.setFont(layout.smallFont);
    const QFontMetricsF small(layout.smallFont);
    // Starts at the first multiple of the spacing inside the map: west -74.3 with spacing 5 gives
    // ceil(-14.86) × 5 = -70. Lines thus stay on round degrees however the map is moved.
    for (double lon = std::ceil(west / spacing) * spacing; lon <= east; lon += spacing) {
        const double x = layout.pixel(0, lon).x();
        painter.setPen(QPen(GridColour, 0.8));
        painter.drawLine(QPointF(x, map.top()), QPointF(x, map.bottom()));
        const QString text = QStringLiteral("%1°").arg(lon);
        // The line is drawn all the same; only a number the map's edge would cut is left out.
        if (x + 3 + small.horizontalAdvance(text) > map.right())
            continue;
        painter.setPen(GridTextColour);
        painter.drawText(QPointF(x + 3, map.bottom() - 4), text);
    }
    for (double lat = std::ceil(south / spacing) * spacing; lat <= north; lat += spacing) {
        const double y = layout.pixel(lat, 0).y();
        painter.setPen(QPen(GridColour, 0.8));
        painter.drawLine(QPointF(map.left(), y), QPointF(map.right(), y));
        if (y > map.bottom() - small.height() - 6)
            continue;   // the longitudes' labels are there
        painter.setPen(GridTextColour);
        painter.drawText(QPointF(map.left() + 4, y - 3), QStringLiteral("%1°").arg(lat));
    }

    // Brazil and its states under everything else.
    painter.save();
    // The same mapping as Layout::pixel, written as a transform so that the stored path need not
    // be recomputed. The last call acts first on a point: subtract the centre, scale, then move to
    // the middle of the map. Any change to pixel() must be made here too, or borders and stations
    // drift apart.
    QTransform toPixels;
    toPixels.translate(map.center().x(), map.center().y());
    toPixels.scale(layout.unitScale, layout.unitScale);
    toPixels.translate(-layout.centre.x(), -layout.centre.y());
    // True combines it with the transform the painter already has instead of replacing that.
    painter.setTransform(toPixels, true);
    // One pixel wide: Qt strokes thicker lines of 35,000 points a hundred times slower.
    QPen border(BorderColour, 1.0);
    // Keeps the width in screen pixels; otherwise the transform would scale the pen along with the
    // path.
    border.setCosmetic(true);
    painter.setPen(border);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(m_borderPath);
    painter.restore();

    // Lines from the point to the nearest stations, under the markers.
    if (m_view.surveyPoint) {
        // Taken from the view and not from layout.surveyPoint, which is unset when the point is
        // out of sight. The stations below are placed the same way, so a line still shows its
        // direction when either end is zoomed out of the map.
        const QPointF from = layout.pixel(m_view.surveyPoint->latitude, m_view.surveyPoint->longitude);
        QPen link(NearestLine, 1.4, Qt::CustomDashLine);
        link.setDashPattern({4, 3});
        painter.setPen(link);
        for (const StationInfo &station : m_view.stations) {
            if (station.hasPosition() && m_view.nearest.contains(station.code))
                painter.drawLine(from, layout.pixel(station.latitude, station.longitude));
        }
    }

    // The stations, the special ones on top; then their labels.
    const double radius = layout.markerRadius;
    for (const QString &code : layout.drawingOrder) {
        const QPointF at = layout.points.value(code);
        const bool checked = m_view.checked.contains(code);
        const bool nearest = m_view.nearest.contains(code);
        const bool noFile = m_view.withoutFile.contains(code);
        // Fill and outline are chosen apart so that a station can show two states: one both
        // checked and nearest has the blue fill with the orange ring. KindOf would give only one
        // of them.
        const QColor fill = checked ? CheckedFill : noFile ? NoFileFill : StationFill;
        QColor line = nearest ? NearestLine : checked ? CheckedLine : noFile ? NoFileLine : StationLine;
        double width = nearest ? 3.2 : 1.8;
        // Comes last so that the hover colour wins over every state; the fill still tells whether
        // the station is checked.
        if (code == m_hovered) {
            line = HoverLine;
            width = 3.2;
        }
        painter.setPen(QPen(line, width));
        painter.setBrush(fill);
        painter.drawEllipse(at, radius, radius);
    }
    // The point over the stations: a click near it still takes the nearest station.
    if (layout.surveyPoint) {
        painter.setPen(QPen(Qt::white, 1.5));
        painter.setBrush(PointFill);
        painter.drawPath(Star(*layout.surveyPoint, PointRadius + 1));
    }
    // The hash has no fixed order, which does no harm here, as the labels placed do not overlap.
    for (auto it = layout.labels.cbegin(); it != layout.labels.cend(); ++it) {
        const Kind kind = KindOf(m_view, it.key());
        const QFont &font = kind == Kind::Nearest || kind == Kind::Checked ? layout.boldLabelFont : layout.labelFont;
        const QColor colour = kind == Kind::Nearest ? NearestText : kind == Kind::NoFile ? NoFileLine : LabelColour;
        const QFontMetricsF metrics(font);
        // The text's baseline lies one ascent below the top of its box. The font must be the one
        // layoutFor measured with, hence the same choice by kind.
        HaloText(painter, QPointF(it->left() + 1, it->top() + metrics.ascent()), font,
                 layout.labelTexts.value(it.key()), colour, 3.5);
    }
    painter.restore();
    painter.setPen(GridColour);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(map);
    if (!layout.legendRect.isEmpty())
        PaintLegend(painter, layout.legendRect, layout.smallFont);
}

// Paints the present view, zoom and hover at any size, with a layout of its own; the widget's
// cached one is left alone. The size must not be empty, as there would be no image to paint on.
QImage StationMapWidget::render(QSize size) const
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    paint(painter, layoutFor(size));
    return image;
}

// In widget pixels at the present zoom. Empty for an unknown code, for a station without a
// position and for one zoomed out of sight.
std::optional<QPointF> StationMapWidget::stationPoint(const QString &code) const
{
    const Layout &current = layout();
    if (const auto at = current.points.constFind(code); at != current.points.constEnd())
        return *at;
    return std::nullopt;
}

QHash<QString, QRectF> StationMapWidget::labelBoxes() const
{
    // Only the labels that found a place; a station missing here may still have its marker on the
    // map.
    return layout().labels;
}

QRectF StationMapWidget::mapArea() const
{
    return layout().mapRect;
}

QString StationMapWidget::stationAt(const QPointF &widgetPos) const
{
    const Layout &current = layout();
    if (!current.mapRect.contains(widgetPos))
        return {};
    // A little more than the marker, and at least 9 pixels, so that small markers are easy to hit:
    // a radius of 5 reaches 9, one of 8 reaches 12.
    const double reach = std::max(current.markerRadius + 4, 9.0);
    QString best;
    double bestDistance = reach;
    for (auto it = current.points.cbegin(); it != current.points.cend(); ++it) {
        const double distance = std::hypot(it->x() - widgetPos.x(), it->y() - widgetPos.y());
        // Each hit tightens the limit, so of several markers within reach the closest to the
        // pointer is taken.
        if (distance <= bestDistance) {
            best = it.key();
            bestDistance = distance;
        }
    }
    return best;
}

// A station comes first, then the list under the map, then the survey point's star. A star lying
// within reach of a marker therefore gives the station's text, in line with what a click there
// does.
QString StationMapWidget::toolTipAt(const QPointF &widgetPos) const
{
    const QString code = stationAt(widgetPos);
    if (code.isEmpty()) {
        const Layout &current = layout();
        if (current.unplacedRect.contains(widgetPos)) {
            QStringList lines;
            QStringList line;
            for (const StationInfo &station : m_view.stations) {
                if (station.hasPosition())
                    continue;
                line << station.code;
                // Twelve codes to a line, so that the tooltip does not become one long row: 30
                // codes make lines of 12, 12 and 6.
                if (line.size() == 12) {
                    lines << line.join(QStringLiteral(", "));
                    line.clear();
                }
            }
            if (!line.isEmpty())
                lines << line.join(QStringLiteral(", "));
            return QStringLiteral("Sem coordenadas no mapa da rede:\n") + lines.join(QStringLiteral(",\n"));
        }
        // The layout has this point only when the view has one, so reading the view's value below
        // is allowed.
        if (current.surveyPoint && std::hypot(current.surveyPoint->x() - widgetPos.x(),
                                              current.surveyPoint->y() - widgetPos.y()) <= 10)
            return QStringLiteral("Ponto do levantamento: %1").arg(FormatPoint(*m_view.surveyPoint));
        return {};
    }
    for (const StationInfo &station : m_view.stations) {
        if (station.code != code)
            continue;
        QString tip = station.code.toUpper();
        if (const QString description = StationDescription(station); !description.isEmpty())
            tip += QStringLiteral(" — ") + description;
        if (m_view.nearest.contains(code))
            tip += QStringLiteral(" — ") + KilometresText(m_view.nearest.value(code)) + QStringLiteral(" do ponto");
        if (m_view.withoutFile.contains(code))
            tip += QStringLiteral(" — sem arquivo neste dia");
        return tip;
    }
    return {};
}

QSize StationMapWidget::sizeHint() const
{
    return {760, 720};
}

QSize StationMapWidget::minimumSizeHint() const
{
    return {240, 240};
}

void StationMapWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paint(painter, layout());
}

void StationMapWidget::resizeEvent(QResizeEvent *event)
{
    // layout() would also notice the new size; this lets the old layout go at once.
    m_layout.reset();
    QWidget::resizeEvent(event);
}

bool StationMapWidget::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const QString tip = toolTipAt(help->pos());
        if (tip.isEmpty()) {
            // Takes away a tip still showing from an earlier position when there is nothing to
            // tell at this one.
            QToolTip::hideText();
            event->ignore();
        } else {
            // A name from the map is text, never markup: what Qt would take
            // for rich text goes escaped.
            QToolTip::showText(help->globalPos(),
                               Qt::mightBeRichText(tip) ? Qt::convertFromPlainText(tip, Qt::WhiteSpaceNormal) : tip,
                               this);
        }
        return true;
    }
    return QWidget::event(event);
}

void StationMapWidget::mousePressEvent(QMouseEvent *event)
{
    // Other buttons get Qt's default treatment and start neither a click nor a drag.
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    // Having a value here means that a left press is under way. It stays at the start of the
    // press, while m_dragFrom follows the pointer during a drag.
    m_pressedAt = event->position();
    m_dragFrom = event->position();
    m_dragged = false;
}

void StationMapWidget::mouseMoveEvent(QMouseEvent *event)
{
    if (m_pressedAt && (event->buttons() & Qt::LeftButton)) {
        // A small tremble is still a click: 2 across and 2 down make 4, while 3 and 2 make 5 and
        // begin a drag. Once begun, it stays a drag even if the pointer returns to its start.
        if (!m_dragged && (event->position() - *m_pressedAt).manhattanLength() < 5)
            return;
        // Set even when the map is not zoomed and cannot move, so that a press followed by a long
        // pull does not mark a station on release.
        m_dragged = true;
        if (m_zoom.factor > 1.0) {
            Zoom moved = m_zoom;
            // Subtracted so that the map follows the hand: 30 pixels to the right at a scale of 2
            // moves the centre 15 units to the left. The scale must be read before setZoom drops
            // the layout.
            moved.centre -= (event->position() - m_dragFrom) / layout().unitScale;
            m_dragFrom = event->position();
            setZoom(moved);
            setCursor(Qt::ClosedHandCursor);
        }
        // While the button is held the hovered station is left as it is.
        return;
    }
    const QString hovered = stationAt(event->position());
    // Repaints only when another station, or none, comes under the pointer, not at each move.
    if (hovered != m_hovered) {
        m_hovered = hovered;
        setCursor(hovered.isEmpty() ? Qt::ArrowCursor : Qt::PointingHandCursor);
        update();
    }
}

void StationMapWidget::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_pressedAt)
        return QWidget::mouseReleaseEvent(event);
    // Read before the state is cleared. Clearing comes before the signal, so a receiver that sets
    // a new view finds no press under way.
    const bool click = !m_dragged;
    m_pressedAt.reset();
    m_dragged = false;
    unsetCursor();
    if (!click)
        return;
    if (const QString code = stationAt(event->position()); !code.isEmpty())
        emit stationClicked(code);
}

void StationMapWidget::wheelEvent(QWheelEvent *event)
{
    const Layout &current = layout();
    const QPointF at = event->position();
    // Outside the map, or with a sideways wheel, the event goes on to the default handling.
    if (!current.mapRect.contains(at) || event->angleDelta().y() == 0)
        return QWidget::wheelEvent(event);
    // The point under the pointer stays where it is.
    const QPointF unitUnder = current.centre + (at - current.mapRect.center()) / current.unitScale;
    Zoom zoomed = m_zoom;
    // A usual wheel notch is 120 and multiplies by 1.25, so 4 becomes 5; a notch back divides by
    // it. Finer devices send parts of a notch and get the matching part of the step.
    zoomed.factor = std::clamp(m_zoom.factor * std::pow(1.25, event->angleDelta().y() / 120.0), 1.0, MaxZoom);
    // Dividing by the old factor gives back the scale without zoom. The clamped factor is used, so
    // at either limit the scale and the centre stay as they were.
    const double newScale = current.unitScale / m_zoom.factor * zoomed.factor;
    // Solves the formula for unitUnder for the new centre. With the pointer 100 pixels right of
    // the middle and the scale going from 1 to 1.25, the centre moves 100 - 80 = 20 units right.
    // Near the edge of the drawing setZoom may shift it again to stay inside.
    zoomed.centre = unitUnder - (at - current.mapRect.center()) / newScale;
    // Drops the layout that current refers to, so current must not be used after this call.
    setZoom(zoomed);
    event->accept();
}

void StationMapWidget::leaveEvent(QEvent *event)
{
    // No move event comes once the pointer is outside, so the highlight has to be removed here.
    if (!m_hovered.isEmpty()) {
        m_hovered.clear();
        update();
    }
    QWidget::leaveEvent(event);
}
