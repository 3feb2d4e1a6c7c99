/*
 * Drives a download plan to its end and turns its events into console text and an exit code.
 * exec() connects the run's signals to lambdas, starts the run and blocks until it ends; meanwhile
 * the lambdas print log lines, redraw the bars and tell the stored-file callback. The summary
 * comes from the finished signal, or carries the refusal when the run could not start. exec() and
 * interrupt() share m_signal, which decides the exit code, and m_run, which is set only during the
 * wait.
 */
#include "cli/GetRun.h"

#include "core/downloads/DownloadRun.h"
#include "core/transfer/TransferService.h"

#include <QCoreApplication>

GetRun::GetRun(JobPlan plan, const FetchOptions &options, Console &console, WholeFileRecord *record)
    : m_plan(std::move(plan))
    , m_options(options)
    , m_console(console)
    , m_record(record)
{
}

int GetRun::exec()
{
    // Declared outside the block because the finished lambda writes to it by reference and it is
    // read after the run and the service are destroyed.
    BatchSummary summary;
    {
        TransferService ftp(m_options);
        DownloadRun run(ftp);
        QObject::connect(&run, &DownloadRun::fileStarted, [this](const QString &name) { line(StartLogLine(name)); });
        QObject::connect(&run, &DownloadRun::filePresent, [this](const QString &name) {
            line(PresentLogLine(name));
            if (m_stored)
                m_stored(name);
        });
        QObject::connect(&run, &DownloadRun::fileFinished, [this](const BatchFile &file) {
            line(file.result.ok() ? DoneLogLine(file.storedName) : ErrorLogLine(file.name));
            if (m_stored && file.result.ok())
                m_stored(file.storedName);
        });
        QObject::connect(&run, &DownloadRun::progressChanged,
                         [this](const BatchProgress &progress) { showProgress(progress); });
        QObject::connect(&run, &DownloadRun::finished, [&summary](const BatchSummary &ended) { summary = ended; });
        // A signal that came meanwhile.
        QCoreApplication::processEvents();
        // A signal recorded before this point means nothing is started: the summary stays empty
        // and the exit code still reports the signal, for example 130 for signal 2.
        if (m_signal == 0) {
            RunOptions options;
            options.resume = !m_plan.overwrites();
            options.record = m_record;
            options.folderHeldAcrossJobs = true;   // main() holds the destination's lock for the run
            // The job builder is called by index while the run goes on, so it refers to the member
            // plan, which outlives the run.
            const JobPlan &plan = m_plan;
            if (run.start(plan.size(), [&plan](int index) { return plan.job(index); }, options)
                != DownloadBatch::Start::Started) {
                summary.refusal = run.refusal();
            } else {
                // Set only around the wait, so interrupt() cannot reach a run that has not started
                // or is already destroyed.
                m_run = &run;
                run.waitForFinished(-1);
                m_run = nullptr;
            }
        }
        // The service logs out here, before the summary.
    }
    m_console.endProgress();
    if (!summary.refusal.isEmpty())
        m_console.error(QStringLiteral("vantolo-get: não foi possível começar: %1").arg(summary.refusal));
    writeSummary(summary);
    if (m_signal > 0)
        return 128 + m_signal;
    // Tested after the signal, so an interrupted run reports the signal even if files failed too.
    // Files already present do not count against the run.
    const bool clean = summary.failures.isEmpty() && summary.unpackFailures.isEmpty() && summary.refusal.isEmpty();
    return clean ? 0 : 1;
}

void GetRun::interrupt(int signalNumber)
{
    // Only the first signal counts: a later one neither changes the exit code nor cancels again.
    if (m_signal)
        return;
    m_signal = signalNumber;
    if (m_run)
        m_run->cancel();
}

void GetRun::line(const QString &text)
{
    m_console.line(text);
    m_sinceDrawn.invalidate();   // the bars follow the line at once
}

void GetRun::showProgress(const BatchProgress &progress)
{
    if (!m_console.isTerminal())
        return;
    RunFigures figures;
    figures.fileName = progress.fileName;
    figures.fileReceived = progress.fileReceived;
    figures.fileTotal = progress.fileTotal;
    figures.filesDone = progress.filesDone;
    figures.fileCount = progress.fileCount;
    figures.received = progress.received;
    // Sampled before the redraw limit below, so the rate takes in progress that is not drawn.
    m_rate.add(figures.received);
    // A terminal redrawn more often than this only flickers.
    if (m_sinceDrawn.isValid() && m_sinceDrawn.elapsed() < 100)
        return;
    m_sinceDrawn.start();
    figures.bytesPerSecond = m_rate.bytesPerSecond();
    // Needs the rate stored in figures just above; without it the estimate would be -1.
    figures.secondsLeft = EstimateSecondsLeft(figures);
    m_console.progress(ProgressLines(figures, m_console.width()));
}

void GetRun::writeSummary(const BatchSummary &summary)
{
    // Only 1 takes the singular, so zero reads "0 salvos".
    const auto count = [](int n, const char *one, const char *many) {
        return QStringLiteral("%1 %2").arg(n).arg(QString::fromUtf8(n == 1 ? one : many));
    };
    QString text = m_signal > 0 ? QStringLiteral("Resumo (interrompido): ") : QStringLiteral("Resumo: ");
    text += count(summary.stored, "salvo", "salvos") + QStringLiteral(", ")
        + count(summary.present, "já existente", "já existentes") + QStringLiteral(", ")
        + count(summary.failed, "com falha", "com falha");
    if (summary.unpacked > 0 || !summary.unpackFailures.isEmpty()) {
        text += QStringLiteral("; ") + count(summary.unpacked, "descompactado", "descompactados");
        if (!summary.unpackFailures.isEmpty())
            text += QStringLiteral(", ")
                + count(int(summary.unpackFailures.size()), "não descompactado", "não descompactados");
    }
    m_console.error(text);
    for (const BatchFailure &failure : summary.failures)
        m_console.error(QStringLiteral("  ") + failure.fileName + QStringLiteral(": ") + failure.reason);
    // Failures beyond those listed by name are grouped by reason. With 25 failed and 20 listed,
    // the line says 5 more, then the count for each reason.
    if (!summary.unlistedReasons.isEmpty()) {
        QStringList reasons;
        for (auto it = summary.unlistedReasons.cbegin(); it != summary.unlistedReasons.cend(); ++it)
            reasons << QStringLiteral("%1 %2").arg(it.value()).arg(it.key());
        m_console.error(QStringLiteral("  e mais %1 com falha: %2")
                            .arg(summary.failed - int(summary.failures.size()))
                            .arg(reasons.join(QStringLiteral(", "))));
    }
    for (const BatchFailure &failure : summary.unpackFailures)
        m_console.error(QStringLiteral("  ") + failure.fileName + QStringLiteral(": não descompactado: ") + failure.reason);
    for (const QString &note : summary.notes)
        m_console.error(QStringLiteral("  ") + note);
}
