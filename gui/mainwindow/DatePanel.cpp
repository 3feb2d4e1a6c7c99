/*
 * Keeps two ways of entering a date in step: a typed day of the year with its year, and a calendar
 * picker. The mode decides which side is enabled and which one chosenDay() reads. Typed text
 * passes through digitsOf() before it is parsed, so blanks of the mask do not count as input.
 */
#include "gui/mainwindow/DatePanel.h"

#include "gui/mainwindow/RadioGroup.h"
#include "core/calendar/GnssCalendar.h"

#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>

void DatePanel::applyMode() const
{
    bool typed;
    switch (mode->itemIndex()) {
    case 0: typed = true; break;
    case 1: typed = false; break;
    // With neither mode selected, the controls keep the state they had.
    default: return;
    }
    dayLabel->setEnabled(typed);
    yearLabel->setEnabled(typed);
    dayField->setEnabled(typed);
    yearField->setEnabled(typed);
    dateLabel->setEnabled(!typed);
    picker->setEnabled(!typed);
}

namespace {

// The digits a masked field holds, blanks left out.
QString digitsOf(const QLineEdit *field)
{
    QString digits;
    for (const QChar c : field->text()) {
        if (c.isDigit())
            digits += c;
    }
    return digits;
}

void writeDerivedFields(const DatePanel &panel, const DateFields &fields)
{
    panel.julianDateField->setText(fields.julianDate);
    panel.gpsWeekField->setText(fields.gpsWeek);
    panel.gpsWeekDayField->setText(fields.gpsWeekDayNumber);
}

} // namespace

void DatePanel::fillFromPicker() const
{
    const DateFields fields = FieldsOfDate(picker->date());
    dayField->setText(fields.dayOfYear);
    yearField->setText(fields.year);
    // One null test stands for all three derived fields, so they must be set together or not at
    // all.
    if (julianDateField)
        writeDerivedFields(*this, fields);
}

void DatePanel::matchPickerToFields() const
{
    if (mode->itemIndex() != 1)
        return;
    const QString year = digitsOf(yearField);
    const QString day = digitsOf(dayField);
    const QDate firstOfYear(year.toInt(), 1, 1);
    const int dayOfYear = day.toInt();
    if (year.size() == 4 && !day.isEmpty() && firstOfYear.isValid() && dayOfYear >= 1
        && dayOfYear <= firstOfYear.daysInYear()) {
        // The fields keep their text; the picker only shows their day.
        const QSignalBlocker quiet(picker);
        // Day 1 is 1 January itself, hence the minus one: day 60 of 2024 adds 59 days and gives 29
        // February, in 2023 it gives 1 March.
        picker->setDate(firstOfYear.addDays(dayOfYear - 1));
        return;
    }
    // Also reached by a day past the year's end, such as 366 in 2023; the typed text is then
    // overwritten.
    fillFromPicker();
}

void DatePanel::fillFromTypedDay() const
{
    if (!julianDateField)
        return;
    const QString year = digitsOf(yearField);
    const QString day = digitsOf(dayField);
    // The length is tested because a half-typed year such as 202 would still make a valid QDate.
    if (year.size() != 4 || day.isEmpty())
        return;
    const QDate firstOfYear(year.toInt(), 1, 1);
    const int dayOfYear = day.toInt();
    if (!firstOfYear.isValid() || dayOfYear < 1 || dayOfYear > firstOfYear.daysInYear())
        return;
    writeDerivedFields(*this, FieldsOfDate(firstOfYear.addDays(dayOfYear - 1)));
}

QDate DatePanel::chosenDay() const
{
    if (mode->itemIndex() != 0)
        return picker->date();
    const QString year = digitsOf(yearField);
    const QString day = digitsOf(dayField);
    const QDate firstOfYear(year.toInt(), 1, 1);
    const int dayOfYear = day.toInt();
    if (year.size() != 4 || day.isEmpty() || !firstOfYear.isValid() || dayOfYear < 1
        || dayOfYear > firstOfYear.daysInYear())
        return {};
    return firstOfYear.addDays(dayOfYear - 1);
}
