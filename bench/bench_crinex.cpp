// How fast Compact RINEX becomes RINEX. The benchmark writes its own day of
// a multi-GNSS receiver (30 s epochs, GPS, GLONASS, Galileo and BeiDou,
// 8 to 20 observables a satellite), compresses it with the tests' encoder,
// then times the decoder alone (output thrown away), UnpackFile on the .crx
// and on the .crx.gz (disk writes and fsync included, warm page cache), and
// the peak memory the unpacking adds to a fresh process.
//
// Usage: vantolo_bench_crinex [--runs N]
//        vantolo_bench_crinex FILE.crx OUT.rnx   (decode one file, timed)
//        vantolo_bench_crinex --write-day FOLDER (only write the day's .crx and .crx.gz,
//                                                 to time vantolo-get descompactar on them)
#include "core/unpack/CrinexDecoder.h"
#include "core/unpack/UnpackFile.h"

#include "CrinexTestEncoder.h"
#include "RinexBench.h"
#include "RinexTestWriter.h"
#include "ProcessMemory.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

using namespace bench;

namespace {

// Writes to a descriptor that the caller opened and still owns: nothing here closes it, DecodeOne
// does.
class FdSink : public ByteSink {
public:
    explicit FdSink(int fd) : m_fd(fd) {}
    bool write(const char *data, qint64 size) override
    {
        // One write call may take less than it was given, so the loop goes on from where it
        // stopped: of 100 bytes with 60 taken, the next call offers the last 40. A result of zero
        // or below ends it with false, and what was already written stays in the file.
        while (size > 0) {
            const ssize_t done = ::write(m_fd, data, size_t(size));
            if (done <= 0)
                return false;
            data += done;
            size -= done;
        }
        return true;
    }

private:
    int m_fd;
};

// Feeds the decoder from memory, so that its timing holds no disk read. The array is kept by
// reference and must outlive the source.
class MemorySource : public ByteSource {
public:
    explicit MemorySource(const QByteArray &bytes) : m_bytes(bytes) {}
    qint64 read(char *buffer, qint64 capacity) override
    {
        // Near the end the chunk shrinks to what is left, then to 0, which tells the reader the
        // input is over. With 10 bytes and a capacity of 4 the calls return 4, 4, 2 and 0.
        const qint64 n = std::min(capacity, m_bytes.size() - m_at);
        std::memcpy(buffer, m_bytes.constData() + m_at, size_t(n));
        m_at += n;
        return n;
    }

private:
    const QByteArray &m_bytes;
    qint64 m_at = 0;
};


// 2880 epochs of 30 s make 86400 s, one full day. The options are all constants, seed included, so
// main can call this again just to print the epoch count.
rinex::SkyOptions ReceiverDay()
{
    rinex::SkyOptions sky;
    sky.version = 3;
    sky.epochs = 2880;
    sky.interval = 30;
    sky.seed = 2024;
    sky.missingRate = 0.003;
    sky.visibleShare = 0.4;
    sky.systems = {
        {'G', {"C1C", "L1C", "D1C", "S1C", "C1W", "L1W", "C2W", "L2W", "D2W", "S2W", "C2L", "L2L", "C5Q", "L5Q", "D5Q", "S5Q"}},
        {'R', {"C1C", "L1C", "D1C", "S1C", "C2P", "L2P", "D2P", "S2P"}},
        {'E', {"C1C", "L1C", "D1C", "S1C", "C5Q", "L5Q", "D5Q", "S5Q", "C7Q", "L7Q", "D7Q", "S7Q", "C8Q", "L8Q", "D8Q",
               "S8Q", "C6C", "L6C", "D6C", "S6C"}},
        {'C', {"C2I", "L2I", "D2I", "S2I", "C7I", "L7I", "D7I", "S7I", "C6I", "L6I", "D6I", "S6I", "C1P", "L1P", "D1P", "S1P"}},
    };
    sky.satellites = {32, 24, 28, 35};
    return sky;
}

// Returns the exit code of the process: 0 when decoded, 1 when the decoder refused the input, 2
// when a file did not open. The output is emptied on opening, before a byte is decoded.
int DecodeOne(const char *input, const char *output)
{
    const int in = ::open(input, O_RDONLY);
    const int out = ::open(output, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0) {
        std::fprintf(stderr, "cannot open %s or %s\n", input, output);
        return 2;
    }
    FdSource source(in);
    FdSink sink(out);
    QElapsedTimer clock;
    clock.start();
    const CrinexResult result = CrinexDecoder::decode(source, sink);
    // Read before the files are closed and the line is printed, so the time covers decoding with
    // its reads and writes. No fsync is asked for here.
    const qint64 ns = clock.nsecsElapsed();
    ::close(in);
    ::close(out);
    // The rate counts the RINEX that comes out, not the smaller input: 200 MB written in 0.5 s
    // prints 400 MB/s.
    std::printf("%s: %s, %.1f MB in %.3f s, %.0f MB/s\n", input,
                result.ok() ? "ok" : qPrintable(result.reason), Mb(result.bytesWritten), double(ns) / 1e9,
                Mb(result.bytesWritten) / (double(ns) / 1e9));
    return result.ok() ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    // The test for the two dashes keeps "--runs 5", also two arguments, from being taken for an
    // input and an output file.
    if (arguments.size() == 2 && !arguments[0].startsWith(u"--"_s))
        return DecodeOne(argv[1], argv[2]);
    // The mode unpackTimed starts in a child process. It comes before the day is made, so the
    // process is still small, and it prints the bare number because the parent reads the whole
    // standard output as the figure.
    if (arguments.size() == 2 && arguments[0] == u"--peak"_s) {
        // The order matters: the resident size is noted, the peak is pulled down to it, and then
        // the unpacking raises the peak. A start of 20480 KiB and a peak of 30720 KiB print 10.0.
        const qint64 before = ProcessStatusKiB("VmRSS:");
        if (!ResetPeak())
            return 1;
        if (!UnpackFile(arguments[1]).ok())
            return 1;
        std::printf("%.1f\n", double(ProcessStatusKiB("VmHWM:") - before) / 1024);
        return 0;
    }
    int runs = 5;
    // Text that is no number becomes 0 and is raised to 1, since the best and median below need at
    // least one run.
    if (arguments.size() == 2 && arguments[0] == u"--runs"_s)
        runs = std::max(1, arguments[1].toInt());

    QTemporaryDir temporary;
    const bool writeOnly = arguments.size() == 2 && arguments[0] == u"--write-day"_s;
    const QDir folder(writeOnly ? arguments[1] : temporary.path());
    const QString crx = folder.filePath(u"BENC00BRA_R_20240010000_01D_30S_MO.crx"_s);
    qint64 rinexSize = 0, crinexSize = 0;
    {
        // The block ends the life of the plain RINEX and its decoded copy before the timings; the
        // sizes are what the rest needs.
        QElapsedTimer clock;
        clock.start();
        const QByteArray rinex = rinex::SyntheticRinex(ReceiverDay());
        const QByteArray crinex = EncodeCrinex(rinex);
        rinexSize = rinex.size();
        crinexSize = crinex.size();
        if (!WriteFile(crx, crinex) || !WriteGzip(crx + u".gz"_s, crinex))
            qFatal("cannot write the day's files");
        // The round trip must match byte for byte. The timed runs compare no more than the size,
        // so this is where the content is checked.
        QByteArray check;
        if (!CrinexDecoder::decode(crinex, &check).ok() || check != rinex)
            qFatal("the day does not decode back to its RINEX");
        std::printf("day: %d epochs, RINEX %.1f MB, CRINEX %.1f MB (%.0f%%), .crx.gz %.1f MB; made in %.1f s\n",
                    ReceiverDay().epochs, Mb(rinexSize), Mb(crinexSize), 100.0 * double(crinexSize) / double(rinexSize),
                    Mb(QFileInfo(crx + u".gz"_s).size()), double(clock.elapsed()) / 1000);
    }
    if (writeOnly)
        return 0;

    QFile crxFile(crx);
    if (!crxFile.open(QIODevice::ReadOnly))
        qFatal("cannot read the .crx");
    const QByteArray crinex = crxFile.readAll();
    QList<qint64> decodeNs;
    for (int i = 0; i < runs; ++i) {
        // The source stands at its end after a decode, so each run gets a new one, and a new sink
        // whose count starts at 0.
        MemorySource source(crinex);
        DiscardSink sink;
        QElapsedTimer clock;
        clock.start();
        const CrinexResult result = CrinexDecoder::decode(source, sink);
        decodeNs << clock.nsecsElapsed();
        if (!result.ok() || sink.bytes != rinexSize)
            qFatal("decoding failed: %s", qPrintable(result.reason));
    }
    // Sorted, the first time is the best and the middle one the median: index 2 of 5 runs. With an
    // even count it is the upper of the two middle ones.
    std::sort(decodeNs.begin(), decodeNs.end());
    const double best = double(decodeNs.first()) / 1e9, median = double(decodeNs[decodeNs.size() / 2]) / 1e9;
    std::printf("decoder, memory to nothing: best %.3f s (%.0f MB/s of RINEX), median %.3f s (%.0f MB/s)\n", best,
                Mb(rinexSize) / best, median, Mb(rinexSize) / median);

    // Times UnpackFile on one path for the set number of runs, then has a child measure the
    // memory. The rate divides the RINEX size by the median for both inputs, so the .crx and
    // .crx.gz lines can be compared.
    auto unpackTimed = [&](const QString &path, const char *what) {
        QList<qint64> ms;
        for (int i = 0; i < runs; ++i) {
            QElapsedTimer clock;
            clock.start();
            const UnpackResult result = UnpackFile(path);
            ms << clock.elapsed();
            if (!result.ok())
                qFatal("%s: %s", what, qPrintable(result.reason));
        }
        std::sort(ms.begin(), ms.end());
        // The memory in a fresh process, where no freed heap hides it.
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {u"--peak"_s, path});
        // A child that fails prints nothing, and the empty answer shows as "?" in the line below
        // instead of stopping the benchmark.
        child.waitForFinished(120000);
        const QByteArray peak = child.readAllStandardOutput().trimmed();
        std::printf("UnpackFile %s: best %lld ms, median %lld ms (%.0f MB/s of RINEX); peak memory added %s MB\n", what,
                    ms.first(), ms[ms.size() / 2], Mb(rinexSize) / (double(ms[ms.size() / 2]) / 1000),
                    peak.isEmpty() ? "?" : peak.constData());
    };
    unpackTimed(crx, ".crx -> .rnx");
    unpackTimed(crx + u".gz"_s, ".crx.gz -> .crx, .rnx");
    return 0;
}
