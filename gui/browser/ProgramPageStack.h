#pragma once

#include "gui/browser/PaneModule.h"

#include <QStackedWidget>
#include <QUrl>

#include <functional>

class StationMapWidget;

// The area of either pane: the pane's own page view (the engine's, or the
// text browser), or the map widget that shows the program's pages
// (vantolo-mapa: addresses). A click on a station of the map is handed on
// as a link "address?estacao=code" and the map stays.
class ProgramPageStack : public QStackedWidget {
    Q_OBJECT
public:
    // page becomes the stack's child, shown first.
    ProgramPageStack(QWidget *page, QWidget *parent = nullptr);

    void setProgramPages(LoadedPane::ProgramPage page, std::function<void(const QUrl &link)> linkClicked);

    // Shows the map of a program address, drawn anew from the program's
    // page; false, with the page view left shown, when there is none.
    bool showMap(const QUrl &address);
    void showMap(const QUrl &address, StationMapView view);
    // Shows the page view again.
    void showPage();

    bool showsMap() const;
    // The address whose map is shown (empty while the page view is).
    QUrl mapAddress() const { return showsMap() ? m_mapAddress : QUrl(); }
    std::optional<StationMapView> programPage(const QUrl &address) const;
    StationMapWidget *map() const { return m_map; }

private:
    QWidget *m_page;
    StationMapWidget *m_map;
    QUrl m_mapAddress;
    LoadedPane::ProgramPage m_source;
    std::function<void(const QUrl &link)> m_linkClicked;
};

// The link a click on a station of the map at address stands for.
QUrl StationLink(const QUrl &address, const QString &code);
