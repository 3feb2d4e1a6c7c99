#pragma once

#include <QDate>
#include <QString>

// Calendar arithmetic of the RBMC and SP3 names. Pure functions: no state,
// no validation; dates come from a date picker and are always valid.

struct GpsWeekDay {
    int week = 0;   // full count of weeks since 6 January 1980, never wrapped
    int day = 0;    // 0 (Sunday) to 6; negative before the epoch
};

int DayOfYear(int day, int month, int year);

// Julian date at 0h. The fixed formula without century correction: exact
// from 1 March 1900 to 28 February 2100, whole days off outside.
double JulianDate(int day, int month, int year);

GpsWeekDay GpsWeekAndDay(double julianDate);

// The calendar date of a GPS week and week day (the inverse of the above).
QDate DateOfGpsWeekDay(const GpsWeekDay &weekDay);

// The texts that the date panels write into their fields.
QString JulianDateText(double julianDate);          // locale decimal separator
QString GpsWeekText(const GpsWeekDay &weekDay);     // 1877, 0, -1
QString GpsWeekDayNumberText(const GpsWeekDay &weekDay);  // 18775, 00, 0-1, -10

// Everything a picked date writes into the date panel fields.
struct DateFields {
    QString dayOfYear;          // three digits, as the RBMC folders name the day: 005, 245
    QString year;
    QString julianDate;         // locale decimal separator
    QString gpsWeek;
    QString gpsWeekDayNumber;
};
DateFields FieldsOfDate(const QDate &date);
