#pragma once

#include <QString>
#include <QStringList>

enum class UnpackStatus {
    Ok,
    NotAnArchive,   // neither zip, .gz, .Z, .bz2 nor Compact RINEX: nothing to do
    Damaged,        // the archive or a layer in it cannot be read whole
    IoError,        // reading the archive or writing beside it failed
};

struct UnpackOptions {
    // Bytes that one call may write in all, against archives that expand
    // without end (zip bombs). A day of 1 Hz multi-GNSS RINEX stays far
    // below; going past it only costs a counter.
    qint64 maxOutputBytes = qint64(16) << 30;
    // And no more than this many times the archive's size (at least
    // minimumBound): a zip of Compact RINEX holds some tens of times its
    // size, a bomb thousands.
    qint64 maxExpansion = 200;
    qint64 minimumBound = qint64(256) << 20;
    // The disk keeps room free beside the output, scaled to the work: the
    // archive's size, at least diskReserveFloor and at most
    // diskReserveBytes, so a small file still unpacks on a nearly full disk.
    qint64 diskReserveBytes = qint64(256) << 20;
    qint64 diskReserveFloor = qint64(1) << 20;
};

struct UnpackResult {
    UnpackStatus status = UnpackStatus::Ok;
    QStringList written;   // every file written, in order, full paths
    QString reason;        // short, in Portuguese; empty when ok

    bool ok() const { return status == UnpackStatus::Ok; }
};

// Writes beside a whole stored file what it holds, layer after layer down
// to RINEX:
//   ssssDDD1.zip  -> each member by its base name, each unpacked further
//   name.gz, .Z, .bz2 -> name (the suffix in any case)
//   .YYd / .YYD   -> .YYo / .YYO (Compact RINEX 1.0 to RINEX 2)
//   .crx / .CRX   -> .rnx / .RNX (Compact RINEX 3.0 to RINEX 3/4)
// Compact RINEX is known by its first header line, whatever the name; a
// Compact RINEX file of another name gets ".rnx" added.
// The archive stays, and so do the layers in between: the zip's members
// as the archive holds them, and the .crx of a .crx.gz, the form other
// GNSS programs read and three times smaller than the RINEX.
// Each file appears only whole, through a temporary file and a rename, so
// an earlier one stays until a complete new one replaces it. A damaged
// zip writes none of its members. Needs no event loop and shares nothing:
// any thread may call it.
UnpackResult UnpackFile(const QString &path, const UnpackOptions &options = {});

// The last layer UnpackFile() would write for a file that is one filter
// (.gz, .Z, .bz2) over Compact RINEX or text, or Compact RINEX itself, into
// memory rather than beside the file: for a reader that needs the RINEX
// once (a session's 15-minute pieces) and nothing on the disk. A plain
// file comes back as it is; a zip is refused (NotAnArchive). The same
// bounds as UnpackFile(), the disk's room aside.
UnpackResult UnpackInMemory(const QString &path, QByteArray *text, const UnpackOptions &options = {});

// Whether UnpackFile() has something to do for a file of this name.
bool LooksPacked(const QString &fileName);

// The name of the last layer UnpackFile() writes for a file of this name,
// as far as the name tells: "x.crx.gz" gives "x.rnx", "x.16d.Z" and
// "x.16d" give "x.16o", "x.sp3.Z" gives "x.sp3". A zip's members are known
// only from the zip: its own name comes back, as does one with nothing to
// unpack.
QString UnpackedName(const QString &fileName);

// Whether what UnpackFile() writes for this file is already beside it, by
// the names it would give (a zip's members from its directory, without
// inflating them), a RINEX observation file also looking whole
// (ObservationFileLooksWhole). For a run that resumes: a file stored by a
// run that was stopped before unpacking it, or one whose unpacked file was
// damaged since.
bool LooksUnpacked(const QString &path);
