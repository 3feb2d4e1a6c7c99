#pragma once

#include <QHash>
#include <QString>

#include <mutex>
#include <utility>

// The files found whole by WholeFileCheck (a zip's members matching their
// CRC, a gzip's members their checksum and length), remembered by device and
// inode (volume and file index on Windows) with the size, modification time
// and change time they had then.
// Reading a month of daily zips through on every resume would take minutes;
// a remembered file is trusted only while all three are unchanged. The
// change time moves with any write, rename or time stamp and cannot be set
// back, so a zip damaged in place is read through again even when its size
// and modification time were put back as they were.
// isWhole may run on several threads at once (a download run checks each
// stored file on a pool of its own); a file is read through outside the lock.
class WholeFileRecord {
public:
    // The record kept in the user's cache folder.
    static QString defaultRecordFile();

    // Reads the record; a missing or unreadable one starts empty.
    explicit WholeFileRecord(QString recordFile);

    // WholeFileCheck::isWholeFile(path), from the record when it still
    // stands for the file, else checked and remembered when whole.
    bool isWhole(const QString &path);

    // Writes the record back (through a temporary file and a rename), with
    // what another run saved meanwhile, the files checked in the last 400
    // days only and no more than the newest 200,000. False if it could not.
    bool save();

private:
    struct Stamp {
        qint64 size = 0;
        qint64 modifiedNs = 0;
        qint64 changedNs = 0;
        qint64 checkedAt = 0;   // seconds since the epoch
    };
    using Key = std::pair<quint64, quint64>;   // Platform::FileStamp's volume, index
    static QHash<Key, Stamp> read(const QString &recordFile);

    QString m_recordFile;
    std::mutex m_mutex;
    QHash<Key, Stamp> m_files;   // guarded by m_mutex
    bool m_changed = false;      // guarded by m_mutex
};
