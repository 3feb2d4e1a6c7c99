#include "core/downloads/FolderLock.h"

#include "core/files/DurableFile.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <cerrno>
#include <cstring>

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
    m_problem.clear();
    const QString name = QDir(m_folder).filePath(lockFileName());
    const QByteArray path = QFile::encodeName(name);
    // The holder removes the file when it lets go: a lock taken on a file
    // that was removed meanwhile is worth nothing, so look again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        // Never through a link: the lock file is the folder's own.
        const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd < 0) {
            // No other run holds this: waiting would wait for ever.
            const int error = errno;
            m_problem = error == ELOOP ? QStringLiteral("o arquivo de trava %1 é um link; apague-o").arg(name)
                                       : QStringLiteral("o arquivo de trava %1 não pode ser aberto (%2); apague-o")
                                             .arg(name, QString::fromLocal8Bit(std::strerror(error)));
            return false;
        }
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

QStringList TemporaryFilesIn(const QString &folder)
{
    return QDir(folder).entryList({u'*' + QLatin1String(DurableFile::TemporarySuffix)},
                                  QDir::Files | QDir::Hidden | QDir::System);
}

int RemoveStaleTemporaryFiles(const QString &folder, const QStringList &names, QStringList *temporaryFiles)
{
    const qsizetype suffixLength = qsizetype(std::strlen(DurableFile::TemporarySuffix));
    const QSet<QString> wanted(names.cbegin(), names.cend());
    // Unpacking writes names after the stored file's ("alar2461.zip" gives
    // "alar2461.16m"): theirs go too.
    QSet<QString> stems;
    for (const QString &name : names) {
        const QString stem = name.section(u'.', 0, 0);
        if (stem.size() >= 4)
            stems.insert(stem);
    }
    QDir dir(folder);
    // One listing of the folder, whatever the number of names.
    QStringList listed = temporaryFiles ? QStringList() : TemporaryFilesIn(folder);
    QStringList &entries = temporaryFiles ? *temporaryFiles : listed;
    const qsizetype before = entries.size();
    entries.removeIf([&](const QString &entry) {
        // name + "." + six characters + ".part"
        const qsizetype nameLength = entry.size() - suffixLength - 7;
        if (nameLength <= 0 || entry.at(nameLength) != u'.')
            return false;
        const QString name = entry.left(nameLength);
        if (!wanted.contains(name) && !stems.contains(name.section(u'.', 0, 0)))
            return false;
        return dir.remove(entry);
    });
    return int(before - entries.size());
}
