#include "core/files/DurableFile.h"

#include <QFileInfo>

#include <cerrno>
#include <cstring>

namespace {

// Starting the disk writes while the rest still arrives leaves the final
// sync little to do.
constexpr qint64 WritebackChunk = 1024 * 1024;

} // namespace

DurableFile::DurableFile(QString targetPath)
    : m_target(std::move(targetPath))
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
    return true;
}

bool DurableFile::write(const char *data, qint64 size)
{
    if (!m_file.isOpen() || m_errno)
        return false;
    if (!m_file.writeAll(data, size))
        return fail(m_file.error());
    m_written += size;
    if (m_written - m_flushedUpTo >= WritebackChunk) {
        m_file.startWriteBack(m_flushedUpTo, m_written - m_flushedUpTo);
        m_flushedUpTo = m_written;
    }
    return true;
}

bool DurableFile::restart()
{
    if (!m_file.isOpen())
        return false;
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
