#pragma once

#include "core/platform/Platform.h"

#include <QString>

#include <memory>

// A file that takes the place of its target only when every byte is on the
// disk. Bytes go to a temporary file beside the target; commit() syncs it
// and renames it over the target; discard() or the destructor removes it.
// Every write, the sync, the close and the rename are checked, so a full
// disk can never turn into a truncated file that replaced a good one.
class DurableFile {
public:
    // Behind: the bytes go to the disk on a thread of the file's own, so
    // that the caller (the transfers' worker, receiving the next bytes of
    // every transfer) never waits for the disk. write() hands them over and
    // reports a failed write at a later call; restart(), commit() and
    // discard() first wait for every byte handed over, and commit() fails
    // if one could not be written.
    enum class Writes { Inline, Behind };

    explicit DurableFile(QString targetPath, Writes writes = Writes::Inline);
    ~DurableFile();   // discards an uncommitted file
    DurableFile(const DurableFile &) = delete;
    DurableFile &operator=(const DurableFile &) = delete;

    // False too for a target whose name the system refuses (nameRefused()).
    bool open();
    bool write(const char *data, qint64 size);
    bool restart();   // empties the temporary file for a new attempt
    bool commit();
    void discard();

    qint64 size() const { return m_written; }
    int systemError() const { return m_errno; }   // errno of the first failure
    // The target's name is one the system refuses: errorString() says why.
    bool nameRefused() const { return !m_nameProblem.isEmpty(); }
    QString errorString() const;

    // Temporary files end in this, so a leftover one is recognisable.
    static constexpr const char *TemporarySuffix = ".part";

private:
    struct Behind;
    bool fail(int error);
    bool writeNow(const char *data, qint64 size);   // on the writing thread
    bool writtenBehind();   // waits for what was handed over; false if a write failed
    void stopWritingBehind();

    QString m_target;
    QString m_tempPath;
    Platform::NativeFile m_file;
    qint64 m_written = 0;
    qint64 m_flushedUpTo = 0;
    int m_errno = 0;
    QString m_nameProblem;
    Writes m_writes = Writes::Inline;
    std::unique_ptr<Behind> m_behind;   // while open, with Writes::Behind
};
