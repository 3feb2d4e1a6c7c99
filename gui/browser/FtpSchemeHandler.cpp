#include "gui/browser/FtpSchemeHandler.h"

#include "core/listing/FtpPaneUrl.h"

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

FtpSchemeHandler::FtpSchemeHandler(FtpService &ftp, QObject *parent)
    : QWebEngineUrlSchemeHandler(parent),
      m_ftp(ftp)
{
    setListingFetcher({});
    m_pool.setMaxThreadCount(2);
}

FtpSchemeHandler::~FtpSchemeHandler()
{
    m_ftp.cancelAll(this);
    m_pool.waitForDone();
}

void FtpSchemeHandler::setListingFetcher(ListingFetcher fetcher)
{
    if (!fetcher) {
        fetcher = [this](const QUrl &url, QObject *context, ListingDone done) {
            return ListFolder(m_ftp, url, context, std::move(done));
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
    const bool isFolder = IsFolderUrl(ftpUrl);
    QPointer<QWebEngineUrlRequestJob> guardedJob(job);
    const FtpService::Id id = m_fetcher(ftpUrl, this, [this, guardedJob, ftpUrl, isFolder](FtpListingResult result) {
        if (guardedJob)
            answer(guardedJob, ftpUrl, isFolder, std::move(result));
    });
    // A request the pane gave up on (a new address, "Parar") ends its transfer.
    connect(job, &QObject::destroyed, this, [this, id] { m_ftp.cancel(id); });
}

void FtpSchemeHandler::answer(QWebEngineUrlRequestJob *job, const QUrl &ftpUrl, bool isFolder,
                              FtpListingResult result)
{
    if (result.ok() && !isFolder) {
        // "ftp://host/pub" typed without the final "/"
        QUrl folder = job->requestUrl();
        folder.setPath(folder.path() + u'/');
        job->redirect(folder);
        return;
    }
    QPointer<QWebEngineUrlRequestJob> guardedJob(job);
    m_pool.start([this, guardedJob, ftpUrl, isFolder, result = std::move(result)]() mutable {
        QByteArray page;
        if (result.ok()) {
            page = BuildListingPage(ftpUrl, std::move(result.entries), result.skippedLines);
        } else if (!isFolder && result.folderMissing) {
            page = BuildFilePage(ftpUrl);
        } else {
            const QString server = HostForDisplay(ftpUrl.host(), ftpUrl.port());
            page = BuildErrorPage(ftpUrl, QStringLiteral("Servidor %1: %2.").arg(server, result.error));
        }
        QMetaObject::invokeMethod(
            this,
            [guardedJob, page] {
                if (guardedJob)
                    ReplyWithPage(guardedJob, page);
            },
            Qt::QueuedConnection);
    });
}
