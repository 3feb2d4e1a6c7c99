#pragma once

#include "core/downloads/DownloadJob.h"
#include "core/listing/RemoteListing.h"
#include "core/session/RinexSplice.h"
#include "core/settings/AppSettings.h"
#include "core/stations/StationCatalogToday.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <functional>
#include <optional>

// A survey session: the base data a rover's occupation needs, from the
// stations' files that cover it. What the window's "Sessão" tab and
// vantolo-get sessao share: the files that cover a session, the jobs that
// fetch them, the choice of the nearest stations that cover it, and the
// splice of each station's session with its coverage.

enum class SessionRate {
    Daily,       // 15 s day files: RINEX 2 zips, or RINEX 3 with rinex3
    OneSecond,   // 15-minute RINEX 3 files at 1 s
};

struct SurveySession {
    QDateTime start;               // UTC
    QDateTime end;                 // UTC, after start
    SessionRate rate = SessionRate::Daily;
    bool rinex3 = false;           // daily rate: dados_RINEX3/ rather than dados/
    int intervalSeconds = 0;       // > 0: decimate to it; 0 keeps the files' own
    bool orbits = false;           // with the orbits and clocks of its days
    QString destination;
    QStringList stations;          // lower case, in the order chosen
    QHash<QString, double> stationKm;   // distance from the survey point, when chosen by it

    bool isRinex3() const { return rinex3 || rate == SessionRate::OneSecond; }
};

// A session longer than this is no survey session: a week.
inline constexpr qint64 kLongestSessionSeconds = 7 * 24 * 3600;

// ---- Times as a surveyor gives them ----

// The zone of a name: empty is the system's, "UTC" is UTC, "UTC-3" or
// "UTC-03:00" a fixed offset, BRT, BRST, AMT, ACT and FNT Brazil's zones
// (see SessionZoneAlias), anything else an IANA name. Invalid when unknown:
// a name that is no zone never stands for UTC.
QTimeZone SessionZone(const QString &name);
// The IANA zone an abbreviation stands for ("BRT": "America/Sao_Paulo");
// empty for any other name.
QString SessionZoneAlias(const QString &name);
// How the zone is named to the user: its IANA name, "UTC", or the offset.
QString SessionZoneName(const QTimeZone &zone);
// The session as the user gave it and in GPS time, said before anything is
// fetched: "2024-07-27 09:10–11:40 America/Sao_Paulo = 2024-07-27
// 12:10:18–14:40:18 GPS".
QString SessionSpanText(const QDateTime &startUtc, const QDateTime &endUtc, const QTimeZone &zone);

enum class LocalTimeProblem { None, Skipped, Twice };
// The instant whose wall clock in zone reads date and time: none when the
// clocks skip it (the start of summer time), two when they show it twice.
LocalTimeProblem InstantOfLocalTime(const QDate &date, const QTime &time, const QTimeZone &zone, QDateTime *utc);

// ---- The files that cover it ----

ProductId SessionProduct(const SurveySession &session);
// The fields of each observation file that covers the session, in time
// order: the GPS days it touches, or at 1 s each 15-minute file that
// overlaps it (RINEX epochs and names count GPS time).
QList<ProductFields> SessionPieces(const SurveySession &session);
// The remote folders those files are in, in order, each once.
QStringList SessionFolders(const AppSettings &settings, const SurveySession &session);
// Where a station's piece is stored (below the destination) and where its
// decoded observation file is.
QString SessionPieceSubfolder(const SurveySession &session, const ProductFields &piece);
QString DecodedPiecePath(const SurveySession &session, const ProductFields &piece, const QString &station);
// What the splice reads for a station's piece: the decoded day file, or
// at 1 s the stored 15-minute piece itself (.crx.gz), decoded in memory.
QString SessionSourcePath(const SurveySession &session, const ProductFields &piece, const QString &station);

// The jobs that fetch the session, one per remote folder (each day's, or
// each hour's at 1 s), every station's files of that folder; then, with
// orbits, one per day of the best orbit (final, else rapid, else
// ultra-rapid) and the clocks. Every file unpacks.
QList<DownloadJob> SessionJobs(const AppSettings &settings, const SurveySession &session);

// ---- Choosing the stations ----

using FolderNames = QHash<QString, QSet<QString>>;   // folder URL: its files' names, lower case

struct SessionCandidate {
    QString code;                 // lower case
    double km = 0.0;
    QStringList missing;          // the pieces it lacks: "2024-07-28", "2024-07-28 01:15"
};

struct SessionStationChoice {
    QList<SessionCandidate> chosen;       // nearest first
    QList<SessionCandidate> passedOver;   // nearer than the last chosen, missing part of the session
};

// The nearest stations (the first count, or those within radiusKm) whose
// files cover every piece of the session, judged from the listings: listed
// maps a folder URL to the lower-case names of its files.
SessionStationChoice ChooseCoveringStations(const AppSettings &settings, const SurveySession &session,
                                            const QList<StationDistance> &byDistance, int count, double radiusKm,
                                            const FolderNames &listed);

// The sources of each of SessionFolders, in the same order.
QList<QList<FolderSource>> SessionFolderSources(const AppSettings &settings, const SurveySession &session);

// Lists the session's folders, each from its sources in turn (as the
// service's per-server cap allows); done runs on context's thread with the
// names of each, known by its address in SessionFolders, or with why one
// could not be read. A folder the archives lack holds nothing.
void ListSessionFolders(TransferService &service, const AppSettings &settings, const SurveySession &session,
                        QObject *context, std::function<void(const FolderNames &listed, const QString &error)> done);

// A piece as a user reads it: its day, or its day and time at 1 s.
QString PieceText(const SurveySession &session, const ProductFields &piece);
// What a station passed over lacks: up to three pieces by name, else
// "12 arquivos, de … a …".
QString MissingPiecesText(const SessionCandidate &candidate);
// An epoch as the coverage gives it: "2024-07-27 23:59:30".
QString SessionEpochText(const QDateTime &time);

// ---- The splice ----

struct StationCoverage {
    QString station;              // lower case
    QString file;                 // the session file's name; empty when none was written
    double km = -1.0;             // < 0: not chosen by distance
    SpliceResult splice;          // its error says why no file was written

    bool covered() const { return splice.coversSession(); }
};

// The session file's name: RINEX 3 long ("BRAZ00BRA_R_20242092200_05H_15S_MO.rnx",
// the start and the length rounded up in the format's units, the rate of
// the epochs written) or RINEX 2 ("braz209w.24o", the start hour's letter),
// the start in GPS time as the epochs are.
QString SessionFileName(const QString &station, const QDateTime &startUtc, const QDateTime &endUtc, bool rinex3,
                        int rateSeconds);

// Splices the pieces of a station into its session file in the
// destination. A station missing a piece gets no file.
StationCoverage SpliceStationSession(const SurveySession &session, const QString &station);
// The same for each of stations at once, on threads as many as the
// machine's cores (at most one a station); in the order given.
QList<StationCoverage> SpliceStationSessions(const SurveySession &session, const QStringList &stations);

// A station's splice a piece at a time, for pieces that arrive one after
// another: addNext() reads the next piece in time order (once it is
// stored), finish() the rest, and writes the file as SpliceStationSession
// does (one call is the other). Touches nothing shared: one thread at a
// time may use it, any thread.
class StationSessionSplice {
public:
    StationSessionSplice(const SurveySession &session, const QString &station);

    // The pieces' paths, in the order they are read.
    const QStringList &sources() const { return m_request.sources; }
    qsizetype added() const { return m_splice.added(); }
    bool addNext() { return m_splice.addNext(); }
    bool addNextDecoded(QByteArray text) { return m_splice.addNextDecoded(std::move(text)); }
    StationCoverage finish();

private:
    SurveySession m_session;
    SpliceRequest m_request;
    ObservationSplice m_splice;
    StationCoverage m_coverage;
};

// One line of coverage, as the log and vantolo-get show it.
QString CoverageLine(const StationCoverage &coverage);

// The gaps as the coverage line gives them: up to kGapsNamed by their
// epochs, else how many, the longest and the first few ("; 12 lacunas, a
// maior de 5 min (…); as primeiras: …"). Empty without gaps.
inline constexpr int kGapsNamed = 3;
QString GapsText(const QList<std::pair<QDateTime, QDateTime>> &gaps);

// ---- Choosing by what the spliced files hold ----

// A listing says a file is there, not what it holds: a day file of one
// hour is listed like a whole one. The stations are judged by their spliced
// session (see SpliceResult::coversSession); one that falls short is named
// with why and the next nearest is fetched, spliced and judged in its
// place, for at most this many rounds after the first.
inline constexpr int kReplacementRounds = 3;

struct PassedStation {
    StationCoverage coverage;   // what its spliced session holds
    QString why;                // "nenhuma época dos arquivos cai na sessão", "240 de 481 épocas, …"
};

struct CoveringChoice {
    QList<StationCoverage> chosen;     // covering, nearest first
    QList<PassedStation> passedOver;   // found short, in the order tried
    int rounds = 0;                    // rounds fetched and judged
    bool stopped = false;              // a round's fetch was given up (cancelled): the choice is unfinished
};

// Why a station does not cover the session, from its coverage.
QString ShortfallText(const StationCoverage &coverage);

// The choice a round at a time, for a caller that fetches between rounds
// (the window's download run). Candidates come nearest first, their km in
// each; count is how many covering stations are wanted.
class CoveringStationSearch {
public:
    CoveringStationSearch(SurveySession session, QList<SessionCandidate> candidates, int count,
                          int replacementRounds = kReplacementRounds);

    bool finished() const;
    // The next round: the session with the stations to fetch and splice (the
    // first count, then the next nearest in place of each that fell short);
    // the orbits in the first round only. Only while not finished.
    SurveySession nextRound();
    // Splices and judges the round's stations once their files are fetched.
    // Touches this search alone: it may run on a worker thread.
    void judgeRound();
    // Judges the round's stations by their coverage spliced already, in the
    // round's order (a SessionSplicer's, say).
    void judgeRound(const QList<StationCoverage> &spliced);
    void stop() { m_choice.stopped = true; }

    const CoveringChoice &choice() const { return m_choice; }
    const SurveySession &round() const { return m_round; }

private:
    SurveySession m_session;
    QList<SessionCandidate> m_candidates;
    int m_count = 0;
    int m_replacementRounds = 0;
    qsizetype m_next = 0;   // the first candidate not yet tried
    SurveySession m_round;
    CoveringChoice m_choice;
};

// The whole choice, fetch doing each round's download; a fetch that returns
// false stops it (the choice says so).
CoveringChoice ChooseStationsByCoverage(const SurveySession &session, const QList<SessionCandidate> &candidates,
                                        int count, const std::function<bool(const SurveySession &round)> &fetch,
                                        int replacementRounds = kReplacementRounds);
// The same with fetch splicing each round too (as its files come): the
// round's coverage in its order, or none to stop.
using FetchAndSplice = std::function<std::optional<QList<StationCoverage>>(const SurveySession &round)>;
CoveringChoice ChooseStationsByCoverage(const SurveySession &session, const QList<SessionCandidate> &candidates,
                                        int count, const FetchAndSplice &fetchAndSplice,
                                        int replacementRounds = kReplacementRounds);
