#pragma once

#include "cli/Console.h"
#include "cli/GetPlan.h"
#include "cli/ProgressText.h"
#include "core/downloads/BatchReport.h"
#include "core/transfer/FetchOptions.h"

#include <QElapsedTimer>

#include <functional>

class DownloadRun;
class WholeFileRecord;

// Shows a download run on the console: the log lines (and a line for each
// file already present, in list order among them), the bars on a
// terminal, and the summary. The run itself is the core's, the window's.
class GetRun {
public:
    // record, when given, remembers the files found whole, so that a rerun
    // need not read them through again; it must outlive the run.
    GetRun(JobPlan plan, const FetchOptions &options, Console &console, WholeFileRecord *record = nullptr);

    // 0: every file stored or already present; 1: some file failed;
    // 128 + the signal when interrupted.
    int exec();

    // Cancels the transfers under way and starts nothing more; exec() then
    // returns once they have ended.
    void interrupt(int signalNumber);

    // Told of each file whole in the destination as the run goes, by the
    // name it is stored under: fetched, or already there.
    void onFileStored(std::function<void(const QString &storedName)> stored) { m_stored = std::move(stored); }

private:
    void line(const QString &text);
    void showProgress(const BatchProgress &progress);
    void writeSummary(const BatchSummary &summary);

    JobPlan m_plan;
    FetchOptions m_options;
    Console &m_console;
    WholeFileRecord *m_record = nullptr;
    DownloadRun *m_run = nullptr;
    std::function<void(const QString &)> m_stored;
    int m_signal = 0;
    RateMeter m_rate;
    QElapsedTimer m_sinceDrawn;
};
