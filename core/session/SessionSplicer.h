#pragma once

#include "core/session/SurveySession.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QString>
#include <QThreadPool>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

// Splices a session's stations while its files download. At 1 s each
// stored 15-minute piece is decoded in memory as soon as it is stored (a
// few pieces ahead of its station's splice at most) and read into its
// station's splice once the pieces before it are in, all on a pool of
// threads as many as the machine's cores; each station's splice is on one
// thread at a time, and the download goes on meanwhile. What is left (the
// last pieces, the files' headers and their sync, and the day files of a
// daily session) is spliced by finish(), every station at once. The files
// written are those SpliceStationSession writes.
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

    // Pieces of a station decoding or decoded and not yet read, at most: a
    // 15-minute piece at 1 s is some 4 MB of RINEX. Two keep a station's
    // thread reading; each more costs some 40 MB for three stations and
    // gains little.
    static constexpr int DecodedAhead = 2;

private:
    enum class Piece { Missing, Stored, Decoding, Decoded, Read };
    struct Station {
        std::unique_ptr<StationSessionSplice> splice;
        std::vector<Piece> pieces;
        std::vector<std::optional<QByteArray>> decoded;   // none: decoding failed; the splice says why
        bool reading = false;   // a thread of the pool has its splice
        bool stopped = false;   // a piece could not be read: finish() says why
    };

    // Under the mutex: decodes what the window ahead allows, reads what is decoded.
    void schedule(Station *station);
    void decode(Station *station, size_t piece);
    void read(Station *station);

    SurveySession m_session;
    std::vector<std::unique_ptr<Station>> m_stations;
    QHash<QString, std::pair<int, int>> m_pieceOf;   // stored name: station, piece
    QMutex m_mutex;
    std::atomic<bool> m_cancelled{false};
    // Last, so that it is destroyed first: waits for the pieces under way.
    QThreadPool m_pool;
};
