#include "core/downloads/DownloadBatch.h"

#include <QEventLoop>
#include <QTimer>

DownloadBatch::DownloadBatch(BatchView &view, FtpService &ftp, QObject *parent)
    : QObject(parent)
    , m_view(view)
    , m_ftp(ftp)
{
}

DownloadBatch::~DownloadBatch()
{
    m_ftp.cancelAll(this);
}

DownloadBatch::Start DownloadBatch::start(const DownloadJob &job)
{
    m_refusal.clear();
    if (m_running)
        return Start::AlreadyRunning;
    if (job.destinationFolder.isEmpty()) {
        m_view.showMessage(QStringLiteral("Escolha o local a ser salvo os arquivos!"));
        return Start::NoDestination;
    }
    m_view.setAddress(job.folderUrl);
    m_refusal = m_view.navigate(job.folderUrl);
    if (!m_refusal.isEmpty())
        return Start::NavigationRefused;

    m_files.clear();
    for (int i = 0; i < job.items.size(); ++i) {
        if (!job.items[i].checked)
            continue;
        PlannedFile file;
        file.name = job.fileName(i, job.items[i].text);
        file.url = job.urlFor(i, file.name);
        file.localPath = job.localPathFor(file.name);
        m_files.append(file);
    }

    m_view.setTabLock(true);
    m_running = true;
    m_cancelRequested = false;
    m_nextToSubmit = 0;
    m_nextToLog = 0;
    m_inFlight = 0;
    m_filesDone = 0;
    m_summary = BatchSummary{};
    m_summary.fileCount = int(m_files.size());
    submitMore();
    if (m_files.isEmpty())
        QTimer::singleShot(0, this, [this] { finish(); });
    else
        advanceLog();
    return Start::Started;
}

void DownloadBatch::submitMore()
{
    const FetchOptions &options = m_ftp.options();
    const int inFlightLimit = qMax(1, qMin(options.parallelFiles, options.maxConnectionsPerServer));
    while (!m_cancelRequested && m_inFlight < inFlightLimit && m_nextToSubmit < m_files.size()) {
        const int index = m_nextToSubmit++;
        PlannedFile &file = m_files[index];
        file.submitted = true;
        ++m_inFlight;
        file.id = m_ftp.download(
            file.url, file.localPath, this, [this, index](const TransferResult &result) { onFileDone(index, result); },
            [this, index](qint64 received, qint64 total) {
                // Service thread: hand the figures to the GUI thread.
                QMetaObject::invokeMethod(
                    this, [this, index, received, total] { onProgress(index, received, total); },
                    Qt::QueuedConnection);
            },
            [this, index] {
                // The file is complete and being synced: the next may start.
                QMetaObject::invokeMethod(this, [this, index] { release(index); }, Qt::QueuedConnection);
            });
    }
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
    release(index);
    advanceLog();
}

void DownloadBatch::release(int index)
{
    if (!m_running || index >= m_files.size() || m_files[index].released)
        return;
    m_files[index].released = true;
    --m_inFlight;
    submitMore();
}

void DownloadBatch::onProgress(int index, qint64 received, qint64 total)
{
    if (!m_running || index >= m_files.size() || m_files[index].result)
        return;
    m_files[index].received = received;
    m_files[index].announced = total;
    showProgress();
}

// Writes every line that list order allows by now.
void DownloadBatch::advanceLog()
{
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
            m_view.appendLog(QStringLiteral("Baixando arquivo ") + file.name + QStringLiteral(" - Espere... "));
            m_view.repaintLog();
        }
        if (!file.result)
            break;
        const TransferResult &result = *file.result;
        if (result.ok()) {
            ++m_summary.stored;
            m_view.appendLog(file.name + QStringLiteral(" - Download Completo"));
        } else {
            m_summary.failures.append(BatchFailure{file.name, FailureReason(result)});
            m_view.appendLog(QStringLiteral("ERRO ao baixar arquivo ") + file.name);
        }
        ++m_nextToLog;
    }
    showProgress();
    const bool allLogged = m_nextToLog == m_files.size();
    if (allLogged || (m_cancelRequested && m_inFlight == 0))
        finish();
}

void DownloadBatch::showProgress()
{
    BatchProgress progress;
    progress.fileCount = int(m_files.size());
    progress.filesDone = m_filesDone;
    for (int i = 0; i < m_files.size(); ++i) {
        const PlannedFile &file = m_files[i];
        if (file.startShown)
            progress.fileName = file.name;
        progress.received += file.received;
        if (file.announced >= 0)
            progress.total = qMax<qint64>(progress.total, 0) + file.announced;
    }
    m_view.showProgress(progress);
}

void DownloadBatch::finish()
{
    if (!m_running)
        return;
    m_running = false;
    m_summary.cancelled = m_cancelRequested;
    m_view.showSummary(m_summary);
    m_view.setTabLock(false);
    emit finished();
}

void DownloadBatch::cancel()
{
    if (!m_running || m_cancelRequested)
        return;
    m_cancelRequested = true;
    for (const PlannedFile &file : std::as_const(m_files)) {
        if (file.submitted && !file.result)
            m_ftp.cancel(file.id);
    }
    if (m_inFlight == 0)
        advanceLog();
}

bool DownloadBatch::waitForFinished(int msecs)
{
    if (!m_running)
        return true;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(this, &DownloadBatch::finished, &loop, &QEventLoop::quit);
    if (msecs >= 0)
        timer.start(msecs);
    loop.exec();
    return !m_running;
}
