#pragma once

#include "core/downloads/DownloadBatch.h"
#include "core/downloads/DownloadJob.h"
#include "core/downloads/DownloadRun.h"
#include "core/settings/AppSettings.h"
#include "core/transfer/TransferService.h"

#include <QStringList>

// What a run reports, as the log lines the window and vantolo-get write.
struct RunLog {
    QStringList lines;
    BatchSummary summary;
};

// Runs one job to its end (a minute at most) through its own service.
inline RunLog RunJob(const AppSettings &settings, const DownloadJob &job)
{
    RunLog log;
    TransferService service(settings.fetch);
    DownloadRun run(service);
    QObject::connect(&run, &DownloadRun::fileStarted, [&log](const QString &name) { log.lines << StartLogLine(name); });
    QObject::connect(&run, &DownloadRun::filePresent,
                     [&log](const QString &name) { log.lines << PresentLogLine(name); });
    QObject::connect(&run, &DownloadRun::fileFinished, [&log](const BatchFile &file) {
        log.lines << (file.result.ok() ? DoneLogLine(file.storedName) : ErrorLogLine(file.name));
    });
    QObject::connect(&run, &DownloadRun::finished, [&log](const BatchSummary &summary) { log.summary = summary; });
    if (run.start(1, [job](int) { return job; }, RunOptions()) == DownloadBatch::Start::Started)
        run.waitForFinished(60000);
    return log;
}
