#pragma once
// What the RINEX benchmarks share: sinks and sources over descriptors,
// writing files plain and gzipped, the memory peak, and the multi-GNSS sky
// of a 1 s receiver.
#include "core/unpack/CrinexDecoder.h"

#include "RinexTestWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <zlib.h>

#include <unistd.h>

namespace bench {

using namespace Qt::StringLiterals;

class DiscardSink : public ByteSink {
public:
    bool write(const char *, qint64 size) override
    {
        bytes += size;
        return true;
    }
    qint64 bytes = 0;
};

class FdSource : public ByteSource {
public:
    explicit FdSource(int fd) : m_fd(fd) {}
    qint64 read(char *buffer, qint64 capacity) override { return ::read(m_fd, buffer, size_t(capacity)); }

private:
    int m_fd;
};

inline double Mb(qint64 bytes) { return double(bytes) / 1e6; }

// Starts the peak (VmHWM) afresh at the present resident size.
inline bool ResetPeak()
{
    QFile clear(u"/proc/self/clear_refs"_s);
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

inline bool WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

inline bool WriteGzip(const QString &path, const QByteArray &bytes)
{
    gzFile out = gzopen(QFile::encodeName(path).constData(), "wb6");
    if (!out)
        return false;
    const bool ok = gzwrite(out, bytes.constData(), unsigned(bytes.size())) == int(bytes.size());
    return gzclose(out) == Z_OK && ok;
}

// A receiver at 1 s tracking GPS, GLONASS, Galileo and BeiDou.
inline rinex::SkyOptions OneSecondSky(unsigned seed, int epochs)
{
    rinex::SkyOptions sky;
    sky.version = 3;
    sky.epochs = epochs;
    sky.interval = 1;
    sky.seed = seed;
    sky.missingRate = 0.003;
    sky.visibleShare = 0.4;
    sky.systems = {
        {'G', {"C1C", "L1C", "D1C", "S1C", "C2W", "L2W", "C5Q", "L5Q"}},
        {'R', {"C1C", "L1C", "C2P", "L2P"}},
        {'E', {"C1C", "L1C", "S1C", "C5Q", "L5Q", "C7Q", "L7Q"}},
        {'C', {"C2I", "L2I", "C7I", "L7I"}},
    };
    sky.satellites = {32, 24, 28, 35};
    return sky;
}

} // namespace bench
