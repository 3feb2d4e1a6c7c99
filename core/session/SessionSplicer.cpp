/*
 * Moves each station's pieces from stored to decoded to read on a thread pool, keeping their order
 * within the station. Every stored, decoded or read piece leads back to schedule(), which starts
 * whatever work has become possible. The mutex guards the piece states and flags, while unpacking
 * and splicing run outside it. finish() comes last, once no more files will be reported.
 */
#include "core/session/SessionSplicer.h"

#include "core/unpack/UnpackFile.h"

#include <QFileInfo>
#include <QThread>

#include <algorithm>

SessionSplicer::SessionSplicer(SurveySession session)
    : m_session(std::move(session))
{
    m_pool.setMaxThreadCount(std::max(1, QThread::idealThreadCount()));
    const QList<ProductFields> pieces = SessionPieces(m_session);
    for (int s = 0; s < m_session.stations.size(); ++s) {
        auto station = std::make_unique<Station>();
        station->splice = std::make_unique<StationSessionSplice>(m_session, m_session.stations[s]);
        station->pieces.assign(size_t(pieces.size()), Piece::Missing);
        station->decoded.resize(size_t(pieces.size()));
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
    // Set before the wait, so that queued decodes skip unpacking and a reader stops before its
    // next piece.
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
    Piece &piece = station->pieces[size_t(found->second)];
    // Only a missing piece advances, so a name reported twice is not decoded again.
    if (piece == Piece::Missing)
        piece = Piece::Stored;
    schedule(station);
}

void SessionSplicer::schedule(Station *station)
{
    if (station->stopped || m_cancelled)
        return;
    // With 5 pieces added, the window covers pieces 5 and 6; a piece stored beyond it waits until
    // the splice advances.
    const size_t next = size_t(station->splice->added());
    const size_t end = std::min(station->pieces.size(), next + DecodedAhead);
    for (size_t p = next; p < end; ++p) {
        if (station->pieces[p] == Piece::Stored) {
            station->pieces[p] = Piece::Decoding;
            m_pool.start([this, station, p] { decode(station, p); });
        }
    }
    if (!station->reading && next < station->pieces.size() && station->pieces[next] == Piece::Decoded) {
        station->reading = true;
        m_pool.start([this, station] { read(station); });
    }
}

void SessionSplicer::decode(Station *station, size_t piece)
{
    QByteArray text;
    const bool decoded = !m_cancelled && UnpackInMemory(station->splice->sources()[qsizetype(piece)], &text).ok();
    QMutexLocker lock(&m_mutex);
    if (decoded)
        station->decoded[piece] = std::move(text);
    // Marked even when unpacking failed, with no text kept, so that the reader still reaches this
    // piece in its turn.
    station->pieces[piece] = Piece::Decoded;
    schedule(station);
}

// Reads the station's decoded pieces in order for as long as the next one is decoded.
void SessionSplicer::read(Station *station)
{
    QMutexLocker lock(&m_mutex);
    for (;;) {
        const size_t next = size_t(station->splice->added());
        if (m_cancelled || next >= station->pieces.size() || station->pieces[next] != Piece::Decoded) {
            // Cleared under the same lock as the test above, so a decode that finishes next sees
            // no reader and starts one.
            station->reading = false;
            return;
        }
        std::optional<QByteArray> text = std::move(station->decoded[next]);
        station->decoded[next].reset();
        station->pieces[next] = Piece::Read;
        // The reading flag stays set while the lock is released, which keeps a second reader off
        // this splice.
        lock.unlock();
        // A piece that did not decode is read as it is: the splice says why.
        const bool read = text ? station->splice->addNextDecoded(std::move(*text)) : station->splice->addNext();
        lock.relock();
        if (!read) {
            station->stopped = true;
            station->reading = false;
            return;
        }
        // The window has moved on by one piece, so another decode may start; this loop goes on as
        // the station's reader.
        schedule(station);
    }
}

QList<StationCoverage> SessionSplicer::finish()
{
    // Drains the readers first, since the jobs below use the same splices. The second wait keeps
    // the local list alive until each job has filled its own slot.
    m_pool.waitForDone();
    QList<StationCoverage> coverage(qsizetype(m_stations.size()));
    for (size_t s = 0; s < m_stations.size(); ++s)
        m_pool.start([this, &coverage, s] { coverage[qsizetype(s)] = m_stations[s]->splice->finish(); });
    m_pool.waitForDone();
    return coverage;
}
