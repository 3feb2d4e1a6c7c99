// Compares a DownloadBatch with one curl process fetching the same files
// from the local test FTP server, with and without a reply delay.
//
// Usage: vantolo_bench_fetch [--files N] [--size-mb M] [--runs R] [--verbose]
#include "BenchSupport.h"
#include "BatchWait.h"
#include "ProcessMemory.h"
#include "TestJobs.h"
#include "core/downloads/DownloadBatch.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

using namespace Qt::StringLiterals;

using namespace bench;

namespace {

// Fetches the names once, with a server, log and destination of its own, so that no file or log
// line of an earlier run counts in this one. The caller's root is shared by the runs, which read
// the same fixtures from it.
Run runBatch(const QString &root, const QStringList &names, qint64 size, int delayMs, int cap, bool verbose)
{
    QTemporaryDir logDir, destination;
    FtpTestServer::Options options;
    auto server = startServer(root, delayMs, logDir, &options);

    AppSettings settings;
    settings.rbmcHost = server->host();
    // The same cap goes to connections and to parallel files, so neither setting holds the other
    // back.
    settings.fetch.maxConnectionsPerServer = cap;
    settings.fetch.parallelFiles = cap;
    // The year and day match the end of Folder, where the fixtures were written.
    TestJob job = TestJob::daily(settings, u"2016"_s, u"245"_s);
    job.destinationFolder = destination.path();
    // The names are "<station>2451.zip"; the job adds the day part back.
    for (const QString &name : names)
        job.items.append(TestJob::Item{true, name.chopped(8)});

    Run run;
    {
        // The service starts with the clock: its logins are part of the batch.
        QElapsedTimer clock;
        clock.start();
        TransferService ftp(settings.fetch);
        DownloadBatch batch(ftp);
        // A failed file is reported here and the batch goes on; the size check after the block is
        // what ends the benchmark.
        QObject::connect(&batch, &DownloadBatch::fileFinished, [](const BatchFile &file) {
            if (!file.result.ok())
                std::fprintf(stderr, "%s: %s (%s)\n", qPrintable(file.name), qPrintable(FailureReason(file.result)),
                             qPrintable(file.result.detail));
        });
        if (verbose) {
            QObject::connect(&batch, &DownloadBatch::fileFinished, [](const BatchFile &file) {
                std::printf("  %s\n", qPrintable(file.result.ok() ? DoneLogLine(file.storedName) : ErrorLogLine(file.name)));
            });
        }
        // Started after the signals are connected, so no finished file goes unreported.
        batch.start(job);
        WaitForBatch(batch, -1);
        run.ms = clock.elapsed();
        // Read inside the block, while the service still exists. Its teardown comes after the
        // clock was read and is not part of the time.
        run.wakeUps = ftp.wakeUps();
    }
    if (!allStored(destination.path(), names, size))
        qFatal("the batch did not store every file");
    // The server goes first, so its log is complete when the replies are counted.
    server.reset();
    run.replies = CountServerReplies(options.logFile);
    return run;
}

// What a batch of 150 small files adds to the process.
void measureMemory(int cap)
{
    QTemporaryDir root;
    QStringList names;
    for (int i = 0; i < 150; ++i) {
        // The number is padded to three digits: file 7 is "m0072451.zip". Taking off the last 8
        // characters, "2451.zip", leaves the station "m007" that runBatch needs.
        const QString name = u"m%1"_s.arg(i, 3, 10, QChar(u'0')) + u"2451.zip"_s;
        if (!FtpFixture::writeFile(root.path(), Folder + name, FtpFixture::patternBytes(100 * 1024, i)))
            qFatal("cannot write the fixture");
        names << name;
    }
    // A first batch warms up libcurl, TLS and Qt; the second shows the cost.
    runBatch(root.path(), names.mid(0, 5), 100 * 1024, 0, cap, false);
    const qint64 before = ProcessStatusKiB("VmRSS:");
    runBatch(root.path(), names, 100 * 1024, 0, cap, false);
    // By now the batch, its service and the server object are gone, so the difference is what the
    // process still holds afterwards, not its peak during the transfer.
    const qint64 after = ProcessStatusKiB("VmRSS:");
    std::printf("150 files of 100 KB, cap %d: resident memory %lld KiB before, %lld KiB after (+%lld KiB)\n", cap,
                before, after, after - before);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int files = 20;
    int sizeMb = 2;
    int runs = 3;
    bool verbose = false;
    bool memory = false;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        // An option with a value matches when another argument follows it, and ++i steps over that
        // value. A closing "--files" with nothing after it falls through to the usage text and
        // exit code 2.
        if (args[i] == u"--files" && i + 1 < args.size())
            files = args[++i].toInt();
        else if (args[i] == u"--size-mb" && i + 1 < args.size())
            sizeMb = args[++i].toInt();
        else if (args[i] == u"--runs" && i + 1 < args.size())
            runs = args[++i].toInt();
        else if (args[i] == u"--verbose")
            verbose = true;
        else if (args[i] == u"--memory")
            memory = true;
        else {
            std::fprintf(stderr, "usage: %s [--files N] [--size-mb M] [--runs R] [--verbose] [--memory]\n", argv[0]);
            return 2;
        }
    }
    if (memory) {
        for (const int cap : {1, 2})
            measureMemory(cap);
        return 0;
    }
    // At least one file and one run: the table divides by the file count, and median picks an
    // element from the list of runs.
    files = qMax(1, files);
    runs = qMax(1, runs);
    // Widened before multiplying: 2048 MB is 2147483648 bytes, one more than an int can hold. A
    // negative size becomes 0 and gives empty files.
    const qint64 size = qint64(qMax(0, sizeMb)) * 1024 * 1024;

    QTemporaryDir root;
    QStringList names;
    for (int i = 0; i < files; ++i) {
        const QString name = u"s%1"_s.arg(i, 3, 10, QChar(u'0')) + u"2451.zip"_s;
        if (!FtpFixture::writeFile(root.path(), Folder + name, FtpFixture::patternBytes(size, i)))
            qFatal("cannot write the fixture");
        names << name;
    }

    std::printf("%d files of %d MB, median of %d runs\n", files, sizeMb, runs);
    std::printf("%-8s %4s %16s %16s %14s %14s %14s %14s\n", "delay", "cap", "batch ms best/med",
                "curl ms best/med", "ratio best/med", "batch replies", "curl replies", "wake-ups/s");
    for (const int delayMs : {0, 50}) {
        for (const int cap : {1, 2}) {
            QList<Run> batchRuns, curlRuns;
            // Batch and curl take turns, so a machine that slows down over time weighs on both.
            // The cap does not reach curl, which is simply measured again for each row. The log
            // lines of --verbose appear in the first run alone.
            for (int r = 0; r < runs; ++r) {
                batchRuns << runBatch(root.path(), names, size, delayMs, cap, verbose && r == 0);
                curlRuns << runCurl(root.path(), names, size, delayMs);
            }
            // Chosen by time, and the replies and wake-ups printed are those of that same run, not
            // medians of their own.
            const Run batch = median(batchRuns);
            const Run curl = median(curlRuns);
            const qint64 batchBest = best(batchRuns);
            const qint64 curlBest = best(curlRuns);
            // A ratio below 1 means the batch was faster: 900 ms against 1000 ms gives 0.900.
            // Replies are per file, so 60 for 20 files print 3.00, and 500 wake-ups in 2000 ms
            // print 250.0 a second. The lower bound of 1 ms avoids dividing by zero.
            std::printf("%-8s %4d %7lld/%-8lld %7lld/%-8lld %6.3f/%-7.3f %14.2f %14.2f %14.1f\n",
                        qPrintable(QString::number(delayMs) + u" ms"_s), cap, batchBest, batch.ms, curlBest, curl.ms,
                        double(batchBest) / double(qMax<qint64>(1, curlBest)),
                        double(batch.ms) / double(qMax<qint64>(1, curl.ms)), double(batch.replies) / files,
                        double(curl.replies) / files, 1000.0 * double(batch.wakeUps) / double(qMax<qint64>(1, batch.ms)));
            // Shows each row as soon as it is measured, also when the output goes to a pipe or a
            // file.
            std::fflush(stdout);
        }
    }
    return 0;
}
