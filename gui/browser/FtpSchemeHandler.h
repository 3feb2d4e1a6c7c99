#pragma once

#include "core/listing/RemoteListing.h"

#include <QThreadPool>
#include <QWebEngineUrlSchemeHandler>

#include <functional>

class QWebEngineUrlRequestJob;

// Registers the pane's schemes with Qt WebEngine (also the station map's,
// gui/browser/StationMapScheme.h). Must run before the engine's
// first object: the pane library calls it before it makes the view, and the
// test programs before they create the application.
void RegisterFtpListingScheme();

// Serves vantolo-ftp:// requests: a folder gets its listing page, a file
// address gets a page with a link that offers it for saving, and a failure
// gets a page with the reason. Listings go through the transfer service; pages
// are built on worker threads so a large folder never stalls the window.
class FtpSchemeHandler : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
public:
    using ListingDone = std::function<void(ListingResult result)>;
    // keepFirst: entries to keep, the first in page order.
    using ListingFetcher =
        std::function<TransferService::Id(const QUrl &ftpFolderUrl, QObject *context, ListingDone done, int keepFirst)>;

    explicit FtpSchemeHandler(TransferService &ftp, QObject *parent = nullptr);
    ~FtpSchemeHandler() override;

    void requestStarted(QWebEngineUrlRequestJob *job) override;

    // Tests wrap the transport; the default is ListFolder on the service.
    void setListingFetcher(ListingFetcher fetcher);

private:
    void answer(QWebEngineUrlRequestJob *job, const QUrl &ftpUrl, ListingResult result);

    TransferService &m_transfers;
    ListingFetcher m_fetcher;
    QThreadPool m_pool;
};
