// How fast the rover's observation file is read. The benchmark writes its
// own rover day at 1 s (multi-GNSS, RINEX 3, Compact RINEX and its .gz),
// then times ReadRoverFile on the .crx and the .crx.gz against the Compact
// RINEX decoder alone on the same .crx (output thrown away) and UnpackFile,
// and the peak memory the reading adds to a fresh process, for the day and
// for an hour of it: what does not grow with the file.
//
// Usage: vantolo_bench_rover [--runs N] [--hours H]
#include "core/session/RoverFile.h"
#include "core/unpack/CrinexDecoder.h"
#include "core/unpack/UnpackFile.h"

#include "CrinexTestEncoder.h"
#include "ProcessMemory.h"
#include "RinexBench.h"
#include "RinexTestWriter.h"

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


// Runs this program again with --peak, since this process has already held a whole day in memory
// and its own peak would hide the reader's. The child prints nothing when the reading fails, and
// that becomes "?".
QString PeakOf(const QString &path)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {u"--peak"_s, path});
    child.waitForFinished(600000);
    const QByteArray peak = child.readAllStandardOutput().trimmed();
    return peak.isEmpty() ? u"?"_s : QString::fromLatin1(peak);
}

// Writes the .crx and, beside it, the .crx.gz, and returns the path of the first; callers add
// ".gz" for the second. One epoch a second makes 86400 epochs for 24 hours and 3600 for one. The
// RINEX itself is not stored, but its size goes out through rinexSize for the rates.
QString WriteDay(const QDir &folder, const QString &name, int hours, qint64 *rinexSize)
{
    const QByteArray rinex = rinex::SyntheticRinex(OneSecondSky(7, hours * 3600));
    const QByteArray crinex = EncodeCrinex(rinex);
    *rinexSize = rinex.size();
    const QString path = folder.filePath(name);
    QFile file(path);
    // The file is closed when the function returns, so its last buffered bytes are written out
    // before a caller opens the path.
    if (!file.open(QIODevice::WriteOnly) || file.write(crinex) != crinex.size() || !WriteGzip(path + u".gz"_s, crinex))
        qFatal("cannot write the rover's files");
    std::printf("%d h at 1 s: RINEX %.1f MB, CRINEX %.1f MB, .crx.gz %.1f MB\n", hours, Mb(rinex.size()),
                Mb(crinex.size()), Mb(QFileInfo(path + u".gz"_s).size()));
    return path;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    // Handled before any file is made, so the starting size is that of a nearly empty process.
    if (arguments.size() == 2 && arguments[0] == u"--peak"_s) {
        const qint64 before = ProcessStatusKiB("VmRSS:");
        if (!ResetPeak())
            return 1;
        // The result is dropped at once, but the peak stays at its highest mark and can still be
        // read afterwards.
        if (!ReadRoverFile(arguments[1]).ok())
            return 1;
        std::printf("%.1f\n", double(ProcessStatusKiB("VmHWM:") - before) / 1024);
        return 0;
    }
    int runs = 3, hours = 24;
    // Arguments are taken in pairs; an unknown pair or a single one left over is ignored. Hours
    // are held to 1 to 24, so 30 becomes 24 and text becomes 1.
    for (int i = 0; i + 1 < arguments.size(); i += 2) {
        if (arguments[i] == u"--runs"_s)
            runs = std::max(1, arguments[i + 1].toInt());
        else if (arguments[i] == u"--hours"_s)
            hours = std::clamp(arguments[i + 1].toInt(), 1, 24);
    }
    QTemporaryDir temporary;
    const QDir folder(temporary.path());
    qint64 rinexSize = 0, hourSize = 0;
    const QString day = WriteDay(folder, u"ROVR00BRA_R_20240010000_01D_01S_MO.crx"_s, hours, &rinexSize);
    const QString hour = WriteDay(folder, u"ROVR00BRA_R_20240010000_01H_01S_MO.crx"_s, 1, &hourSize);

    // Runs the work, prints its best and median, and returns the median for the ratios at the end.
    // The rate always uses the RINEX size of the day, so the work passed in must handle the day's
    // file and not the hour's.
    const auto timed = [&](const char *what, const std::function<void()> &work) {
        QList<qint64> ms;
        for (int i = 0; i < runs; ++i) {
            QElapsedTimer clock;
            clock.start();
            work();
            ms << clock.elapsed();
        }
        std::sort(ms.begin(), ms.end());
        std::printf("%s: best %lld ms, median %lld ms (%.0f MB/s of RINEX)\n", what, ms.first(), ms[ms.size() / 2],
                    Mb(rinexSize) / (double(ms[ms.size() / 2]) / 1000));
        return ms[ms.size() / 2];
    };
    const qint64 decoder = timed("CrinexDecoder on the .crx, output discarded", [&] {
        // Opened anew in each run, because a decode leaves the descriptor at the end of the file.
        const int fd = ::open(QFile::encodeName(day).constData(), O_RDONLY);
        FdSource source(fd);
        DiscardSink sink;
        if (!CrinexDecoder::decode(source, sink).ok())
            qFatal("the day does not decode");
        ::close(fd);
    });
    const qint64 unpacked = timed("UnpackFile on the .crx (to .rnx on disk)", [&] {
        if (!UnpackFile(day).ok())
            qFatal("the day does not unpack");
        // Removed so that the next run writes the .rnx afresh; the removal counts in the time.
        QFile::remove(folder.filePath(u"ROVR00BRA_R_20240010000_01D_01S_MO.rnx"_s));
    });
    qint64 epochs = 0;
    const qint64 reader = timed("ReadRoverFile on the .crx", [&] {
        const RoverFile rover = ReadRoverFile(day);
        if (!rover.ok())
            qFatal("%s", qPrintable(rover.reason));
        // Carried out through the capture, since timed hands back nothing but the median.
        epochs = rover.epochs;
    });
    timed("ReadRoverFile on the .crx.gz", [&] {
        if (!ReadRoverFile(day + u".gz"_s).ok())
            qFatal("the .crx.gz does not read");
    });
    // The ratios compare medians: 600 ms of reading against 500 ms of decoding print 1.20. The
    // lower bound of 1 ms keeps a very short run from dividing by zero.
    std::printf("%lld epochs; reading / decoding alone: %.2f; reading / unpacking: %.2f\n", epochs,
                double(reader) / double(std::max<qint64>(decoder, 1)), double(reader) / double(std::max<qint64>(unpacked, 1)));
    // Three children, one for each file. Similar figures for the day and the hour show memory that
    // does not grow with the file. The temporary folder is removed when main returns, after the
    // children have read from it.
    std::printf("peak memory added: %s MB for %d h, %s MB for 1 h; .crx.gz %s MB\n", qPrintable(PeakOf(day)), hours,
                qPrintable(PeakOf(hour)), qPrintable(PeakOf(day + u".gz"_s)));
    return 0;
}
