#pragma once

// What the tests against Debian's FTP daemons share: the stations whose
// sheets they serve, and one batch run into a fresh folder.
#include "BatchRecorder.h"
#include "BatchWait.h"
#include "TestJobs.h"
#include "core/downloads/DownloadBatch.h"

#include <QElapsedTimer>
#include <QStringList>
#include <QTemporaryDir>

namespace DaemonBatch {

inline QStringList sheetStations()
{
    QStringList codes;
    for (const char *code : {"BRAZ", "GOJA", "POLI", "PPTE", "UFPR", "RIOD", "SALU", "SAVO", "RECF", "MANA", "BELE",
                             "CUIB", "POAL", "SMAR", "IMPZ", "TOGU", "NAUS", "ROJI", "SSA1", "CEFT"})
        codes << QString::fromLatin1(code);
    return codes;
}

// The job's items all checked; the summary, or an empty one when the batch
// did not start or end within two minutes.
inline BatchSummary run(TestJob job, const QStringList &items, BatchRecorder *view, qint64 *elapsedMs = nullptr)
{
    QTemporaryDir destination;
    job.destinationFolder = destination.path();
    for (const QString &item : items)
        job.items.append(TestJob::Item{true, item});
    TransferService ftp(job.settings.fetch);
    DownloadBatch batch(ftp);
    view->watch(batch);
    QElapsedTimer clock;
    clock.start();
    if (batch.start(job) != DownloadBatch::Start::Started || !WaitForBatch(batch, 120000))
        return {};
    if (elapsedMs)
        *elapsedMs = clock.elapsed();
    return view->summaries.value(0);
}

} // namespace DaemonBatch
