#pragma once

#include "core/transfer/TransferService.h"
#include "core/listing/RemoteListing.h"
#include "core/settings/AppSettings.h"
#include "core/stations/StationCache.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <optional>

// IBGE's map of the network is some hundreds of kilobytes; a file of more
// than this is no map of it, and is neither kept nor read.
inline constexpr qint64 kMaxNetworkMapBytes = qint64(32) << 20;

struct MapUpdateOutcome {
    enum class Kind {
        Fresh,     // the cache is younger than its age limit: nothing was asked
        Renewed,   // the server lists the same map as the cache's: only its date changed
        Updated,   // a new map was read into the cache
        Failed,    // reason says why; the previous cache, if any, stays in force
    };
    Kind kind = Kind::Failed;
    QString reason;                         // Portuguese; also a cache that could not be written
    std::optional<StationMapCache> cache;   // what is in force now
};

// Keeps the cache of the network's map up to date: when the cache is
// missing or older than StationCacheMaxAgeDays, lists the maps' folder
// (from the first of the RBMC's sources that answers), takes the newest
// RBMC_YYYY.kmz (the maps job's rule), fetches it from that source beside
// the cache, reads its stations and replaces the cache.
// A map that cannot be fetched or read leaves the previous cache as it was.
// Every transfer goes through the transfer service, so it counts against the
// connection cap of the server. Lives on a thread with an event loop.
class StationMapUpdate : public QObject {
    Q_OBJECT
public:
    StationMapUpdate(TransferService &ftp, const AppSettings &settings, QString cacheFile, QObject *parent = nullptr);
    ~StationMapUpdate() override;

    // The clock, for tests; the system's UTC time by default.
    void setNow(const QDateTime &nowUtc) { m_now = nowUtc; }

    // Starts a check; force asks the server whatever the cache's age.
    // finished follows once, never within this call. Ignored while running.
    void start(bool force = false);
    void cancel();   // finished follows with the previous cache
    bool isRunning() const { return m_running; }

signals:
    void finished(const MapUpdateOutcome &outcome);

private:
    void listed(const ListingResult &result);
    void fetched(const TransferResult &result, const QString &name, qint64 size, const QDateTime &modified);
    void finish(MapUpdateOutcome outcome);
    QDateTime now() const;

    TransferService &m_transfers;
    AppSettings m_settings;
    QString m_cacheFile;
    QDateTime m_now;
    bool m_running = false;
    FolderLookup m_listing;          // the maps' folder, from its sources in turn
    bool m_listingUnderWay = false;
    TransferService::Id m_transfer = 0;   // the map
    bool m_tooBig = false;   // the map being fetched went past the bound
    std::optional<StationMapCache> m_previous;
};

// The same, blocking, for code whose thread has no event loop running
// (the command line); never the GUI thread.
MapUpdateOutcome UpdateStationMap(TransferService &ftp, const AppSettings &settings, const QString &cacheFile,
                                  bool force = false);

// The maps' folder of the RBMC server (the first of its sources).
QString MapsFolderUrl(const AppSettings &settings);
