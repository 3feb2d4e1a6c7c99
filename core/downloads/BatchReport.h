#pragma once

#include "core/transfer/TransferResult.h"

#include <QList>
#include <QString>
#include <QStringList>

// What a download batch reports of itself: typed figures that the window
// and vantolo-get each show in their own way.

// One file of the job, once it has its outcome.
struct BatchFile {
    int fileIndex = 0;      // in the job's files
    QString name;           // the specified name, as the start line shows it
    QString storedName;     // the name it was stored under; empty unless stored
    QString sourceUrl;      // where it came from; empty unless stored
    TransferResult result;
};

// Where a running batch stands, for the progress strip.
struct BatchProgress {
    QString fileName;       // the file whose start line was shown last
    qint64 fileReceived = 0;   // that file's bytes so far
    qint64 fileTotal = -1;     // its announced size; -1 while unknown
    qint64 filesDone = 0;   // files with a result line (or already present)
    qint64 fileCount = 0;   // files of the batch (of the run)
    qint64 received = 0;    // bytes of the batch so far
    qint64 total = -1;      // sizes announced so far; -1 while none is known
};

struct BatchFailure {
    QString fileName;
    QString reason;         // a short Portuguese reason
};

// How a batch (or a whole run) ended, beyond its log lines.
struct BatchSummary {
    int stored = 0;
    int present = 0;        // already whole in the destination: not fetched
    int fileCount = 0;
    QList<BatchFailure> failures;
    // What a user should know of files that did arrive, once per server:
    // "host: sem TLS: certificado não verificado".
    QStringList notes;
    int unpacked = 0;                       // stored archives unpacked beside themselves
    QList<BatchFailure> unpackFailures;     // stored, but could not be unpacked
    bool cancelled = false;
    QString refusal;        // a later job's destination could not be had: the run stopped there
};
