#include "gui/mainwindow/DatePanel.h"

#include "gui/mainwindow/RadioGroup.h"
#include "core/calendar/GnssCalendar.h"

#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>

void DatePanel::applyMode() const
{
    bool typed;
    switch (mode->itemIndex()) {
    case 0: typed = true; break;
    case 1: typed = false; break;
    default: return;
    }
    dayLabel->setEnabled(typed);
    yearLabel->setEnabled(typed);
    dayField->setEnabled(typed);
    yearField->setEnabled(typed);
    dateLabel->setEnabled(!typed);
    picker->setEnabled(!typed);
}

void DatePanel::fillFromPicker() const
{
    const QDate date = picker->date();
    // Three digits: the RBMC folders and files are named 005, 045, 245.
    dayField->setText(QStringLiteral("%1").arg(DayOfYear(date.day(), date.month(), date.year()), 3, 10, QLatin1Char('0')));
    yearField->setText(QString::number(date.year()));
    if (!julianDateField)
        return;
    const double julianDate = JulianDate(date.day(), date.month(), date.year());
    const GpsWeekDay weekDay = GpsWeekAndDay(julianDate);
    julianDateField->setText(JulianDateText(julianDate));
    gpsWeekField->setText(GpsWeekText(weekDay));
    gpsWeekDayField->setText(gpsWeekField->text() + QString::number(weekDay.day));
}
