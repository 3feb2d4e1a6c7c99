#include "cli/GetRun.h"

#include "core/downloads/DownloadBatch.h"
#include "core/ftp/FtpService.h"
#include "core/ftp/WholeFileRecord.h"

#include "core/listing/ListedFiles.h"
#include "core/unpack/UnpackFile.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QUrl>

GetRun::GetRun(JobPlan plan, const FetchOptions &options, Console &console)
    : m_plan(std::move(plan))
    , m_options(options)
    , m_console(console)
    , m_toFetch(m_plan.fileCount())
{
}

QString GetRun::PresentLine(const QString &fileName)
{
    return fileName + QStringLiteral(" - Já existe no destino");
}

int GetRun::exec()
{
    {
        FtpService ftp(m_options);
        DownloadBatch batch(ftp);
        batch.holdFolderAcrossBatches(true);   // main() holds the destination's lock for the run
        QObject::connect(&batch, &DownloadBatch::fileStarted, [this](int item, const QString &name) {
            onFileStarted(item, name);
        });
        QObject::connect(&batch, &DownloadBatch::fileFinished, [this](const BatchFile &file) { onFileFinished(file); });
        QObject::connect(&batch, &DownloadBatch::progressChanged,
                         [this](const BatchProgress &progress) { showProgress(progress); });
        QObject::connect(&batch, &DownloadBatch::finished,
                         [this](const BatchSummary &summary) { onBatchFinished(summary); });
        m_batch = &batch;
        for (int index = 0; index < m_plan.size(); ++index) {
            // A signal that came meanwhile.
            QCoreApplication::processEvents();
            if (m_signal)
                break;
            // The folder's listing: a file already here counts only with the
            // server's size and time. One listing per folder and run.
            std::optional<QList<FtpEntry>> remote;
            if (m_plan.looksAtDestination())
                remote = listFolder(ftp, m_plan.downloadJob(index).folderUrl);
            if (m_signal)
                break;
            const PlannedJob job = m_plan.job(index, remote ? &*remote : nullptr);
            m_job = job.job;
            m_listed = remote.value_or(QList<FtpEntry>());
            m_files = job.files;
            m_nextFile = 0;
            unpackPresentFiles();
            if (job.fileCount(false) == 0) {
                writePresentLines(0, int(m_files.size()));
                continue;
            }
            m_lastProgress = BatchProgress{};
            if (batch.start(job.job) != DownloadBatch::Start::Started) {
                m_console.error(QStringLiteral("vantolo-get: não foi possível começar: %1").arg(batch.refusal()));
                m_signal = m_signal ? m_signal : -1;
                break;
            }
            batch.waitForFinished(-1);
        }
        m_batch = nullptr;
        // The service logs out here, before the summary.
    }
    m_console.endProgress();
    writeSummary();
    if (m_signal > 0)
        return 128 + m_signal;
    return m_failures.isEmpty() && m_unpackFailures.isEmpty() && m_signal == 0 ? 0 : 1;
}

void GetRun::interrupt(int signalNumber)
{
    if (m_signal)
        return;
    m_signal = signalNumber;
    if (m_batch)
        m_batch->cancel();
    if (m_listingLoop) {
        m_listingService->cancel(m_listing);
        m_listingLoop->quit();
    }
}

void GetRun::onFileStarted(int itemIndex, const QString &name)
{
    // A file already present gets its line where the window's list has it:
    // before the start line of the next file fetched.
    int next = m_nextFile;
    while (next < m_files.size() && m_files[next].itemIndex != itemIndex)
        ++next;
    writePresentLines(m_nextFile, next);
    m_nextFile = next + 1;
    line(StartLogLine(name));
}

// Waits for the listing of a folder; none when it cannot be read.
std::optional<QList<FtpEntry>> GetRun::listFolder(FtpService &ftp, const QString &folderUrl)
{
    std::optional<QList<FtpEntry>> entries;
    QEventLoop loop;
    QObject context;
    m_listingLoop = &loop;
    m_listing = ListFolder(ftp, QUrl(folderUrl), &context, [&entries, &loop](FtpListingResult result) {
        if (result.ok())
            entries = std::move(result.entries);
        loop.quit();
    });
    m_listingService = &ftp;
    loop.exec();
    m_listingLoop = nullptr;
    m_listingService = nullptr;
    ftp.cancelAll(&context);
    return entries;
}

void GetRun::onFileFinished(const BatchFile &file)
{
    // The server's time on the stored file, for the next run to compare.
    if (file.result.ok()) {
        const QString path = m_job.localPathFor(file.itemIndex, file.storedName);
        if (const FtpEntry *listed = FindEntry(m_listed, file.storedName))
            StampWithListedTime(path, *listed);
        // Checked now, after its time stamp, the next run need not read it through.
        if (WholeFileRecord *record = m_plan.wholeFileRecord())
            record->isWhole(path);
    }
    line(file.result.ok() ? DoneLogLine(file.storedName) : ErrorLogLine(file.name));
}

void GetRun::line(const QString &text)
{
    m_console.line(text);
    m_sinceDrawn.invalidate();   // the bars follow the line at once
}

// A file that an earlier, interrupted run stored but did not unpack is
// unpacked now, before the fetches.
void GetRun::unpackPresentFiles()
{
    if (!m_job.unpack)
        return;
    for (const JobFile &file : std::as_const(m_files)) {
        if (file.presentAs.isEmpty() || !LooksPacked(file.presentAs))
            continue;
        const QString path = m_job.localPathFor(file.itemIndex, file.presentAs);
        if (LooksUnpacked(path))
            continue;
        const UnpackResult result = UnpackFile(path);
        if (result.ok())
            ++m_unpacked;
        else if (result.status != UnpackStatus::NotAnArchive)
            m_unpackFailures.append(BatchFailure{file.presentAs, result.reason});
    }
}

void GetRun::writePresentLines(int from, int to)
{
    for (int i = from; i < to; ++i) {
        if (!m_files[i].presentAs.isEmpty()) {
            m_console.line(PresentLine(m_files[i].presentAs));
            ++m_present;
            ++m_filesBefore;
        }
    }
}

void GetRun::showProgress(const BatchProgress &progress)
{
    m_lastProgress = progress;
    if (!m_console.isTerminal())
        return;
    RunFigures figures;
    figures.fileName = progress.fileName;
    figures.fileReceived = progress.fileReceived;
    figures.fileTotal = progress.fileTotal;
    figures.filesDone = m_filesBefore + progress.filesDone;
    figures.fileCount = m_toFetch;
    figures.received = m_bytesBefore + progress.received;
    m_rate.add(figures.received);
    // A terminal redrawn more often than this only flickers.
    if (m_sinceDrawn.isValid() && m_sinceDrawn.elapsed() < 100)
        return;
    m_sinceDrawn.start();
    figures.bytesPerSecond = m_rate.bytesPerSecond();
    figures.secondsLeft = EstimateSecondsLeft(figures);
    m_console.progress(ProgressLines(figures, m_console.width()));
}

void GetRun::onBatchFinished(const BatchSummary &summary)
{
    m_stored += summary.stored;
    m_failures += summary.failures;
    m_unpacked += summary.unpacked;
    m_unpackFailures += summary.unpackFailures;
    for (const QString &note : summary.notes) {
        if (!m_notes.contains(note))
            m_notes << note;
    }
    m_filesBefore += summary.fileCount;
    m_bytesBefore += m_lastProgress.received;
    // Files after the last one fetched; an interrupted run says nothing of them.
    if (!summary.cancelled)
        writePresentLines(m_nextFile, int(m_files.size()));
    m_nextFile = int(m_files.size());
}

void GetRun::writeSummary()
{
    const auto count = [](int n, const char *one, const char *many) {
        return QStringLiteral("%1 %2").arg(n).arg(QString::fromUtf8(n == 1 ? one : many));
    };
    QString text = m_signal > 0 ? QStringLiteral("Resumo (interrompido): ") : QStringLiteral("Resumo: ");
    text += count(m_stored, "salvo", "salvos") + QStringLiteral(", ")
        + count(m_present, "já existente", "já existentes") + QStringLiteral(", ")
        + count(int(m_failures.size()), "com falha", "com falha");
    if (m_unpacked > 0 || !m_unpackFailures.isEmpty()) {
        text += QStringLiteral("; ") + count(m_unpacked, "descompactado", "descompactados");
        if (!m_unpackFailures.isEmpty())
            text += QStringLiteral(", ") + count(int(m_unpackFailures.size()), "não descompactado", "não descompactados");
    }
    m_console.error(text);
    for (const BatchFailure &failure : std::as_const(m_failures))
        m_console.error(QStringLiteral("  ") + failure.fileName + QStringLiteral(": ") + failure.reason);
    for (const BatchFailure &failure : std::as_const(m_unpackFailures))
        m_console.error(QStringLiteral("  ") + failure.fileName + QStringLiteral(": não descompactado: ") + failure.reason);
    for (const QString &note : std::as_const(m_notes))
        m_console.error(QStringLiteral("  ") + note);
}
