#include "core/files/WholeFileRecord.h"

#include "core/files/DurableFile.h"
#include "core/files/WholeFileCheck.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <sys/stat.h>

#include <algorithm>

namespace {

constexpr qint64 KeptSeconds = 400LL * 24 * 3600;

qint64 Nanoseconds(const struct timespec &time)
{
    return qint64(time.tv_sec) * 1000000000LL + time.tv_nsec;
}

} // namespace

QString WholeFileRecord::defaultRecordFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
        + QStringLiteral("/Vantolo/arquivos-inteiros.txt");
}

WholeFileRecord::WholeFileRecord(QString recordFile)
    : m_recordFile(std::move(recordFile))
{
    QFile file(m_recordFile);
    if (!file.open(QIODevice::ReadOnly))
        return;
    // One file a line: device inode size modified-ns changed-ns checked-at.
    while (!file.atEnd()) {
        const QList<QByteArray> fields = file.readLine().trimmed().split(' ');
        if (fields.size() != 6)
            continue;
        bool ok[6] = {};
        const Key key{fields[0].toULongLong(&ok[0]), fields[1].toULongLong(&ok[1])};
        const Stamp stamp{fields[2].toLongLong(&ok[2]), fields[3].toLongLong(&ok[3]), fields[4].toLongLong(&ok[4]),
                          fields[5].toLongLong(&ok[5])};
        if (std::all_of(std::begin(ok), std::end(ok), [](bool b) { return b; }))
            m_files.insert(key, stamp);
    }
}

bool WholeFileRecord::isWhole(const QString &path)
{
    struct stat before {};
    if (::stat(QFile::encodeName(path).constData(), &before) != 0 || !S_ISREG(before.st_mode))
        return false;
    const Key key{quint64(before.st_dev), quint64(before.st_ino)};
    const Stamp now{qint64(before.st_size), Nanoseconds(before.st_mtim), Nanoseconds(before.st_ctim),
                    QDateTime::currentSecsSinceEpoch()};
    const auto known = m_files.constFind(key);
    if (known != m_files.constEnd() && known->size == now.size && known->modifiedNs == now.modifiedNs
        && known->changedNs == now.changedNs)
        return true;
    if (!WholeFileCheck::isWholeFile(path))
        return false;
    // Remembered only when nothing touched the file while it was read.
    struct stat after {};
    if (::stat(QFile::encodeName(path).constData(), &after) == 0 && after.st_ino == before.st_ino
        && Nanoseconds(after.st_ctim) == now.changedNs) {
        m_files.insert(key, now);
        m_changed = true;
    }
    return true;
}

bool WholeFileRecord::save()
{
    if (!m_changed)
        return true;
    if (!QDir().mkpath(QFileInfo(m_recordFile).absolutePath()))
        return false;
    const qint64 oldest = QDateTime::currentSecsSinceEpoch() - KeptSeconds;
    QByteArray text;
    for (auto it = m_files.cbegin(); it != m_files.cend(); ++it) {
        if (it->checkedAt < oldest)
            continue;
        text += QByteArray::number(it.key().first) + ' ' + QByteArray::number(it.key().second) + ' '
            + QByteArray::number(it->size) + ' ' + QByteArray::number(it->modifiedNs) + ' '
            + QByteArray::number(it->changedNs) + ' ' + QByteArray::number(it->checkedAt) + '\n';
    }
    DurableFile file(m_recordFile);
    if (!file.open() || !file.write(text.constData(), text.size()) || !file.commit())
        return false;
    m_changed = false;
    return true;
}
