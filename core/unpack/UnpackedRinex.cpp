#include "core/unpack/UnpackedRinex.h"

#include <QByteArrayList>
#include <algorithm>
#include <QFile>
#include <QRegularExpression>

namespace {

// A header of more is no header; an epoch of more is none either (one of
// 100 satellites in RINEX 3 takes some 30 KB).
constexpr qint64 MaxHeaderBytes = qint64(4) << 20;
constexpr qint64 TailBytes = 256 * 1024;

struct HeaderFacts {
    int version = 0;
    int types = 0;   // RINEX 2: observation types
};

bool ReadHeader(QFile &file, HeaderFacts *facts)
{
    while (file.pos() < MaxHeaderBytes) {
        const QByteArray line = file.readLine(4096);
        if (line.isEmpty() || !line.endsWith('\n'))
            return false;
        const QByteArray label = line.mid(60).trimmed();
        if (label == "RINEX VERSION / TYPE")
            facts->version = int(line.left(9).trimmed().toDouble());
        else if (label == "# / TYPES OF OBSERV" && facts->types == 0)
            facts->types = line.left(6).trimmed().toInt();
        else if (label == "END OF HEADER")
            return facts->version >= 3 ? facts->version <= 4 : facts->version == 2 && facts->types > 0;
    }
    return false;
}

// The lines after which the last epoch record should end, from its epoch line.
qsizetype LinesOfRecord(const QByteArray &epochLine, const HeaderFacts &facts)
{
    if (facts.version >= 3) {
        return epochLine.mid(32, 3).trimmed().toInt();
    }
    const int flag = epochLine.at(28) - '0';
    const int count = epochLine.mid(29, 3).trimmed().toInt();
    if (flag >= 2 && flag <= 5)
        return count;   // special records
    const int continuation = count > 12 ? (count - 1) / 12 : 0;
    return continuation + qsizetype(count) * ((facts.types + 4) / 5);
}

bool IsEpochLine(const QByteArray &line, const HeaderFacts &facts)
{
    if (facts.version >= 3)
        return line.startsWith('>') && line.size() >= 35;
    // " 24  1  1  0  0  0.0000000  0 12G01...", or an event's blank time:
    // an observation line never has a point in column 19 nor a digit
    // alone in column 29.
    static const QRegularExpression epoch(QStringLiteral("^ [ \\d]\\d [ \\d]\\d [ \\d]\\d [ \\d]\\d [ \\d]\\d[ \\d]{2}\\d\\.\\d{7}  [0-6][ \\d]{2}\\d"));
    static const QRegularExpression event(QStringLiteral("^ {28}[2-5][ \\d]{2}\\d"));
    const QString text = QString::fromLatin1(line.left(32));
    return epoch.match(text).hasMatch() || event.match(text).hasMatch();
}

} // namespace

bool ObservationFileLooksWhole(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() <= 0)
        return false;
    HeaderFacts facts;
    if (!ReadHeader(file, &facts))
        return false;
    const qint64 bodyStart = file.pos();
    const qint64 size = file.size();
    if (size == bodyStart)
        return true;   // a header and no epoch, as its archive had it
    const qint64 tailStart = std::max(bodyStart, size - TailBytes);
    if (!file.seek(tailStart))
        return false;
    QByteArray tail = file.read(size - tailStart);
    if (tail.size() != size - tailStart || !tail.endsWith('\n'))
        return false;
    tail.chop(1);
    QByteArrayList lines = tail.split('\n');
    if (tailStart > bodyStart)
        lines.removeFirst();   // begun mid-line
    for (QByteArray &line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
    }
    for (qsizetype at = lines.size() - 1; at >= 0; --at) {
        if (IsEpochLine(lines[at], facts))
            return lines.size() - 1 - at == LinesOfRecord(lines[at], facts);
    }
    return false;
}
