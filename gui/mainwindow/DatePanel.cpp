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
    const DateFields fields = FieldsOfDate(picker->date());
    dayField->setText(fields.dayOfYear);
    yearField->setText(fields.year);
    if (!julianDateField)
        return;
    julianDateField->setText(fields.julianDate);
    gpsWeekField->setText(fields.gpsWeek);
    gpsWeekDayField->setText(fields.gpsWeekDayNumber);
}
