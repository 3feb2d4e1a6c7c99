/*
 * Connects a web view to the FTP scheme and saves files that its pages link to. A clicked file
 * link is stopped in the page, which signals the save; saveFile() asks for a path on the object's
 * own thread, fetches on a pool thread, then queues the outcome back. The chooser, fetcher and
 * reporter are replaceable functions with defaults set in the constructor. The closing flag is
 * shared with the default fetcher, so destruction can cut a running transfer short.
 */
#include "gui/browser/FtpBrowsing.h"

#include "gui/mainwindow/ErrorReporting.h"
#include "core/listing/RemoteListing.h"
#include "core/listing/FtpPaneUrl.h"
#include "gui/browser/FtpSchemeHandler.h"
#include "core/stations/StationMapPage.h"

#include <QDir>
#include <QFileDialog>
#include <QStandardPaths>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <exception>

FtpPage::FtpPage(QWebEngineProfile *profile, QObject *parent)
    : QWebEnginePage(profile, parent)
{
}

bool FtpPage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    // Refused for any navigation type, not just clicks; without a query the address loads as a
    // normal page.
    if (url.scheme() == QLatin1String(kStationMapScheme) && url.hasQuery()) {
        emit programLinkClicked(url);
        return false;
    }
    // Only clicks become saves: a file address set from outside still goes to the scheme handler.
    // A link entry ending in "/?link" also passes, since it may prove to be a folder.
    if (type == NavigationTypeLinkClicked && url.scheme() == QLatin1String(kFtpPaneScheme)
        && !IsFolderUrl(url)) {
        emit fileRequested(FromPaneUrl(url));
        return false;
    }
    return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
}

void FtpPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString &message, int,
                                       const QString &)
{
    emit consoleMessage(message, url());
}

FtpBrowsing::FtpBrowsing(QWebEngineView *view, TransferService &ftp, QObject *parent)
    : QObject(parent),
      m_view(view),
      m_profile(view->page()->profile()),
      m_transfers(ftp),
      m_closing(std::make_shared<std::atomic_bool>(false))
{
    // Two saves run at once; a third waits in the pool's queue.
    m_pool.setMaxThreadCount(2);

    m_handler = new FtpSchemeHandler(m_transfers, this);
    const QByteArray scheme(kFtpPaneScheme);
    // Qt ignores a second handler for a scheme already taken, so the earlier one has to go first.
    if (m_profile->urlSchemeHandler(scheme))
        m_profile->removeUrlScheme(scheme);
    m_profile->installUrlSchemeHandler(scheme, m_handler);

    m_page = new FtpPage(m_profile, view);
    view->setPage(m_page);
    // Queued: the save dialog must not open inside Chromium's navigation callback.
    connect(m_page, &FtpPage::fileRequested, this, &FtpBrowsing::saveFile, Qt::QueuedConnection);

    m_chooser = [this](const QUrl &, const QString &proposedName) {
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
        return QFileDialog::getSaveFileName(m_view, QStringLiteral("Salvar arquivo"),
                                            QDir(folder).filePath(proposedName));
    };
    // Captures the shared flag by value, so the cancel check reads it without going through this
    // object.
    m_fetcher = [this, closing = m_closing](const QUrl &url, const QString &localPath) {
        if (IsFolderUrl(url)) {
            TransferResult notAFile;
            notAFile.failure = TransferFailure::BadAddress;
            return notAFile;
        }
        const QString encoded = QString::fromLatin1(url.toEncoded(QUrl::RemoveFragment | QUrl::RemoveQuery));
        return FetchFile(m_transfers, encoded, localPath, {}, [closing] { return closing->load(); });
    };
    m_reporter = [this](const QString &message) { ShowErrorBox(m_view, message); };
}

FtpBrowsing::~FtpBrowsing()
{
    // The flag goes up before the wait, otherwise the wait would last as long as the slowest
    // transfer. Workers use this object to post their outcome, so they must end before its members
    // go.
    m_closing->store(true);
    m_pool.waitForDone();
    // Another handler may have taken the scheme since; that one is left installed.
    if (m_profile && m_profile->urlSchemeHandler(QByteArray(kFtpPaneScheme)) == m_handler)
        m_profile->removeUrlSchemeHandler(m_handler);
}

void FtpBrowsing::setSavePathChooser(SavePathChooser chooser)
{
    if (chooser)
        m_chooser = std::move(chooser);
}

void FtpBrowsing::setFileFetcher(FileFetcher fetcher)
{
    if (fetcher)
        m_fetcher = std::move(fetcher);
}

void FtpBrowsing::setFailureReporter(FailureReporter reporter)
{
    if (reporter)
        m_reporter = std::move(reporter);
}

void FtpBrowsing::saveFile(const QUrl &ftpFileUrl)
{
    const QString localPath = m_chooser(ftpFileUrl, ProposedSaveName(ftpFileUrl));
    if (localPath.isEmpty())
        return;
    // Emitted before the worker starts, so it precedes saveFinished. A cancelled dialog emits
    // neither.
    emit saveStarted(ftpFileUrl, localPath);

    // The worker gets its own copy of the fetcher, so setFileFetcher() affects later saves and not
    // this one.
    m_pool.start([this, fetcher = m_fetcher, ftpFileUrl, localPath] {
        QString error;
        try {
            const TransferResult result = fetcher(ftpFileUrl, localPath);
            if (!result.ok())
                error = FailureReason(result);
        } catch (const std::exception &failure) {
            error = QString::fromLocal8Bit(failure.what());
        }
        // The reporter may open a message box, which belongs on the window's thread, hence the
        // queued call.
        QMetaObject::invokeMethod(
            this,
            [this, ftpFileUrl, localPath, error] {
                if (!error.isEmpty() && !m_closing->load()) {
                    m_reporter(QStringLiteral("Não foi possível salvar %1 em %2: %3.")
                                   .arg(ftpFileUrl.toDisplayString(QUrl::RemovePassword),
                                        QDir::toNativeSeparators(localPath), error));
                }
                emit saveFinished(ftpFileUrl, localPath, error);
            },
            Qt::QueuedConnection);
    });
}
