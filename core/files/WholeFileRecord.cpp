#include "core/files/WholeFileRecord.h"

#include "core/files/DurableFile.h"
#include "core/files/WholeFileCheck.h"
#include "core/platform/Platform.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <vector>

namespace {

constexpr qint64 KeptSeconds = 400LL * 24 * 3600;
// Some years of daily files of the whole network: about 13 MB of record.
constexpr int KeptEntries = 200000;
constexpr qint64 ReadLines = 250000;

} // namespace

QString WholeFileRecord::defaultRecordFile()
{
    return Platform::UserCacheFolder() + QStringLiteral("/Vantolo/arquivos-inteiros.txt");
}

WholeFileRecord::WholeFileRecord(QString recordFile)
    : m_recordFile(std::move(recordFile))
{
    m_files = read(m_recordFile);
}

// One file a line: device inode size modified-ns changed-ns checked-at.
QHash<WholeFileRecord::Key, WholeFileRecord::Stamp> WholeFileRecord::read(const QString &recordFile)
{
    QHash<Key, Stamp> files;
    QFile file(recordFile);
    if (!file.open(QIODevice::ReadOnly))
        return files;
    // A record of any size costs bounded time and memory: past the bound,
    // the rest is only files to read through again.
    for (qint64 lines = 0; !file.atEnd() && lines < ReadLines; ++lines) {
        const QList<QByteArray> fields = file.readLine(256).trimmed().split(' ');
        if (fields.size() != 6)
            continue;
        bool ok[6] = {};
        const Key key{fields[0].toULongLong(&ok[0]), fields[1].toULongLong(&ok[1])};
        const Stamp stamp{fields[2].toLongLong(&ok[2]), fields[3].toLongLong(&ok[3]), fields[4].toLongLong(&ok[4]),
                          fields[5].toLongLong(&ok[5])};
        if (std::all_of(std::begin(ok), std::end(ok), [](bool b) { return b; }))
            files.insert(key, stamp);
    }
    return files;
}

bool WholeFileRecord::isWhole(const QString &path)
{
    const std::optional<Platform::FileStamp> before = Platform::StampOf(path);
    if (!before)
        return false;
    const Key key{before->volume, before->index};
    const Stamp now{before->size, before->modifiedNs, before->changedNs, QDateTime::currentSecsSinceEpoch()};
    if (before->changeTracked) {
        const std::lock_guard<std::mutex> lock(m_mutex);
        const auto known = m_files.constFind(key);
        if (known != m_files.constEnd() && known->size == now.size && known->modifiedNs == now.modifiedNs
            && known->changedNs == now.changedNs)
            return true;
    }
    if (!WholeFileCheck::isWholeFile(path))
        return false;
    // Remembered only when nothing touched the file while it was read.
    const std::optional<Platform::FileStamp> after = Platform::StampOf(path);
    if (before->changeTracked && after && after->index == before->index && after->changedNs == now.changedNs) {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_files.insert(key, now);
        m_changed = true;
    }
    return true;
}

bool WholeFileRecord::save()
{
    const std::lock_guard<std::mutex> guard(m_mutex);
    if (!m_changed)
        return true;
    if (!QDir().mkpath(QFileInfo(m_recordFile).absolutePath()))
        return false;
    // Another run may be saving its own files: one at a time, each adding
    // to what the other wrote rather than replacing it.
    Platform::FileLock lock;
    if (lock.lock(m_recordFile + QStringLiteral(".lock"), Platform::FileLock::Wait::Yes, 0600)
        != Platform::FileLock::Outcome::Locked)
        return false;
    QHash<Key, Stamp> merged = read(m_recordFile);
    for (auto it = m_files.cbegin(); it != m_files.cend(); ++it) {
        const auto there = merged.constFind(it.key());
        if (there == merged.constEnd() || there->checkedAt <= it->checkedAt)
            merged.insert(it.key(), *it);
    }
    // The files checked in the last 400 days, the newest KeptEntries of them.
    const qint64 oldest = QDateTime::currentSecsSinceEpoch() - KeptSeconds;
    std::vector<std::pair<Key, Stamp>> kept;
    kept.reserve(size_t(merged.size()));
    for (auto it = merged.cbegin(); it != merged.cend(); ++it) {
        if (it->checkedAt >= oldest)
            kept.emplace_back(it.key(), *it);
    }
    if (kept.size() > size_t(KeptEntries)) {
        std::nth_element(kept.begin(), kept.begin() + KeptEntries, kept.end(),
                         [](const auto &a, const auto &b) { return a.second.checkedAt > b.second.checkedAt; });
        kept.resize(size_t(KeptEntries));
    }
    QByteArray text;
    text.reserve(qsizetype(kept.size()) * 64);
    for (const auto &[key, stamp] : kept) {
        text += QByteArray::number(key.first) + ' ' + QByteArray::number(key.second) + ' '
            + QByteArray::number(stamp.size) + ' ' + QByteArray::number(stamp.modifiedNs) + ' '
            + QByteArray::number(stamp.changedNs) + ' ' + QByteArray::number(stamp.checkedAt) + '\n';
    }
    DurableFile file(m_recordFile);
    const bool saved = file.open() && file.write(text.constData(), text.size()) && file.commit();
    lock.release();
    if (saved)
        m_changed = false;
    return saved;
}
