#pragma once

#include "core/stations/StationInfo.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// What the program keeps of the network's map between runs, in the user's
// cache folder: the stations, and which edition of the map they came from.
struct StationMapCache {
    QString source;             // the map's file name on the server, "RBMC_2024.kmz"
    qint64 sourceSize = -1;     // as listed, -1 when not listed
    QDateTime sourceModified;   // as listed (the server's clock), invalid when not listed
    QDateTime checked;          // UTC: when the server's folder was last read
    QList<StationInfo> stations;
};

// A cache this old is read again from the server.
inline constexpr int StationCacheMaxAgeDays = 30;

// Vantolo/estacoes-rbmc.json in the user's cache folder (~/.cache/Vantolo/...).
QString DefaultStationCacheFile();

// Nothing, with the reason, when the file is missing or unreadable.
std::optional<StationMapCache> ReadStationCache(const QString &path, QString *error = nullptr);
// Writes a temporary file beside path and renames it over path, so a
// reader never sees half a cache. Creates the folder.
bool WriteStationCache(const QString &path, const StationMapCache &cache, QString *error = nullptr);

bool IsStale(const StationMapCache &cache, const QDateTime &nowUtc);
