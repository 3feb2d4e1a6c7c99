// How fast a survey session is spliced from its observation files, and
// that its memory does not grow with the session. The benchmark writes two
// hours of a multi-GNSS receiver at 1 s (GPS, GLONASS, Galileo, BeiDou),
// then times reading the file through (the floor: the splice reads every
// byte) and splicing sessions of 30 and 90 minutes out of it, disk writes
// included, with the peak memory each adds.
//
// Usage: vantolo_bench_splice [--runs N]
//        vantolo_bench_splice --splice-only FILE MINUTES   (one splice in a fresh process: its peak memory)
#include "core/session/RinexSplice.h"

#include "ProcessMemory.h"
#include "RinexTestWriter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimeZone>

#include <algorithm>
#include <cstdio>

namespace {

rinex::SkyOptions TwoHoursAtOneSecond()
{
    rinex::SkyOptions sky;
    sky.version = 3;
    sky.epochs = 7200;
    sky.interval = 1;
    sky.seed = 2025;
    sky.missingRate = 0.003;
    sky.visibleShare = 0.4;
    sky.systems = {
        {'G', {"C1C", "L1C", "D1C", "S1C", "C2W", "L2W", "D2W", "S2W", "C5Q", "L5Q", "D5Q", "S5Q"}},
        {'R', {"C1C", "L1C", "D1C", "S1C", "C2P", "L2P", "D2P", "S2P"}},
        {'E', {"C1C", "L1C", "D1C", "S1C", "C5Q", "L5Q", "D5Q", "S5Q", "C7Q", "L7Q", "D7Q", "S7Q"}},
        {'C', {"C2I", "L2I", "D2I", "S2I", "C7I", "L7I", "D7I", "S7I"}},
    };
    sky.satellites = {32, 24, 28, 35};
    return sky;
}

qint64 Median(QList<qint64> values)
{
    std::sort(values.begin(), values.end());
    return values.value(values.size() / 2);
}

} // namespace

SpliceResult SpliceMinutes(const QString &source, int minutes, const QString &output)
{
    SpliceRequest request;
    request.sources = {source};
    request.start = QDateTime(QDate(2024, 1, 1), QTime(0, 15), QTimeZone::utc());
    request.end = request.start.addSecs(minutes * 60);
    request.outputPath = output;
    return SpliceObservations(request);
}

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    int runs = 3;
    const QStringList args = application.arguments();
    if (args.size() == 4 && args[1] == QLatin1String("--splice-only")) {
        const SpliceResult result = SpliceMinutes(args[2], args[3].toInt(), args[2] + QStringLiteral(".session"));
        std::printf("%lld\n", result.ok() ? ProcessStatusKiB("VmHWM:") : -1);
        return result.ok() ? 0 : 1;
    }
    for (qsizetype i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--runs") && i + 1 < args.size())
            runs = qMax(1, args[++i].toInt());
    }
    QTemporaryDir folder;
    const QString source = folder.filePath(QStringLiteral("RECV00BRA_R_20240010000_02H_01S_MO.rnx"));
    {
        QFile file(source);
        const QByteArray text = rinex::SyntheticRinex(TwoHoursAtOneSecond());
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size()) {
            std::fprintf(stderr, "cannot write the source\n");
            return 1;
        }
        std::printf("source: 2 h at 1 s, %.1f MB of RINEX 3\n", text.size() / 1e6);
    }
    QList<qint64> readMs;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer clock;
        clock.start();
        QFile file(source);
        file.open(QIODevice::ReadOnly);
        char buffer[65536];
        while (file.read(buffer, sizeof buffer) > 0) {
        }
        readMs << clock.elapsed();
    }
    std::printf("reading it through: %lld ms (median of %d)\n", Median(readMs), runs);
    const double megabytes = QFileInfo(source).size() / 1e6;
    for (const int minutes : {30, 90}) {
        QList<qint64> spliceMs;
        qint64 epochs = 0;
        for (int run = 0; run < runs; ++run) {
            QElapsedTimer clock;
            clock.start();
            const SpliceResult result = SpliceMinutes(source, minutes, folder.filePath(QStringLiteral("session.rnx")));
            spliceMs << clock.elapsed();
            if (!result.ok()) {
                std::fprintf(stderr, "splice failed: %s\n", qPrintable(result.error));
                return 1;
            }
            epochs = result.epochs;
        }
        // The peak of a process that does nothing but that one splice.
        QProcess child;
        child.start(application.applicationFilePath(),
                    {QStringLiteral("--splice-only"), source, QString::number(minutes)});
        child.waitForFinished(120000);
        const qint64 peakKiB = child.readAllStandardOutput().trimmed().toLongLong();
        const qint64 median = Median(spliceMs);
        std::printf("session of %d min (%lld epochs): %lld ms (median of %d), %.0f MB of RINEX read a second; "
                    "a process doing only it peaks at %.1f MB\n",
                    minutes, epochs, median, runs, megabytes / qMax<qint64>(1, median) * 1000.0, peakKiB / 1024.0);
    }
    return 0;
}
