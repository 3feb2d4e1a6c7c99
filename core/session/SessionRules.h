#pragma once

#include "core/session/SurveySession.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <QTimeZone>

// What makes a survey session one the archive can serve, checked in one
// place for the window's "Sessão" tab and vantolo-get sessao; each says the
// broken rule in its own words.

// A session longer than this at 1 s is no survey session: a day (96 files
// of 15 minutes for each station).
inline constexpr qint64 kLongestOneSecondSessionSeconds = 24 * 3600;

// A session as a surveyor gives it: wall-clock times in a zone.
struct SessionRequest {
    QString zoneName;       // empty: the system's; "UTC"; else an IANA name
    QDate startDate;
    QTime startTime;
    QDate endDate;
    QTime endTime;
    SessionRate rate = SessionRate::Daily;
    int intervalSeconds = 0;   // 0 keeps the files' own epochs
};

// The first rule a session breaks, in the order they are checked.
enum class SessionRuleBreak {
    None,
    UnknownZone,
    StartSkipped,              // the zone's clocks skip the start's wall time
    StartTwice,                // they show it twice
    EndSkipped,
    EndTwice,
    EndNotAfterStart,
    LongerThanAWeek,
    LongerThanADayAtOneSecond,
    NotEnded,                  // its files are published only once it has ended
    IntervalNotDividingDay,
};

struct SessionCheck {
    SessionRuleBreak broken = SessionRuleBreak::None;
    QTimeZone zone;            // valid unless the zone is unknown
    QDateTime start;           // UTC, once the zone knows the start's wall time
    QDateTime end;             // UTC, once it knows the end's

    bool ok() const { return broken == SessionRuleBreak::None; }
};

// Checks the request against every rule, nowUtc being the time it is.
SessionCheck CheckSession(const SessionRequest &request, const QDateTime &nowUtc);
