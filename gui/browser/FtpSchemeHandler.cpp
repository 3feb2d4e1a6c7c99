#include "gui/browser/FtpSchemeHandler.h"

#include "core/listing/FtpPaneUrl.h"

#include <QBuffer>
#include <QPointer>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

#include <memory>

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
    const QByteArray name(kFtpPaneScheme);
    if (!QWebEngineUrlScheme::schemeByName(name).name().isEmpty())
        return;
    QWebEngineUrlScheme scheme(name);
    // Host and port make relative links, "../" and the origin work as for ftp://.
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::HostAndPort);
    scheme.setDefaultPort(21);
    scheme.setFlags(QWebEngineUrlScheme::ViewSourceAllowed);
    QWebEngineUrlScheme::registerScheme(scheme);
}

FtpSchemeHandler::FtpSchemeHandler(FetchOptions options, QObject *parent)
    : QWebEngineUrlSchemeHandler(parent),
      m_options(std::move(options)),
      m_fetcher(&FetchFtpListing),
      m_closing(std::make_shared<std::atomic_bool>(false))
{
    m_pool.setMaxThreadCount(4);
}

FtpSchemeHandler::~FtpSchemeHandler()
{
    // Running transfers notice this within about a second.
    m_closing->store(true);
    m_pool.waitForDone();
}

void FtpSchemeHandler::setListingFetcher(ListingFetcher fetcher)
{
    m_fetcher = fetcher ? std::move(fetcher) : ListingFetcher(&FetchFtpListing);
}

void FtpSchemeHandler::requestStarted(QWebEngineUrlRequestJob *job)
{
    if (job->requestMethod() != "GET") {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    startListing(job, FromPaneUrl(job->requestUrl()));
}

void FtpSchemeHandler::startListing(QWebEngineUrlRequestJob *job, const QUrl &ftpUrl)
{
    // The request may be gone before the worker is done: the flag stops
    // the transfer, the QPointer stops the reply.
    auto jobGone = std::make_shared<std::atomic_bool>(false);
    connect(job, &QObject::destroyed, this, [jobGone] { jobGone->store(true); });
    QPointer<QWebEngineUrlRequestJob> guardedJob(job);
    const bool isFolder = IsFolderUrl(ftpUrl);

    m_pool.start([this, guardedJob, jobGone, ftpUrl, isFolder, fetcher = m_fetcher, options = m_options,
                  closing = m_closing] {
        const CancelCheck isCancelled = [jobGone, closing] { return jobGone->load() || closing->load(); };
        FtpListingResult result = fetcher(ftpUrl, options, isCancelled);
        if (isCancelled())
            return;

        // Build the page here too: a large listing must not stall the window.
        QByteArray page;
        bool redirectToFolder = false;
        if (result.ok()) {
            if (isFolder)
                page = BuildListingPage(ftpUrl, std::move(result.entries));
            else
                redirectToFolder = true;   // "ftp://host/pub" typed without the final "/"
        } else if (!isFolder && result.folderMissing) {
            page = BuildFilePage(ftpUrl);
        } else {
            page = BuildErrorPage(ftpUrl, result.error);
        }

        QMetaObject::invokeMethod(
            this,
            [guardedJob, page, redirectToFolder] {
                if (!guardedJob)
                    return;
                if (redirectToFolder) {
                    QUrl folder = guardedJob->requestUrl();
                    folder.setPath(folder.path() + u'/');
                    guardedJob->redirect(folder);
                    return;
                }
                ReplyWithPage(guardedJob, page);
            },
            Qt::QueuedConnection);
    });
}
