#pragma once

#include "cli/GetCommand.h"
#include "core/session/SessionSplicer.h"
#include "core/session/SurveySession.h"

// vantolo-get sessao: the files that cover the session (the day files of
// the GPS days it touches, or the 15-minute files at 1 s) are fetched and
// unpacked through the download path of the other commands, with the
// orbits and clocks when asked; then each station's observations within
// the session are spliced into one file in the destination.

#include <QJsonObject>

// A station's coverage as the JSON of --json gives it.
QJsonObject CoverageJson(const StationCoverage &coverage);

// The session a command asks for.
SurveySession SessionOf(const GetCommand &command);

// Splices each station's session, writes a coverage line per station (or
// the JSON array with --json) to standard output, and returns the status:
// 0 when every station's session is covered, 1 otherwise.
int SpliceSessions(const GetCommand &command);

// Writes the coverage of the stations spliced as SpliceSessions does, and
// returns 0 when each covers the session, 1 otherwise.
int ReportSessions(const GetCommand &command, const QList<StationCoverage> &coverage);

// sessao --perto: the stations chosen by what their spliced files hold
// (ChooseStationsByCoverage), each round fetched by fetch (which returns
// false to stop) and spliced by splicer as its files come (fetch tells it
// of each file stored); those that fall short are named on standard error
// with why. The status: 0 when as many stations as were chosen cover the session.
int SpliceCoveringSessions(const GetCommand &command, const QList<SessionCandidate> &candidates,
                           const std::function<bool(const GetCommand &round, SessionSplicer &splicer)> &fetch);
