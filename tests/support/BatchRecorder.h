#pragma once

#include "core/downloads/DownloadBatch.h"

#include <QCoreApplication>
#include <QThread>

// Records what a batch reports, as the log lines the window writes for it:
// "log:" events for the lines, "summary" when it ends. Progress is
// throttled and kept apart.
class BatchRecorder {
public:
    QStringList events;
    QStringList lines;
    QList<BatchProgress> progress;
    QList<BatchSummary> summaries;
    bool wrongThread = false;   // a report came on another thread than the batch's

    void watch(DownloadBatch &batch)
    {
        QObject::connect(&batch, &DownloadBatch::fileStarted, [this](int, const QString &name) {
            line(StartLogLine(name));
        });
        QObject::connect(&batch, &DownloadBatch::fileFinished, [this](const BatchFile &file) {
            line(file.result.ok() ? DoneLogLine(file.storedName) : ErrorLogLine(file.name));
        });
        QObject::connect(&batch, &DownloadBatch::progressChanged, [this](const BatchProgress &p) {
            checkThread();
            progress << p;
        });
        QObject::connect(&batch, &DownloadBatch::finished, [this](const BatchSummary &summary) {
            checkThread();
            summaries << summary;
            events << QStringLiteral("summary");
        });
    }

private:
    void line(const QString &text)
    {
        checkThread();
        lines << text;
        events << QStringLiteral("log:") + text;
    }
    void checkThread() { wrongThread = wrongThread || QThread::currentThread() != qApp->thread(); }
};
