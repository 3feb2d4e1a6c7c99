/*
 * Turns a session's wall-clock start and end into instants in its zone, then tests the span, the
 * end and the interval, stopping at the first rule broken. Later checks lean on earlier ones: the
 * times need a valid zone, and the span needs both instants.
 */
#include "core/session/SessionRules.h"

namespace {

// The caller passes its own pair of breaks, so one mapping serves both the start and the end.
SessionRuleBreak TimeProblem(LocalTimeProblem problem, SessionRuleBreak skipped, SessionRuleBreak twice)
{
    switch (problem) {
    case LocalTimeProblem::Skipped:
        return skipped;
    case LocalTimeProblem::Twice:
        return twice;
    case LocalTimeProblem::None:
        break;
    }
    return SessionRuleBreak::None;
}

} // namespace

SessionCheck CheckSession(const SessionRequest &request, const QDateTime &nowUtc)
{
    SessionCheck check;
    check.zone = SessionZone(request.zoneName);
    if (!check.zone.isValid()) {
        check.broken = SessionRuleBreak::UnknownZone;
        return check;
    }
    check.broken = TimeProblem(InstantOfLocalTime(request.startDate, request.startTime, check.zone, &check.start),
                               SessionRuleBreak::StartSkipped, SessionRuleBreak::StartTwice);
    if (!check.ok())
        return check;
    check.broken = TimeProblem(InstantOfLocalTime(request.endDate, request.endTime, check.zone, &check.end),
                               SessionRuleBreak::EndSkipped, SessionRuleBreak::EndTwice);
    if (!check.ok())
        return check;
    const qint64 seconds = check.start.secsTo(check.end);
    const int interval = request.intervalSeconds;
    // A span over both limits reports LongerThanAWeek, as that test comes first. Interval 0 passes
    // without reaching the modulo; 30 divides 86400 exactly, while 7 leaves 6 and is refused.
    if (seconds <= 0)
        check.broken = SessionRuleBreak::EndNotAfterStart;
    else if (seconds > kLongestSessionSeconds)
        check.broken = SessionRuleBreak::LongerThanAWeek;
    else if (request.rate == SessionRate::OneSecond && seconds > kLongestOneSecondSessionSeconds)
        check.broken = SessionRuleBreak::LongerThanADayAtOneSecond;
    else if (check.end > nowUtc)
        check.broken = SessionRuleBreak::NotEnded;
    else if (interval < 0 || (interval > 0 && 86400 % interval != 0))
        check.broken = SessionRuleBreak::IntervalNotDividingDay;
    return check;
}
