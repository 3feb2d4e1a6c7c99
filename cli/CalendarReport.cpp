/*
 * Turns one date into a report for people and the same report as JSON. Both take ready-made texts
 * from FieldsOfDate, and WeekDayOf adds the GPS week and day as numbers by way of the Julian date.
 */
#include "cli/CalendarReport.h"

#include "core/calendar/GnssCalendar.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

GpsWeekDay WeekDayOf(const QDate &date)
{
    return GpsWeekAndDay(JulianDate(date.day(), date.month(), date.year()));
}

} // namespace

QString CalendarText(const QDate &date)
{
    const DateFields fields = FieldsOfDate(date);
    // The first arg call fills %1 to %5 in one pass; each later call fills the lowest marker left,
    // so the day must come before the week number.
    return QStringLiteral("Data: %1\nAno: %2\nDia do ano: %3\nData Juliana: %4\nSemana GPS: %5\n"
                          "Dia da semana GPS: %6\nNúmero Semana GPS: %7\n")
        .arg(date.toString(Qt::ISODate), fields.year, fields.dayOfYear, fields.julianDate, fields.gpsWeek)
        .arg(WeekDayOf(date).day)
        .arg(fields.gpsWeekDayNumber);
}

QByteArray CalendarJson(const QDate &date)
{
    const DateFields fields = FieldsOfDate(date);
    const GpsWeekDay weekDay = WeekDayOf(date);
    // QJsonObject keeps its keys sorted, so the order of these inserts does not show.
    QJsonObject object;
    object.insert(QStringLiteral("data"), date.toString(Qt::ISODate));
    object.insert(QStringLiteral("ano"), date.year());
    object.insert(QStringLiteral("dia_do_ano"), DayOfYear(date.day(), date.month(), date.year()));
    object.insert(QStringLiteral("data_juliana"), JulianDate(date.day(), date.month(), date.year()));
    object.insert(QStringLiteral("semana_gps"), weekDay.week);
    object.insert(QStringLiteral("dia_semana_gps"), weekDay.day);
    // Text: the week followed by the day, not a number (week 0 day -1 is "0-1").
    object.insert(QStringLiteral("numero_semana_gps"), fields.gpsWeekDayNumber);
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}
