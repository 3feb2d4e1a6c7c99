#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <utility>

// One observation file of a survey session from the files that cover it
// (the day files of the UTC days it touches, or 15-minute files): the
// records of the epochs within [start, end] copied unchanged, in time
// order, an epoch present in two sources written once. The header is the
// first source's with TIME OF FIRST OBS, TIME OF LAST OBS and INTERVAL set
// to the file written and a COMMENT that says what was spliced. RINEX 2 and
// 3 alike; it streams, so a day at 1 s never sits in memory whole.

struct SpliceRequest {
    QStringList sources;      // decoded RINEX observation files, in time order
    QDateTime start;          // the session, in the files' time (GPS time: see GpsTimeOf)
    QDateTime end;
    int intervalSeconds = 0;  // > 0: only epochs whose time within the day is a multiple of it
    QString outputPath;       // written through a temporary file; appears only whole
};

struct SpliceResult {
    QString error;            // empty on success
    int version = 0;          // the sources' RINEX major version
    QDateTime first;          // first and last epoch written
    QDateTime last;
    qint64 epochs = 0;        // epochs written
    qint64 expected = 0;      // epochs the interval expects over the session
    double interval = 0.0;    // seconds between epochs in the file written: its INTERVAL, never finer than the data
    QList<std::pair<QDateTime, QDateTime>> gaps;   // longer than two intervals, the session's ends included
    QStringList warnings;     // later sources whose header differs in what processing reads; an interval
                              // asked finer than the data

    bool ok() const { return error.isEmpty(); }
    // What "covers" means: the first and the last epoch within one interval
    // of the session's ends, and no gap longer than two intervals (one lost
    // epoch is no gap).
    bool coversSession() const { return ok() && epochs > 0 && gaps.isEmpty(); }
};

SpliceResult SpliceObservations(const SpliceRequest &request);

// The same splice a source at a time, for sources that arrive one after
// another (a session's pieces as they download): each addNext() reads the
// next of request.sources into the splice, finish() reads the rest and
// writes the file. Sources packed as UnpackFile() takes them (a .crx.gz)
// are decoded in memory on the way and named by their decoded name; plain
// ones are read as they are. Until finish() nothing appears at outputPath.
class ObservationSplice {
public:
    explicit ObservationSplice(SpliceRequest request);
    ~ObservationSplice();
    ObservationSplice(const ObservationSplice &) = delete;
    ObservationSplice &operator=(const ObservationSplice &) = delete;

    qsizetype added() const;   // sources read so far
    // False once a source failed (finish() says why) or none is left.
    bool addNext();
    // The same with the next source's text decoded already (UnpackInMemory).
    bool addNextDecoded(QByteArray text);
    SpliceResult finish();

private:
    bool addNext(std::optional<QByteArray> decoded);

    struct State;
    std::unique_ptr<State> d;
};

// GPS time of a UTC instant: RINEX observation epochs count GPS seconds,
// which run ahead of UTC by the leap seconds since 1980 (18 since 2017).
QDateTime GpsTimeOf(const QDateTime &utc);
