#pragma once

#include <QList>
#include <QString>

// Where a running batch stands, for the progress strip.
struct BatchProgress {
    QString fileName;       // the file whose start line was shown last
    qint64 fileReceived = 0;   // that file's bytes so far
    qint64 fileTotal = -1;     // its announced size; -1 while unknown
    int filesDone = 0;      // files with a result line
    int fileCount = 0;      // checked items of the batch
    qint64 received = 0;    // bytes of the batch so far
    qint64 total = -1;      // sizes announced so far; -1 while none is known
};

struct BatchFailure {
    QString fileName;
    QString reason;         // a short Portuguese reason
};

// How a batch ended, beyond its log lines.
struct BatchSummary {
    int stored = 0;
    int fileCount = 0;
    QList<BatchFailure> failures;
    bool cancelled = false;
};

// What a running batch shows of itself. Where a batch needs the window, it
// goes through this interface, so that the batch also runs headless.
class BatchView {
public:
    virtual ~BatchView() = default;
    virtual void showMessage(const QString &text) = 0;          // modal, caption "Vantolo"
    virtual void setAddress(const QString &url) = 0;             // the address field
    // Empty when the pane took the address; otherwise why it refused it.
    virtual QString navigate(const QString &url) = 0;
    virtual void setTabLock(bool locked) = 0;
    virtual void appendLog(const QString &line) = 0;
    virtual void repaintLog() = 0;
    virtual void showProgress(const BatchProgress &progress) = 0;
    virtual void showSummary(const BatchSummary &summary) = 0;   // the batch has ended
};
