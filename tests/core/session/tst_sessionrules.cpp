// The rules a survey session meets before anything is fetched, with a fixed
// "now": which rule a session breaks first, at the edges of each.
#include "core/session/SessionRules.h"

#include <QTest>

using namespace Qt::StringLiterals;

// The two enums travel as table columns, so addColumn and QFETCH need them known to Qt's meta-type
// system.
Q_DECLARE_METATYPE(SessionRuleBreak)
Q_DECLARE_METATYPE(SessionRate)

namespace {

// Passed to CheckSession in place of the machine's clock, so the rows around 12:00 UTC on this day
// give the same answer whenever the test runs.
const QDateTime Now(QDate(2024, 8, 1), QTime(12, 0), QTimeZone::utc());

// Splits each text into the separate date and time fields of a request and leaves the zone as a
// name beside them. No conversion to UTC happens here; that is left to CheckSession.
SessionRequest Request(const QString &zone, const QString &start, const QString &end,
                       SessionRate rate = SessionRate::Daily, int interval = 0)
{
    // The text must match this format, seconds included: fromString gives an invalid QDateTime
    // otherwise.
    const QDateTime from = QDateTime::fromString(start, u"yyyy-MM-dd HH:mm:ss"_s);
    const QDateTime to = QDateTime::fromString(end, u"yyyy-MM-dd HH:mm:ss"_s);
    SessionRequest request;
    request.zoneName = zone;
    request.startDate = from.date();
    request.startTime = from.time();
    request.endDate = to.date();
    request.endTime = to.time();
    request.rate = rate;
    request.intervalSeconds = interval;
    return request;
}

} // namespace

class TestSessionRules : public QObject {
    Q_OBJECT

private slots:
    // Qt Test pairs the two by name: the _data slot fills the table, then firstRuleBroken runs
    // once for each row.
    void firstRuleBroken_data();
    void firstRuleBroken();
    void wallTimesBecomeUtc();
};

// Some rows break more than one rule, and the expected value is the one that must be reported
// first, so the table fixes the order of the checks as well as their limits.
void TestSessionRules::firstRuleBroken_data()
{
    // Each row must stream its values in this column order and with these exact types.
    QTest::addColumn<QString>("zone");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    QTest::addColumn<SessionRate>("rate");
    QTest::addColumn<int>("interval");
    QTest::addColumn<SessionRuleBreak>("broken");
    const auto daily = SessionRate::Daily;
    const auto oneSecond = SessionRate::OneSecond;
    using B = SessionRuleBreak;
    QTest::newRow("two hours") << u"UTC"_s << u"2024-07-27 19:00:00"_s << u"2024-07-27 21:00:00"_s << daily << 0 << B::None;
    // An empty zone name is accepted, not reported as unknown. The date lies days before Now, so
    // the end is past whatever the machine's offset.
    QTest::newRow("the system's zone") << QString() << u"2024-07-27 19:00:00"_s << u"2024-07-27 21:00:00"_s << daily << 30
                                       << B::None;
    // The end is also before the start and 7 also fails the interval rule, so the zone must be
    // checked before both.
    QTest::newRow("unknown zone") << u"America/Atlantida"_s << u"2024-07-27 21:00:00"_s << u"2024-07-27 20:00:00"_s
                                  << daily << 7 << B::UnknownZone;
    // São Paulo's clocks went from 00:00 to 01:00 on 2018-11-04 and back from 00:00 to 23:00 on 2019-02-17.
    QTest::newRow("start skipped") << u"America/Sao_Paulo"_s << u"2018-11-04 00:30:00"_s << u"2018-11-04 02:00:00"_s
                                   << daily << 0 << B::StartSkipped;
    // 23:30 comes once before the clocks go back and again an hour later; the end, 02:00, comes
    // once.
    QTest::newRow("start twice") << u"America/Sao_Paulo"_s << u"2019-02-16 23:30:00"_s << u"2019-02-17 02:00:00"_s
                                 << daily << 0 << B::StartTwice;
    // 00:00 is itself the first skipped time, so the lower edge of the gap counts as skipped.
    QTest::newRow("end skipped") << u"America/Sao_Paulo"_s << u"2018-11-03 22:00:00"_s << u"2018-11-04 00:00:00"_s
                                 << daily << 0 << B::EndSkipped;
    QTest::newRow("end twice") << u"America/Sao_Paulo"_s << u"2019-02-16 20:00:00"_s << u"2019-02-16 23:59:00"_s
                               << daily << 0 << B::EndTwice;
    // The interval of 7 is broken too, but the order of the times is reported first.
    QTest::newRow("end before start") << u"UTC"_s << u"2024-07-27 21:00:00"_s << u"2024-07-27 20:00:00"_s << daily
                                      << 7 << B::EndNotAfterStart;
    QTest::newRow("end at the start") << u"UTC"_s << u"2024-07-27 21:00:00"_s << u"2024-07-27 21:00:00"_s << daily << 0
                                      << B::EndNotAfterStart;
    QTest::newRow("a second") << u"UTC"_s << u"2024-07-27 21:00:00"_s << u"2024-07-27 21:00:01"_s << daily << 0
                              << B::None;
    // Exactly 604800 s passes: the limit is inclusive.
    QTest::newRow("a week") << u"UTC"_s << u"2024-07-01 00:00:00"_s << u"2024-07-08 00:00:00"_s << daily << 0 << B::None;
    // 604801 s at 1 s also exceeds the one-day limit, so the week must be tested first.
    QTest::newRow("a week and a second") << u"UTC"_s << u"2024-07-01 00:00:00"_s << u"2024-07-08 00:00:01"_s << oneSecond
                                         << 0 << B::LongerThanAWeek;
    QTest::newRow("a day at 1 s") << u"UTC"_s << u"2024-07-01 00:00:00"_s << u"2024-07-02 00:00:00"_s << oneSecond << 0
                                  << B::None;
    QTest::newRow("a day and a second at 1 s") << u"UTC"_s << u"2024-07-01 00:00:00"_s << u"2024-07-02 00:00:01"_s
                                               << oneSecond << 0 << B::LongerThanADayAtOneSecond;
    // The one-day limit belongs to the 1 s rate alone.
    QTest::newRow("two days at 15 s") << u"UTC"_s << u"2024-07-01 00:00:00"_s << u"2024-07-03 00:00:00"_s << daily << 0
                                      << B::None;
    QTest::newRow("ends now") << u"UTC"_s << u"2024-08-01 10:00:00"_s << u"2024-08-01 12:00:00"_s << daily << 0 << B::None;
    // One second past Now, with a bad interval as well: NotEnded comes before the interval rule.
    QTest::newRow("ends a second from now") << u"UTC"_s << u"2024-08-01 10:00:00"_s << u"2024-08-01 12:00:01"_s << daily
                                            << 7 << B::NotEnded;
    // 12:30 in São Paulo is 15:30 UTC, after now.
    QTest::newRow("ends later in UTC") << u"America/Sao_Paulo"_s << u"2024-08-01 08:00:00"_s << u"2024-08-01 09:30:00"_s
                                       << daily << 0 << B::NotEnded;
    // A session wholly in the future gets the same answer as one still running.
    QTest::newRow("starts in the future") << u"UTC"_s << u"2024-08-02 10:00:00"_s << u"2024-08-02 11:00:00"_s << daily
                                          << 0 << B::NotEnded;
    QTest::newRow("interval of 30 s") << u"UTC"_s << u"2024-07-27 19:00:00"_s << u"2024-07-27 21:00:00"_s << daily << 30
                                      << B::None;
    // The largest interval accepted: 86400 / 86400 = 1.
    QTest::newRow("interval of a day") << u"UTC"_s << u"2024-07-27 19:00:00"_s << u"2024-07-27 21:00:00"_s << daily
                                       << 86400 << B::None;
    // 7 × 12342 = 86394, which leaves 6 s of the day over.
    QTest::newRow("interval of 7 s") << u"UTC"_s << u"2024-07-27 19:00:00"_s << u"2024-07-27 21:00:00"_s << daily << 7
                                     << B::IntervalNotDividingDay;
    QTest::newRow("interval of two days") << u"UTC"_s << u"2024-07-27 19:00:00"_s << u"2024-07-27 21:00:00"_s << daily
                                          << 172800 << B::IntervalNotDividingDay;
    // 86400 % -30 is 0 in C++, so a remainder test alone would let this through; the sign has to
    // be checked too.
    QTest::newRow("negative interval") << u"UTC"_s << u"2024-07-27 19:00:00"_s << u"2024-07-27 21:00:00"_s << daily << -30
                                       << B::IntervalNotDividingDay;
}

void TestSessionRules::firstRuleBroken()
{
    QFETCH(QString, zone);
    QFETCH(QString, start);
    QFETCH(QString, end);
    QFETCH(SessionRate, rate);
    QFETCH(int, interval);
    QFETCH(SessionRuleBreak, broken);
    const SessionCheck check = CheckSession(Request(zone, start, end, rate, interval), Now);
    QCOMPARE(check.broken, broken);
    // ok() must agree with broken in each row, true for None and false for any other value.
    QCOMPARE(check.ok(), broken == SessionRuleBreak::None);
}

void TestSessionRules::wallTimesBecomeUtc()
{
    // 19:00 to 21:30 in São Paulo (UTC-3) is 22:00 to 00:30 UTC.
    const SessionCheck check = CheckSession(Request(u"America/Sao_Paulo"_s, u"2024-07-27 19:00:00"_s,
                                                    u"2024-07-27 21:30:00"_s),
                                            Now);
    QVERIFY(check.ok());
    QCOMPARE(check.zone.id(), QByteArray("America/Sao_Paulo"));
    // QDateTime equality compares instants, so this checks the moment and not which zone the
    // result carries.
    QCOMPARE(check.start, QDateTime(QDate(2024, 7, 27), QTime(22, 0), QTimeZone::utc()));
    QCOMPARE(check.end, QDateTime(QDate(2024, 7, 28), QTime(0, 30), QTimeZone::utc()));
    // A broken rule after the times keeps them: the callers name them.
    const SessionCheck late = CheckSession(Request(u"UTC"_s, u"2024-08-01 10:00:00"_s, u"2024-08-01 13:00:00"_s), Now);
    QCOMPARE(late.broken, SessionRuleBreak::NotEnded);
    QCOMPARE(late.end, QDateTime(QDate(2024, 8, 1), QTime(13, 0), QTimeZone::utc()));
}

QTEST_GUILESS_MAIN(TestSessionRules)
#include "tst_sessionrules.moc"
