#pragma once

#include "core/listing/FtpListing.h"
#include "core/downloads/FetchOptions.h"

#include <QThreadPool>
#include <QWebEngineUrlSchemeHandler>

#include <atomic>
#include <functional>

class QWebEngineUrlRequestJob;

// Registers the pane's scheme with Qt WebEngine. Must run before the engine's
// first object: the pane library calls it before it makes the view, and the
// test programs before they create the application.
void RegisterFtpListingScheme();

// Serves vantolo-ftp:// requests: a folder gets its listing page, a file
// address gets a page with a link that offers it for saving, and a failure
// gets a page with the reason. Listings are fetched on worker threads.
class FtpSchemeHandler : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
public:
    using ListingFetcher = std::function<FtpListingResult(const QUrl &ftpFolderUrl, const FetchOptions &options,
                                                          const CancelCheck &isCancelled)>;

    explicit FtpSchemeHandler(FetchOptions options, QObject *parent = nullptr);
    ~FtpSchemeHandler() override;

    void requestStarted(QWebEngineUrlRequestJob *job) override;

    // Tests replace the transport; the default is FetchFtpListing.
    void setListingFetcher(ListingFetcher fetcher);

private:
    void startListing(QWebEngineUrlRequestJob *job, const QUrl &ftpUrl);

    FetchOptions m_options;
    ListingFetcher m_fetcher;
    QThreadPool m_pool;
    std::shared_ptr<std::atomic_bool> m_closing;
};
