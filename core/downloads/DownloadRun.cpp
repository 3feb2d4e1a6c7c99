#include "core/downloads/DownloadRun.h"

#include "core/downloads/DestinationFolder.h"
#include "core/downloads/EventWait.h"
#include "core/files/WholeFileCheck.h"
#include "core/files/WholeFileRecord.h"
#include "core/listing/ListedFiles.h"
#include "core/unpack/UnpackFile.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QThread>
#include <QTimer>
#include <QUrl>

namespace {

QList<RemoteEntry> LocalFiles(const QString &folder)
{
    QList<RemoteEntry> entries;
    for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden)) {
        RemoteEntry entry;
        entry.name = name;
        entries.append(entry);
    }
    return entries;
}

bool HasEditions(const DownloadJob &job)
{
    for (const JobFile &file : job.files) {
        if (file.edition != Edition::None)
            return true;
    }
    return false;
}

// Whether the destination holds anything of the job already: a file under
// one of its names, or an edition the job might take.
bool HasLocalCopies(const DownloadJob &job)
{
    if (HasEditions(job))
        return true;
    for (const JobFile &file : job.files) {
        for (const QString &name : file.storedNames()) {
            if (QFileInfo::exists(job.localPathFor(file, name)))
                return true;
        }
    }
    return false;
}

// The file's sources in the listed folder take the listed sizes: a body
// of another size is no whole copy, and a body without end stops near it.
JobFile WithListedSizes(JobFile file, const QList<RemoteEntry> &listed, const QString &listedFolderUrl,
                        bool listingComing)
{
    for (FileSource &source : file.sources) {
        if (listingComing)
            source.listedTime = TimeFromListing::Coming;
        if (!source.url.startsWith(listedFolderUrl) || source.url.mid(listedFolderUrl.size()).contains(u'/'))
            continue;
        const RemoteEntry *entry = FindEntry(listed, source.storedName);
        // A link's listed size is the link's own.
        if (!entry || entry->isDirectory || entry->isLink)
            continue;
        source.listedSize = entry->sizeRounded ? entry->roundedSize : entry->size;
        source.listedSizeRounded = entry->sizeRounded;
        if (entry->modifiedInUtc && entry->modified.isValid() && !entry->dateOnly)
            source.listedTime = TimeFromListing::InUtc;
    }
    return file;
}

} // namespace

QString PresentCopy(const DownloadJob &job, const JobFile &file, const QList<RemoteEntry> &localFiles,
                    const QList<RemoteEntry> *remote, WholeFileRecord *record)
{
    QStringList candidates = file.storedNames();
    const QString edition = NewestEdition(file.edition, file.name, localFiles);
    if (!edition.isEmpty())
        candidates << edition;
    for (const QString &candidate : std::as_const(candidates)) {
        const QString path = job.localPathFor(file, candidate);
        if (!(record ? record->isWhole(path) : WholeFileCheck::isWholeFile(path)))
            continue;
        // RBMC names carry no year: a whole file of another year has the
        // same name, so the server's listing has the last word.
        const RemoteEntry *listed = remote ? FindEntry(*remote, candidate) : nullptr;
        if (listed && !MatchesListing(path, *listed))
            continue;
        return candidate;
    }
    return {};
}

DownloadRun::DownloadRun(TransferService &ftp, QObject *parent)
    : QObject(parent)
    , m_transfers(ftp)
{
    // Reading a zip through is some milliseconds of one core per megabyte
    // (inflating its members for their CRC): a month over HTTP/2 on loopback
    // keeps four cores busy for the whole download, so up to eight at once.
    m_recordPool.setMaxThreadCount(qBound(1, QThread::idealThreadCount(), 8));
}

DownloadRun::~DownloadRun()
{
    m_transfers.cancelAll(this);
    m_recordingCancelled->store(true);
}

DownloadBatch::Start DownloadRun::start(int jobCount, JobAt jobAt, const RunOptions &options)
{
    m_refusal.clear();
    if (m_running)
        return DownloadBatch::Start::AlreadyRunning;
    m_jobAt = std::move(jobAt);
    m_options = options;
    m_jobCount = qMax(0, jobCount);
    m_nextJob = 0;
    m_cancelled = false;
    m_stopPlanning = false;
    m_finishing = false;
    m_recordingCancelled = std::make_shared<std::atomic<bool>>(false);
    m_summary = BatchSummary{};
    m_filesBefore = 0;
    m_bytesBefore = 0;
    m_jobs.clear();
    DownloadJob first = m_jobCount > 0 ? m_jobAt(0) : DownloadJob{};
    // Every job of a run asks for as many files (a day's stations, say).
    m_expectedFiles = qint64(m_jobCount) * first.files.size();
    if (m_jobCount > 0) {
        if (first.destinationFolder.isEmpty())
            return DownloadBatch::Start::NoDestination;
        m_refusal = PrepareDestinationFolder(first.destinationFolder);
        if (!m_refusal.isEmpty())
            return DownloadBatch::Start::DestinationUnavailable;
    }
    m_running = true;
    if (m_jobCount == 0) {
        QTimer::singleShot(0, this, [this] { finish(); });
        return DownloadBatch::Start::Started;
    }
    auto job = std::make_unique<ActiveJob>();
    job->index = m_nextJob++;
    job->job = std::move(first);
    m_jobs.push_back(std::move(job));
    startJob(*m_jobs.back());
    planAhead();
    return DownloadBatch::Start::Started;
}

DownloadRun::ActiveJob *DownloadRun::activeJob(int index) const
{
    for (const auto &job : m_jobs) {
        if (job->index == index)
            return job.get();
    }
    return nullptr;
}

DownloadRun::ActiveJob *DownloadRun::jobOf(const DownloadBatch *batch) const
{
    for (const auto &job : m_jobs) {
        if (job->batch == batch)
            return job.get();
    }
    return nullptr;
}

void DownloadRun::say(ActiveJob &job, std::function<void()> what)
{
    if (isFront(job) && !job.replaying) {
        what();
        return;
    }
    job.held.append(std::move(what));
}

// The job's lines may go out now: what it held, in order.
void DownloadRun::sendHeld(ActiveJob &job)
{
    const int index = job.index;
    job.replaying = true;
    while (!job.held.isEmpty()) {
        const std::function<void()> what = job.held.takeFirst();
        what();
        if (activeJob(index) != &job)
            return;   // it has ended
    }
    job.replaying = false;
    if (job.hasProgress)
        onBatchProgress(job, job.lastProgress);
}

// Plans the jobs after the last one planned while it has nothing more to
// put on a connection: waiting for its listing, or every file handed out.
void DownloadRun::planAhead()
{
    while (m_running && !m_cancelled && !m_stopPlanning && m_nextJob < m_jobCount
           && int(m_jobs.size()) <= LookAheadJobs && (m_jobs.empty() || hasNothingMoreToSubmit(*m_jobs.back()))) {
        auto job = std::make_unique<ActiveJob>();
        job->index = m_nextJob++;
        job->job = m_jobAt(job->index);
        m_jobs.push_back(std::move(job));
        startJob(*m_jobs.back());
    }
}

bool DownloadRun::hasNothingMoreToSubmit(const ActiveJob &job) const
{
    if (!job.decided)
        return job.listingUnderWay && job.listingDecides;
    if (!job.handedOver)
        return false;
    return !job.batch || job.batch->allSubmitted();
}

// Hands the jobs' files to the engine in list order; called on its own
// turn of the event loop, never inside a batch's signal.
void DownloadRun::scheduleAdvance()
{
    if (m_advanceScheduled)
        return;
    m_advanceScheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_advanceScheduled = false;
        advance();
    });
}

void DownloadRun::advance()
{
    if (!m_running)
        return;
    for (std::size_t i = 0; i < m_jobs.size(); ++i) {
        ActiveJob &job = *m_jobs[i];
        if (job.handedOver)
            continue;
        if (!job.decided)
            break;
        handOver(job);
        if (m_stopPlanning || i >= m_jobs.size() || m_jobs[i].get() != &job)
            break;
        if (!job.handedOver)
            break;
    }
    planAhead();
}

DownloadBatch *DownloadRun::idleBatch()
{
    for (const auto &batch : m_batches) {
        if (!batch->isRunning() && !jobOf(batch.get()))
            return batch.get();
    }
    auto batch = std::make_unique<DownloadBatch>(m_transfers);
    DownloadBatch *created = batch.get();
    connect(created, &DownloadBatch::fileStarted, this, [this, created](int batchIndex, const QString &name) {
        if (ActiveJob *job = jobOf(created))
            say(*job, [this, job, batchIndex, name] { onBatchFileStarted(*job, batchIndex, name); });
    });
    connect(created, &DownloadBatch::fileFinished, this, [this, created](const BatchFile &file) {
        if (ActiveJob *job = jobOf(created)) {
            // Stamped and recorded at once; its line waits for its turn.
            int jobIndex = file.fileIndex;
            for (const RunFile &runFile : std::as_const(job->files)) {
                if (runFile.batchIndex == file.fileIndex)
                    jobIndex = runFile.jobIndex;
            }
            if (file.result.ok()) {
                const QString path = job->job.localPathFor(job->job.files[jobIndex], file.storedName);
                // The server's own time needs no listing.
                if (job->listingDone || file.result.remoteModified >= 0) {
                    noteStored(*job, path, file.storedName, file.result.remoteModified);
                } else {
                    job->toStamp.append({path, file.storedName, file.result.remoteModified});
                    if (job->listingDeferred && !job->listingAsked && !m_cancelled)
                        askListing(*job, false);
                }
            }
            BatchFile reported = file;
            reported.fileIndex = jobIndex;
            say(*job, [this, reported] { emit fileFinished(reported); });
        }
    });
    connect(created, &DownloadBatch::progressChanged, this, [this, created](const BatchProgress &progress) {
        if (ActiveJob *job = jobOf(created)) {
            job->lastProgress = progress;
            job->hasProgress = true;
            if (isFront(*job) && !job->replaying)
                onBatchProgress(*job, progress);
        }
    });
    connect(created, &DownloadBatch::fileUnpacked, this,
            [this, created](const QString &storedName, const UnpackResult &result) {
                if (ActiveJob *job = jobOf(created))
                    say(*job, [this, storedName, result] { emit fileUnpacked(storedName, result); });
            });
    connect(created, &DownloadBatch::finished, this, [this, created](const BatchSummary &summary) {
        if (ActiveJob *job = jobOf(created))
            say(*job, [this, job, summary] { onBatchFinished(*job, summary); });
    });
    // Once a job's last file is handed out, the next job may take a connection.
    connect(created, &DownloadBatch::allFilesSubmitted, this, [this] { scheduleAdvance(); });
    m_batches.push_back(std::move(batch));
    return created;
}

void DownloadRun::startJob(ActiveJob &job)
{
    job.listedFolderUrl = job.job.folderUrl;
    if (!m_options.resume || job.job.files.isEmpty()) {
        job.listingDone = true;
        QTimer::singleShot(0, this, [this, index = job.index] {
            if (ActiveJob *still = activeJob(index))
                onListed(*still, std::nullopt);
        });
        return;
    }
    // The folder's listing: a file already here counts only with the
    // server's size and time. When nothing of the job is here yet, the
    // files need not wait for it: they start at once, and the listing is
    // asked only for a stored file the server gave no time of its own
    // (over HTTP, Last-Modified nearly always comes), so that an index
    // page does not hold a connection the files need. Over FTP it comes at
    // once beside them: an MLSD listing gives every file's time, where each
    // file would otherwise ask its own (MDTM).
    if (m_options.fetchWhileListing && !HasLocalCopies(job.job)) {
        const QList<FolderSource> sources = job.job.folderSources();
        const QString scheme = sources.isEmpty() ? QString() : QUrl(sources.first().url).scheme().toLower();
        if (scheme == u"ftp" || scheme == u"ftps")
            askListing(job, false);
        else
            job.listingDeferred = true;
        QTimer::singleShot(0, this, [this, index = job.index] {
            if (ActiveJob *still = activeJob(index))
                onListed(*still, std::nullopt);
        });
        return;
    }
    askListing(job, true);
}

// One listing per job, asked of the folder's sources in the order its
// files are. decidesWhatToFetch: the job's files wait for it.
void DownloadRun::askListing(ActiveJob &job, bool decidesWhatToFetch)
{
    job.listingAsked = true;
    job.listingUnderWay = true;
    job.listingDecides = decidesWhatToFetch;
    // Only what the job's files may be stored as, or their editions, is
    // kept: the folder may hold millions of other names.
    ListingBounds bounds;
    QSet<QString> names;
    for (const JobFile &file : std::as_const(job.job.files)) {
        for (const QString &name : file.storedNames())
            names.insert(name.toLower());
    }
    bounds.keep = [names, files = job.job.files](const RemoteEntry &entry) {
        return names.contains(entry.name.toLower()) || IsEditionOfAny(files, entry.name);
    };
    job.listing = ListFolderFromSources(m_transfers, job.job.folderSources(), this,
                                        [this, index = job.index, decidesWhatToFetch](ListingResult result) {
        ActiveJob *still = activeJob(index);
        if (!still)
            return;   // ended meanwhile
        still->listingUnderWay = false;
        still->listingDone = true;
        std::optional<QList<RemoteEntry>> remote;
        if (result.ok()) {
            remote = std::move(result.entries);
            still->listedFolderUrl = result.folderUrl;
        }
        if (decidesWhatToFetch)
            onListed(*still, std::move(remote));
        else
            onLateListing(*still, std::move(remote));
    }, std::move(bounds));
}

// The listing of a job whose files were already on their way: the files
// stored meanwhile take the listed time now.
void DownloadRun::onLateListing(ActiveJob &job, std::optional<QList<RemoteEntry>> remote)
{
    if (!m_running)
        return;
    job.listed = remote.value_or(QList<RemoteEntry>());
    for (const ActiveJob::StoredFile &stored : std::as_const(job.toStamp))
        noteStored(job, stored.path, stored.name, stored.serverTime);
    job.toStamp.clear();
    if (job.batchDone)
        endJob(job);   // batchDone is set on the job's own turn
}

void DownloadRun::onListed(ActiveJob &job, std::optional<QList<RemoteEntry>> remote)
{
    if (!m_running || job.decided)
        return;
    if (m_cancelled) {
        job.decided = job.handedOver = true;
        say(job, [this, &job] { endJob(job); });
        return;
    }
    if (remote)
        job.listed = *remote;
    // Editions are looked for among the files in the job's folder.
    const QList<RemoteEntry> localFiles = m_options.resume && HasEditions(job.job) && !job.job.files.isEmpty()
        ? LocalFiles(job.job.folderFor(job.job.files.first()))
        : QList<RemoteEntry>();
    for (int i = 0; i < job.job.files.size(); ++i) {
        RunFile file;
        file.jobIndex = i;
        if (m_options.resume)
            file.presentAs = PresentCopy(job.job, job.job.files[i], localFiles, remote ? &*remote : nullptr,
                                         m_options.record);
        job.files << file;
    }
    checkRoundedSizes(job);
}

// A listing that rounds sizes ("391K"), gives none (lighttpd's without
// sizes, Python's), or gives its server's clock without a zone that is not
// the file's time as UTC, cannot tell a whole copy from another: the
// server's own size and time of the file decide.
void DownloadRun::checkRoundedSizes(ActiveJob &job)
{
    for (int i = 0; i < job.files.size(); ++i) {
        const RunFile &file = job.files[i];
        const RemoteEntry *listed = file.presentAs.isEmpty() ? nullptr : FindEntry(job.listed, file.presentAs);
        const QString path = file.presentAs.isEmpty() ? QString()
                                                      : job.job.localPathFor(job.job.files[file.jobIndex], file.presentAs);
        if (!listed || !ListingLeavesDoubt(path, *listed))
            continue;
        ++job.sizeChecks;
        // The time alone was in doubt: a server that cannot give its own says it differs.
        const bool timeInDoubt = listed->size >= 0 && !listed->sizeRounded && listed->modified.isValid();
        // Asked of the source whose listing left the doubt.
        m_transfers.probe(job.listedFolderUrl + file.presentAs, this,
                          [this, index = job.index, i, path, timeInDoubt](const TransferResult &result) {
            ActiveJob *still = activeJob(index);
            if (!m_running || !still)
                return;
            if (result.ok()) {
                const QFileInfo local(path);
                const bool sizeDiffers = result.announcedSize >= 0 && local.size() != result.announcedSize;
                const bool timeDiffers = result.remoteModified >= 0
                    ? qAbs(local.lastModified().toSecsSinceEpoch() - result.remoteModified) > 2   // FAT keeps 2 s
                    : timeInDoubt;
                // A server that tells neither leaves the doubt: the file is fetched.
                const bool untold = result.announcedSize < 0 && result.remoteModified < 0;
                if (sizeDiffers || timeDiffers || untold)
                    still->files[i].presentAs.clear();
            }
            if (--still->sizeChecks == 0)
                decided(*still);
        });
    }
    if (job.sizeChecks == 0)
        decided(job);
}

void DownloadRun::decided(ActiveJob &job)
{
    job.decided = true;
    advance();
}

// The job's files go to the engine; every earlier job's have.
void DownloadRun::handOver(ActiveJob &job)
{
    job.handedOver = true;
    if (m_cancelled) {
        say(job, [this, &job] { endJob(job); });
        return;
    }
    DownloadJob toFetch = job.job;
    toFetch.files.clear();
    for (RunFile &file : job.files) {
        if (file.presentAs.isEmpty()) {
            file.batchIndex = int(toFetch.files.size());
            toFetch.files << WithListedSizes(job.job.files[file.jobIndex], job.listed, job.listedFolderUrl,
                                             job.listingUnderWay);
        }
    }
    unpackPresentFiles(job);
    if (toFetch.files.isEmpty()) {
        say(job, [this, &job] {
            writePresentLines(job, 0, int(job.files.size()));
            job.batchDone = true;
            if (!job.listingUnderWay)
                endJob(job);
        });
        return;
    }
    DownloadBatch *batch = idleBatch();
    batch->holdFolderAcrossBatches(m_options.folderHeldAcrossJobs);
    job.batch = batch;
    if (batch->start(toFetch) != DownloadBatch::Start::Started) {
        job.batch = nullptr;
        // The run stops at this job: nothing after it was handed out.
        m_stopPlanning = true;
        while (m_jobs.back().get() != &job) {
            m_jobs.back()->listing.cancel();
            m_jobs.pop_back();
        }
        m_nextJob = m_jobCount;
        say(job, [this, refusal = batch->refusal()] {
            m_summary.refusal = refusal;
            m_jobs.clear();
            finish();
        });
    }
}

// A file that an earlier, interrupted run stored but did not unpack is
// unpacked now, before the fetches.
void DownloadRun::unpackPresentFiles(ActiveJob &job)
{
    if (!job.job.unpack)
        return;
    for (const RunFile &file : std::as_const(job.files)) {
        if (file.presentAs.isEmpty() || !LooksPacked(file.presentAs))
            continue;
        const QString path = job.job.localPathFor(job.job.files[file.jobIndex], file.presentAs);
        if (LooksUnpacked(path))
            continue;
        const UnpackResult result = UnpackFile(path);
        say(job, [this, name = file.presentAs, result] {
            if (result.ok())
                ++m_summary.unpacked;
            else if (result.status != UnpackStatus::NotAnArchive)
                m_summary.unpackFailures.append(BatchFailure{name, result.reason});
            emit fileUnpacked(name, result);
        });
    }
}

void DownloadRun::writePresentLines(ActiveJob &job, int from, int to)
{
    for (int i = from; i < to; ++i) {
        if (!job.files[i].presentAs.isEmpty()) {
            ++m_summary.present;
            ++m_filesBefore;
            emit filePresent(job.files[i].presentAs);
        }
    }
}

void DownloadRun::onBatchFileStarted(ActiveJob &job, int batchIndex, const QString &name)
{
    // A file already present gets its line where the list has it: before
    // the start line of the next file fetched.
    int next = job.nextFile;
    while (next < job.files.size() && job.files[next].batchIndex != batchIndex)
        ++next;
    writePresentLines(job, job.nextFile, next);
    job.nextFile = next + 1;
    emit fileStarted(name);
}

// The server's time on a stored file, for the next run to compare: its own
// (Last-Modified, MDTM), else the listed one (MLSD's, in UTC; or a clock of
// unknown zone from a server that tells no time of its own, as wget does);
// then its record as whole, which goes by that time.
void DownloadRun::noteStored(ActiveJob &job, const QString &path, const QString &name, qint64 serverTime)
{
    if (serverTime >= 0)
        StampWithServerTime(path, serverTime);
    else if (const RemoteEntry *listed = FindEntry(job.listed, name))
        StampWithListedTime(path, *listed);
    if (m_options.record)
        recordWhenWhole(path);
}

// Off this thread: here the next file's transfer is handed out.
void DownloadRun::recordWhenWhole(const QString &path)
{
    ++m_recording;
    m_recordPool.start([this, path, record = m_options.record, cancelled = m_recordingCancelled] {
        // A cancelled run reads nothing more; the next run reads the file instead.
        if (!cancelled->load())
            record->isWhole(path);
        QMetaObject::invokeMethod(this, [this] { onRecorded(); }, Qt::QueuedConnection);
    });
}

void DownloadRun::onRecorded()
{
    if (--m_recording == 0 && m_finishing)
        finish();
}

void DownloadRun::onBatchProgress(ActiveJob &job, const BatchProgress &progress)
{
    Q_UNUSED(job);
    BatchProgress run = progress;
    run.filesDone = m_filesBefore + progress.filesDone;
    run.fileCount = qMax(m_expectedFiles, m_filesBefore + progress.fileCount);
    run.received = m_bytesBefore + progress.received;
    run.total = progress.total >= 0 && m_jobCount == 1 ? progress.total : -1;
    emit progressChanged(run);
}

void DownloadRun::onBatchFinished(ActiveJob &job, const BatchSummary &summary)
{
    m_summary.stored += summary.stored;
    m_summary.fileCount += summary.fileCount;
    m_summary.addFailures(summary);
    m_summary.unpacked += summary.unpacked;
    m_summary.unpackFailures += summary.unpackFailures;
    for (const QString &note : summary.notes) {
        if (!m_summary.notes.contains(note))
            m_summary.notes << note;
    }
    m_filesBefore += summary.fileCount;
    m_bytesBefore += job.lastProgress.received;
    job.hasProgress = false;
    // Files after the last one fetched; an interrupted run says nothing of them.
    if (!summary.cancelled)
        writePresentLines(job, job.nextFile, int(job.files.size()));
    job.nextFile = int(job.files.size());
    if (summary.cancelled && !m_cancelled)
        cancel();
    job.batchDone = true;
    // The job ends with its listing, which its stored files wait for.
    if (job.listingUnderWay && !m_cancelled)
        return;
    endJob(job);
}

// The job whose lines were going out has ended: the next one's may go.
void DownloadRun::endJob(ActiveJob &job)
{
    if (!isFront(job))
        return;
    if (job.listingUnderWay)
        job.listing.cancel();   // cancelled: the listing's late answer is not waited for
    job.listingUnderWay = false;
    m_jobs.pop_front();   // job is gone from here on
    if (m_jobs.empty() && (m_cancelled || m_nextJob >= m_jobCount)) {
        finish();
        return;
    }
    planAhead();
    if (!m_jobs.empty())
        sendHeld(*m_jobs.front());
    scheduleAdvance();
}

void DownloadRun::finish()
{
    if (!m_running)
        return;
    // The caller saves the record once the run has finished: it must hold
    // every file stored by then.
    m_finishing = true;
    if (m_recording > 0)
        return;
    m_finishing = false;
    m_running = false;
    m_summary.cancelled = m_cancelled;
    if (const QString warning = m_transfers.netrcWarning(); !warning.isEmpty() && !m_summary.notes.contains(warning))
        m_summary.notes.prepend(warning);
    // Present files count among the files of the run.
    m_summary.fileCount += m_summary.present;
    emit finished(m_summary);
}

void DownloadRun::cancel()
{
    if (!m_running || m_cancelled)
        return;
    m_recordingCancelled->store(true);
    // Every job had ended already: the run was not cut short.
    if (m_finishing)
        return;
    m_cancelled = true;
    // Every job planned ends: those whose files are on their way with them.
    QList<int> indexes;
    for (const auto &job : m_jobs)
        indexes << job->index;
    for (const int index : std::as_const(indexes)) {
        ActiveJob *job = activeJob(index);
        if (!job)
            continue;
        if (job->batch && job->batch->isRunning())
            job->batch->cancel();
        else if (job->listingUnderWay)
            job->listing.cancel();
        else if (job->decided && !job->handedOver) {
            job->handedOver = true;
            say(*job, [this, job] { endJob(*job); });
        }
    }
}

bool DownloadRun::waitForFinished(int msecs)
{
    if (!m_running)
        return true;
    WaitForSignal(this, &DownloadRun::finished, msecs);
    return !m_running;
}
