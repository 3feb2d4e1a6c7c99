#pragma once

#include "core/downloads/BatchReport.h"
#include "core/downloads/DownloadJob.h"
#include "core/transfer/TransferService.h"
#include "core/unpack/UnpackFile.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QThreadPool>

#include <atomic>
#include <memory>
#include <optional>

// The lines a batch appends to the progress log.
QString StartLogLine(const QString &fileName);   // "Baixando arquivo X - Espere... "
QString DoneLogLine(const QString &fileName);    // "X - Download Completo"
QString ErrorLogLine(const QString &fileName);   // "ERRO ao baixar arquivo X"
QString PresentLogLine(const QString &fileName); // "X - Já existe no destino": whole there, not fetched

// The download engine: fetches the files of one job through the FTP
// service, up to FetchOptions::parallelFiles at once, and reports typed
// events; it knows no window. The events keep list order: a file's start
// comes once every earlier file has its result, which is the order of the
// log lines. A file the specified URL does not deliver is looked for in the
// job's other sources, then among the newer editions of its folder; a host
// that could not be reached is not tried again within the batch. With the
// job's unpack set, each stored archive is unpacked on the batch's own
// threads while the next files download; the batch ends once the last
// unpacking has ended too.
// Lives in the thread that created it; every signal is emitted there.
class DownloadBatch : public QObject {
    Q_OBJECT

public:
    explicit DownloadBatch(TransferService &ftp, QObject *parent = nullptr);
    ~DownloadBatch() override;   // cancels its transfers; emits nothing more

    enum class Start { Started, NoDestination, DestinationUnavailable, AlreadyRunning };

    // Returns once the fetches are under way; the events follow, the first
    // ones possibly before it returns. The caller holds the destination's
    // FolderLock: the batch removes what an earlier run left half-written. NoDestination: the folder text is
    // empty. DestinationUnavailable: the folder is missing and could not be
    // created (refusal() says why). Either way nothing else happened.
    Start start(const DownloadJob &job);
    QString refusal() const { return m_refusal; }

    bool isRunning() const { return m_running; }
    // Every file has gone to the service: the next job's may follow.
    bool allSubmitted() const { return m_nextToSubmit >= m_files.size(); }

    // For a run that holds the destination's lock across all its batches
    // (vantolo-get's days): each folder is searched for the temporary files
    // an earlier run left once, at its first batch, not at every start.
    void holdFolderAcrossBatches(bool held) { m_folderHeldAcrossBatches = held; }

    // Ends the transfers under way (the file whose start line is shown gets
    // its error line) and starts no further file. finished() follows.
    void cancel();

signals:
    // The file the log names next: its start line.
    void fileStarted(int fileIndex, const QString &name);
    // Its outcome: the done line (under the stored name) or the error line.
    void fileFinished(const BatchFile &file);
    void progressChanged(const BatchProgress &progress);
    // A stored file has been unpacked beside itself, or could not be.
    void fileUnpacked(const QString &storedName, const UnpackResult &result);
    // The last file has gone to the service (allSubmitted()).
    void allFilesSubmitted();
    // The batch has ended; nothing more comes.
    void finished(const BatchSummary &summary);

private:
    struct Source {
        FileSource file;
        bool probeFirst = true;   // may well be missing: ask before fetching
    };

    struct PlannedFile {
        QString name;             // the specified name, shown in the start line
        int fileIndex = 0;        // in the job's files
        QList<Source> sources;    // the specified URL first
        int sourceIndex = 0;
        QString storedName;       // the name the file was stored under
        TransferResult lastFailure;
        QString certificateRefusedBy;   // a source's host whose certificate failed, as shown
        bool triedEditions = false;
        TransferService::Id id = 0;
        bool submitted = false;
        bool startShown = false;
        bool released = false;   // its transfer no longer counts as in flight
        qint64 received = 0;
        qint64 announced = -1;
        std::optional<TransferResult> result;
    };

    void submitMore();
    void startSource(int index);
    void fetchSource(int index);
    void onTransferDone(int index, bool wasProbe, const TransferResult &result);
    void lookForEdition(int index);
    void useNewestEdition(int index);
    void onFileDone(int index, const TransferResult &result);
    void startUnpacking(int index);
    void onUnpacked(int index, const UnpackResult &result, bool skipped);
    void finishIfDone();
    bool awaitsResults() const;
    void release(int index);
    void onProgress(int index, qint64 received, qint64 total);
    void advanceLog();
    QString reasonFor(const PlannedFile &file, const TransferResult &result) const;
    void showProgress();
    void finish();

    TransferService &m_transfers;
    DownloadJob m_job;
    QList<PlannedFile> m_files;
    QHash<QString, TransferResult> m_deadHosts;   // server key -> why it failed
    enum class Editions { NotListed, Listing, Listed } m_editions = Editions::NotListed;
    QList<RemoteEntry> m_editionEntries;
    std::optional<TransferResult> m_editionsFailure;   // the folder could not be read whole
    QList<int> m_waitingForEditions;
    FolderLookup m_editionsListing;
    QString m_editionsFolderUrl;   // the folder listed for editions, once per batch
    QString m_editionsSourceUrl;   // the source of it that listed them
    QString m_refusal;
    BatchSummary m_summary;
    int m_nextToSubmit = 0;
    int m_nextToLog = 0;
    int m_inFlight = 0;
    int m_filesDone = 0;
    bool m_running = false;
    bool m_cancelRequested = false;
    bool m_folderHeldAcrossBatches = false;
    QHash<QString, QStringList> m_temporaryFiles;   // folder -> left-over temporary files
    int m_unpacking = 0;   // handed to the pool, not yet back
    std::shared_ptr<std::atomic<bool>> m_unpackCancelled = std::make_shared<std::atomic<bool>>(false);
    // Last, so that it is destroyed first: waits for the unpacking under way.
    QThreadPool m_unpackPool;
};
