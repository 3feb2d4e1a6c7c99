#pragma once

#include "cli/Console.h"
#include "cli/GetPlan.h"
#include "cli/ProgressText.h"
#include "core/downloads/BatchReport.h"
#include "core/ftp/FetchOptions.h"
#include "core/ftp/FtpService.h"
#include "core/listing/FtpListing.h"

#include <optional>

#include <QElapsedTimer>
#include <QList>

class DownloadBatch;
class QEventLoop;

// Runs the planned jobs one after the other through the window's download
// engine, writes the log lines (and a line for each file already present,
// in list order among them), the bars on a terminal, and the summary.
class GetRun {
public:
    GetRun(JobPlan plan, const FetchOptions &options, Console &console);

    // 0: every file stored or already present; 1: some file failed;
    // 128 + the signal when interrupted.
    int exec();

    // Cancels the transfers under way and starts nothing more; exec() then
    // returns once they have ended.
    void interrupt(int signalNumber);

    // "X - Já existe no destino"
    static QString PresentLine(const QString &fileName);

private:
    std::optional<QList<FtpEntry>> listFolder(FtpService &ftp, const QString &folderUrl);
    void onFileStarted(int itemIndex, const QString &name);
    void onFileFinished(const BatchFile &file);
    void line(const QString &text);
    void showProgress(const BatchProgress &progress);
    void onBatchFinished(const BatchSummary &summary);

    void unpackPresentFiles();
    void writePresentLines(int from, int to);
    void writeSummary();

    JobPlan m_plan;
    FetchOptions m_options;
    Console &m_console;
    DownloadBatch *m_batch = nullptr;
    int m_signal = 0;

    // The job under way.
    DownloadJob m_job;
    QList<FtpEntry> m_listed;    // its folder as the server listed it
    QEventLoop *m_listingLoop = nullptr;
    FtpService *m_listingService = nullptr;
    FtpService::Id m_listing = 0;
    QList<JobFile> m_files;
    int m_nextFile = 0;          // first file whose line has not been written
    BatchProgress m_lastProgress;

    // The whole run.
    qint64 m_toFetch = 0;        // files asked for, those already there included
    qint64 m_filesBefore = 0;    // files of the batches that ended, and those already there
    qint64 m_bytesBefore = 0;
    int m_stored = 0;
    int m_present = 0;
    QList<BatchFailure> m_failures;
    int m_unpacked = 0;
    QList<BatchFailure> m_unpackFailures;
    QStringList m_notes;
    RateMeter m_rate;
    QElapsedTimer m_sinceDrawn;
};
