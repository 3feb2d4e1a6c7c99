#pragma once

#include <QByteArray>
#include <QFile>

#include <cstring>

// A memory figure of this process from /proc/self/status, in KiB: "VmRSS:"
// (resident now) or "VmHWM:" (the peak). -1 if it cannot be read.
inline qint64 ProcessStatusKiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qsizetype(std::strlen(field))).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}
