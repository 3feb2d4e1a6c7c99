#include "core/downloads/FolderLock.h"

#include "core/files/DurableFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <cstring>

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
    if (m_lock.isHeld())
        return true;
    m_problem.clear();
    const QString name = QDir(m_folder).filePath(lockFileName());
    // The holder removes the file when it lets go: a lock taken on a file
    // that was removed meanwhile is worth nothing, so look again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        switch (m_lock.lock(name, Platform::FileLock::Wait::No, 0644)) {
        case Platform::FileLock::Outcome::Busy:
            return false;
        case Platform::FileLock::Outcome::IsLink:
            // No other run holds this: waiting would wait for ever.
            m_problem = QStringLiteral("o arquivo de trava %1 é um link; apague-o").arg(name);
            return false;
        case Platform::FileLock::Outcome::Failed: {
            const QString reason = QString::fromLocal8Bit(std::strerror(m_lock.error()));
            // Only a file that is there can be in the way; else the folder refuses to be written.
            m_problem = QFileInfo::exists(name)
                ? QStringLiteral("o arquivo de trava %1 não pode ser aberto (%2); apague-o").arg(name, reason)
                : QStringLiteral("não é possível gravar na pasta de destino %1 (%2)")
                      .arg(QDir::toNativeSeparators(m_folder), reason);
            return false;
        }
        case Platform::FileLock::Outcome::Locked:
            break;
        }
        if (m_lock.stillNamed())
            return true;
        m_lock.release();
    }
    return false;
}

void FolderLock::unlock()
{
    // Removed first, while still held, so that no folder keeps the file.
    m_lock.removeAndRelease();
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
