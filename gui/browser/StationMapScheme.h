#pragma once

#include "core/stations/StationMapPage.h"

#include <QPointer>
#include <QUrl>
#include <QWebEngineUrlSchemeHandler>

#include <functional>
#include <optional>

class QWebEngineProfile;

// Registers the scheme of the pages the program draws (vantolo-mapa:) with
// Qt WebEngine; RegisterFtpListingScheme calls it.
void RegisterStationMapScheme();

// Serves vantolo-mapa: addresses for the engine's history: the map itself
// is drawn by the pane's map widget, which `served` hands the address's map
// to at the moment of the request (on the GUI thread); the engine gets a
// blank page with the map's title.
class StationMapSchemeHandler : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
public:
    using PageSource = std::function<std::optional<StationMapView>(const QUrl &address)>;
    using PageServed = std::function<void(const QUrl &address, StationMapView view)>;

    // Serves the scheme for profile (in place of a handler before it) as
    // long as it lives.
    StationMapSchemeHandler(QWebEngineProfile *profile, QObject *parent = nullptr);
    ~StationMapSchemeHandler() override;
    void setPageSource(PageSource source, PageServed served)
    {
        m_source = std::move(source);
        m_served = std::move(served);
    }
    void requestStarted(QWebEngineUrlRequestJob *job) override;

private:
    PageSource m_source;
    PageServed m_served;
    QPointer<QWebEngineProfile> m_profile;
};
