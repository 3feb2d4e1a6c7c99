// The map of the stations as the program draws it: where a click lands,
// what the colours say, the borders under the stations, labels that never
// cover one another, tooltips, the stations without a position, the zoom.
#include "core/stations/StateBorders.h"
#include "gui/map/StationMapWidget.h"

#include <QApplication>
#include <QHelpEvent>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>

#include <cmath>

namespace {

StationInfo Station(const char *code, const char *name, const char *city, const char *state, double latitude,
                    double longitude)
{
    return {QString::fromUtf8(code), QString::fromUtf8(name), QString::fromUtf8(city), QString::fromUtf8(state),
            latitude, longitude};
}

// Five stations far apart, one of each kind, two without a position, and a
// point between Goiânia and Brasília.
StationMapView KindsView()
{
    StationMapView view;
    view.stations = {
        Station("naus", "Manaus", "Manaus", "AM", -3.119, -60.0217),         // plain
        Station("braz", "Brasília", "Brasília", "DF", -15.7939, -47.8828),   // checked
        Station("poli", "São Paulo", "São Paulo", "SP", -23.5505, -46.6333), // nearest, checked
        Station("cuib", "Cuiabá", "Cuiabá", "MT", -15.6014, -56.0979),       // without a file
        Station("recf", "", "Recife", "PE", -8.0476, -34.877),               // nearest, not checked
        StationInfo{QStringLiteral("alar"), {}, {}, {}},
        StationInfo{QStringLiteral("ambc"), {}, {}, {}},
    };
    view.checked = {QStringLiteral("braz"), QStringLiteral("poli")};
    view.nearest = {{QStringLiteral("poli"), 712.25}, {QStringLiteral("recf"), 1725.0}};
    view.withoutFile = {QStringLiteral("cuib")};
    view.surveyPoint = GeoPoint{-17.5, -48.5};
    view.title = QStringLiteral("Estações da RBMC — Dados RBMC");
    view.address = QUrl(QStringLiteral("vantolo-mapa:/dados-rbmc"));
    QString error;
    view.borders = BrazilBorders(DefaultChartFile(), kBordersStepDegrees, &error);
    return view;
}

bool Near(const QColor &a, const QColor &b, int tolerance = 40)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) <= tolerance;
}

// Whether a pixel of that colour lies within `reach` pixels of the point.
bool ColourAround(const QImage &image, QPointF at, const QColor &colour, int reach, int tolerance = 40)
{
    for (int dy = -reach; dy <= reach; ++dy) {
        for (int dx = -reach; dx <= reach; ++dx) {
            const QPoint p(qRound(at.x()) + dx, qRound(at.y()) + dy);
            if (image.rect().contains(p) && Near(image.pixelColor(p), colour, tolerance))
                return true;
        }
    }
    return false;
}

QString ToolTipAt(StationMapWidget &map, QPointF at)
{
    QToolTip::hideText();
    if (!QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 2000))
        return QStringLiteral("(the last tooltip stays)");
    QHelpEvent help(QEvent::ToolTip, at.toPoint(), map.mapToGlobal(at.toPoint()));
    QApplication::sendEvent(&map, &help);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
}

const QColor BorderColour(0x8a, 0x80, 0x70);

bool ShowExposed(QWidget *widget)
{
    widget->show();
    return QTest::qWaitForWindowExposed(widget);
}

} // namespace

class TestStationMap : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void clickTakesTheStationUnderIt_data();
    void clickTakesTheStationUnderIt();
    void coloursSayWhatEachStationIs();
    void bordersLieUnderTheStations();
    void keepsItsAspectAtAnySize_data();
    void keepsItsAspectAtAnySize();
    void labelsNeverCoverOneAnother_data();
    void labelsNeverCoverOneAnother();
    void tooltipsDescribeTheStations();
    void tooltipsShowNamesAsText_data();
    void tooltipsShowNamesAsText();
    void stationsWithoutPositionAreNamed();
    void zoomStaysOnlyOnTheSameMap();

private:
    StationMapWidget *m_map = nullptr;
};

void TestStationMap::init()
{
    m_map = new StationMapWidget;
    m_map->resize(800, 700);
    m_map->setView(KindsView());
    QVERIFY(ShowExposed(m_map));
}

void TestStationMap::cleanup()
{
    delete m_map;
    m_map = nullptr;
}

void TestStationMap::clickTakesTheStationUnderIt_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QPointF>("offset");   // from the station's centre
    QTest::addColumn<QString>("clicked");
    for (const char *code : {"naus", "braz", "poli", "cuib", "recf"})
        QTest::addRow("%s", code) << QString::fromLatin1(code) << QPointF(0, 0) << QString::fromLatin1(code);
    QTest::newRow("beside the marker") << "braz" << QPointF(5, -3) << "braz";
    QTest::newRow("far beside the marker") << "braz" << QPointF(40, 0) << "";
    QTest::newRow("on the survey point") << "" << QPointF() << "";
    QTest::newRow("on the title") << "" << QPointF(40, 8) << "";
}

// A left click on a station says which; a click elsewhere, or a right click,
// nothing.
void TestStationMap::clickTakesTheStationUnderIt()
{
    QFETCH(QString, code);
    QFETCH(QPointF, offset);
    QFETCH(QString, clicked);
    QPointF at = offset;
    if (!code.isEmpty()) {
        const std::optional<QPointF> point = m_map->stationPoint(code);
        QVERIFY(point);
        at += *point;
    } else if (offset.isNull()) {
        // The survey point, 1.4° from the nearest station.
        const QPointF braz = *m_map->stationPoint(QStringLiteral("braz"));
        const QPointF poli = *m_map->stationPoint(QStringLiteral("poli"));
        const double perDegreeX = (poli.x() - braz.x()) / (-46.6333 + 47.8828);
        const double perDegreeY = (poli.y() - braz.y()) / (-23.5505 + 15.7939);
        at = QPointF(braz.x() + (-48.5 + 47.8828) * perDegreeX, braz.y() + (-17.5 + 15.7939) * perDegreeY);
    }
    QCOMPARE(m_map->stationAt(at), clicked);
    QSignalSpy spy(m_map, &StationMapWidget::stationClicked);
    QTest::mouseClick(m_map, Qt::RightButton, {}, at.toPoint());
    QVERIFY(spy.isEmpty());
    QTest::mouseClick(m_map, Qt::LeftButton, {}, at.toPoint());
    if (clicked.isEmpty()) {
        QVERIFY(spy.isEmpty());
    } else {
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy.first().first().toString(), clicked);
    }
}

// Each kind in its colours where the station is drawn: checked filled blue,
// nearest ringed orange, without a file grey, the rest white; the point red.
void TestStationMap::coloursSayWhatEachStationIs()
{
    const QImage image = m_map->grab().toImage();
    const QColor white(Qt::white);
    const QColor blue(0x1f, 0x6f, 0xd0);
    const QColor orange(0xe0, 0x70, 0x00);
    const QColor grey(0xc8, 0xc8, 0xc8);
    const auto centre = [&](const char *code) { return image.pixelColor(m_map->stationPoint(QString::fromLatin1(code))->toPoint()); };
    QVERIFY2(Near(centre("naus"), white), qPrintable(centre("naus").name()));
    QVERIFY2(Near(centre("braz"), blue), qPrintable(centre("braz").name()));
    QVERIFY2(Near(centre("poli"), blue), qPrintable(centre("poli").name()));
    QVERIFY2(Near(centre("recf"), white), qPrintable(centre("recf").name()));
    QVERIFY2(Near(centre("cuib"), grey), qPrintable(centre("cuib").name()));
    // The ring: orange round the nearest ones only.
    for (const char *code : {"naus", "braz", "poli", "cuib", "recf"}) {
        const QPointF at = *m_map->stationPoint(QString::fromLatin1(code));
        const bool ringed = ColourAround(image, at + QPointF(6.5, 0), orange, 1, 60)
            && ColourAround(image, at - QPointF(6.5, 0), orange, 1, 60);
        QCOMPARE(ringed, code == QByteArrayLiteral("poli") || code == QByteArrayLiteral("recf"));
    }
    // The render at another size draws the same; the map shows the same view.
    const QImage larger = m_map->render(QSize(1200, 1000));
    QCOMPARE(larger.size(), QSize(1200, 1000));
    QVERIFY(ColourAround(larger, QPointF(larger.width() / 2, larger.height() / 2), QColor(0xdb, 0xe8, 0xf0), 30));
}

// The borders where the chart puts them, under the stations: of points
// taken all along the lines, nearly all have a border pixel at their place
// (labels and stations cover a few); without the borders, hardly any.
void TestStationMap::bordersLieUnderTheStations()
{
    const StationMapView &view = m_map->view();
    QVERIFY(!view.borders.isEmpty());
    const QPointF naus = *m_map->stationPoint(QStringLiteral("naus"));
    const QPointF recf = *m_map->stationPoint(QStringLiteral("recf"));
    const double perDegreeX = (recf.x() - naus.x()) / (-34.877 + 60.0217);
    const double perDegreeY = (recf.y() - naus.y()) / (-8.0476 + 3.119);
    QList<QPointF> samples;
    qsizetype index = 0;
    for (const QList<GeoPoint> &line : view.borders) {
        for (const GeoPoint &point : line) {
            if (index++ % 97 == 0)
                samples << QPointF(naus.x() + (point.longitude + 60.0217) * perDegreeX,
                                   naus.y() + (point.latitude + 3.119) * perDegreeY);
        }
    }
    QVERIFY(samples.size() > 300);
    const auto onBorder = [&samples](const QImage &image) {
        qsizetype hits = 0;
        for (const QPointF &at : samples)
            hits += ColourAround(image, at, BorderColour, 1, 50);
        return double(hits) / samples.size();
    };
    const double drawn = onBorder(m_map->grab().toImage());
    QVERIFY2(drawn > 0.9, qPrintable(QString::number(drawn)));
    StationMapView bare = view;
    bare.borders.clear();
    m_map->setView(bare);
    const double bareShare = onBorder(m_map->grab().toImage());
    QVERIFY2(bareShare < 0.1, qPrintable(QString::number(bareShare)));
}

void TestStationMap::keepsItsAspectAtAnySize_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("wide") << QSize(1200, 500);
    QTest::newRow("tall") << QSize(450, 900);
    QTest::newRow("small") << QSize(300, 280);
}

// Degrees the same length across and down (equirectangular), the map within
// the widget, a larger widget a larger map.
void TestStationMap::keepsItsAspectAtAnySize()
{
    QFETCH(QSize, size);
    const QRectF before = m_map->mapArea();
    m_map->resize(size);
    const QRectF area = m_map->mapArea();
    QVERIFY(QRectF(m_map->rect()).contains(area));
    QCOMPARE(area.width() / area.height(), before.width() / before.height());
    QCOMPARE(area.width() > before.width(), size.width() > 800 && size.height() > 700);
    const QPointF naus = *m_map->stationPoint(QStringLiteral("naus"));
    const QPointF poli = *m_map->stationPoint(QStringLiteral("poli"));
    const double across = (poli.x() - naus.x()) / (-46.6333 + 60.0217);
    const double down = (poli.y() - naus.y()) / (23.5505 - 3.119);
    QVERIFY2(std::abs(across / down - 1) < 0.01, qPrintable(QStringLiteral("%1 %2").arg(across).arg(down)));
    QCOMPARE(m_map->stationAt(poli), QStringLiteral("poli"));
}

void TestStationMap::labelsNeverCoverOneAnother_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("pane") << QSize(800, 700);
    QTest::newRow("small") << QSize(380, 340);
    QTest::newRow("large") << QSize(1400, 1100);
}

// Eight stations within a few kilometres, as around a city: no label covers
// another or a station, the nearest station's comes first and some of the
// crowd go without (their tooltips name them).
void TestStationMap::labelsNeverCoverOneAnother()
{
    QFETCH(QSize, size);
    StationMapView view;
    for (int i = 0; i < 8; ++i)
        view.stations << StationInfo{QStringLiteral("ub%1").arg(i, 2, 10, QLatin1Char('0')), {}, {}, {},
                                     -18.92 + 0.01 * (i % 3), -48.26 + 0.012 * (i / 3)};
    view.stations << Station("poli", "", "", "", -23.5556, -46.7303) << Station("ufpr", "", "", "", -25.45, -49.23)
                  << Station("uba1", "", "", "", -23.5, -45.11);
    view.nearest = {{QStringLiteral("ub05"), 1.0}};
    view.checked = {QStringLiteral("ub02"), QStringLiteral("poli")};
    view.surveyPoint = GeoPoint{-18.915, -48.25};
    view.address = QUrl(QStringLiteral("vantolo-mapa:/dados-rbmc"));
    m_map->resize(size);
    m_map->setView(view);
    const QHash<QString, QRectF> labels = m_map->labelBoxes();
    const QList<QString> codes = labels.keys();
    for (qsizetype i = 0; i < codes.size(); ++i) {
        QVERIFY(m_map->mapArea().contains(labels[codes[i]]));
        for (qsizetype j = i + 1; j < codes.size(); ++j)
            QVERIFY2(!labels[codes[i]].intersects(labels[codes[j]]), qPrintable(codes[i] + u' ' + codes[j]));
        for (const StationInfo &station : std::as_const(view.stations)) {
            if (station.code == codes[i])
                continue;
            const QPointF at = *m_map->stationPoint(station.code);
            QVERIFY2(!labels[codes[i]].intersects(QRectF(at - QPointF(4, 4), QSizeF(8, 8))),
                     qPrintable(codes[i] + QStringLiteral(" covers ") + station.code));
        }
    }
    QVERIFY(labels.contains(QStringLiteral("ub05")));
    QVERIFY(labels.contains(QStringLiteral("poli")));
    QVERIFY(labels.contains(QStringLiteral("ufpr")));
    QVERIFY(labels.size() < view.stations.size());
    // The nearest station's label tells the distance, and is wider for it.
    QVERIFY(labels[QStringLiteral("ub05")].width() > 2 * labels[QStringLiteral("ufpr")].width());
}

void TestStationMap::tooltipsShowNamesAsText_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("tags") << QStringLiteral("<b>Sede</b> <img src=\"x.png\">");
    QTest::newRow("entity and ampersand") << QStringLiteral("A &amp; B & C");
    QTest::newRow("a table") << QStringLiteral("<table><tr><td>1</td></tr></table>");
}

// A name from the map is shown as the map wrote it, never read as markup.
void TestStationMap::tooltipsShowNamesAsText()
{
    QFETCH(QString, name);
    StationMapView view = KindsView();
    view.stations[2].name = name;
    m_map->setView(view);
    const QString tip = ToolTipAt(*m_map, *m_map->stationPoint(QStringLiteral("poli")));
    QTextDocument shown;
    if (Qt::mightBeRichText(tip))
        shown.setHtml(tip);   // as the tooltip's label renders it
    else
        shown.setPlainText(tip);
    QCOMPARE(shown.toPlainText(),
             QStringLiteral("POLI — ") + name + QStringLiteral(" — São Paulo/SP — -23.55050, -46.63330 — 712,3 km do ponto"));
}

// What the tooltip says of a station: code, name, town, coordinates, the
// distance when it is among the nearest, no file on the day.
void TestStationMap::tooltipsDescribeTheStations()
{
    QCOMPARE(ToolTipAt(*m_map, *m_map->stationPoint(QStringLiteral("poli"))),
             QStringLiteral("POLI — São Paulo — São Paulo/SP — -23.55050, -46.63330 — 712,3 km do ponto"));
    QCOMPARE(ToolTipAt(*m_map, *m_map->stationPoint(QStringLiteral("cuib"))),
             QStringLiteral("CUIB — Cuiabá — Cuiabá/MT — -15.60140, -56.09790 — sem arquivo neste dia"));
    QCOMPARE(ToolTipAt(*m_map, *m_map->stationPoint(QStringLiteral("recf"))),
             QStringLiteral("RECF — Recife/PE — -8.04760, -34.87700 — 1725,0 km do ponto"));
    QCOMPARE(ToolTipAt(*m_map, m_map->mapArea().topLeft() + QPointF(30, 30)), QString());
}

// Named under the map, in the catalog's order; drawn as text there only
// when there are some.
void TestStationMap::stationsWithoutPositionAreNamed()
{
    const QRectF area = m_map->mapArea();
    const QRectF below(0, area.bottom() + 2, m_map->width(), m_map->height() - area.bottom() - 2);
    QVERIFY(below.height() > 10);
    const auto darkPixels = [](const QImage &image, const QRectF &rect) {
        int dark = 0;
        for (int y = int(rect.top()); y < int(rect.bottom()); ++y) {
            for (int x = int(rect.left()); x < int(rect.right()); ++x)
                dark += image.pixelColor(x, y).lightness() < 100;
        }
        return dark;
    };
    QVERIFY(darkPixels(m_map->grab().toImage(), below) > 100);
    const QString tip = ToolTipAt(*m_map, below.center() - QPointF(below.width() / 2 - 40, 0));
    QVERIFY2(tip.contains(QStringLiteral("Sem coordenadas no mapa da rede")) && tip.contains(QStringLiteral("alar, ambc")),
             qPrintable(tip));

    StationMapView placed = m_map->view();
    placed.stations.removeIf([](const StationInfo &station) { return !station.hasPosition(); });
    m_map->setView(placed);
    const QRectF all = m_map->mapArea();
    QVERIFY(all.height() >= area.height());
    const QRectF under(0, all.bottom() + 2, m_map->width(), m_map->height() - all.bottom() - 2);
    QCOMPARE(darkPixels(m_map->grab().toImage(), under), 0);

    // A long list takes three lines at most; the map keeps its room.
    StationMapView many = m_map->view();
    for (int i = 0; i < 200; ++i)
        many.stations << StationInfo{QStringLiteral("x%1").arg(i, 3, 10, QLatin1Char('0')), {}, {}, {}};
    m_map->setView(many);
    QVERIFY(m_map->mapArea().height() > 0.85 * all.height());
    QVERIFY(ToolTipAt(*m_map, QPointF(40, m_map->height() - 10)).contains(QStringLiteral("x199")));
}

// The wheel zooms about the pointer and a drag moves the map; the zoom stays
// when the same map is drawn again, and goes with another.
void TestStationMap::zoomStaysOnlyOnTheSameMap()
{
    const QPointF braz = *m_map->stationPoint(QStringLiteral("braz"));
    const QPointF poli = *m_map->stationPoint(QStringLiteral("poli"));
    QWheelEvent wheel(braz, m_map->mapToGlobal(braz), {}, QPoint(0, 3 * 120), Qt::NoButton, {}, Qt::NoScrollPhase,
                      false);
    QApplication::sendEvent(m_map, &wheel);
    const QPointF zoomedBraz = *m_map->stationPoint(QStringLiteral("braz"));
    QVERIFY2((zoomedBraz - braz).manhattanLength() < 1.0, "the point under the pointer stays");
    const QPointF zoomedPoli = *m_map->stationPoint(QStringLiteral("poli"));
    QVERIFY((zoomedPoli - zoomedBraz).manhattanLength() > 1.9 * (poli - braz).manhattanLength());
    QVERIFY(!m_map->stationPoint(QStringLiteral("naus")));   // out of sight
    QCOMPARE(m_map->stationAt(zoomedPoli), QStringLiteral("poli"));

    // A drag moves the map and checks nothing.
    QSignalSpy clicked(m_map, &StationMapWidget::stationClicked);
    QTest::mousePress(m_map, Qt::LeftButton, {}, zoomedBraz.toPoint());
    QMouseEvent move(QEvent::MouseMove, zoomedBraz + QPointF(30, 20), m_map->mapToGlobal(zoomedBraz + QPointF(30, 20)),
                     Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(m_map, &move);
    QTest::mouseRelease(m_map, Qt::LeftButton, {}, (zoomedBraz + QPointF(30, 20)).toPoint());
    QVERIFY(clicked.isEmpty());
    const QPointF draggedBraz = *m_map->stationPoint(QStringLiteral("braz"));
    QVERIFY2((draggedBraz - zoomedBraz - QPointF(30, 20)).manhattanLength() < 1.0,
             qPrintable(QStringLiteral("%1,%2").arg(draggedBraz.x()).arg(draggedBraz.y())));

    StationMapView again = m_map->view();
    again.checked.insert(QStringLiteral("naus"));
    m_map->setView(again);
    QCOMPARE(*m_map->stationPoint(QStringLiteral("braz")), draggedBraz);
    QCOMPARE(m_map->view().checked, again.checked);
    StationMapView other = again;
    other.address = QUrl(QStringLiteral("vantolo-mapa:/descritivos-rbmc"));
    m_map->setView(other);
    QCOMPARE(*m_map->stationPoint(QStringLiteral("braz")), braz);
}

QTEST_MAIN(TestStationMap)
#include "tst_stationmap.moc"
