/*
 * Drives one download job from planned files to logged results, as a state machine moved on by
 * callbacks. start() resets the per-batch state and submitMore() feeds files to the service; an
 * outcome reaches onTransferDone(), which either settles the file in onFileDone() or moves it to
 * its next source, and at the end to a newer edition. Submitting and logging advance separately:
 * m_nextToSubmit runs ahead, while m_nextToLog waits for results in list order. A cancelled batch
 * still waits for the results of submitted files and for the unpacking count to return to zero
 * before finish().
 */
#include "core/downloads/DownloadBatch.h"

#include "core/downloads/DestinationFolder.h"
#include "core/downloads/FolderLock.h"

#include <QThread>
#include <QTimer>
#include <QUrl>

#include <algorithm>

QString StartLogLine(const QString &fileName)
{
    return QStringLiteral("Baixando arquivo ") + fileName + QStringLiteral(" - Espere... ");
}

QString DoneLogLine(const QString &fileName)
{
    return fileName + QStringLiteral(" - Download Completo");
}

QString ErrorLogLine(const QString &fileName)
{
    return QStringLiteral("ERRO ao baixar arquivo ") + fileName;
}

QString PresentLogLine(const QString &fileName)
{
    return fileName + QStringLiteral(" - Já existe no destino");
}

DownloadBatch::DownloadBatch(TransferService &ftp, QObject *parent)
    : QObject(parent)
    , m_transfers(ftp)
{
    // Two files at a time keep pace with two downloads on a fast link; each
    // unpacking holds a few MB whatever the file's size.
    m_unpackPool.setMaxThreadCount(qBound(1, QThread::idealThreadCount(), 2));
}

// The order matters: transfers are cancelled first, then the flag makes queued unpackings skip
// their work, and the wait lets the one under way end. Without the wait a pool thread could still
// post its result to a destroyed object.
DownloadBatch::~DownloadBatch()
{
    m_transfers.cancelAll(this);
    m_unpackCancelled->store(true);
    m_unpackPool.waitForDone();
}

DownloadBatch::Start DownloadBatch::start(const DownloadJob &job)
{
    m_refusal.clear();
    if (m_running)
        return Start::AlreadyRunning;
    if (job.destinationFolder.isEmpty())
        return Start::NoDestination;
    m_refusal = PrepareDestinationFolder(job.destinationFolder);
    if (!m_refusal.isEmpty())
        return Start::DestinationUnavailable;

    m_job = job;
    m_files.clear();
    m_deadHosts.clear();
    m_editions = Editions::NotListed;
    m_editionEntries.clear();
    m_editionsFailure.reset();
    m_editionsFolderUrl.clear();
    m_editionsSourceUrl.clear();
    m_waitingForEditions.clear();
    for (int i = 0; i < job.files.size(); ++i) {
        PlannedFile file;
        file.name = job.files[i].name;
        file.fileIndex = i;
        // Only the first source is fetched outright; each later one is probed first. With three
        // sources the probeFirst values are false, true, true.
        for (const FileSource &source : job.files[i].sources)
            file.sources.append(Source{source, !file.sources.isEmpty()});
        m_files.append(file);
    }

    // What an earlier run left half-written for these files goes.
    QHash<QString, QStringList> namesByFolder;
    for (const PlannedFile &file : std::as_const(m_files)) {
        // Each source may store the file under another name, so all those names are looked for, in
        // the folder this file goes to.
        for (const Source &source : file.sources)
            namesByFolder[job.folderFor(job.files[file.fileIndex])] << source.file.storedName;
    }
    // Dropping the cached listings makes the loop below read each folder again; when the folder is
    // held across batches, a folder already listed is not searched a second time.
    if (!m_folderHeldAcrossBatches)
        m_temporaryFiles.clear();
    for (auto folder = namesByFolder.cbegin(); folder != namesByFolder.cend(); ++folder) {
        auto listed = m_temporaryFiles.find(folder.key());
        if (listed == m_temporaryFiles.end())
            listed = m_temporaryFiles.insert(folder.key(), TemporaryFilesIn(folder.key()));
        RemoveStaleTemporaryFiles(folder.key(), folder.value(), &listed.value());
    }

    m_running = true;
    m_cancelRequested = false;
    // A fresh flag for each batch, because cancel() leaves the old one set and it would make this
    // batch skip all its unpacking.
    m_unpackCancelled = std::make_shared<std::atomic<bool>>(false);
    m_nextToSubmit = 0;
    m_nextToLog = 0;
    m_inFlight = 0;
    m_filesDone = 0;
    m_summary = BatchSummary{};
    m_summary.fileCount = int(m_files.size());
    submitMore();
    // An empty job has no result to wait for, so its end is posted to the event loop and
    // finished() comes after start() has returned.
    if (m_files.isEmpty())
        QTimer::singleShot(0, this, [this] { finish(); });
    else
        advanceLog();
    return Start::Started;
}

void DownloadBatch::submitMore()
{
    const FetchOptions &options = m_transfers.options();
    // The smaller limit wins, but never less than one: 4 parallel files with 2 connections per
    // server gives 2, and a setting of 0 still gives 1, so the batch can move.
    const int inFlightLimit = qMax(1, qMin(options.parallelFiles, options.maxConnectionsPerServer));
    while (!m_cancelRequested && m_inFlight < inFlightLimit && m_nextToSubmit < m_files.size()) {
        // The index is taken and the counters are raised before startSource(), which can settle a
        // file at once and come back here through release(). The inner call must find this file
        // already counted.
        const int index = m_nextToSubmit++;
        m_files[index].submitted = true;
        ++m_inFlight;
        startSource(index);
        if (m_running && m_nextToSubmit == m_files.size())
            emit allFilesSubmitted();
    }
}

// Tries the file's current source, passing over hosts already found dead.
void DownloadBatch::startSource(int index)
{
    PlannedFile &file = m_files[index];
    while (file.sourceIndex < file.sources.size()) {
        const auto dead = m_deadHosts.constFind(ServerKey(file.sources[file.sourceIndex].file.url));
        if (dead == m_deadHosts.constEnd())
            break;
        // The dead host's failure is kept as the file's own, so a file whose sources are all
        // passed over still has a reason to report.
        file.lastFailure = *dead;
        ++file.sourceIndex;
    }
    if (file.sources.isEmpty()) {
        // Nothing was asked: a success here would be a file never stored.
        TransferResult none;
        none.failure = TransferFailure::NoSource;
        onFileDone(index, none);
        return;
    }
    if (file.sourceIndex >= file.sources.size()) {
        lookForEdition(index);
        return;
    }
    const Source &source = file.sources[file.sourceIndex];
    if (source.probeFirst) {
        // A missing file costs one reply on a connection that stays logged in.
        file.id = m_transfers.probe(source.file.url, this,
                              [this, index](const TransferResult &result) { onTransferDone(index, true, result); });
    } else {
        fetchSource(index);
    }
}

void DownloadBatch::fetchSource(int index)
{
    PlannedFile &file = m_files[index];
    const FileSource &source = file.sources[file.sourceIndex].file;
    const JobFile &planned = m_job.files[file.fileIndex];
    if (!planned.subfolder.isEmpty()) {
        // Made only for a file on its way, so a day without files leaves no folder.
        TransferResult failed;
        failed.detail = PrepareDestinationFolder(m_job.folderFor(planned), &failed.systemError);
        if (!failed.detail.isEmpty()) {
            failed.failure = TransferFailure::WriteFailed;
            // Posted rather than called, so the failure is not handled inside the submitMore()
            // loop that may have led here.
            QTimer::singleShot(0, this, [this, index, failed] { onTransferDone(index, false, failed); });
            return;
        }
    }
    // The limits come from what the source listed. An exact size of 1000 is both the expected size
    // and the largest allowed; a rounded 1000 gives no expected size (-1) and a ceiling of 1000 *
    // 2 + 65536 = 67536. With no listed size the ceiling is the product's own.
    file.id = m_transfers.download(
            source.url, m_job.localPathFor(planned, source.storedName), this,
            [this, index](const TransferResult &result) { onTransferDone(index, false, result); },
            [this, index](qint64 received, qint64 total) {
                // Service thread: hand the figures to the GUI thread.
                QMetaObject::invokeMethod(
                    this, [this, index, received, total] { onProgress(index, received, total); },
                    Qt::QueuedConnection);
            },
            [this, index] {
                // The file is complete and being synced: the next may start.
                QMetaObject::invokeMethod(this, [this, index] { release(index); }, Qt::QueuedConnection);
            },
            ExpectedBody{source.listedSizeRounded ? -1 : source.listedSize, LargestBody(planned, source),
                         source.listedTime});
}

void DownloadBatch::onTransferDone(int index, bool wasProbe, const TransferResult &result)
{
    // An outcome that arrives after the batch has ended, or for a file already settled, is
    // dropped, so a file's result is not replaced.
    if (!m_running || index >= m_files.size() || m_files[index].result)
        return;
    PlannedFile &file = m_files[index];
    const FileSource &source = file.sources[file.sourceIndex].file;
    if (result.ok() && !wasProbe) {
        // Stored under this name, even when the batch was cancelled meanwhile.
        file.storedName = source.storedName;
        onFileDone(index, result);
        return;
    }
    if (result.ok()) {
        if (!m_cancelRequested) {
            fetchSource(index);
            return;
        }
        // The file exists, but the batch was cancelled before it was fetched.
        TransferResult cancelled = result;
        cancelled.failure = TransferFailure::Cancelled;
        onFileDone(index, cancelled);
        return;
    }
    if (m_cancelRequested || !WorthAnotherSource(result)) {
        onFileDone(index, result);
        return;
    }
    if (result.hostUnreachable())
        m_deadHosts.insert(ServerKey(source.url), result);
    // Only the first refusal is kept; advanceLog() names that host if the file then comes from
    // another one.
    if (result.failure == TransferFailure::CertificateUnverified && file.certificateRefusedBy.isEmpty()) {
        const QUrl url(source.url);
        file.certificateRefusedBy = HostForDisplay(url.host(), url.port());
    }
    file.lastFailure = result;
    // The archive said it has no such file: its other ways to it would say the same.
    const bool missing = SaysMissing(result);
    const int group = source.group;
    ++file.sourceIndex;
    // With groups 1, 1, 2 and the first source failing, a missing file goes straight to index 2,
    // while another failure worth a new try goes to index 1, the same archive reached another way.
    while (missing && file.sourceIndex < file.sources.size() && file.sources[file.sourceIndex].file.group == group)
        ++file.sourceIndex;
    startSource(index);
}

// Every source failed: a missing file may have a newer edition beside it.
void DownloadBatch::lookForEdition(int index)
{
    PlannedFile &file = m_files[index];
    const JobFile &planned = m_job.files[file.fileIndex];
    // Only a last failure of NotFound leads to the editions. triedEditions stops a loop: if the
    // edition itself fails, startSource() runs out of sources and comes back here, and would
    // otherwise append the same edition again.
    if (file.triedEditions || planned.edition == Edition::None || planned.editionsFolderUrl.isEmpty()
        || file.lastFailure.failure != TransferFailure::NotFound) {
        onFileDone(index, file.lastFailure);
        return;
    }
    file.triedEditions = true;
    switch (m_editions) {
    case Editions::Listed:
        useNewestEdition(index);
        return;
    case Editions::Listing:
        m_waitingForEditions << index;
        return;
    case Editions::NotListed:
        break;
    }
    // One listing serves every file of the batch.
    m_editions = Editions::Listing;
    m_waitingForEditions << index;
    // Only the editions of the checked files are kept while the folder is read.
    ListingBounds bounds;
    // The filter carries its own copy of the job's files, so it reads nothing of this object while
    // the listing runs.
    bounds.keep = [files = m_job.files](const RemoteEntry &entry) {
        return !entry.isDirectory && IsEditionOfAny(files, entry.name);
    };
    const auto listed = [this](ListingResult listing) {
        if (!m_running)
            return;
        // Set whatever the listing's outcome, so a failed listing is not asked for again in this
        // batch; the files then find no entries and keep their failure.
        m_editions = Editions::Listed;
        m_editionEntries = std::move(listing.entries);
        m_editionsSourceUrl = listing.folderUrl;
        if (listing.transfer.failure == TransferFailure::ListingTooBig)
            m_editionsFailure = listing.transfer;
        // The list is moved out before the loop, because useNewestEdition() can settle a file,
        // submit others and emit signals, all of which may come back into this object.
        const QList<int> waiting = std::exchange(m_waitingForEditions, {});
        for (const int waitingIndex : waiting)
            useNewestEdition(waitingIndex);
    };
    m_editionsFolderUrl = planned.editionsFolderUrl;
    // Asked of the folder's sources in the order the file was.
    m_editionsListing = ListFolderFromSources(m_transfers, FolderSourcesOf(planned), this, listed, std::move(bounds));
}

void DownloadBatch::useNewestEdition(int index)
{
    PlannedFile &file = m_files[index];
    const JobFile &planned = m_job.files[file.fileIndex];
    // Only one folder is listed per batch, so a file whose editions lie in another folder gets no
    // name here. Among RBMC_2022.zip and RBMC_2023.zip the higher year wins.
    const QString name = planned.editionsFolderUrl == m_editionsFolderUrl
        ? NewestEdition(planned.edition, planned.name, m_editionEntries)
        : QString();
    // An edition with the file's own name is no help: that name has already failed.
    if (m_cancelRequested || name.isEmpty() || name == file.name) {
        // If the folder was too big to read whole, that is the reason given, since a newer edition
        // may lie in the part not read.
        TransferResult result = m_editionsFailure.value_or(file.lastFailure);
        if (m_cancelRequested)
            result.failure = TransferFailure::Cancelled;
        onFileDone(index, result);
        return;
    }
    // Listed, so no need to ask whether it exists.
    file.sources.append(Source{FileSource{m_editionsSourceUrl + name, name}, false});
    file.sourceIndex = int(file.sources.size()) - 1;
    fetchSource(index);
}

void DownloadBatch::onFileDone(int index, const TransferResult &result)
{
    if (!m_running || index >= m_files.size())
        return;
    PlannedFile &file = m_files[index];
    file.result = result;
    file.received = result.bytes;
    if (result.announcedSize >= 0)
        file.announced = result.announcedSize;
    ++m_filesDone;
    // Must come before advanceLog(): it raises m_unpacking, without which the last file's log line
    // would end the batch while its archive is still to be unpacked.
    if (result.ok() && m_job.unpack && LooksPacked(file.storedName))
        startUnpacking(index);
    release(index);
    advanceLog();
}

void DownloadBatch::startUnpacking(int index)
{
    ++m_unpacking;
    // The path is worked out here and copied into the task, so the pool thread does not touch
    // m_files.
    const QString path = m_job.localPathFor(m_job.files[m_files[index].fileIndex], m_files[index].storedName);
    m_unpackPool.start([this, index, path, cancelled = m_unpackCancelled] {
        // A cancelled batch unpacks nothing more; the file under way ends.
        const bool skipped = cancelled->load();
        UnpackResult result = skipped ? UnpackResult{} : UnpackFile(path);
        QMetaObject::invokeMethod(
            this, [this, index, result = std::move(result), skipped] { onUnpacked(index, result, skipped); },
            Qt::QueuedConnection);
    });
}

void DownloadBatch::onUnpacked(int index, const UnpackResult &result, bool skipped)
{
    // Lowered before the guard, so the count stays right even when the result itself is ignored.
    --m_unpacking;
    if (!m_running || index >= m_files.size())
        return;
    const QString &name = m_files[index].storedName;
    if (!skipped) {
        if (result.ok())
            ++m_summary.unpacked;
        else if (result.status != UnpackStatus::NotAnArchive)
            m_summary.unpackFailures.append(BatchFailure{name, result.reason});
        emit fileUnpacked(name, result);
    }
    finishIfDone();
}

void DownloadBatch::release(int index)
{
    // Reached twice for a file whose body completed early: once at that signal and once with its
    // result. The released flag keeps the second from lowering m_inFlight again, which would let
    // one file too many start.
    if (!m_running || index >= m_files.size() || m_files[index].released)
        return;
    m_files[index].released = true;
    --m_inFlight;
    submitMore();
}

void DownloadBatch::onProgress(int index, qint64 received, qint64 total)
{
    // Progress is queued and can arrive after the result, whose final figures it must not
    // overwrite.
    if (!m_running || index >= m_files.size() || m_files[index].result)
        return;
    m_files[index].received = received;
    m_files[index].announced = total;
    showProgress();
}

// Writes every line that list order allows by now.
void DownloadBatch::advanceLog()
{
    // Stops at the first file still without a result. If file 2 ends before file 1, its lines
    // wait, and both come out in one pass once file 1 is settled.
    while (m_nextToLog < m_files.size()) {
        PlannedFile &file = m_files[m_nextToLog];
        if (!file.startShown) {
            // A file never started, because the batch was cancelled, gets no line.
            if (!file.submitted)
                break;
            // Once cancelled, a file not yet shown gets lines only if it arrived.
            if (m_cancelRequested) {
                if (!file.result)
                    break;
                if (!file.result->ok()) {
                    ++m_nextToLog;
                    continue;
                }
            }
            file.startShown = true;
            emit fileStarted(file.fileIndex, file.name);
        }
        if (!file.result)
            break;
        const TransferResult &result = *file.result;
        if (result.ok()) {
            ++m_summary.stored;
            // Said once per server: a file that came without TLS (an attacker
            // in the path may have answered AUTH for the server).
            if (result.withoutTls || !result.overTls) {
                // A success leaves sourceIndex on the source that delivered the file, so this is
                // the server it came from.
                const QUrl url(file.sources.value(file.sourceIndex).file.url);
                const QString note = HostForDisplay(url.host(), url.port()) + QStringLiteral(": ")
                    + (result.withoutTls ? WithoutTlsNote() : PlainConnectionNote());
                if (!m_summary.notes.contains(note))
                    m_summary.notes << note;
            }
            const QUrl from(file.sources.value(file.sourceIndex).file.url);
            const QString fromHost = HostForDisplay(from.host(), from.port());
            if (!file.certificateRefusedBy.isEmpty() && file.certificateRefusedBy != fromHost) {
                const QString note = file.certificateRefusedBy
                    + QStringLiteral(": certificado não verificado; os arquivos vieram de ") + fromHost;
                if (!m_summary.notes.contains(note))
                    m_summary.notes << note;
            }
            if (result.waitedForServerSeconds > 0) {
                const QString note = fromHost + QStringLiteral(": o servidor pediu espera (Retry-After); esperamos");
                if (!m_summary.notes.contains(note))
                    m_summary.notes << note;
            }
        } else {
            m_summary.addFailure(BatchFailure{file.name, reasonFor(file, result)});
        }
        // Moved on before the signal, so a slot that calls back into the batch does not log this
        // file twice.
        ++m_nextToLog;
        // Found elsewhere, the file keeps the name of the archive that had it.
        const QString source = result.ok() ? file.sources.value(file.sourceIndex).file.url : QString();
        emit fileFinished(BatchFile{file.fileIndex, file.name, result.ok() ? file.storedName : QString(), source, result});
    }
    showProgress();
    finishIfDone();
}

void DownloadBatch::finishIfDone()
{
    const bool allLogged = m_nextToLog == m_files.size();
    // After a cancel, files never submitted get no result and m_nextToLog may not reach the end.
    // With 5 files and 2 submitted, the batch ends once those 2 have results and no unpacking is
    // left.
    if ((allLogged || (m_cancelRequested && !awaitsResults())) && m_unpacking == 0)
        finish();
}

// A file released early (being synced, or waiting for its next try) still
// has its result to come.
bool DownloadBatch::awaitsResults() const
{
    return std::any_of(m_files.cbegin(), m_files.cend(),
                       [](const PlannedFile &file) { return file.submitted && !file.result; });
}

QString DownloadBatch::reasonFor(const PlannedFile &file, const TransferResult &result) const
{
    const bool missing =
        result.failure == TransferFailure::NotFound || result.failure == TransferFailure::FolderMissing;
    const QString &missingReason = m_job.files[file.fileIndex].missingReason;
    // The job's own wording is used only for a missing file; other failures keep the general
    // reason.
    return missing && !missingReason.isEmpty() ? missingReason : FailureReason(result);
}

void DownloadBatch::showProgress()
{
    BatchProgress progress;
    progress.fileCount = int(m_files.size());
    progress.filesDone = m_filesDone;
    for (int i = 0; i < m_files.size(); ++i) {
        const PlannedFile &file = m_files[i];
        // The last file in the list with its start line shown overwrites the earlier ones, so the
        // name matches the newest start line.
        if (file.startShown) {
            progress.fileName = file.name;
            progress.fileReceived = file.received;
            progress.fileTotal = file.announced;
        }
        progress.received += file.received;
        // Files of unknown size (-1) are left out of the total but not out of the received bytes:
        // sizes 100, -1 and 50 give 150, which the bytes received may exceed.
        if (file.announced >= 0)
            progress.total = qMax<qint64>(progress.total, 0) + file.announced;
    }
    emit progressChanged(progress);
}

void DownloadBatch::finish()
{
    if (!m_running)
        return;
    // Cleared before the signal, so a slot on finished() can call start() for the next job.
    m_running = false;
    m_summary.cancelled = m_cancelRequested;
    emit finished(m_summary);
}

void DownloadBatch::cancel()
{
    if (!m_running || m_cancelRequested)
        return;
    // Set before any transfer is cancelled, so the outcomes that follow neither try another source
    // nor let submitMore() start a file.
    m_cancelRequested = true;
    m_unpackCancelled->store(true);
    for (const PlannedFile &file : std::as_const(m_files)) {
        if (file.submitted && !file.result)
            m_transfers.cancel(file.id);
    }
    // Files waiting for the listing have no transfer of their own to end; useNewestEdition() marks
    // them cancelled when the listing reports back.
    if (m_editions == Editions::Listing)
        m_editionsListing.cancel();
    // With no result to come, no callback would move the log on, so the end is brought about here.
    if (!awaitsResults())
        advanceLog();
}
