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

// Serves vantolo-mapa: addresses with the page the window draws for them
// at the moment of the request (on the GUI thread).
class StationMapSchemeHandler : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
public:
    using PageSource = std::function<std::optional<StationMapView>(const QUrl &address)>;

    // Serves the scheme for profile (in place of a handler before it) as
    // long as it lives.
    StationMapSchemeHandler(QWebEngineProfile *profile, QObject *parent = nullptr);
    ~StationMapSchemeHandler() override;
    void setPageSource(PageSource source) { m_source = std::move(source); }
    void requestStarted(QWebEngineUrlRequestJob *job) override;

private:
    PageSource m_source;
    QPointer<QWebEngineProfile> m_profile;
};
