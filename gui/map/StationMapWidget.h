#pragma once

#include "core/stations/StationMapPage.h"

#include <QHash>
#include <QImage>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

// The map of the stations, drawn with QPainter: Brazil's borders, a
// graticule, the stations at their coordinates (equirectangular) coloured
// as checked, nearest to the survey point or without a file on the day, the
// point and the lines to its nearest stations with their distances. Labels
// that would cover one another are left to the tooltips, the nearest and
// checked stations' first. It keeps its aspect ratio at any size; the wheel
// zooms and a drag moves the zoomed map.
class StationMapWidget : public QWidget {
    Q_OBJECT
public:
    explicit StationMapWidget(QWidget *parent = nullptr);
    ~StationMapWidget() override;

    // Draws the view; the zoom and pan stay only when its address is the
    // one already shown.
    void setView(StationMapView view);
    const StationMapView &view() const;

    // The code (lower case) of the station under the point, or empty.
    QString stationAt(const QPointF &widgetPos) const;

    // The map as the widget would draw it at that size, for tests and pictures.
    QImage render(QSize size) const;
    using QWidget::render;

    // Where a station is drawn (none when out of sight), where the labels
    // are and where the map is, at the widget's size.
    std::optional<QPointF> stationPoint(const QString &code) const;
    QHash<QString, QRectF> labelBoxes() const;
    QRectF mapArea() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void stationClicked(const QString &code);   // a left click on a station

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    struct Layout;
    struct Zoom {
        double factor = 1.0;
        QPointF centre;   // in the drawing's units; null for the frame's centre
    };

    const Layout &layout() const;
    Layout layoutFor(QSize size) const;
    void paint(QPainter &painter, const Layout &layout) const;
    QString toolTipAt(const QPointF &widgetPos) const;
    void setZoom(Zoom zoom);

    StationMapView m_view;
    QPainterPath m_borderPath;   // in the drawing's units
    Zoom m_zoom;
    QString m_hovered;
    std::optional<QPointF> m_pressedAt;
    QPointF m_dragFrom;
    bool m_dragged = false;
    mutable std::unique_ptr<Layout> m_layout;   // for the widget's own size
};
