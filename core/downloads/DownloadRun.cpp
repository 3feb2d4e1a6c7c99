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
JobFile WithListedSizes(JobFile file, const QList<RemoteEntry> &listed, const QString &listedFolderUrl)
{
    for (FileSource &source : file.sources) {
        if (!source.url.startsWith(listedFolderUrl) || source.url.mid(listedFolderUrl.size()).contains(u'/'))
            continue;
        const RemoteEntry *entry = FindEntry(listed, source.storedName);
        // A link's listed size is the link's own.
        if (!entry || entry->isDirectory || entry->isLink)
            continue;
        source.listedSize = entry->sizeRounded ? entry->roundedSize : entry->size;
        source.listedSizeRounded = entry->sizeRounded;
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
    , m_batch(ftp)
{
    connect(&m_batch, &DownloadBatch::fileStarted, this, &DownloadRun::onBatchFileStarted);
    connect(&m_batch, &DownloadBatch::fileFinished, this, &DownloadRun::onBatchFileFinished);
    connect(&m_batch, &DownloadBatch::progressChanged, this, &DownloadRun::onBatchProgress);
    connect(&m_batch, &DownloadBatch::fileUnpacked, this, &DownloadRun::fileUnpacked);
    connect(&m_batch, &DownloadBatch::finished, this, &DownloadRun::onBatchFinished);
    // Reading a zip through is some milliseconds of one core: a few at once
    // keep up with downloads on a fast link.
    m_recordPool.setMaxThreadCount(qBound(1, QThread::idealThreadCount(), 4));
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
    m_jobIndex = 0;
    m_cancelled = false;
    m_finishing = false;
    m_recordingCancelled = std::make_shared<std::atomic<bool>>(false);
    m_summary = BatchSummary{};
    m_filesBefore = 0;
    m_bytesBefore = 0;
    m_batch.holdFolderAcrossBatches(options.folderHeldAcrossJobs);
    m_job = m_jobCount > 0 ? m_jobAt(0) : DownloadJob{};
    // Every job of a run asks for as many files (a day's stations, say).
    m_expectedFiles = qint64(m_jobCount) * m_job.files.size();
    if (m_jobCount > 0) {
        if (m_job.destinationFolder.isEmpty())
            return DownloadBatch::Start::NoDestination;
        m_refusal = PrepareDestinationFolder(m_job.destinationFolder);
        if (!m_refusal.isEmpty())
            return DownloadBatch::Start::DestinationUnavailable;
    }
    m_running = true;
    if (m_jobCount == 0) {
        QTimer::singleShot(0, this, [this] { finish(); });
        return DownloadBatch::Start::Started;
    }
    startJob();
    return DownloadBatch::Start::Started;
}

void DownloadRun::startJob()
{
    m_files.clear();
    m_listed.clear();
    m_listedFolderUrl = m_job.folderUrl;
    m_listingDone = false;
    m_batchDone = false;
    m_toStamp.clear();
    m_nextFile = 0;
    m_lastProgress = BatchProgress{};
    if (!m_options.resume || m_job.files.isEmpty()) {
        m_listingDone = true;
        QTimer::singleShot(0, this, [this] { onListed(std::nullopt); });
        return;
    }
    // The folder's listing: a file already here counts only with the
    // server's size and time, and a stored file takes the listed time. One
    // listing per job. When nothing of the job is here yet, the files need
    // not wait for it: it comes while they download.
    const bool decidesWhatToFetch = !m_options.fetchWhileListing || HasLocalCopies(m_job);
    m_listingUnderWay = true;
    // Only what the job's files may be stored as, or their editions, is
    // kept: the folder may hold millions of other names.
    ListingBounds bounds;
    QSet<QString> names;
    for (const JobFile &file : std::as_const(m_job.files)) {
        for (const QString &name : file.storedNames())
            names.insert(name.toLower());
    }
    bounds.keep = [names, files = m_job.files](const RemoteEntry &entry) {
        return names.contains(entry.name.toLower()) || IsEditionOfAny(files, entry.name);
    };
    // Asked of the folder's sources in the order its files are.
    m_listing = ListFolderFromSources(m_transfers, m_job.folderSources(), this, [this, decidesWhatToFetch](ListingResult result) {
        m_listingUnderWay = false;
        m_listingDone = true;
        std::optional<QList<RemoteEntry>> remote;
        if (result.ok()) {
            remote = std::move(result.entries);
            m_listedFolderUrl = result.folderUrl;
        }
        if (decidesWhatToFetch)
            onListed(std::move(remote));
        else
            onLateListing(std::move(remote));
    }, std::move(bounds));
    if (!decidesWhatToFetch)
        QTimer::singleShot(0, this, [this] { onListed(std::nullopt); });
}

// The listing of a job whose files were already on their way: the files
// stored meanwhile take the listed time now.
void DownloadRun::onLateListing(std::optional<QList<RemoteEntry>> remote)
{
    if (!m_running)
        return;
    m_listed = remote.value_or(QList<RemoteEntry>());
    for (const StoredFile &stored : std::as_const(m_toStamp))
        noteStored(stored.path, stored.name, stored.serverTime);
    m_toStamp.clear();
    if (m_batchDone)
        nextJob();
}

void DownloadRun::onListed(std::optional<QList<RemoteEntry>> remote)
{
    if (!m_running)
        return;
    if (m_cancelled) {
        finish();
        return;
    }
    if (remote)
        m_listed = *remote;
    // Editions are looked for among the files in the job's folder.
    const QList<RemoteEntry> localFiles = m_options.resume && HasEditions(m_job) && !m_job.files.isEmpty()
        ? LocalFiles(m_job.folderFor(m_job.files.first()))
        : QList<RemoteEntry>();
    for (int i = 0; i < m_job.files.size(); ++i) {
        RunFile file;
        file.jobIndex = i;
        if (m_options.resume)
            file.presentAs = PresentCopy(m_job, m_job.files[i], localFiles, remote ? &*remote : nullptr,
                                         m_options.record);
        m_files << file;
    }
    checkRoundedSizes();
}

// A listing that rounds sizes ("391K"), gives none (lighttpd's without
// sizes, Python's), or gives its server's clock without a zone that is not
// the file's time as UTC, cannot tell a whole copy from another: the
// server's own size and time of the file decide.
void DownloadRun::checkRoundedSizes()
{
    for (int i = 0; i < m_files.size(); ++i) {
        const RunFile &file = m_files[i];
        const RemoteEntry *listed = file.presentAs.isEmpty() ? nullptr : FindEntry(m_listed, file.presentAs);
        const QString path = file.presentAs.isEmpty() ? QString()
                                                      : m_job.localPathFor(m_job.files[file.jobIndex], file.presentAs);
        if (!listed || !ListingLeavesDoubt(path, *listed))
            continue;
        ++m_sizeChecks;
        // The time alone was in doubt: a server that cannot give its own says it differs.
        const bool timeInDoubt = listed->size >= 0 && !listed->sizeRounded && listed->modified.isValid();
        // Asked of the source whose listing left the doubt.
        m_transfers.probe(m_listedFolderUrl + file.presentAs, this, [this, i, path, timeInDoubt](const TransferResult &result) {
            if (!m_running)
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
                    m_files[i].presentAs.clear();
            }
            if (--m_sizeChecks == 0)
                fetchMissing();
        });
    }
    if (m_sizeChecks == 0)
        fetchMissing();
}

void DownloadRun::fetchMissing()
{
    if (m_cancelled) {
        finish();
        return;
    }
    DownloadJob toFetch = m_job;
    toFetch.files.clear();
    for (RunFile &file : m_files) {
        if (file.presentAs.isEmpty()) {
            file.batchIndex = int(toFetch.files.size());
            toFetch.files << WithListedSizes(m_job.files[file.jobIndex], m_listed, m_listedFolderUrl);
        }
    }
    unpackPresentFiles();
    if (toFetch.files.isEmpty()) {
        writePresentLines(0, int(m_files.size()));
        m_batchDone = true;
        if (!m_listingUnderWay)
            nextJob();
        return;
    }
    if (m_batch.start(toFetch) != DownloadBatch::Start::Started) {
        m_summary.refusal = m_batch.refusal();
        finish();
    }
}

// A file that an earlier, interrupted run stored but did not unpack is
// unpacked now, before the fetches.
void DownloadRun::unpackPresentFiles()
{
    if (!m_job.unpack)
        return;
    for (const RunFile &file : std::as_const(m_files)) {
        if (file.presentAs.isEmpty() || !LooksPacked(file.presentAs))
            continue;
        const QString path = m_job.localPathFor(m_job.files[file.jobIndex], file.presentAs);
        if (LooksUnpacked(path))
            continue;
        const UnpackResult result = UnpackFile(path);
        if (result.ok())
            ++m_summary.unpacked;
        else if (result.status != UnpackStatus::NotAnArchive)
            m_summary.unpackFailures.append(BatchFailure{file.presentAs, result.reason});
        emit fileUnpacked(file.presentAs, result);
    }
}

void DownloadRun::writePresentLines(int from, int to)
{
    for (int i = from; i < to; ++i) {
        if (!m_files[i].presentAs.isEmpty()) {
            ++m_summary.present;
            ++m_filesBefore;
            emit filePresent(m_files[i].presentAs);
        }
    }
}

void DownloadRun::onBatchFileStarted(int batchIndex, const QString &name)
{
    // A file already present gets its line where the list has it: before
    // the start line of the next file fetched.
    int next = m_nextFile;
    while (next < m_files.size() && m_files[next].batchIndex != batchIndex)
        ++next;
    writePresentLines(m_nextFile, next);
    m_nextFile = next + 1;
    emit fileStarted(name);
}

void DownloadRun::onBatchFileFinished(const BatchFile &file)
{
    int jobIndex = file.fileIndex;
    for (const RunFile &runFile : std::as_const(m_files)) {
        if (runFile.batchIndex == file.fileIndex)
            jobIndex = runFile.jobIndex;
    }
    if (file.result.ok()) {
        const QString path = m_job.localPathFor(m_job.files[jobIndex], file.storedName);
        if (m_listingDone)
            noteStored(path, file.storedName, file.result.remoteModified);
        else
            m_toStamp.append({path, file.storedName, file.result.remoteModified});
    }
    BatchFile reported = file;
    reported.fileIndex = jobIndex;
    emit fileFinished(reported);
}

// The server's time on a stored file, for the next run to compare: its own
// (Last-Modified), else the listed one; then its record as whole, which
// goes by that time.
void DownloadRun::noteStored(const QString &path, const QString &name, qint64 serverTime)
{
    if (serverTime >= 0)
        StampWithServerTime(path, serverTime);
    else if (const RemoteEntry *listed = FindEntry(m_listed, name))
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

void DownloadRun::onBatchProgress(const BatchProgress &progress)
{
    m_lastProgress = progress;
    BatchProgress run = progress;
    run.filesDone = m_filesBefore + progress.filesDone;
    run.fileCount = qMax(m_expectedFiles, m_filesBefore + progress.fileCount);
    run.received = m_bytesBefore + progress.received;
    run.total = progress.total >= 0 && m_jobCount == 1 ? progress.total : -1;
    emit progressChanged(run);
}

void DownloadRun::onBatchFinished(const BatchSummary &summary)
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
    m_bytesBefore += m_lastProgress.received;
    // Files after the last one fetched; an interrupted run says nothing of them.
    if (!summary.cancelled)
        writePresentLines(m_nextFile, int(m_files.size()));
    m_nextFile = int(m_files.size());
    if (summary.cancelled)
        m_cancelled = true;
    m_batchDone = true;
    // The job ends with its listing, which its stored files wait for.
    if (m_listingUnderWay && !m_cancelled)
        return;
    nextJob();
}

void DownloadRun::nextJob()
{
    if (m_listingUnderWay)
        m_listing.cancel();   // cancelled: the listing's late answer is not waited for
    m_listingUnderWay = false;
    if (m_cancelled || ++m_jobIndex >= m_jobCount) {
        finish();
        return;
    }
    m_job = m_jobAt(m_jobIndex);
    startJob();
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
    if (m_batch.isRunning())
        m_batch.cancel();
    else if (m_listingUnderWay)
        m_listing.cancel();
}

bool DownloadRun::waitForFinished(int msecs)
{
    if (!m_running)
        return true;
    WaitForSignal(this, &DownloadRun::finished, msecs);
    return !m_running;
}
