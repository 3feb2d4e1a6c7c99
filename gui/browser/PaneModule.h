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

// The browser pane as the window drives it. Qt WebEngine lives in a library
// of its own, libvantolo_browser.so, that the window loads once it is on
// screen: linked into the program, the engine would load (and set up its GL
// context) before the first window shows, which takes several times as long
// as showing the window.
// Why the pane did not take a request. A request it took gives none.
struct PaneRefusal {
    QString message;   // for the standard error box
};
using PaneAnswer = std::optional<PaneRefusal>;

class LoadedPane {
public:
    virtual ~LoadedPane() = default;

    // The engine's view where the pane has one (null in the pane without
    // an engine); the window needs none of it.
    virtual QWebEngineView *view() const = 0;
    // What the window places and sizes: the pane's whole area.
    virtual QWidget *widget() const = 0;

    // Each returns at once, with the refusal when the pane did not take the
    // request (BrowserPane's texts).
    virtual PaneAnswer navigate(const QString &text) = 0;
    virtual PaneAnswer goBack() = 0;
    virtual void reload() = 0;
    virtual void stop() = 0;

    // The pages the program draws (the station map) at addresses of the
    // scheme "vantolo-mapa:", shown by the pane's map widget: page gives an
    // address's map each time the pane shows it (none: no such page); a
    // click on a station is handed to linkClicked as
    // "address?estacao=code", and the map stays.
    using ProgramPage = std::function<std::optional<StationMapView>(const QUrl &address)>;
    virtual void setProgramPages(ProgramPage page, std::function<void(const QUrl &link)> linkClicked) = 0;
};

// Loads the library and creates the pane as a child of `parent`, or gives
// the reason in `error`. Lives in vantolo_gui, which never links the engine.
std::unique_ptr<LoadedPane> CreateBrowserPane(QWidget *parent, TransferService &ftp, QString *error);

// The library's entry point, looked up by name.
extern "C" LoadedPane *VantoloCreateBrowserPane(QWidget *parent, TransferService *ftp);
