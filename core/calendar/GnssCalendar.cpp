/*
 * Turns a calendar date into day of year, Julian date and GPS week, and formats these as text.
 * FieldsOfDate computes the Julian date once and derives the week and week day from it, so a
 * change to that formula reaches both. DateOfGpsWeekDay goes back through QDate arithmetic alone.
 */
#include "core/calendar/GnssCalendar.h"

#include <QLocale>

#include <array>
#include <cmath>
#include <cstdint>

namespace {

constexpr std::array<int, 12> kMonthLengths{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// trunc(30.6001 * (m + 1)) for m + 1 = 4 .. 15.
constexpr std::array<int, 12> kMonthTerm{122, 153, 183, 214, 244, 275, 306, 336, 367, 397, 428, 459};

constexpr double kGpsEpochJulianDate = 2444244.5;

bool isLeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// trunc(365.25 * y), exactly: 1461 * y / 4 with C++'s truncating division.
std::int64_t yearTerm(std::int64_t y)
{
    return 1461 * y / 4;
}

} // namespace

int DayOfYear(int day, int month, int year)
{
    int dayOfYear = day;
    // February counts 28 here, and the leap day is added only from March on: 1 March 2024 gives 1
    // + 31 + 28 + 1 = 61.
    for (int m = 1; m < month; ++m)
        dayOfYear += kMonthLengths[static_cast<std::size_t>(m - 1)];
    if (month >= 3 && isLeapYear(year))
        ++dayOfYear;
    return dayOfYear;
}

double JulianDate(int day, int month, int year)
{
    std::int64_t y = year;
    int m = month;
    // January and February count as months 13 and 14 of the year before, which keeps the table
    // index within 0 to 11. For 6 January 1980: 722829 + 428 + 6 + 1720981.5 = 2444244.5, the GPS
    // epoch.
    if (month <= 2) {
        y -= 1;
        m += 12;
    }
    const std::int64_t wholeDays = yearTerm(y) + kMonthTerm[static_cast<std::size_t>(m + 1 - 4)] + day;
    return static_cast<double>(wholeDays) + 1720981.5;
}

GpsWeekDay GpsWeekAndDay(double julianDate)
{
    // Every Julian date here ends in .5, so the difference is a whole number.
    const auto days = static_cast<std::int64_t>(std::llround(julianDate - kGpsEpochJulianDate));
    GpsWeekDay result;
    // Truncates toward zero: 5 January 1980 (days = -1) gives week 0, day -1, and 7 * week + day
    // still equals days.
    result.week = static_cast<int>(days / 7);
    result.day = static_cast<int>(days - 7 * static_cast<std::int64_t>(result.week));
    return result;
}

QDate DateOfGpsWeekDay(const GpsWeekDay &weekDay)
{
    return QDate(1980, 1, 6).addDays(7 * qint64(weekDay.week) + weekDay.day);
}

QString JulianDateText(double julianDate)
{
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(julianDate, 'f', QLocale::FloatingPointShortest);
}

QString GpsWeekText(const GpsWeekDay &weekDay)
{
    return QString::number(weekDay.week);
}

QString GpsWeekDayNumberText(const GpsWeekDay &weekDay)
{
    return GpsWeekText(weekDay) + QString::number(weekDay.day);
}

DateFields FieldsOfDate(const QDate &date)
{
    const double julianDate = JulianDate(date.day(), date.month(), date.year());
    const GpsWeekDay weekDay = GpsWeekAndDay(julianDate);
    DateFields fields;
    fields.dayOfYear = QStringLiteral("%1").arg(DayOfYear(date.day(), date.month(), date.year()), 3, 10, QLatin1Char('0'));
    fields.year = QString::number(date.year());
    fields.julianDate = JulianDateText(julianDate);
    fields.gpsWeek = GpsWeekText(weekDay);
    fields.gpsWeekDayNumber = GpsWeekDayNumberText(weekDay);
    return fields;
}
