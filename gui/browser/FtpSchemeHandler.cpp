/*
 * Answers requests for the pane's FTP scheme with generated HTML. A request becomes a listing
 * through the replaceable fetcher; its result reaches answer(), which redirects or builds a page
 * on a pool thread and then replies on the handler's own thread. The request can vanish at either
 * wait, so it is held by a guarded pointer and tested after each.
 */
#include "gui/browser/FtpSchemeHandler.h"

#include "core/listing/FtpPaneUrl.h"
#include "gui/browser/FolderPages.h"
#include "gui/browser/StationMapScheme.h"

#include <QBuffer>
#include <QPointer>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>


namespace {

const QByteArray kHtmlType = QByteArrayLiteral("text/html");

void ReplyWithPage(QWebEngineUrlRequestJob *job, const QByteArray &html)
{
    auto *buffer = new QBuffer(job);   // lives as long as the request
    buffer->setData(html);
    buffer->open(QIODevice::ReadOnly);
    job->reply(kHtmlType, buffer);
}

} // namespace

void RegisterFtpListingScheme()
{
    RegisterStationMapScheme();
    const QByteArray name(kFtpPaneScheme);
    // An unknown name gives back a scheme with an empty name; a filled one means an earlier call
    // already registered it.
    if (!QWebEngineUrlScheme::schemeByName(name).name().isEmpty())
        return;
    QWebEngineUrlScheme scheme(name);
    // Host and port make relative links, "../" and the origin work as for ftp://.
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::HostAndPort);
    scheme.setDefaultPort(21);
    scheme.setFlags(QWebEngineUrlScheme::ViewSourceAllowed);
    QWebEngineUrlScheme::registerScheme(scheme);
}

FtpSchemeHandler::FtpSchemeHandler(TransferService &ftp, QObject *parent)
    : QWebEngineUrlSchemeHandler(parent),
      m_transfers(ftp)
{
    // An empty function selects the default, ListFolder on the transfer service.
    setListingFetcher({});
    m_pool.setMaxThreadCount(2);
}

FtpSchemeHandler::~FtpSchemeHandler()
{
    // Listings are started with this object as context, which is what cancels them here. The pool
    // is drained next because page builders still post through this object.
    m_transfers.cancelAll(this);
    m_pool.waitForDone();
}

void FtpSchemeHandler::setListingFetcher(ListingFetcher fetcher)
{
    if (!fetcher) {
        fetcher = [this](const QUrl &url, QObject *context, ListingDone done, int keepFirst) {
            return ListFolder(m_transfers, url, context, std::move(done), keepFirst);
        };
    }
    m_fetcher = std::move(fetcher);
}

void FtpSchemeHandler::requestStarted(QWebEngineUrlRequestJob *job)
{
    if (job->requestMethod() != "GET") {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    const QUrl ftpUrl = FromPaneUrl(job->requestUrl());
    QPointer<QWebEngineUrlRequestJob> guardedJob(job);
    // For page 2 the listing keeps two pages of entries, enough to cut the second from.
    const int keepFirst = EntriesToKeep(ftpUrl);
    const TransferService::Id id = m_fetcher(
        ftpUrl, this,
        [this, guardedJob, ftpUrl](ListingResult result) {
            if (guardedJob)
                answer(guardedJob, ftpUrl, std::move(result));
        },
        keepFirst);
    // A request the pane gave up on (a new address, "Parar") ends its transfer.
    connect(job, &QObject::destroyed, this, [this, id] { m_transfers.cancel(id); });
}

void FtpSchemeHandler::answer(QWebEngineUrlRequestJob *job, const QUrl &ftpUrl, ListingResult result)
{
    // "/pub" is redirected to "/pub/", which comes back as a new request and is listed again; with
    // the slash, relative links resolve inside the folder.
    if (result.ok() && !IsFolderUrl(ftpUrl)) {
        // "ftp://host/pub" typed without the final "/"
        QUrl folder = job->requestUrl();
        folder.setPath(folder.path() + u'/');
        job->redirect(folder);
        return;
    }
    QPointer<QWebEngineUrlRequestJob> guardedJob(job);
    // The listing is moved into the task, so a large one isn't copied.
    m_pool.start([this, guardedJob, ftpUrl, result = std::move(result)]() mutable {
        // A link's page address ends in "/?link": a folder when the server
        // lets us enter it, otherwise a file to save.
        QByteArray page;
        if (result.ok())
            page = FolderListingPage(ftpUrl, result);
        else if (ListingFoundAFile(ftpUrl, result))
            page = BuildFilePage(FileAddress(ftpUrl));
        else
            page = ListingFailurePage(ftpUrl, result);
        // The request belongs to the handler's thread, so the worker passes the pointer along
        // without using it.
        QMetaObject::invokeMethod(
            this,
            [guardedJob, page] {
                if (guardedJob)
                    ReplyWithPage(guardedJob, page);
            },
            Qt::QueuedConnection);
    });
}
