#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// Where a run stands, for the progress bars on a terminal.
struct RunFigures {
    QString fileName;          // the file being fetched
    qint64 fileReceived = 0;
    qint64 fileTotal = -1;     // -1: not announced
    qint64 filesDone = 0;      // of the files of the whole run, those already there included
    qint64 fileCount = 0;
    qint64 received = 0;       // bytes of the whole run
    double bytesPerSecond = -1;
    qint64 secondsLeft = -1;   // -1: cannot tell yet
};

// The two bars shown under the log lines: the file, then the whole run.
// Neither line is wider than width columns, so redrawing never wraps.
QStringList ProgressLines(const RunFigures &figures, int width);

// "0:42", "12:05", "1:02:03".
QString DurationText(qint64 seconds);

// The rate over the last few seconds.
class RateMeter {
public:
    RateMeter();
    void add(qint64 totalBytes);
    double bytesPerSecond() const;   // -1 until there is a second or so to go by

private:
    QElapsedTimer m_clock;
    QList<QPair<qint64, qint64>> m_samples;   // ms since start, total bytes
};

// Time left: what the current file still lacks plus the files after it at
// the average size of the files done (before any is done, the current
// file's size). -1 without a rate or a size to go by.
qint64 EstimateSecondsLeft(const RunFigures &figures);
