// Time to build the page of a 10,000-entry folder (goal: well under a second),
// and a 200,000-entry folder listed from a local server: the time from the
// listing's last byte to the first page, and what reading it costs in memory.
#include "FtpTestServer.h"
#include "core/listing/RemoteListing.h"
#include "ProcessMemory.h"

#include <QFile>
#include <QTemporaryDir>

#include <future>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTimeZone>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Prints figures only: nothing here reaches the exit code, which main takes from the 10,000-entry
// timing alone. The listing and the page build are timed by separate clocks, the second started
// once the whole result is in hand.
void hugeFolder()
{
    constexpr int kHuge = 200000;
    QTemporaryDir root;
    QDir(root.path()).mkpath(QStringLiteral("huge"));
    FtpTestServer::Options options;
    options.huge = kHuge;
    FtpTestServer server(root.path(), options);
    if (!server.isRunning())
        qFatal("server: %s", qPrintable(server.errorString()));
    TransferService ftp;
    // Read after the server and the transfer service exist, so that their set-up stays out of the
    // growth printed below.
    const qint64 before = ProcessStatusKiB("VmRSS:");
    QElapsedTimer clock;
    clock.start();
    // get() blocks this thread without running an event loop, so the callback must come from
    // within ListFolder or from another thread. It holds `listed` by reference, which therefore
    // has to outlive it.
    std::promise<ListingResult> listed;
    ListFolder(
        ftp, QUrl(server.url(QStringLiteral("huge/"))), nullptr,
        [&listed](ListingResult result) { listed.set_value(std::move(result)); }, kListingPageSize);
    ListingResult result = listed.get_future().get();
    const qint64 listedMs = clock.elapsed();
    // A failed transfer shows as -1 ms instead of a plausible time, and the page is still built
    // from whatever entries came.
    const qint64 transferMs = result.transfer.ok() ? listedMs : -1;
    ListingPageInfo info{1, result.totalEntries, result.skippedLines};
    QElapsedTimer pageClock;
    pageClock.start();
    const QByteArray page = BuildListingPage(QUrl(server.url(QStringLiteral("huge/"))), result.entries, info);
    const qint64 pageMs = pageClock.elapsed();
    // `result` and `page` are still alive here, so the growth includes them. The peak is the whole
    // process's, main's earlier runs included.
    std::printf("Folder of %d entries: listed and read in %lld ms (parsed while it arrives), first page "
                "(%lld entries, %lld bytes) built in %lld ms; resident memory +%lld KiB, peak %lld KiB\n",
                result.totalEntries, static_cast<long long>(transferMs), static_cast<long long>(result.entries.size()),
                static_cast<long long>(page.size()), static_cast<long long>(pageMs),
                static_cast<long long>(ProcessStatusKiB("VmRSS:") - before),
                static_cast<long long>(ProcessStatusKiB("VmHWM:")));
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    constexpr int kEntries = 10000;
    constexpr int kRuns = 5;

    // A daily-file folder: many similar names in random order, a few folders,
    // some names that need escaping.
    QRandomGenerator random(20240615);
    // The fixed seed repeats the same sizes, times and order, which keeps runs comparable.
    QList<RemoteEntry> entries;
    entries.reserve(kEntries);
    const QDateTime base(QDate(2024, 1, 1), QTime(0, 0), QTimeZone::utc());
    for (int i = 0; i < kEntries; ++i) {
        RemoteEntry entry;
        entry.isDirectory = i % 100 == 0;
        // Entry 1001 becomes st00041001.zip (1001 % 997 = 4, padded to four digits); ending in `i`
        // keeps names distinct. Multiples of 500 are folders with a name to escape.
        entry.name = i % 250 == 0 ? QStringLiteral("<b>relatório #%1 & cia.zip").arg(i)
                                  : QStringLiteral("st%1%2.zip").arg(i % 997, 4, 10, QLatin1Char('0')).arg(i);
        entry.size = entry.isDirectory ? -1 : qint64(random.bounded(1000, 5000000));
        entry.modified = base.addSecs(random.bounded(3600 * 24 * 365));
        entries.append(entry);
    }
    std::shuffle(entries.begin(), entries.end(), random);

    const QUrl folder(QStringLiteral("ftp://geoftp.ibge.gov.br/informacoes_sobre_posicionamento_geodesico/rbmc/dados/2024/001/"));
    // Nanoseconds; -1 means no run yet, so the first run always replaces it.
    qint64 best = -1;
    qsizetype bytes = 0;
    for (int run = 0; run < kRuns; ++run) {
        QElapsedTimer timer;
        timer.start();
        const QByteArray page = BuildListingPage(folder, entries);
        const qint64 elapsed = timer.nsecsElapsed();
        bytes = page.size();
        best = best < 0 ? elapsed : std::min(best, elapsed);
    }
    std::printf("BuildListingPage: %d entries, %lld bytes, best of %d runs: %.1f ms (goal: < 1000 ms)\n", kEntries,
                static_cast<long long>(bytes), kRuns, double(best) / 1e6);
    hugeFolder();
    // Exactly one second already fails: 999,999,999 ns returns 0, 1,000,000,000 ns returns 1.
    return best < 1000000000LL ? 0 : 1;
}
