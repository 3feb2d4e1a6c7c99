#include "core/stations/StationCache.h"

#include "core/files/DurableFile.h"
#include "core/platform/Platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

constexpr int FormatVersion = 1;

QJsonValue Number(double value)
{
    return std::isnan(value) ? QJsonValue() : QJsonValue(value);
}

double NumberOf(const QJsonValue &value)
{
    return value.isDouble() ? value.toDouble() : std::numeric_limits<double>::quiet_NaN();
}

} // namespace

QString DefaultStationCacheFile()
{
    return Platform::UserCacheFolder() + QStringLiteral("/Vantolo/estacoes-rbmc.json");
}

std::optional<StationMapCache> ReadStationCache(const QString &path, QString *error)
{
    QString reason;
    QString *why = error ? error : &reason;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *why = QStringLiteral("%1: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    const QJsonObject root = document.object();
    if (parseError.error != QJsonParseError::NoError || root.value(QStringLiteral("versao")).toInt() != FormatVersion) {
        *why = QStringLiteral("%1: não é um catálogo de estações desta versão").arg(path);
        return std::nullopt;
    }
    StationMapCache cache;
    cache.source = root.value(QStringLiteral("arquivo")).toString();
    cache.sourceSize = qint64(root.value(QStringLiteral("tamanho")).toDouble(-1));
    cache.sourceModified = QDateTime::fromString(root.value(QStringLiteral("modificado")).toString(), Qt::ISODate);
    cache.checked = QDateTime::fromString(root.value(QStringLiteral("consultado")).toString(), Qt::ISODate);
    for (const QJsonValue &value : root.value(QStringLiteral("estacoes")).toArray()) {
        const QJsonObject object = value.toObject();
        StationInfo station;
        station.code = object.value(QStringLiteral("codigo")).toString().toLower();
        if (station.code.size() != 4)
            continue;
        station.name = object.value(QStringLiteral("nome")).toString();
        station.city = object.value(QStringLiteral("municipio")).toString();
        station.state = object.value(QStringLiteral("uf")).toString();
        station.latitude = NumberOf(object.value(QStringLiteral("latitude")));
        station.longitude = NumberOf(object.value(QStringLiteral("longitude")));
        cache.stations.append(station);
    }
    if (cache.stations.isEmpty()) {
        *why = QStringLiteral("%1: o catálogo não tem estações").arg(path);
        return std::nullopt;
    }
    return cache;
}

bool WriteStationCache(const QString &path, const StationMapCache &cache, QString *error)
{
    QJsonArray stations;
    for (const StationInfo &station : cache.stations) {
        stations.append(QJsonObject{
            {QStringLiteral("codigo"), station.code},
            {QStringLiteral("nome"), station.name},
            {QStringLiteral("municipio"), station.city},
            {QStringLiteral("uf"), station.state},
            {QStringLiteral("latitude"), Number(station.latitude)},
            {QStringLiteral("longitude"), Number(station.longitude)},
        });
    }
    const QJsonObject root{
        {QStringLiteral("versao"), FormatVersion},
        {QStringLiteral("arquivo"), cache.source},
        {QStringLiteral("tamanho"), double(cache.sourceSize)},
        {QStringLiteral("modificado"), cache.sourceModified.toString(Qt::ISODate)},
        {QStringLiteral("consultado"), cache.checked.toUTC().toString(Qt::ISODate)},
        {QStringLiteral("estacoes"), stations},
    };
    const QByteArray bytes = QJsonDocument(root).toJson(QJsonDocument::Indented);
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        if (error)
            *error = QStringLiteral("a pasta %1 não pôde ser criada").arg(QFileInfo(path).absolutePath());
        return false;
    }
    DurableFile file(path);
    if (!file.open() || !file.write(bytes.constData(), bytes.size()) || !file.commit()) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

bool IsStale(const StationMapCache &cache, const QDateTime &nowUtc)
{
    // A clock set back must not keep a cache for ever.
    return !cache.checked.isValid() || cache.checked > nowUtc.addSecs(3600)
           || cache.checked.addDays(StationCacheMaxAgeDays) <= nowUtc;
}
