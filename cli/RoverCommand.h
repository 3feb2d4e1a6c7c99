#pragma once

#include "cli/GetCommand.h"
#include "core/session/RoverFile.h"
#include "core/settings/AppSettings.h"

#include <QList>
#include <QString>

// vantolo-get sessao --rover: each rover's observation file gives its
// session (the point, first to last epoch widened by the margin, the rate
// its interval asks for); the base files of every rover are fetched into
// the destination once, and each rover's spliced base files go into a
// folder of its own, named after the rover's file.

struct RoverSession {
    RoverFile rover;
    QString folderName;       // under the destination
    GetCommand command;       // the session it asks for; its stations once chosen
    QStringList notes;        // what the user should know about how it was made
    // Stations chosen near the rover: the listing's candidates, nearest
    // first, then judged by what their spliced files hold.
    bool byCoverage = false;
    QList<SessionCandidate> candidates;
    QList<StationCoverage> spliced;   // the chosen stations' sessions, once judged
};

// Reads every rover (a folder stands for the files in it) and makes each
// one's session, checked against the session rules. False with the first
// reason, in Portuguese, when any rover cannot make one: nothing is fetched.
bool PlanRoverSessions(const GetCommand &command, QList<RoverSession> *sessions, QString *error);

// The rover as a line of the report: its file, marker, receiver, antenna,
// point, span in GPS time and interval.
QString RoverLine(const RoverSession &session);

// Splices each rover's bases into its folder and reports per rover and
// per base (lines, or the JSON list with --json) on standard output.
// 0 when every base covers its rover, 1 otherwise.
int SpliceRoverSessions(const QList<RoverSession> &sessions, const AppSettings &settings, bool json);
