#include "core/downloads/DownloadBatch.h"

#include "core/downloads/FtpFetcher.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

namespace {

// Progress reports per second at most; the window need not repaint more often.
constexpr qint64 ProgressIntervalMs = 100;

} // namespace

DownloadBatch::DownloadBatch(BatchView &view, const FetchOptions &options, QObject *parent)
    : QObject(parent)
    , m_view(view)
    , m_options(options)
{
}

DownloadBatch::~DownloadBatch()
{
    if (m_fetcher)
        m_fetcher->cancel();
    for (const QPointer<QThread> &thread : std::as_const(m_threads)) {
        if (thread) {
            thread->wait();
            delete thread.data();
        }
    }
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

    QList<PlannedFile> files;
    for (int i = 0; i < job.items.size(); ++i) {
        if (!job.items[i].checked)
            continue;
        PlannedFile file;
        file.name = job.fileName(i, job.items[i].text);
        file.url = job.urlFor(i, file.name);
        file.localPath = job.localPathFor(file.name);
        files.append(file);
    }

    m_view.setTabLock(true);
    m_running = true;
    m_cancelRequested = false;
    m_fileCount = int(files.size());
    m_shownFile = 0;
    auto fetcher = std::make_shared<FtpFetcher>(m_options);
    m_fetcher = fetcher;
    // The batch is over for the window once the last file is logged; the
    // worker then logs out on its own, so nobody waits for that round trip.
    QThread *thread = QThread::create([this, fetcher, files] {
        run(*fetcher, files);
        fetcher->close();
    });
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    m_threads.removeAll(QPointer<QThread>());
    m_threads.append(thread);
    thread->start();
    return Start::Started;
}

// Worker thread: the view is reached only through queued calls, which keep
// their order, so lines appear as start, result, start, result...
void DownloadBatch::run(FtpFetcher &fetcher, const QList<PlannedFile> &files)
{
    for (int i = 0; i < files.size(); ++i) {
        if (fetcher.isCancelled())
            break;
        const PlannedFile &file = files[i];
        const int number = i + 1;
        QMetaObject::invokeMethod(this, [this, number, name = file.name] { onFileStarted(number, name); },
                                  Qt::QueuedConnection);
        QElapsedTimer sinceReport;
        sinceReport.start();
        const FtpFetcher::Progress progress = [&](qint64 received, qint64 total) {
            if (sinceReport.elapsed() < ProgressIntervalMs)
                return;
            sinceReport.restart();
            QMetaObject::invokeMethod(
                this, [this, number, name = file.name, received, total] { onProgress(number, name, received, total); },
                Qt::QueuedConnection);
        };
        const bool stored = fetcher.fetch(file.url, file.localPath, progress);
        QMetaObject::invokeMethod(this, [this, number, name = file.name, stored] { onFileEnded(number, name, stored); },
                                  Qt::QueuedConnection);
    }
    QMetaObject::invokeMethod(this, [this] { onFilesDone(); }, Qt::QueuedConnection);
}

void DownloadBatch::onFileStarted(int number, const QString &name)
{
    if (m_cancelRequested)
        return;
    m_shownFile = number;
    m_view.appendLog(QStringLiteral("Baixando arquivo ") + name + QStringLiteral(" - Espere... "));
    m_view.repaintLog();
    m_view.showProgress(BatchProgress{name, number, m_fileCount, 0, -1});
}

void DownloadBatch::onProgress(int number, const QString &name, qint64 received, qint64 total)
{
    if (m_shownFile != number)
        return;
    m_view.showProgress(BatchProgress{name, number, m_fileCount, received, total});
}

void DownloadBatch::onFileEnded(int number, const QString &name, bool stored)
{
    // A file whose start line was held back by cancel() gets no result line.
    if (m_shownFile != number)
        return;
    m_shownFile = 0;
    m_view.appendLog(stored ? name + QStringLiteral(" - Download Completo")
                            : QStringLiteral("ERRO ao baixar arquivo ") + name);
}

void DownloadBatch::onFilesDone()
{
    m_fetcher.reset();
    m_running = false;
    m_view.clearProgress();
    m_view.setTabLock(false);
    emit finished();
}

void DownloadBatch::cancel()
{
    if (!m_running)
        return;
    m_cancelRequested = true;
    m_fetcher->cancel();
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
