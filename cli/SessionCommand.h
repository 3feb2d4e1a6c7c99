#pragma once

#include "cli/GetCommand.h"

#include <QDate>
#include <QList>
#include <QString>

// vantolo-get sessao: the day files of the UTC days the session touches are
// fetched and unpacked as "rbmc --descompactar" does; then each station's
// observations within the session are spliced into one file beside them.

// The days whose files cover the session: its GPS-time dates.
QList<QDate> SessionDays(const GetCommand &session);

// The rbmc command that fetches what the session needs.
GetCommand SessionDownload(const GetCommand &session);

// The session file's name: RINEX 3 long ("BRAZ00BRA_R_20242092200_05H_15S_MO.rnx",
// the start and the length rounded up in the format's units) or RINEX 2
// ("braz209w.24o", the start hour's letter).
QString SessionFileName(const QString &station, const QDateTime &startUtc, const QDateTime &endUtc, bool rinex3,
                        int intervalSeconds);

// Splices each station's session, writes a coverage line per station (or
// the JSON array with --json) to standard output, and returns the status:
// 0 when every station's session is covered, 1 otherwise.
int SpliceSessions(const GetCommand &session);
