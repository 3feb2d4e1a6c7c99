#include "core/stations/StationMapUpdate.h"

#include "core/downloads/DownloadJob.h"
#include "core/listing/RemoteListing.h"
#include "core/listing/ListedFiles.h"
#include "core/stations/NetworkMap.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <QUrl>

QString MapsFolderUrl(const AppSettings &settings)
{
    return ProductFolderUrl(settings, ProductId::NetworkMapKmz, ProductFields());
}

StationMapUpdate::StationMapUpdate(TransferService &ftp, const AppSettings &settings, QString cacheFile, QObject *parent)
    : QObject(parent)
    , m_transfers(ftp)
    , m_settings(settings)
    , m_cacheFile(std::move(cacheFile))
{
}

StationMapUpdate::~StationMapUpdate()
{
    m_transfers.cancelAll(this);
}

QDateTime StationMapUpdate::now() const
{
    return m_now.isValid() ? m_now : QDateTime::currentDateTimeUtc();
}

void StationMapUpdate::start(bool force)
{
    if (m_running)
        return;
    m_running = true;
    m_previous = ReadStationCache(m_cacheFile);
    if (m_previous && !force && !IsStale(*m_previous, now())) {
        QTimer::singleShot(0, this, [this] { finish(MapUpdateOutcome{MapUpdateOutcome::Kind::Fresh, {}, m_previous}); });
        return;
    }
    m_listingUnderWay = true;
    m_listing = ListFolderFromSources(m_transfers,
                                      ProductFolderSources(m_settings, ProductId::NetworkMapKmz, ProductFields()), this,
                                      [this](ListingResult result) { listed(result); });
}

void StationMapUpdate::cancel()
{
    if (m_running && m_listingUnderWay)
        m_listing.cancel();
    if (m_running && m_transfer)
        m_transfers.cancel(m_transfer);
}

namespace {

QString TooBig(const QString &name)
{
    return QStringLiteral("o mapa %1 passa de %2 MB: não é um mapa da rede").arg(name).arg(kMaxNetworkMapBytes >> 20);
}

} // namespace

void StationMapUpdate::listed(const ListingResult &result)
{
    m_listingUnderWay = false;
    if (!result.ok()) {
        finish({MapUpdateOutcome::Kind::Failed,
                QStringLiteral("a pasta dos mapas não pôde ser lida: %1").arg(result.error), m_previous});
        return;
    }
    // The maps job's rule: the highest year among RBMC_YYYY.kmz.
    const QString name = NewestEdition(Product(ProductId::NetworkMapKmz).edition,
                                       ProductFileName(ProductId::NetworkMapKmz, ProductFields()), result.entries);
    if (name.isEmpty()) {
        finish({MapUpdateOutcome::Kind::Failed, QStringLiteral("a pasta dos mapas não tem nenhum RBMC_AAAA.kmz"),
                m_previous});
        return;
    }
    const RemoteEntry *entry = FindEntry(result.entries, name);
    const qint64 size = entry ? entry->size : -1;
    const QDateTime modified = entry ? entry->modified : QDateTime();
    if (m_previous && m_previous->source == name && size >= 0 && m_previous->sourceSize == size
        && m_previous->sourceModified == modified) {
        StationMapCache renewed = *m_previous;
        renewed.checked = now();
        QString error;
        WriteStationCache(m_cacheFile, renewed, &error);
        finish({MapUpdateOutcome::Kind::Renewed, error, renewed});
        return;
    }
    if (size > kMaxNetworkMapBytes) {
        finish({MapUpdateOutcome::Kind::Failed, TooBig(name), m_previous});
        return;
    }
    const QString localPath = QFileInfo(m_cacheFile).absoluteDir().filePath(name);
    if (!QDir().mkpath(QFileInfo(localPath).absolutePath())) {
        finish({MapUpdateOutcome::Kind::Failed,
                QStringLiteral("a pasta %1 não pôde ser criada").arg(QFileInfo(localPath).absolutePath()), m_previous});
        return;
    }
    m_tooBig = false;
    // From the source that listed it.
    m_transfer = m_transfers.download(
        result.folderUrl + name, localPath, this,
        [this, name, size, modified](const TransferResult &transfer) { fetched(transfer, name, size, modified); },
        [this](qint64 received, qint64) {
            // A listing may not tell the size: the bytes do.
            if (received > kMaxNetworkMapBytes && m_transfer && !m_tooBig) {
                m_tooBig = true;
                m_transfers.cancel(m_transfer);
            }
        });
}

void StationMapUpdate::fetched(const TransferResult &result, const QString &name, qint64 size, const QDateTime &modified)
{
    m_transfer = 0;
    const QString localPath = QFileInfo(m_cacheFile).absoluteDir().filePath(name);
    if (m_tooBig || QFileInfo(localPath).size() > kMaxNetworkMapBytes) {
        QFile::remove(localPath);
        finish({MapUpdateOutcome::Kind::Failed, TooBig(name), m_previous});
        return;
    }
    if (!result.ok()) {
        finish({MapUpdateOutcome::Kind::Failed,
                QStringLiteral("o mapa %1 não pôde ser baixado: %2").arg(name, FailureReason(result)), m_previous});
        return;
    }
    QFile file(localPath);
    QByteArray kmz;
    if (file.open(QIODevice::ReadOnly))
        kmz = file.readAll();
    file.close();
    QFile::remove(localPath);
    QString error;
    const QList<StationInfo> stations = StationsOfKmz(kmz, &error);
    if (stations.isEmpty()) {
        finish({MapUpdateOutcome::Kind::Failed, QStringLiteral("o mapa %1 não pôde ser lido: %2").arg(name, error),
                m_previous});
        return;
    }
    StationMapCache cache;
    cache.source = name;
    cache.sourceSize = size;
    cache.sourceModified = modified;
    cache.checked = now();
    cache.stations = stations;
    WriteStationCache(m_cacheFile, cache, &error);
    finish({MapUpdateOutcome::Kind::Updated, error, cache});
}

void StationMapUpdate::finish(MapUpdateOutcome outcome)
{
    m_running = false;
    emit finished(outcome);
}

MapUpdateOutcome UpdateStationMap(TransferService &ftp, const AppSettings &settings, const QString &cacheFile, bool force)
{
    StationMapUpdate update(ftp, settings, cacheFile);
    QEventLoop loop;
    MapUpdateOutcome outcome;
    QObject::connect(&update, &StationMapUpdate::finished, &loop, [&](const MapUpdateOutcome &result) {
        outcome = result;
        loop.quit();
    });
    update.start(force);
    loop.exec();
    return outcome;
}
