// Time to build the page of a 10,000-entry folder (goal: well under a second).
#include "core/listing/FtpListing.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTimeZone>

#include <algorithm>
#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    constexpr int kEntries = 10000;
    constexpr int kRuns = 5;

    // A daily-file folder: many similar names in random order, a few folders,
    // some names that need escaping.
    QRandomGenerator random(20240615);
    QList<FtpEntry> entries;
    entries.reserve(kEntries);
    const QDateTime base(QDate(2024, 1, 1), QTime(0, 0), QTimeZone::utc());
    for (int i = 0; i < kEntries; ++i) {
        FtpEntry entry;
        entry.isDirectory = i % 100 == 0;
        entry.name = i % 250 == 0 ? QStringLiteral("<b>relatório #%1 & cia.zip").arg(i)
                                  : QStringLiteral("st%1%2.zip").arg(i % 997, 4, 10, QLatin1Char('0')).arg(i);
        entry.size = entry.isDirectory ? -1 : qint64(random.bounded(1000, 5000000));
        entry.modified = base.addSecs(random.bounded(3600 * 24 * 365));
        entries.append(entry);
    }
    std::shuffle(entries.begin(), entries.end(), random);

    const QUrl folder(QStringLiteral("ftp://geoftp.ibge.gov.br/informacoes_sobre_posicionamento_geodesico/rbmc/dados/2024/001/"));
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
    return best < 1000000000LL ? 0 : 1;
}
