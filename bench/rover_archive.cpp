// Writes the archive of the rover benchmark (bench/peers.py --tasks rover):
// three stations' 1 s files in 15-minute pieces, RINEX 3 as Compact RINEX
// gzipped, under the RBMC's folders, the network map that places them near
// the rover, and the rover's own 2-hour file at 1 s (plain RINEX 3).
//
// Usage: vantolo_bench_rover_archive ROOT ROVER_FILE
// Prints one line per station file written: its path under ROOT and size.
#include "CrinexTestEncoder.h"
#include "RinexBench.h"
#include "RinexTestWriter.h"
#include "StationMapFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <zlib.h>

#include <cmath>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

const QString Rbmc = u"informacoes_sobre_posicionamento_geodesico/rbmc/"_s;
constexpr int PieceSeconds = 15 * 60;
constexpr int ArchiveHours = 3;               // 00:00 to 03:00 of 2024-01-01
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

// The epochs from `from` (seconds of the day) until `to`, excluded.
QByteArray Epochs(const QByteArray &rinex, int from, int to)
{
    const qsizetype start = rinex.indexOf(EpochLine(from));
    const qsizetype end = rinex.indexOf(EpochLine(to), start);
    if (start < 0)
        qFatal("no epoch at %d s", from);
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
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s ROOT ROVER_FILE\n", argv[0]);
        return 2;
    }
    const QString root = QString::fromLocal8Bit(argv[1]);
    unsigned seed = 11;
    for (const Place &station : Stations) {
        const QByteArray rinex = rinex::SyntheticRinex(bench::OneSecondSky(seed++, ArchiveHours * 3600));
        const QByteArray code = QByteArray(station.code).toUpper();
        for (int second = 0; second < ArchiveHours * 3600; second += PieceSeconds) {
            const QByteArray piece = Header(rinex, station, second) + Epochs(rinex, second, second + PieceSeconds);
            char name[160];
            std::snprintf(name, sizeof name, "dados_RINEX3_1s/2024/001/%02d/%s00BRA_R_2024001%02d%02d_15M_01S_MO.crx.gz",
                          second / 3600, code.constData(), second / 3600, second / 60 % 60);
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
    const QString roverPath = QString::fromLocal8Bit(argv[2]);
    if (!Write(roverPath, Header(rover, RoverPlace, RoverStart) + Epochs(rover, RoverStart, RoverStart + RoverSeconds), false))
        qFatal("cannot write the rover");
    return 0;
}
