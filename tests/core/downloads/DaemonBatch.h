#pragma once

// What the tests against Debian's FTP daemons share: the stations whose
// sheets they serve, and one batch run into a fresh folder.
#include "BatchRecorder.h"
#include "BatchWait.h"
#include "BlockingTransfers.h"
#include "FtpTestServer.h"
#include "RunLog.h"
#include "TestJobs.h"
#include "core/downloads/DownloadBatch.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimeZone>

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

// A station's daily zip ten days ago and a year ago (listed by LIST with
// its date alone), each published at a time with seconds.
struct PublishedDay {
    QDate date;
    QDateTime published;
    QString relativePath() const
    {
        return u"informacoes_sobre_posicionamento_geodesico/rbmc/dados/%1/%2/alar%2%3"_qs.arg(date.year())
            .arg(date.dayOfYear(), 3, 10, QChar(u'0'))
            .arg(u"1.zip"_qs);
    }
};

inline QList<PublishedDay> publishedDays()
{
    QList<PublishedDay> days;
    for (const int ago : {10, 365}) {
        const QDate date = QDate::currentDate().addDays(-ago);
        days.append({date, QDateTime(date.addDays(1), QTime(4, 0, 17), QTimeZone::utc())});
    }
    return days;
}

inline bool publishDays(const QString &root)
{
    for (const PublishedDay &day : publishedDays()) {
        const QString path = root + u'/' + day.relativePath();
        if (!FtpFixture::writeFile(root, day.relativePath(), FtpFixture::zipBytes(FtpFixture::patternBytes(40000, 3))))
            return false;
        QFile file(path);
        if (!file.open(QIODevice::ReadWrite) || !file.setFileTime(day.published, QFileDevice::FileModificationTime))
            return false;
    }
    return true;
}

// Each published day fetched into a fresh folder: where the stored file's
// time is not the server's own.
inline QStringList serverTimeMismatches(const AppSettings &settings)
{
    QStringList mismatches;
    for (const PublishedDay &day : publishedDays()) {
        QTemporaryDir destination;
        TestJob job = TestJob::daily(settings, QString::number(day.date.year()),
                                     u"%1"_qs.arg(day.date.dayOfYear(), 3, 10, QChar(u'0')));
        job.destinationFolder = destination.path();
        job.items = TestJob::itemsFrom({u"alar"_qs});
        const RunLog log = RunJob(settings, job);
        const QString stored = destination.filePath(QFileInfo(day.relativePath()).fileName());
        const QDateTime time = QFileInfo(stored).lastModified().toUTC();
        if (log.summary.stored != 1 || time != day.published)
            mismatches << u"%1: %2 stored, time %3, the server's %4"_qs.arg(day.relativePath())
                              .arg(log.summary.stored)
                              .arg(time.toString(Qt::ISODate), day.published.toString(Qt::ISODate));
    }
    return mismatches;
}

// The sheets' folder lists its files (extraSheets beside sheetStations'); a
// missing folder and a file are missing folders, never empty ones or a
// listing of the file. What went otherwise.
inline QStringList folderListingProblems(const AppSettings &settings, int extraSheets)
{
    QStringList problems;
    TransferService service(settings.fetch);
    const QString base = u"ftp://"_qs + settings.rbmcHost + u"/informacoes_sobre_posicionamento_geodesico/rbmc/"_qs;
    const ListingResult folder = FetchListing(service, QUrl(base + u"relatorio/"_qs));
    if (!folder.ok() || folder.totalEntries != sheetStations().size() + extraSheets)
        problems << u"relatorio/: %1 entries (%2)"_qs.arg(folder.totalEntries).arg(folder.error);
    for (const QString &path : {u"nenhuma/"_qs, u"relatorio/Descritivo_BRAZ.pdf/"_qs}) {
        const ListingResult missing = FetchListing(service, QUrl(base + path));
        if (missing.ok() || !missing.folderMissing)
            problems << path + u": "_qs + (missing.ok() ? u"listed"_qs : missing.error);
    }
    return problems;
}

} // namespace DaemonBatch
