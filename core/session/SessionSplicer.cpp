#include "core/session/SessionSplicer.h"

#include <QFileInfo>
#include <QThread>

#include <algorithm>

SessionSplicer::SessionSplicer(SurveySession session)
    : m_session(std::move(session))
{
    m_pool.setMaxThreadCount(
        std::max(1, std::min<int>(int(m_session.stations.size()), QThread::idealThreadCount())));
    const QList<ProductFields> pieces = SessionPieces(m_session);
    for (int s = 0; s < m_session.stations.size(); ++s) {
        auto station = std::make_unique<Station>();
        station->splice = std::make_unique<StationSessionSplice>(m_session, m_session.stations[s]);
        station->stored.assign(size_t(pieces.size()), false);
        // At 1 s the splice reads the stored pieces themselves; a day file is
        // read once unpacked, at the end.
        if (m_session.rate == SessionRate::OneSecond) {
            for (int p = 0; p < pieces.size(); ++p)
                m_pieceOf.insert(QFileInfo(station->splice->sources()[p]).fileName(), {s, p});
        }
        m_stations.push_back(std::move(station));
    }
}

SessionSplicer::~SessionSplicer()
{
    m_cancelled = true;
    m_pool.waitForDone();
}

void SessionSplicer::fileStored(const QString &storedName)
{
    const auto found = m_pieceOf.constFind(storedName);
    if (found == m_pieceOf.cend())
        return;
    Station *station = m_stations[size_t(found->first)].get();
    QMutexLocker lock(&m_mutex);
    station->stored[size_t(found->second)] = true;
    if (station->reading || station->stopped)
        return;
    const qsizetype next = station->splice->added();
    if (next >= qsizetype(station->stored.size()) || !station->stored[size_t(next)])
        return;
    station->reading = true;
    m_pool.start([this, station] { readPieces(station); });
}

// Reads the station's pieces in order for as long as the next one is stored.
void SessionSplicer::readPieces(Station *station)
{
    for (;;) {
        const bool read = !m_cancelled && station->splice->addNext();
        QMutexLocker lock(&m_mutex);
        const qsizetype next = station->splice->added();
        if (!read)
            station->stopped = true;
        if (!read || next >= qsizetype(station->stored.size()) || !station->stored[size_t(next)]) {
            station->reading = false;
            return;
        }
    }
}

QList<StationCoverage> SessionSplicer::finish()
{
    m_pool.waitForDone();
    QList<StationCoverage> coverage(qsizetype(m_stations.size()));
    for (size_t s = 0; s < m_stations.size(); ++s)
        m_pool.start([this, &coverage, s] { coverage[qsizetype(s)] = m_stations[s]->splice->finish(); });
    m_pool.waitForDone();
    return coverage;
}
