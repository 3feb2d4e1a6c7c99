#pragma once

#include "core/transfer/TransferResult.h"

#include <QList>
#include <QMap>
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
    // Failures named one by one; past these, a run of years against a
    // server that has nothing would hold (and print) millions.
    static constexpr int kListedFailures = 300;

    int stored = 0;
    int present = 0;        // already whole in the destination: not fetched
    int fileCount = 0;
    QList<BatchFailure> failures;   // the first kListedFailures
    int failed = 0;                 // every file that failed
    QMap<QString, int> unlistedReasons;   // the others: how many for each reason

    void addFailure(const BatchFailure &failure)
    {
        ++failed;
        if (failures.size() < kListedFailures)
            failures << failure;
        else
            ++unlistedReasons[failure.reason];
    }
    void addFailures(const BatchSummary &other)
    {
        for (const BatchFailure &failure : other.failures)
            addFailure(failure);
        for (auto it = other.unlistedReasons.cbegin(); it != other.unlistedReasons.cend(); ++it) {
            failed += it.value();
            unlistedReasons[it.key()] += it.value();
        }
    }
    // What a user should know of files that did arrive, once per server:
    // "host: sem TLS: certificado não verificado".
    QStringList notes;
    int unpacked = 0;                       // stored archives unpacked beside themselves
    QList<BatchFailure> unpackFailures;     // stored, but could not be unpacked
    bool cancelled = false;
    QString refusal;        // a later job's destination could not be had: the run stopped there
};
