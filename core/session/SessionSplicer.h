#pragma once

#include "core/session/SurveySession.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QString>
#include <QThreadPool>

#include <atomic>
#include <memory>
#include <vector>

// Splices a session's stations while its files download. At 1 s each
// stored 15-minute piece is read into its station's splice as soon as the
// pieces before it are in, on a pool of threads as many as the machine's
// cores, one station on one thread at a time; the other stations, and the
// download, go on meanwhile. What is left (the last pieces, the files'
// headers and their sync, and the day files of a daily session) is
// spliced by finish(), every station at once. The files written are those
// SpliceStationSession writes.
class SessionSplicer {
public:
    explicit SessionSplicer(SurveySession session);
    ~SessionSplicer();   // stops the pieces under way; a file not finished leaves nothing

    // A file of the session is whole in the destination under this name,
    // fetched or already there. Call it from one thread.
    void fileStored(const QString &storedName);
    // Waits for the pieces under way and splices the rest: each station's
    // coverage, in the session's order.
    QList<StationCoverage> finish();

private:
    struct Station {
        std::unique_ptr<StationSessionSplice> splice;
        std::vector<bool> stored;   // by piece
        bool reading = false;       // a thread of the pool has it
        bool stopped = false;       // a piece could not be read: finish() says why
    };

    void readPieces(Station *station);

    SurveySession m_session;
    std::vector<std::unique_ptr<Station>> m_stations;
    QHash<QString, std::pair<int, int>> m_pieceOf;   // stored name: station, piece
    QMutex m_mutex;
    std::atomic<bool> m_cancelled{false};
    // Last, so that it is destroyed first: waits for the pieces under way.
    QThreadPool m_pool;
};
