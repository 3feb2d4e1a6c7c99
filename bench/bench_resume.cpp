// How long vantolo-get takes to find what a rerun still has to fetch: the
// daily files of every station for a number of days, all already in the
// destination as zips of a realistic size. The files are sparse (the zip's
// start and end are written, the body is a hole), so a month of the whole
// network costs no disk. The first run reads every zip through to check its
// members' CRC and records it; the later runs find it recorded. The page
// cache is warm after the files are made: these are warm figures.
//
// Usage: vantolo_bench_resume [--days N] [--size-mb M] [--runs R]
#include "cli/GetPlan.h"
#include "core/downloads/DownloadRun.h"
#include "core/files/WholeFileRecord.h"
#include "core/stations/StationCatalog.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <zlib.h>

#include <algorithm>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

void PutLe(QByteArray &out, quint32 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.append(char((value >> (8 * i)) & 0xff));
}

quint32 ZerosCrc(quint32 size)
{
    const QByteArray zeros(1 << 16, '\0');
    uLong crc = crc32(0, nullptr, 0);
    for (quint32 left = size; left > 0;) {
        const uInt part = uInt(qMin<quint32>(left, quint32(zeros.size())));
        crc = crc32(crc, reinterpret_cast<const Bytef *>(zeros.constData()), part);
        left -= part;
    }
    return quint32(crc);
}

// One stored entry of size bytes whose body is left as a hole.
bool WriteSparseZip(const QString &path, quint32 size, quint32 crc)
{
    const QByteArray name("obs.d");
    QByteArray head;
    PutLe(head, 0x04034b50, 4);
    PutLe(head, 10, 2), PutLe(head, 0, 2), PutLe(head, 0, 2), PutLe(head, 0, 2), PutLe(head, 0, 2);
    PutLe(head, crc, 4), PutLe(head, size, 4), PutLe(head, size, 4);
    PutLe(head, quint32(name.size()), 2), PutLe(head, 0, 2);
    head += name;
    const quint32 directoryOffset = quint32(head.size()) + size;
    QByteArray tail;
    PutLe(tail, 0x02014b50, 4);
    PutLe(tail, 20, 2), PutLe(tail, 10, 2), PutLe(tail, 0, 2), PutLe(tail, 0, 2), PutLe(tail, 0, 2), PutLe(tail, 0, 2);
    PutLe(tail, crc, 4), PutLe(tail, size, 4), PutLe(tail, size, 4);
    PutLe(tail, quint32(name.size()), 2), PutLe(tail, 0, 2), PutLe(tail, 0, 2), PutLe(tail, 0, 2), PutLe(tail, 0, 2);
    PutLe(tail, 0, 4), PutLe(tail, 0, 4);
    tail += name;
    const quint32 directorySize = quint32(tail.size());
    PutLe(tail, 0x06054b50, 4);
    PutLe(tail, 0, 2), PutLe(tail, 0, 2), PutLe(tail, 1, 2), PutLe(tail, 1, 2);
    PutLe(tail, directorySize, 4), PutLe(tail, directoryOffset, 4), PutLe(tail, 0, 2);

    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(head) == head.size() && file.seek(directoryOffset)
        && file.write(tail) == tail.size();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    int days = 30;
    double sizeMb = 1.5;
    int runs = 5;
    const QStringList arguments = QCoreApplication::arguments();
    for (int i = 1; i + 1 < arguments.size(); i += 2) {
        if (arguments[i] == u"--days")
            days = qMax(1, arguments[i + 1].toInt());
        else if (arguments[i] == u"--size-mb")
            sizeMb = qMax(0.001, arguments[i + 1].toDouble());
        else if (arguments[i] == u"--runs")
            runs = qMax(1, arguments[i + 1].toInt());
    }

    QTemporaryDir destination;
    const quint32 zipSize = quint32(sizeMb * 1024 * 1024);
    const quint32 crc = ZerosCrc(zipSize);
    const QDate first(2016, 1, 1);
    const QDate last = first.addDays(days - 1);
    for (QDate day = first; day <= last; day = day.addDays(1)) {
        const QString dayText = u"%1"_s.arg(day.dayOfYear(), 3, 10, QLatin1Char('0'));
        for (const QString &code : StationCodes()) {
            if (!WriteSparseZip(destination.filePath(code + dayText + u"1.zip"_s), zipSize, crc)) {
                std::fprintf(stderr, "cannot write the files\n");
                return 1;
            }
        }
    }

    const ParsedArguments parsed = ParseGetArguments(
        {u"rbmc"_s, u"--todas"_s, u"--de"_s, first.toString(Qt::ISODate), u"--ate"_s, last.toString(Qt::ISODate),
         u"--destino"_s, destination.path()});
    AppSettings settings;
    settings.rbmcHost = u"127.0.0.1:1"_s;
    QTemporaryDir recordFolder;
    WholeFileRecord record(recordFolder.filePath(u"record.txt"_s));
    QList<qint64> times;
    qint64 firstRun = 0;
    int present = 0;
    for (int run = 0; run <= runs; ++run) {
        QElapsedTimer clock;
        clock.start();
        const JobPlan plan(parsed.command, settings);
        present = 0;
        for (int day = 0; day < plan.size(); ++day) {
            const DownloadJob job = plan.job(day);
            for (const JobFile &file : job.files)
                present += PresentCopy(job, file, {}, nullptr, &record).isEmpty() ? 0 : 1;
        }
        (run == 0 ? firstRun : times.emplaceBack()) = clock.nsecsElapsed();
    }
    std::sort(times.begin(), times.end());
    const int files = days * int(StationCodes().size());
    if (present != files) {
        std::fprintf(stderr, "only %d of %d files found present\n", present, files);
        return 1;
    }
    std::printf("rerun of %d days x %lld stations (%d zips of %.1f MB, warm cache): first %.1f ms (every zip read "
                "through), then best %.1f ms, median %.1f ms, %.1f us per file\n",
                days, qlonglong(StationCodes().size()), files, sizeMb, firstRun / 1e6, times.first() / 1e6,
                times[times.size() / 2] / 1e6, times[times.size() / 2] / 1e3 / files);
    return 0;
}
