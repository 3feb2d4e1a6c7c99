#pragma once

#include <QString>

// What a running batch shows of itself. Where a batch needs the window, it
// goes through this interface, so that the batch also runs headless.
struct BatchProgress {
    QString fileName;
    int fileNumber = 0;     // 1-based: file i of n
    int fileCount = 0;      // checked items of the batch
    qint64 received = 0;    // bytes of the current file
    qint64 total = -1;      // -1 while the size is unknown
};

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
    virtual void clearProgress() = 0;
};
