#pragma once

#include "core/stations/Geodesy.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>

// The rover's own observation file, read once as it streams: where it was
// (APPROX POSITION XYZ on GRS80), the first and last epochs it really
// holds, its interval, and what it was observed with. Takes RINEX 2.1x,
// 3.0x and 4.0x observation files, plain or Compact RINEX (Hatanaka), and
// either of those gzipped, compressed (.Z), in bzip2 or as the one
// observation member of a zip; nothing is written to disk.
//
// Epochs are kept in GPS time. The file's time system is the header's
// (TIME OF FIRST OBS), else the one its satellite system implies: GPS,
// Galileo, QZSS and NavIC time run with GPS time; BeiDou time is 14 s
// behind; GLONASS time is UTC(SU) + 3 h, turned into GPS time with the
// leap seconds of its day.

enum class RoverProblem {
    None,
    Unreadable,        // the file could not be opened or read
    NotObservation,    // a navigation file, a PDF, a map, anything but observations
    DamagedArchive,    // its gzip, .Z, bzip2 or zip layer cannot be read whole
    DamagedCrinex,     // Compact RINEX that does not decode
    DamagedRinex,      // an epoch record that cannot be read
    NoEpochs,
    UnknownTimeSystem,
};

// Epochs as runs of a constant step: a regular file is a handful of them,
// whatever its length. Milliseconds since 1970 of GPS time.
struct EpochRun {
    qint64 startMs = 0;
    qint64 stepMs = 0;
    qint64 count = 0;
};

struct RoverFile {
    QString path;
    RoverProblem problem = RoverProblem::None;
    QString reason;               // in Portuguese; empty when read

    QString version;              // "2.10", "3.04"
    QString timeSystem;           // "GPS", "GLO", "GAL", "BDT", "QZS", "IRN"
    bool hasPosition = false;     // APPROX POSITION XYZ present and not zero
    double ecef[3] = {0, 0, 0};   // metres
    GeoPoint point;               // GRS80 (SIRGAS2000) latitude and longitude
    QDateTime first;              // GPS time, UTC-labelled as the splice takes it
    QDateTime last;
    double intervalSeconds = 0;   // the header's INTERVAL, else the commonest step
    bool intervalFromHeader = false;
    qint64 epochs = 0;            // observation epochs (flags 0 and 1)
    QString marker;
    QString receiver;
    QString antenna;
    QList<EpochRun> runs;

    bool ok() const { return problem == RoverProblem::None; }
    // Whether the rover has an epoch at this GPS time, within the tolerance
    // RTKLIB takes for epochs of rover and base to be one.
    bool hasEpochAt(qint64 gpsMs, qint64 toleranceMs = 25) const;
};

RoverFile ReadRoverFile(const QString &path);

// Latitude and longitude on GRS80 of an Earth-centred, Earth-fixed point.
GeoPoint GeodeticOfEcef(double x, double y, double z, double *heightMetres = nullptr);

// The UTC instant of a GPS time: the inverse of GpsTimeOf.
QDateTime UtcOfGpsTime(const QDateTime &gps);

// The epochs of a RINEX observation file on disk (plain text, as the splice
// writes it), in GPS time, each given to seen as milliseconds since 1970.
// False with the reason when it cannot be read.
bool ForEachObservationEpoch(const QString &path, const std::function<void(qint64)> &seen, QString *error);
