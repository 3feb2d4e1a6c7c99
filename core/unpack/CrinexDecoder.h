#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// Where bytes come from: fills up to capacity bytes and says how many,
// 0 at the end, -1 when reading failed.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual qint64 read(char *buffer, qint64 capacity) = 0;
};

// Where bytes go; false when writing failed.
class ByteSink {
public:
    virtual ~ByteSink() = default;
    virtual bool write(const char *data, qint64 size) = 0;
};

enum class CrinexStatus {
    Ok,
    NotCrinex,     // the first line is not a Compact RINEX header
    Damaged,       // truncated, garbage or arithmetic that cannot be
    ReadFailed,
    WriteFailed,
};

struct CrinexResult {
    CrinexStatus status = CrinexStatus::Ok;
    int crinexVersion = 0;   // 1 (to RINEX 2) or 3 (to RINEX 3 and 4)
    qint64 line = 0;         // input line where the decoding stopped
    qint64 epochs = 0;       // observation epochs written
    qint64 bytesWritten = 0;
    QString reason;          // short, in Portuguese; empty on success

    bool ok() const { return status == CrinexStatus::Ok; }
};

// Compact RINEX (Hatanaka) to RINEX observation text, as RNXCMP's crx2rnx
// writes it: CRINEX 1.0 to RINEX 2, CRINEX 3.0 to RINEX 3/4. Streams:
// memory stays small whatever the size of the file. On failure the sink
// holds a partial text that the caller must throw away.
class CrinexDecoder {
public:
    static CrinexResult decode(ByteSource &source, ByteSink &sink);
    static CrinexResult decode(QByteArrayView crinex, QByteArray *rinex);

    // 1 or 3 when these bytes start with a Compact RINEX header line of
    // that version, -1 for a Compact RINEX header of another version, 0
    // when they are not Compact RINEX at all.
    static int versionOf(QByteArrayView firstBytes);
};
