#include "core/downloads/FolderLock.h"

#include "core/ftp/DurableFile.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

FolderLock::FolderLock(QString folder)
    : m_folder(std::move(folder))
{
}

FolderLock::~FolderLock()
{
    unlock();
}

bool FolderLock::tryLock()
{
    if (m_fd >= 0)
        return true;
    const QByteArray path = QFile::encodeName(QDir(m_folder).filePath(lockFileName()));
    // The holder removes the file when it lets go: a lock taken on a file
    // that was removed meanwhile is worth nothing, so look again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0)
            return false;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            return false;
        }
        struct stat held {};
        struct stat named {};
        if (::fstat(fd, &held) == 0 && ::stat(path.constData(), &named) == 0 && held.st_dev == named.st_dev
            && held.st_ino == named.st_ino) {
            m_fd = fd;
            m_path = path;
            return true;
        }
        ::close(fd);
    }
    return false;
}

void FolderLock::unlock()
{
    if (m_fd >= 0) {
        // Removed first, while still held, so that no folder keeps the file.
        ::unlink(m_path.constData());
        ::close(m_fd);
        m_fd = -1;
    }
}

int RemoveStaleTemporaryFiles(const QString &folder, const QStringList &names)
{
    const QString suffix = QLatin1String(DurableFile::TemporarySuffix);
    const QSet<QString> wanted(names.cbegin(), names.cend());
    QDir dir(folder);
    int removed = 0;
    // One listing of the folder, whatever the number of names.
    for (const QString &entry : dir.entryList({u'*' + suffix}, QDir::Files | QDir::Hidden | QDir::System)) {
        // name + "." + six characters + ".part"
        const qsizetype nameLength = entry.size() - suffix.size() - 7;
        if (nameLength <= 0 || entry.at(nameLength) != u'.' || !wanted.contains(entry.left(nameLength)))
            continue;
        removed += dir.remove(entry) ? 1 : 0;
    }
    return removed;
}
