// Writes the archive of the rover benchmark (bench/peers.py --tasks rover):
// three stations' 1 s files in 15-minute pieces, RINEX 3 as Compact RINEX
// gzipped, under the RBMC's folders, the network map that places them near
// the rover, and the rover's own 2-hour file at 1 s (plain RINEX 3).
//
// Usage: vantolo_bench_rover_archive [--day] ROOT ROVER_FILE
// With --day, the stations' pieces cover a whole day and the first piece of
// the next (2024-01-01 00:00 to 2024-01-02 00:15), for braz, goja and poal:
// a 24-hour session, whose GPS epochs run 18 s past the UTC day, takes 97
// pieces a station.
// Prints one line per station file written: its path under ROOT and size.
#include "CrinexTestEncoder.h"
#include "RinexBench.h"
#include "RinexTestWriter.h"
#include "StationMapFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <zlib.h>

#include <algorithm>
#include <span>
#include <cmath>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

const QString Rbmc = u"informacoes_sobre_posicionamento_geodesico/rbmc/"_s;
constexpr int PieceSeconds = 15 * 60;
constexpr int ArchiveHours = 3;               // 00:00 to 03:00 of 2024-01-01
constexpr int DaySeconds = 24 * 3600;
constexpr int RoverStart = 7 * 60 + 30;       // 00:07:30
constexpr int RoverSeconds = 2 * 3600;        // to 02:07:29

struct Place {
    const char *code;
    double latitude;
    double longitude;
};
constexpr Place RoverPlace{"ROVR", -15.800, -47.900};
// Within 25 km of the rover: all three are its bases.
constexpr Place Stations[] = {{"braz", -15.850, -47.870}, {"brsb", -15.740, -47.960}, {"goan", -15.900, -48.050}};
// The day's stations are among the 150 vantolo-get knows without the map.
constexpr Place DayStations[] = {{"braz", -15.850, -47.870}, {"goja", -16.680, -49.250}, {"poal", -30.070, -51.120}};

void EcefOf(const Place &place, double xyz[3])
{
    constexpr double a = 6378137.0, f = 1 / 298.257222101;
    constexpr double e2 = f * (2 - f);
    const double lat = place.latitude * M_PI / 180, lon = place.longitude * M_PI / 180, height = 1100;
    const double n = a / std::sqrt(1 - e2 * std::sin(lat) * std::sin(lat));
    xyz[0] = (n + height) * std::cos(lat) * std::cos(lon);
    xyz[1] = (n + height) * std::cos(lat) * std::sin(lon);
    xyz[2] = (n * (1 - e2) + height) * std::sin(lat);
}

QByteArray EpochLine(int second)
{
    char date[64];
    std::snprintf(date, sizeof date, "> 2024 01 01 %02d %02d%11.7f", second / 3600, second / 60 % 60, double(second % 60));
    return date;
}

// A piece of the next day: the same sky's first minutes, dated a day later.
QByteArray NextDay(QByteArray piece)
{
    piece.replace("> 2024 01 01 ", "> 2024 01 02 ");
    piece.replace("  2024     1     1", "  2024     1     2");
    return piece;
}

// The receiver's header for the epochs from `second` on: the synthetic
// header's version and types, with the station's own lines.
QByteArray Header(const QByteArray &synthetic, const Place &place, int second)
{
    QByteArray kept;
    for (const QByteArray &line : synthetic.left(synthetic.indexOf("END OF HEADER")).split('\n')) {
        if (line.trimmed().isEmpty() || line.contains("MARKER NAME") || line.contains("INTERVAL") || line.contains("END OF HEADER"))
            continue;
        kept += line + '\n';
    }
    double xyz[3];
    EcefOf(place, xyz);
    char text[128];
    kept += rinex::HeaderLine(QByteArray(place.code).toUpper(), "MARKER NAME");
    kept += rinex::HeaderLine("1                   TRIMBLE ALLOY       6.10", "REC # / TYPE / VERS");
    kept += rinex::HeaderLine("1                   TRM115000.00    NONE", "ANT # / TYPE");
    std::snprintf(text, sizeof text, "%14.4f%14.4f%14.4f", xyz[0], xyz[1], xyz[2]);
    kept += rinex::HeaderLine(text, "APPROX POSITION XYZ");
    kept += rinex::HeaderLine("        0.0000        0.0000        0.0000", "ANTENNA: DELTA H/E/N");
    kept += rinex::HeaderLine("     1.000", "INTERVAL");
    std::snprintf(text, sizeof text, "%6d%6d%6d%6d%6d%13.7f     GPS", 2024, 1, 1, second / 3600, second / 60 % 60,
                  double(second % 60));
    kept += rinex::HeaderLine(text, "TIME OF FIRST OBS");
    return kept + rinex::HeaderLine("", "END OF HEADER");
}

// The epochs from `from` (seconds of the day) until `to`, excluded;
// searched from `hint` on, where the piece before ended.
QByteArray Epochs(const QByteArray &rinex, int from, int to, qsizetype *hint = nullptr)
{
    const qsizetype start = rinex.indexOf(EpochLine(from), hint ? *hint : 0);
    const qsizetype end = rinex.indexOf(EpochLine(to), start);
    if (start < 0)
        qFatal("no epoch at %d s", from);
    if (hint)
        *hint = end < 0 ? start : end;
    return rinex.mid(start, end < 0 ? -1 : end - start);
}

bool Write(const QString &path, const QByteArray &bytes, bool gzip)
{
    QDir().mkpath(QFileInfo(path).path());
    return gzip ? bench::WriteGzip(path, bytes) : bench::WriteFile(path, bytes);
}

} // namespace

int main(int argc, char **argv)
{
    const bool day = argc == 4 && qstrcmp(argv[1], "--day") == 0;
    if (argc != 3 && !day) {
        std::fprintf(stderr, "usage: %s [--day] ROOT ROVER_FILE\n", argv[0]);
        return 2;
    }
    const QString root = QString::fromLocal8Bit(argv[day ? 2 : 1]);
    const QString roverPath = QString::fromLocal8Bit(argv[day ? 3 : 2]);
    const int archiveSeconds = day ? DaySeconds + PieceSeconds : ArchiveHours * 3600;
    unsigned seed = 11;
    for (const Place &station : day ? std::span<const Place>(DayStations) : std::span<const Place>(Stations)) {
        const QByteArray rinex = rinex::SyntheticRinex(bench::OneSecondSky(seed++, std::min(archiveSeconds, DaySeconds)));
        const QByteArray code = QByteArray(station.code).toUpper();
        qsizetype hint = 0;
        for (int at = 0; at < archiveSeconds; at += PieceSeconds) {
            const int second = at % DaySeconds;
            if (at == DaySeconds)
                hint = 0;
            QByteArray piece = Header(rinex, station, second) + Epochs(rinex, second, second + PieceSeconds, &hint);
            if (at >= DaySeconds)
                piece = NextDay(piece);
            const int dayOfYear = 1 + at / DaySeconds;
            char name[160];
            std::snprintf(name, sizeof name, "dados_RINEX3_1s/2024/%03d/%02d/%s00BRA_R_2024%03d%02d%02d_15M_01S_MO.crx.gz",
                          dayOfYear, second / 3600, code.constData(), dayOfYear, second / 3600, second / 60 % 60);
            const QString path = root + u'/' + Rbmc + QString::fromLatin1(name);
            if (!Write(path, EncodeCrinex(piece), true))
                qFatal("cannot write %s", qPrintable(path));
            std::printf("%s%s %lld\n", qPrintable(Rbmc), name, qlonglong(QFileInfo(path).size()));
        }
    }
    QList<StationMapFixture::PlainStation> map;
    for (const Place &station : Stations)
        map.append({station.code, "Estação", "Brasília", "DF", station.latitude, station.longitude});
    map.append({"goja", "Longe", "Goiânia", "GO", -16.680, -49.250});
    const QString kmz = root + u'/' + Rbmc + u"cartogramas/RBMC_2024.kmz"_s;
    if (!Write(kmz, StationMapFixture::kmzOf(StationMapFixture::plainKml(map)), false))
        qFatal("cannot write the map");

    const QByteArray rover = rinex::SyntheticRinex(bench::OneSecondSky(seed, RoverStart + RoverSeconds));
    if (!Write(roverPath, Header(rover, RoverPlace, RoverStart) + Epochs(rover, RoverStart, RoverStart + RoverSeconds), false))
        qFatal("cannot write the rover");
    return 0;
}
