#include "core/stations/StateBorders.h"

#include <QFile>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <cstring>
#include <optional>

namespace {

const char *const StateCodes[] = {"AC", "AL", "AM", "AP", "BA", "CE", "DF", "ES", "GO", "MA", "MG", "MS", "MT", "PA",
                                  "PB", "PE", "PI", "PR", "RJ", "RN", "RO", "RR", "RS", "SC", "SE", "SP", "TO"};

constexpr quint16 FormatVersion = 1;
constexpr quint16 LineBreak = 65535;   // never a point's step in the chart

// Little-endian fields of make_borders.py's file, each read within bounds.
class Reader {
public:
    explicit Reader(const QByteArray &data) : m_data(data) {}

    bool atEnd() const { return m_at == m_data.size(); }

    std::optional<QByteArray> bytes(qsizetype count)
    {
        if (count < 0 || m_data.size() - m_at < count)
            return std::nullopt;
        const QByteArray part = m_data.mid(m_at, count);
        m_at += count;
        return part;
    }

    template<typename T>
    std::optional<T> number()
    {
        const std::optional<QByteArray> raw = bytes(sizeof(T));
        if (!raw)
            return std::nullopt;
        unsigned char little[sizeof(T)];
        std::memcpy(little, raw->constData(), sizeof(T));
        if constexpr (std::is_floating_point_v<T>) {
            quint64 bits = 0;
            for (size_t i = sizeof(T); i-- > 0;)
                bits = bits << 8 | little[i];
            T value;
            std::memcpy(&value, &bits, sizeof(T));
            return value;
        } else {
            T value = 0;
            for (size_t i = sizeof(T); i-- > 0;)
                value = T(value << 8 | little[i]);
            return value;
        }
    }

    // A zigzag varint as make_borders.py writes the change between two steps.
    std::optional<qint64> change()
    {
        quint64 value = 0;
        for (int shift = 0; shift < 35; shift += 7) {
            const std::optional<quint8> byte = number<quint8>();
            if (!byte)
                return std::nullopt;
            value |= quint64(*byte & 0x7F) << shift;
            if (!(*byte & 0x80))
                return (value & 1) ? -qint64(value >> 1) - 1 : qint64(value >> 1);
        }
        return std::nullopt;
    }

private:
    const QByteArray &m_data;
    qsizetype m_at = 0;
};

struct Axis {
    double min = 0.0;
    double scale = 1.0;
};

// The coordinates as reading the chart itself gives them.
GeoPoint PointOf(qint64 lonStep, qint64 latStep, const Axis &lon, const Axis &lat)
{
    double longitude = lon.min + double(lonStep) / lon.scale;
    if (longitude > 180.0)
        longitude -= 360.0;
    return GeoPoint{lat.min + double(latStep) / lat.scale, longitude};
}

bool IsStep(qint64 step)
{
    return step >= 0 && step < LineBreak;
}

// One area's lines, appended; false when the data is damaged.
bool ReadArea(Reader &in, const QByteArray &code, QList<QList<GeoPoint>> *lines)
{
    const std::optional<quint8> codeLength = in.number<quint8>();
    if (!codeLength || in.bytes(*codeLength) != code)
        return false;
    Axis lon;
    Axis lat;
    for (double *field : {&lon.min, &lon.scale, &lat.min, &lat.scale}) {
        const std::optional<double> value = in.number<double>();
        if (!value)
            return false;
        *field = *value;
    }
    const std::optional<quint32> lineCount = in.number<quint32>();
    if (!(lon.scale > 0.0) || !(lat.scale > 0.0) || !lineCount)
        return false;
    for (quint32 l = 0; l < *lineCount; ++l) {
        const std::optional<quint32> pointCount = in.number<quint32>();
        std::optional<quint16> lonStep = in.number<quint16>();
        std::optional<quint16> latStep = in.number<quint16>();
        // Each further point takes 2 bytes at least: a count beyond that is damage.
        if (!pointCount || *pointCount < 2 || *pointCount > 10'000'000 || !lonStep || !latStep
            || !IsStep(*lonStep) || !IsStep(*latStep))
            return false;
        QList<GeoPoint> line;
        line.reserve(*pointCount);
        qint64 x = *lonStep;
        qint64 y = *latStep;
        line.append(PointOf(x, y, lon, lat));
        for (quint32 p = 1; p < *pointCount; ++p) {
            const std::optional<qint64> dx = in.change();
            const std::optional<qint64> dy = in.change();
            if (!dx || !dy)
                return false;
            x += *dx;
            y += *dy;
            if (!IsStep(x) || !IsStep(y))
                return false;
            line.append(PointOf(x, y, lon, lat));
        }
        lines->append(line);
    }
    return true;
}

} // namespace

QString DefaultChartFile()
{
    return QStringLiteral(":/stations/brazil-borders.bin");
}

QList<QList<GeoPoint>> BrazilBorders(const QString &chartFile, double minStepDegrees, QString *error)
{
    static QMutex mutex;
    static QHash<QString, QList<QList<GeoPoint>>> read;
    const QString key = chartFile + u'|' + QString::number(minStepDegrees);
    QMutexLocker lock(&mutex);
    if (const auto found = read.constFind(key); found != read.constEnd())
        return *found;
    QFile file(chartFile);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("o mapa-base %1 não pôde ser lido (%2)").arg(chartFile, file.errorString());
        return {};
    }
    const QByteArray data = file.readAll();
    Reader in(data);
    const std::optional<QByteArray> magic = in.bytes(4);
    const std::optional<quint16> version = in.number<quint16>();
    const std::optional<quint16> areas = in.number<quint16>();
    const std::optional<double> step = in.number<double>();
    if (magic != QByteArrayLiteral("VTBR") || version != FormatVersion || !areas || !step) {
        *error = QStringLiteral("o mapa-base %1 não é um arquivo de fronteiras do Vantolo").arg(chartFile);
        return {};
    }
    if (*step != minStepDegrees) {
        *error = QStringLiteral("o mapa-base %1 traz pontos a cada %2°, não a cada %3°")
                     .arg(chartFile, QString::number(*step), QString::number(minStepDegrees));
        return {};
    }
    QList<QList<GeoPoint>> lines;
    bool ok = *areas == 1 + std::size(StateCodes) && ReadArea(in, "BR", &lines);
    for (const char *state : StateCodes)
        ok = ok && ReadArea(in, QByteArray("BR") + state, &lines);
    if (!ok || !in.atEnd()) {
        *error = QStringLiteral("o mapa-base %1 está danificado ou não traz o Brasil e seus estados").arg(chartFile);
        return {};
    }
    read.insert(key, lines);
    return lines;
}
