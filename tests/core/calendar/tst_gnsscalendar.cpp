/*
 * Checks the calendar functions that turn a day, month and year into a day of year, a Julian date,
 * and a GPS week and weekday, along with their text forms. Fixed rows pin boundary dates, while
 * two day-by-day sweeps compare the formulas with QDate's own arithmetic. GPS values are derived
 * from the Julian date, so a wrong Julian date also shows up in the week checks. Further cases pin
 * the results outside the formula's exact range and the decimal separator of the displayed Julian
 * date.
 */
#include "core/calendar/GnssCalendar.h"

#include <QDate>
#include <QLocale>
#include <QTest>

class TestGnssCalendar : public QObject {
    Q_OBJECT

private slots:
    // Qt Test pairs a slot with its data function by the _data suffix, so both must be renamed
    // together.
    void workedExamples_data();
    void workedExamples();
    void gpsEraMatchesIndependentCount();
    void julianDateMatchesAstronomyInsideRange();
    void formulaValuesOutsideRange_data();
    void formulaValuesOutsideRange();
    void julianDateUsesLocaleSeparator_data();
    void julianDateUsesLocaleSeparator();
};

void TestGnssCalendar::workedExamples_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<int>("dayOfYear");
    QTest::addColumn<double>("julianDate");
    QTest::addColumn<int>("week");
    QTest::addColumn<int>("weekDay");
    QTest::addColumn<QString>("weekText");
    QTest::addColumn<QString>("weekDayNumber");

    struct Row { int y, m, d, doy; double jd; int week, day; const char *weekText, *number; };
    // The week is the whole days since 6 January 1980 divided by 7, and the weekday is the
    // remainder. For 7 April 2019, 2458580.5 - 2444244.5 = 14336 = 2048 * 7, giving week 2048, day
    // 0; the count does not wrap at 1024. Before the epoch both truncate toward zero: 5 January
    // 1980 is -1 day, so week 0, day -1, and the joined text is "0-1".
    const Row rows[] = {
        {1980, 1, 6, 6, 2444244.5, 0, 0, "0", "00"},
        {1980, 1, 7, 7, 2444245.5, 0, 1, "0", "01"},
        {1980, 1, 12, 12, 2444250.5, 0, 6, "0", "06"},
        {1980, 1, 13, 13, 2444251.5, 1, 0, "1", "10"},
        {1999, 8, 21, 233, 2451411.5, 1023, 6, "1023", "10236"},
        {1999, 8, 22, 234, 2451412.5, 1024, 0, "1024", "10240"},
        {2000, 1, 1, 1, 2451544.5, 1042, 6, "1042", "10426"},
        {2000, 2, 29, 60, 2451603.5, 1051, 2, "1051", "10512"},
        {2000, 3, 1, 61, 2451604.5, 1051, 3, "1051", "10513"},
        {2015, 12, 31, 365, 2457387.5, 1877, 4, "1877", "18774"},
        {2016, 1, 1, 1, 2457388.5, 1877, 5, "1877", "18775"},
        {2016, 2, 29, 60, 2457447.5, 1886, 1, "1886", "18861"},
        {2016, 3, 1, 61, 2457448.5, 1886, 2, "1886", "18862"},
        {2016, 9, 22, 266, 2457653.5, 1915, 4, "1915", "19154"},
        {2016, 12, 31, 366, 2457753.5, 1929, 6, "1929", "19296"},
        {2019, 4, 7, 97, 2458580.5, 2048, 0, "2048", "20480"},
        {2100, 3, 1, 60, 2488129.5, 6269, 2, "6269", "62692"},
        {1980, 1, 5, 5, 2444243.5, 0, -1, "0", "0-1"},
        {1979, 12, 31, 365, 2444238.5, 0, -6, "0", "0-6"},
        {1979, 12, 30, 364, 2444237.5, -1, 0, "-1", "-10"},
    };
    for (const Row &row : rows) {
        // QDate takes year, month, day, whereas the functions under test take day, month, year.
        const QDate date(row.y, row.m, row.d);
        QTest::addRow("%s", qPrintable(date.toString(Qt::ISODate)))
            << date << row.doy << row.jd << row.week << row.day
            << QString::fromLatin1(row.weekText) << QString::fromLatin1(row.number);
    }
}

void TestGnssCalendar::workedExamples()
{
    QFETCH(QDate, date);
    QFETCH(int, dayOfYear);
    QFETCH(double, julianDate);
    QFETCH(int, week);
    QFETCH(int, weekDay);
    QFETCH(QString, weekText);
    QFETCH(QString, weekDayNumber);

    QCOMPARE(DayOfYear(date.day(), date.month(), date.year()), dayOfYear);
    const double jd = JulianDate(date.day(), date.month(), date.year());
    QCOMPARE(jd, julianDate);
    const GpsWeekDay result = GpsWeekAndDay(jd);
    QCOMPARE(result.week, week);
    QCOMPARE(result.day, weekDay);
    QCOMPARE(GpsWeekText(result), weekText);
    QCOMPARE(GpsWeekDayNumberText(result), weekDayNumber);

    // The fields a picked date fills: the day always in three digits, as
    // the RBMC folders name it.
    const DateFields fields = FieldsOfDate(date);
    // The length needs its own check because toInt() would accept "6" as readily as "006".
    QCOMPARE(fields.dayOfYear.size(), 3);
    QCOMPARE(fields.dayOfYear.toInt(), dayOfYear);
    QCOMPARE(fields.year, QString::number(date.year()));
    QCOMPARE(fields.gpsWeek, weekText);
    QCOMPARE(fields.gpsWeekDayNumber, weekDayNumber);
}

void TestGnssCalendar::gpsEraMatchesIndependentCount()
{
    const QDate epoch(1980, 1, 6);
    for (QDate date = epoch; date <= QDate(2099, 12, 31); date = date.addDays(1)) {
        const qint64 days = epoch.daysTo(date);
        const GpsWeekDay weekDay = GpsWeekAndDay(JulianDate(date.day(), date.month(), date.year()));
        // The sum alone would accept week 0, day 7 for 13 January 1980, so the weekday is also
        // held to the remainder, which keeps it within 0 to 6.
        if (qint64(weekDay.week) * 7 + weekDay.day != days || weekDay.day != days % 7
            || DayOfYear(date.day(), date.month(), date.year()) != date.dayOfYear())
            QFAIL(qPrintable(QStringLiteral("wrong GPS week, day or day of year for ") + date.toString(Qt::ISODate)));
    }
}

void TestGnssCalendar::julianDateMatchesAstronomyInsideRange()
{
    // Between these dates every fourth year is a leap year, 2000 included, so a formula without a
    // century correction still agrees with the Gregorian calendar.
    for (QDate date(1900, 3, 1); date <= QDate(2100, 2, 28); date = date.addDays(1)) {
        // toJulianDay() numbers the day by its noon; midnight, where the date begins, is half a
        // day earlier. Halves are exact in a double, so comparing with != is sound.
        const double expected = double(date.toJulianDay()) - 0.5;
        if (JulianDate(date.day(), date.month(), date.year()) != expected
            || DayOfYear(date.day(), date.month(), date.year()) != date.dayOfYear())
            QFAIL(qPrintable(QStringLiteral("wrong Julian date or day of year for ") + date.toString(Qt::ISODate)));
    }
}

void TestGnssCalendar::formulaValuesOutsideRange_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<double>("julianDate");
    QTest::addColumn<int>("dayOfYear");
    // Without a century correction the formula drifts by whole days outside
    // 1 March 1900 – 28 February 2100; its own values stand.
    QTest::newRow("1900-01-01") << QDate(1900, 1, 1) << 2415019.5 << 1;
    QTest::newRow("1900-02-28") << QDate(1900, 2, 28) << 2415077.5 << 59;
    // The formula counts a 29 February 2100 that does not exist, while the day of year stays
    // Gregorian: 31 + 28 + 1 = 60.
    QTest::newRow("2100-03-01") << QDate(2100, 3, 1) << 2488129.5 << 60;
    QTest::newRow("2100-12-31") << QDate(2100, 12, 31) << 2488434.5 << 365;
}

void TestGnssCalendar::formulaValuesOutsideRange()
{
    QFETCH(QDate, date);
    QFETCH(double, julianDate);
    QFETCH(int, dayOfYear);
    QCOMPARE(JulianDate(date.day(), date.month(), date.year()), julianDate);
    QCOMPARE(DayOfYear(date.day(), date.month(), date.year()), dayOfYear);
    // The astronomical value differs by a whole day.
    QCOMPARE(qAbs(JulianDate(date.day(), date.month(), date.year()) - (double(date.toJulianDay()) - 0.5)), 1.0);
}

void TestGnssCalendar::julianDateUsesLocaleSeparator_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("text");
    // No locale may add group separators; only the decimal sign changes.
    QTest::newRow("C") << QLocale::c() << QStringLiteral("2457388.5");
    QTest::newRow("en_US") << QLocale(QLocale::English, QLocale::UnitedStates) << QStringLiteral("2457388.5");
    QTest::newRow("pt_BR") << QLocale(QLocale::Portuguese, QLocale::Brazil) << QStringLiteral("2457388,5");
    QTest::newRow("de_DE") << QLocale(QLocale::German, QLocale::Germany) << QStringLiteral("2457388,5");
}

void TestGnssCalendar::julianDateUsesLocaleSeparator()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, text);
    const QLocale previous;
    QLocale::setDefault(locale);
    const QString shown = JulianDateText(JulianDate(1, 1, 2016));
    // The default locale is process-wide and QCOMPARE returns on failure, so it is restored before
    // comparing.
    QLocale::setDefault(previous);
    QCOMPARE(shown, text);
}

QTEST_GUILESS_MAIN(TestGnssCalendar)
#include "tst_gnsscalendar.moc"
