#include "core/files/DurableFile.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Starting the disk writes while the rest still arrives leaves the final
// sync little to do.
constexpr qint64 WritebackChunk = 1024 * 1024;

void SyncFolderOf(const QByteArray &path)
{
    const QByteArray folder = QFile::encodeName(QFileInfo(QFile::decodeName(path)).absolutePath());
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// umask() both reads and sets the mask, which would race with other
// threads creating files; the kernel also reports it here.
mode_t ProcessUmask()
{
    static const mode_t mask = [] {
        QFile status(QStringLiteral("/proc/self/status"));
        if (status.open(QIODevice::ReadOnly)) {
            for (const QByteArray &line : status.readAll().split('\n')) {
                if (line.startsWith("Umask:")) {
                    bool ok = false;
                    const uint value = line.mid(6).trimmed().toUInt(&ok, 8);
                    if (ok)
                        return mode_t(value);
                }
            }
        }
        return mode_t(022);
    }();
    return mask;
}

} // namespace

DurableFile::DurableFile(QString targetPath)
    : m_target(std::move(targetPath))
{
}

DurableFile::~DurableFile()
{
    discard();
}

bool DurableFile::fail()
{
    if (m_errno == 0)
        m_errno = errno ? errno : EIO;
    return false;
}

bool DurableFile::open()
{
    discard();
    m_errno = 0;
    QByteArray pattern = QFile::encodeName(m_target) + ".XXXXXX" + TemporarySuffix;
    m_fd = ::mkostemps(pattern.data(), int(std::strlen(TemporarySuffix)), O_CLOEXEC);
    if (m_fd < 0)
        return fail();
    m_tempPath = pattern;
    // mkstemp makes the file private; a downloaded file gets the usual mode.
    ::fchmod(m_fd, 0666 & ~ProcessUmask());
    return true;
}

bool DurableFile::write(const char *data, qint64 size)
{
    if (m_fd < 0 || m_errno)
        return false;
    while (size > 0) {
        const ssize_t done = ::write(m_fd, data, size_t(size));
        if (done < 0) {
            if (errno == EINTR)
                continue;
            return fail();
        }
        if (done == 0) {
            errno = ENOSPC;
            return fail();
        }
        data += done;
        size -= done;
        m_written += done;
    }
#ifdef SYNC_FILE_RANGE_WRITE
    if (m_written - m_flushedUpTo >= WritebackChunk) {
        ::sync_file_range(m_fd, m_flushedUpTo, m_written - m_flushedUpTo, SYNC_FILE_RANGE_WRITE);
        m_flushedUpTo = m_written;
    }
#endif
    return true;
}

bool DurableFile::restart()
{
    if (m_fd < 0)
        return false;
    m_errno = 0;
    if (::ftruncate(m_fd, 0) != 0 || ::lseek(m_fd, 0, SEEK_SET) != 0)
        return fail();
    m_written = 0;
    m_flushedUpTo = 0;
    return true;
}

bool DurableFile::commit()
{
    if (m_fd < 0 || m_errno)
        return false;
    if (::fdatasync(m_fd) != 0)
        return fail();
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0) {
        fail();
        ::unlink(m_tempPath.constData());
        m_tempPath.clear();
        return false;
    }
    if (::rename(m_tempPath.constData(), QFile::encodeName(m_target).constData()) != 0) {
        fail();
        ::unlink(m_tempPath.constData());
        m_tempPath.clear();
        return false;
    }
    m_tempPath.clear();
    SyncFolderOf(QFile::encodeName(m_target));
    return true;
}

void DurableFile::discard()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_tempPath.isEmpty()) {
        ::unlink(m_tempPath.constData());
        m_tempPath.clear();
    }
    m_written = 0;
    m_flushedUpTo = 0;
}

QString DurableFile::errorString() const
{
    return m_errno ? QString::fromLocal8Bit(std::strerror(m_errno)) : QString();
}
