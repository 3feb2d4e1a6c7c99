#pragma once

#include "core/downloads/BatchView.h"
#include "core/downloads/DownloadJob.h"
#include "core/downloads/FetchOptions.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <memory>

class FtpFetcher;
class QThread;

// Runs one download button's job: checks the destination, shows the folder,
// locks the tabs and fetches the checked files one after the other on a
// worker thread, logging each through the view. Lives in the GUI thread;
// every view call happens there.
class DownloadBatch : public QObject {
    Q_OBJECT

public:
    DownloadBatch(BatchView &view, const FetchOptions &options, QObject *parent = nullptr);
    ~DownloadBatch() override;   // cancels and waits for the workers; does not touch the view

    enum class Start { Started, NoDestination, NavigationRefused, AlreadyRunning };

    // Returns once the fetches are under way. NoDestination: the message was
    // shown and nothing else happened. NavigationRefused: the pane refused the
    // folder (refusal() says why) before the tabs were locked.
    Start start(const DownloadJob &job);
    QString refusal() const { return m_refusal; }

    bool isRunning() const { return m_running; }

    // Ends the transfer under way (its file gets its error line) and starts
    // no further file. finished() follows shortly.
    void cancel();

    // Runs the event loop until the batch has finished or msecs have passed
    // (msecs < 0: no limit). True when no batch is running.
    bool waitForFinished(int msecs);

signals:
    void finished();

private:
    struct PlannedFile {
        QString name;
        QString url;
        QString localPath;
    };

    void run(FtpFetcher &fetcher, const QList<PlannedFile> &files);
    void onFileStarted(int number, const QString &name);
    void onProgress(int number, const QString &name, qint64 received, qint64 total);
    void onFileEnded(int number, const QString &name, bool stored);
    void onFilesDone();

    BatchView &m_view;
    FetchOptions m_options;
    std::shared_ptr<FtpFetcher> m_fetcher;   // of the running batch
    // Workers of this and earlier batches; one may still be logging out.
    QList<QPointer<QThread>> m_threads;
    QString m_refusal;
    bool m_running = false;
    bool m_cancelRequested = false;
    int m_fileCount = 0;
    int m_shownFile = 0;   // number of the file whose start line is shown, 0: none
};
