#pragma once

#include "core/transfer/TransferService.h"

#include <QObject>
#include <QPointer>
#include <QThreadPool>
#include <QUrl>
#include <QWebEnginePage>

#include <atomic>
#include <functional>
#include <memory>

class FtpSchemeHandler;
class QWebEngineProfile;
class QWebEngineView;

// The pane's page: a click on a link to a file of the FTP scheme does not
// navigate; it asks for the file to be saved instead.
class FtpPage : public QWebEnginePage {
    Q_OBJECT
public:
    FtpPage(QWebEngineProfile *profile, QObject *parent = nullptr);

signals:
    void fileRequested(const QUrl &ftpFileUrl);
    // A link of a page the program drew that asks something of the window
    // ("vantolo-mapa:/dados-rbmc?estacao=alar"): not followed.
    void programLinkClicked(const QUrl &url);
    // Anything a page tried to say through the script console; FTP pages
    // carry no script, so this stays silent for them.
    void consoleMessage(const QString &message, const QUrl &pageUrl);

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message,
                                  int lineNumber, const QString &sourceId) override;
};

// Makes a QWebEngineView browse ftp:// folders. The window constructs one
// per view, then navigates with view->setUrl(ToPaneUrl(url)). It installs
// the scheme handler on the view's profile (one FtpBrowsing per profile) and
// replaces the view's page with an FtpPage: connect to page signals after.
class FtpBrowsing : public QObject {
    Q_OBJECT
public:
    // Where to store a file; an empty result means the user gave up.
    using SavePathChooser = std::function<QString(const QUrl &ftpFileUrl, const QString &proposedName)>;
    // Fetches a file into localPath; runs on a worker thread. An exception
    // that escapes it counts as a failure with its text.
    using FileFetcher = std::function<TransferResult(const QUrl &ftpFileUrl, const QString &localPath)>;
    // Shows a failed save to the user.
    using FailureReporter = std::function<void(const QString &message)>;

    FtpBrowsing(QWebEngineView *view, TransferService &ftp, QObject *parent = nullptr);
    ~FtpBrowsing() override;

    FtpPage *page() const { return m_page; }
    FtpSchemeHandler *schemeHandler() const { return m_handler; }

    void setSavePathChooser(SavePathChooser chooser);
    void setFileFetcher(FileFetcher fetcher);
    void setFailureReporter(FailureReporter reporter);

    // Offers the file for saving as a click on its link does.
    void saveFile(const QUrl &ftpFileUrl);

signals:
    void saveStarted(const QUrl &ftpFileUrl, const QString &localPath);
    void saveFinished(const QUrl &ftpFileUrl, const QString &localPath, const QString &error);

private:
    QPointer<QWebEngineView> m_view;
    QPointer<QWebEngineProfile> m_profile;
    FtpPage *m_page = nullptr;
    FtpSchemeHandler *m_handler = nullptr;
    TransferService &m_transfers;
    SavePathChooser m_chooser;
    FileFetcher m_fetcher;
    FailureReporter m_reporter;
    QThreadPool m_pool;
    std::shared_ptr<std::atomic_bool> m_closing;
};
