#pragma once

#include "core/stations/StationMapPage.h"
#include "core/transfer/TransferService.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QWebEngineView;
class QWidget;

// The browser pane as the window drives it. There are two, chosen when the
// program is built (VANTOLO_WEB_ENGINE):
//  - with Qt WebEngine (Linux): a library of its own, libvantolo_browser.so,
//    that the window loads once it is on screen. Linked into the program,
//    the engine would load (and set up its GL context) before the first
//    window shows, which takes several times as long as showing the window.
//  - without it (Windows, where Qt WebEngine does not exist): the program's
//    own pages in a text browser (gui/browser/TextPane.h), linked into the
//    program.
// Both show the station map in the map widget.

// Why the pane did not take a request. A request it took gives none.
struct PaneRefusal {
    QString message;   // for the standard error box
};
using PaneAnswer = std::optional<PaneRefusal>;

class LoadedPane {
public:
    virtual ~LoadedPane() = default;

    // The engine's view where the pane has one; null in the pane without an
    // engine. The window needs none of it.
    virtual QWebEngineView *view() const = 0;
    // What the window places and sizes: the pane's whole area.
    virtual QWidget *widget() const = 0;

    // Each returns at once, with the refusal when the pane did not take the
    // request (gui/browser/PaneAddress.h).
    virtual PaneAnswer navigate(const QString &text) = 0;
    virtual PaneAnswer goBack() = 0;
    virtual void reload() = 0;
    virtual void stop() = 0;

    // The pages the program draws (the station map) at addresses of the
    // scheme "vantolo-mapa:", shown by the map widget and kept in the
    // pane's history as any page: page gives an address's map each time
    // the pane shows it (none: no such page); a click on a station is handed
    // to linkClicked as "address?estacao=code", and the map stays.
    using ProgramPage = std::function<std::optional<StationMapView>(const QUrl &address)>;
    virtual void setProgramPages(ProgramPage page, std::function<void(const QUrl &link)> linkClicked) = 0;
};

// Creates the pane as a child of `parent` (loading its library first, where
// it has one), or gives the reason in `error`. Lives in vantolo_gui, which
// never links the engine.
std::unique_ptr<LoadedPane> CreateBrowserPane(QWidget *parent, TransferService &ftp, QString *error);

// The pane's entry point (looked up by name in the engine's library).
extern "C" LoadedPane *VantoloCreateBrowserPane(QWidget *parent, TransferService *ftp);

// For programs that link the pane (the tests), before the application
// object exists: what the pane needs set up by then. The program itself
// needs no call; the pane sets up what it can when it is created.
void PrepareBrowserPane();
