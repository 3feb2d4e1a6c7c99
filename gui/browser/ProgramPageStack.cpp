/*
 * Switches the pane's area between its page view and the station map, and turns clicks on the map
 * into links. A map comes from the source given to setProgramPages or ready-made from the caller;
 * both ways end in the second showMap, which stores the address, fills the widget and brings it to
 * the front.
 */
#include "gui/browser/ProgramPageStack.h"

#include "gui/map/StationMapWidget.h"

#include <QApplication>
#include <QUrlQuery>

QUrl StationLink(const QUrl &address, const QString &code)
{
    // An earlier choice is replaced, not added to: "vantolo-mapa:x?estacao=A" with code B gives
    // "vantolo-mapa:x?estacao=B".
    QUrl link = address.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("estacao"), code);
    link.setQuery(query);
    return link;
}

ProgramPageStack::ProgramPageStack(QWidget *page, QWidget *parent)
    : QStackedWidget(parent)
    , m_page(page)
    , m_map(new StationMapWidget)
{
    addWidget(m_page);
    addWidget(m_map);
    setCurrentWidget(m_page);
    setFocusProxy(m_page);
    connect(m_map, &StationMapWidget::stationClicked, this, [this](const QString &code) {
        if (m_linkClicked && showsMap())
            m_linkClicked(StationLink(m_mapAddress, code));
    });
}

void ProgramPageStack::setProgramPages(LoadedPane::ProgramPage page, std::function<void(const QUrl &)> linkClicked)
{
    m_source = std::move(page);
    m_linkClicked = std::move(linkClicked);
}

std::optional<StationMapView> ProgramPageStack::programPage(const QUrl &address) const
{
    if (!m_source)
        return std::nullopt;
    return m_source(address);
}

bool ProgramPageStack::showMap(const QUrl &address)
{
    std::optional<StationMapView> view = programPage(address);
    if (!view) {
        // Otherwise the map of an earlier address would stay up under the new one.
        showPage();
        return false;
    }
    showMap(address, std::move(*view));
    return true;
}

void ProgramPageStack::showMap(const QUrl &address, StationMapView view)
{
    m_mapAddress = address.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment);
    m_map->setView(std::move(view));
    if (currentWidget() != m_map) {
        // Read before the switch, which can itself move the focus. The map takes the focus only
        // when the stack had it, so a map arriving while the user types elsewhere does not
        // interrupt.
        const bool hadFocus = hasFocus() || isAncestorOf(QApplication::focusWidget());
        setCurrentWidget(m_map);
        setFocusProxy(m_map);
        if (hadFocus)
            m_map->setFocus();
    }
}

void ProgramPageStack::showPage()
{
    if (currentWidget() == m_page)
        return;
    const bool hadFocus = hasFocus() || isAncestorOf(QApplication::focusWidget());
    setCurrentWidget(m_page);
    setFocusProxy(m_page);
    if (hadFocus)
        m_page->setFocus();
}

bool ProgramPageStack::showsMap() const
{
    return currentWidget() == m_map;
}
