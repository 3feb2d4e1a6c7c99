#include "core/files/DurableFile.h"

#include <QByteArray>
#include <QFileInfo>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

namespace {

// Starting the disk writes while the rest still arrives leaves the final
// sync little to do.
constexpr qint64 WritebackChunk = 1024 * 1024;
// Bytes handed to the writing thread at a time, and at most waiting for it:
// a disk slower than the network holds the caller back there.
constexpr qsizetype BehindChunk = 256 * 1024;
constexpr qint64 MostWaitingBytes = 8 * 1024 * 1024;

} // namespace

// The bytes handed over, and the thread that writes them in order.
struct DurableFile::Behind {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<QByteArray> chunks;   // handed over, not yet written
    qint64 waitingBytes = 0;
    bool writing = false;            // the thread holds a chunk
    bool stopping = false;
    int error = 0;                   // errno of the first write that failed
    QByteArray gathering;            // the caller's next chunk
    QByteArray spare;                // a written chunk's memory, for the next one
    // The writing thread's own, reset while it is idle.
    qint64 onDisk = 0;
    qint64 writtenBackUpTo = 0;
    std::thread thread;
};

DurableFile::DurableFile(QString targetPath, Writes writes)
    : m_target(std::move(targetPath))
    , m_writes(writes)
{
}

DurableFile::~DurableFile()
{
    discard();
}

bool DurableFile::fail(int error)
{
    if (m_errno == 0)
        m_errno = error ? error : EIO;
    return false;
}

bool DurableFile::open()
{
    discard();
    m_errno = 0;
    // A name the system would change or refuse (a Windows device name, say)
    // never gets near the disk.
    m_nameProblem = Platform::FileNameProblem(QFileInfo(m_target).fileName());
    if (!m_nameProblem.isEmpty())
        return fail(EINVAL);
    if (!m_file.createUnique(m_target + QStringLiteral("."), QLatin1String(TemporarySuffix), &m_tempPath))
        return fail(m_file.error());
    if (m_writes == Writes::Behind) {
        m_behind = std::make_unique<Behind>();
        m_behind->thread = std::thread([this, behind = m_behind.get()] {
            std::unique_lock<std::mutex> lock(behind->mutex);
            for (;;) {
                behind->changed.wait(lock, [behind] { return behind->stopping || !behind->chunks.empty(); });
                if (behind->chunks.empty())
                    return;   // stopping, and everything handed over is written
                QByteArray chunk = std::move(behind->chunks.front());
                behind->chunks.pop_front();
                behind->writing = true;
                const bool failedBefore = behind->error != 0;
                lock.unlock();
                // After a failed write the rest is dropped: the file is lost anyway.
                const bool written = failedBefore || writeNow(chunk.constData(), chunk.size());
                lock.lock();
                if (!written && behind->error == 0)
                    behind->error = m_file.error() ? m_file.error() : EIO;
                behind->waitingBytes -= chunk.size();
                if (behind->spare.isNull()) {
                    chunk.resize(0);   // keeps its capacity
                    behind->spare = std::move(chunk);
                }
                behind->writing = false;
                behind->changed.notify_all();
            }
        });
    }
    return true;
}

// On the writing thread, while the caller waits for it or writes nothing
// to the file itself.
bool DurableFile::writeNow(const char *data, qint64 size)
{
    Behind &behind = *m_behind;
    if (!m_file.writeAll(data, size))
        return false;
    behind.onDisk += size;
    if (behind.onDisk - behind.writtenBackUpTo >= WritebackChunk) {
        m_file.startWriteBack(behind.writtenBackUpTo, behind.onDisk - behind.writtenBackUpTo);
        behind.writtenBackUpTo = behind.onDisk;
    }
    return true;
}

bool DurableFile::write(const char *data, qint64 size)
{
    if (!m_file.isOpen() || m_errno)
        return false;
    if (!m_behind) {
        if (!m_file.writeAll(data, size))
            return fail(m_file.error());
        m_written += size;
        if (m_written - m_flushedUpTo >= WritebackChunk) {
            m_file.startWriteBack(m_flushedUpTo, m_written - m_flushedUpTo);
            m_flushedUpTo = m_written;
        }
        return true;
    }
    Behind &behind = *m_behind;
    behind.gathering.append(data, qsizetype(size));
    m_written += size;
    if (behind.gathering.size() < BehindChunk)
        return true;
    std::unique_lock<std::mutex> lock(behind.mutex);
    if (behind.error)
        return fail(behind.error);
    behind.changed.wait(lock, [&behind] { return behind.waitingBytes < MostWaitingBytes || behind.error; });
    behind.waitingBytes += behind.gathering.size();
    behind.chunks.push_back(std::exchange(behind.gathering, std::exchange(behind.spare, QByteArray())));
    // Memory already touched, where there is some: no page faults on the worker.
    behind.gathering.reserve(BehindChunk + 64 * 1024);
    behind.changed.notify_all();
    return true;
}

bool DurableFile::writtenBehind()
{
    if (!m_behind)
        return true;
    Behind &behind = *m_behind;
    std::unique_lock<std::mutex> lock(behind.mutex);
    if (!behind.gathering.isEmpty()) {
        behind.waitingBytes += behind.gathering.size();
        behind.chunks.push_back(std::exchange(behind.gathering, QByteArray()));
        behind.changed.notify_all();
    }
    behind.changed.wait(lock, [&behind] { return behind.chunks.empty() && !behind.writing; });
    return behind.error ? fail(behind.error) : true;
}

void DurableFile::stopWritingBehind()
{
    if (!m_behind)
        return;
    {
        std::lock_guard<std::mutex> lock(m_behind->mutex);
        m_behind->stopping = true;
        m_behind->chunks.clear();   // the file is given up: what is left is not written
        m_behind->waitingBytes = 0;
    }
    m_behind->changed.notify_all();
    m_behind->thread.join();
    m_behind.reset();
}

bool DurableFile::restart()
{
    if (!m_file.isOpen())
        return false;
    if (m_behind) {
        writtenBehind();
        std::lock_guard<std::mutex> lock(m_behind->mutex);
        m_behind->error = 0;
        m_behind->onDisk = 0;
        m_behind->writtenBackUpTo = 0;
    }
    m_errno = 0;
    if (!m_file.truncate())
        return fail(m_file.error());
    m_written = 0;
    m_flushedUpTo = 0;
    return true;
}

bool DurableFile::commit()
{
    if (!m_file.isOpen() || m_errno)
        return false;
    const bool allWritten = writtenBehind();
    stopWritingBehind();
    if (!allWritten)
        return false;
    if (!m_file.syncData())
        return fail(m_file.error());
    // From here the temporary file outlives its handle until it is renamed.
    if (!m_file.keep() || !m_file.close()) {
        fail(m_file.error());
        m_file.close();
        Platform::RemoveFile(m_tempPath);
        m_tempPath.clear();
        return false;
    }
    if (const int error = Platform::RenameOver(m_tempPath, m_target); error != 0) {
        fail(error);
        Platform::RemoveFile(m_tempPath);
        m_tempPath.clear();
        return false;
    }
    m_tempPath.clear();
    return true;
}

void DurableFile::discard()
{
    stopWritingBehind();
    m_file.close();
    if (!m_tempPath.isEmpty()) {
        Platform::RemoveFile(m_tempPath);
        m_tempPath.clear();
    }
    m_written = 0;
    m_flushedUpTo = 0;
}

QString DurableFile::errorString() const
{
    if (!m_nameProblem.isEmpty())
        return m_nameProblem;
    return m_errno ? QString::fromLocal8Bit(std::strerror(m_errno)) : QString();
}
