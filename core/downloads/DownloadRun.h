#pragma once

#include "core/downloads/BatchReport.h"
#include "core/downloads/DownloadBatch.h"
#include "core/downloads/DownloadJob.h"
#include "core/transfer/TransferService.h"

#include <QList>
#include <QObject>
#include <QThreadPool>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class WholeFileRecord;

// The name under which the file is already whole in the job's destination:
// its own name, the name another archive gives it, or an edition among
// localFiles the rule would take instead. Empty if none. remote, when
// given, is the server's listing of the folder: a file it lists counts only
// with the listed size and time. record, when given, spares reading a file
// through again that was found whole before.
QString PresentCopy(const DownloadJob &job, const JobFile &file, const QList<RemoteEntry> &localFiles,
                    const QList<RemoteEntry> *remote = nullptr, WholeFileRecord *record = nullptr);

// How a run treats what the destination already holds.
struct RunOptions {
    // A file already whole in the destination (and, where the server's
    // listing of the folder can be read, as listed) is not fetched again.
    bool resume = true;
    // Remembers the files found whole; must outlive the run.
    WholeFileRecord *record = nullptr;
    // The caller holds the destination's lock for the whole run: its folders
    // are searched for left-over temporary files once, not per job.
    bool folderHeldAcrossJobs = false;
    // When nothing of a job is in the destination yet, its files start at
    // once, and the folder is listed only if a stored file came without
    // the server's own time (which the listed one then stands in for). Off,
    // the listing comes first: the window's pane lists the same folder at
    // that moment, and a third request would only queue behind the
    // connection cap.
    bool fetchWhileListing = true;
};

// The one download path of the program, for the window and vantolo-get:
// runs a sequence of jobs (one per day of a range, say) in order. For each
// job it lists the remote folder (one listing per job; when none of its
// files is in the destination yet, only for a stored file the server gave
// no time of its own, while the files download), passes over the files
// already whole there, unpacks those an earlier run stored but did not
// unpack, fetches the rest through the download engine, gives each stored
// file the server's time (else the listed one) and records it as whole.
// The month is planned whole: a job is planned a little ahead of its turn
// (up to LookAheadJobs beyond the job whose lines are out), once the job
// before it has nothing more to put on a connection, so that its listing
// and then its files take a connection as soon as one is free; the
// service's cap per server holds them all. A job's files go to the engine
// only after every earlier job's did, and what a job ahead reports is held
// until the jobs before it have ended: events keep list order across all
// of it, and a file already there is reported where the list has it, among
// the start and result events of the files fetched. A stored file is read
// through for the record on a pool of the run's own, so that the next
// transfer is never handed out behind it; finished() waits for those reads.
// Lives in the thread that created it; every signal is emitted there.
class DownloadRun : public QObject {
    Q_OBJECT

public:
    using JobAt = std::function<DownloadJob(int index)>;
    // Jobs planned beyond the one whose lines are out.
    static constexpr int LookAheadJobs = 2;

    explicit DownloadRun(TransferService &ftp, QObject *parent = nullptr);
    ~DownloadRun() override;   // cancels what is under way; emits nothing more

    // Starts jobAt(0) .. jobAt(jobCount - 1). The refusals are the engine's,
    // for the first job's destination (refusal() says why); nothing happened then.
    DownloadBatch::Start start(int jobCount, JobAt jobAt, const RunOptions &options);
    QString refusal() const { return m_refusal; }

    bool isRunning() const { return m_running; }
    // Ends the transfers under way and starts nothing more; finished() follows.
    void cancel();
    // Runs the event loop until the run has finished or msecs have passed
    // (msecs < 0: no limit). True when no run is going on.
    bool waitForFinished(int msecs);

signals:
    void fileStarted(const QString &name);
    // Already whole in the destination, under this name: not fetched.
    void filePresent(const QString &storedName);
    void fileFinished(const BatchFile &file);
    // Figures of the whole run: files and bytes of the jobs before count too.
    void progressChanged(const BatchProgress &progress);
    void fileUnpacked(const QString &storedName, const UnpackResult &result);
    // Everything has ended; the summary covers every job.
    void finished(const BatchSummary &summary);

private:
    struct RunFile {
        int jobIndex = 0;        // in the job's files
        QString presentAs;       // already whole under this name; empty: to fetch
        int batchIndex = -1;     // in the batch's files, when fetched
    };

    // A job planned and not yet ended.
    struct ActiveJob {
        int index = 0;                    // in the run
        DownloadJob job;
        QList<RemoteEntry> listed;        // its folder as the server listed it
        FolderLookup listing;
        QString listedFolderUrl;          // the source whose listing that is
        bool listingUnderWay = false;
        bool listingDone = false;         // its listing has come (or none is asked for)
        bool listingDecides = false;      // its files wait for the listing
        bool listingDeferred = false;     // asked only for a stored file without the server's time
        bool listingAsked = false;
        bool decided = false;             // what to fetch is known
        bool handedOver = false;          // its files went to the engine (or there were none)
        bool batchDone = false;           // its files have all ended
        bool replaying = false;           // its held events are being sent
        struct StoredFile {
            QString path;
            QString name;
            qint64 serverTime = -1;   // the server's own time of it; -1: none came
        };
        QList<StoredFile> toStamp;        // stored before the listing came
        QList<RunFile> files;
        int sizeChecks = 0;               // sizes asked of the server, not yet answered
        int nextFile = 0;                 // first file whose lines are not out yet
        bool hasProgress = false;
        BatchProgress lastProgress;
        DownloadBatch *batch = nullptr;   // from the run's pool, while its files are fetched
        // What it reports while an earlier job is under way, in order.
        QList<std::function<void()>> held;
    };

    ActiveJob *activeJob(int index) const;
    ActiveJob *jobOf(const DownloadBatch *batch) const;
    bool isFront(const ActiveJob &job) const { return !m_jobs.empty() && m_jobs.front().get() == &job; }
    // Runs what, now if the job's lines are the ones going out, else when they are.
    void say(ActiveJob &job, std::function<void()> what);
    void sendHeld(ActiveJob &job);
    void planAhead();
    bool hasNothingMoreToSubmit(const ActiveJob &job) const;
    void scheduleAdvance();
    void advance();
    DownloadBatch *idleBatch();

    void startJob(ActiveJob &job);
    void askListing(ActiveJob &job, bool decidesWhatToFetch);
    void onListed(ActiveJob &job, std::optional<QList<RemoteEntry>> remote);
    void onLateListing(ActiveJob &job, std::optional<QList<RemoteEntry>> remote);
    void noteStored(ActiveJob &job, const QString &path, const QString &name, qint64 serverTime);
    void checkRoundedSizes(ActiveJob &job);
    void decided(ActiveJob &job);
    void handOver(ActiveJob &job);
    void unpackPresentFiles(ActiveJob &job);
    void writePresentLines(ActiveJob &job, int from, int to);
    void onBatchFileStarted(ActiveJob &job, int batchIndex, const QString &name);
    void onBatchFileFinished(ActiveJob &job, const BatchFile &file);
    void onBatchProgress(ActiveJob &job, const BatchProgress &progress);
    void onBatchFinished(ActiveJob &job, const BatchSummary &summary);
    void endJob(ActiveJob &job);
    void finish();
    void recordWhenWhole(const QString &path);
    void onRecorded();

    TransferService &m_transfers;
    std::vector<std::unique_ptr<DownloadBatch>> m_batches;
    JobAt m_jobAt;
    RunOptions m_options;
    int m_jobCount = 0;
    int m_nextJob = 0;             // the next job to plan
    bool m_running = false;
    bool m_cancelled = false;
    bool m_stopPlanning = false;   // a job's destination was refused: no job after it
    bool m_advanceScheduled = false;
    QString m_refusal;

    // Front: the job whose lines are going out; behind it, the jobs planned ahead.
    std::deque<std::unique_ptr<ActiveJob>> m_jobs;

    // The whole run.
    qint64 m_expectedFiles = 0;
    qint64 m_filesBefore = 0;
    qint64 m_bytesBefore = 0;
    BatchSummary m_summary;
    bool m_finishing = false;      // every job has ended; the record's reads have not

    // Stored files being read through for the record.
    int m_recording = 0;
    std::shared_ptr<std::atomic<bool>> m_recordingCancelled = std::make_shared<std::atomic<bool>>(false);
    // Last, so that it is destroyed first: waits for the read under way.
    QThreadPool m_recordPool;
};
