#include "core/stations/StateBorders.h"

#include <QFile>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <netcdf.h>

#include <cmath>
#include <vector>

namespace {

constexpr unsigned short LineBreak = 65535;

const char *const StateCodes[] = {"AC", "AL", "AM", "AP", "BA", "CE", "DF", "ES", "GO", "MA", "MG", "MS", "MT", "PA",
                                  "PB", "PE", "PI", "PR", "RJ", "RN", "RO", "RR", "RS", "SC", "SE", "SP", "TO"};

struct Axis {
    std::vector<unsigned short> steps;
    double min = 0.0;
    double scale = 1.0;
};

bool ReadAxis(int file, const QByteArray &name, Axis *axis)
{
    int variable = 0;
    int dimension = 0;
    size_t length = 0;
    if (nc_inq_varid(file, name.constData(), &variable) != NC_NOERR
        || nc_inq_vardimid(file, variable, &dimension) != NC_NOERR
        || nc_inq_dimlen(file, dimension, &length) != NC_NOERR
        || nc_get_att_double(file, variable, "min", &axis->min) != NC_NOERR
        || nc_get_att_double(file, variable, "scale", &axis->scale) != NC_NOERR || axis->scale <= 0.0
        || length > 10'000'000)
        return false;
    axis->steps.resize(length);
    return length == 0 || nc_get_var_ushort(file, variable, axis->steps.data()) == NC_NOERR;
}

// The lines of one area, thinned.
bool ReadArea(int file, const QByteArray &code, double minStep, QList<QList<GeoPoint>> *lines)
{
    Axis lon;
    Axis lat;
    if (!ReadAxis(file, code + "_lon", &lon) || !ReadAxis(file, code + "_lat", &lat)
        || lon.steps.size() != lat.steps.size())
        return false;
    QList<GeoPoint> line;
    const auto flush = [&] {
        if (line.size() >= 2)
            lines->append(line);
        line.clear();
    };
    for (size_t i = 0; i < lon.steps.size(); ++i) {
        if (lon.steps[i] == LineBreak || lat.steps[i] == LineBreak) {
            flush();
            continue;
        }
        double longitude = lon.min + lon.steps[i] / lon.scale;
        if (longitude > 180.0)
            longitude -= 360.0;
        const GeoPoint point{lat.min + lat.steps[i] / lat.scale, longitude};
        const bool last = i + 1 == lon.steps.size() || lon.steps[i + 1] == LineBreak;
        if (!line.isEmpty() && !last && std::abs(point.latitude - line.last().latitude) < minStep
            && std::abs(point.longitude - line.last().longitude) < minStep)
            continue;
        line.append(point);
    }
    flush();
    return true;
}

} // namespace

QString DefaultChartFile()
{
    return QStringLiteral("/usr/share/gmt-dcw/dcw-gmt.nc");
}

QList<QList<GeoPoint>> BrazilBorders(const QString &chartFile, double minStepDegrees, QString *error)
{
    static QMutex mutex;
    static QHash<QString, QList<QList<GeoPoint>>> read;
    const QString key = chartFile + u'|' + QString::number(minStepDegrees);
    QMutexLocker lock(&mutex);
    if (const auto found = read.constFind(key); found != read.constEnd())
        return *found;
    if (!QFile::exists(chartFile)) {
        *error = QStringLiteral("o mapa-base %1 não está instalado (pacote gmt-dcw)").arg(chartFile);
        return {};
    }
    int file = 0;
    if (nc_open(QFile::encodeName(chartFile).constData(), NC_NOWRITE, &file) != NC_NOERR) {
        *error = QStringLiteral("o mapa-base %1 não pôde ser lido").arg(chartFile);
        return {};
    }
    QList<QList<GeoPoint>> lines;
    bool ok = ReadArea(file, "BR", minStepDegrees, &lines);
    for (const char *state : StateCodes)
        ok = ok && ReadArea(file, QByteArray("BR") + state, minStepDegrees, &lines);
    nc_close(file);
    if (!ok) {
        *error = QStringLiteral("o mapa-base %1 não traz o Brasil e seus estados").arg(chartFile);
        return {};
    }
    read.insert(key, lines);
    return lines;
}
