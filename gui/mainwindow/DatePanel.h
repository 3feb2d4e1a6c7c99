#pragma once

#include <QDate>

class QDateTimeEdit;
class QLabel;
class QLineEdit;
class RadioGroup;

// The controls of one date entry panel. The derived fields exist on the SP3
// tab only.
struct DatePanel {
    RadioGroup *mode = nullptr;   // 0 "Dias Corrido", 1 "Data Gregoriana"
    QLabel *dayLabel = nullptr;
    QLabel *yearLabel = nullptr;
    QLineEdit *dayField = nullptr;
    QLineEdit *yearField = nullptr;
    QLabel *dateLabel = nullptr;
    QDateTimeEdit *picker = nullptr;
    QLineEdit *julianDateField = nullptr;
    QLineEdit *gpsWeekField = nullptr;
    QLineEdit *gpsWeekDayField = nullptr;

    // Enables either the typed day and year or the picker; contents stay.
    void applyMode() const;
    // In the mode "Data Gregoriana", what the picker shows is what the
    // download takes: the picker goes to the day the fields hold, quietly,
    // or, when they hold no day, the fields take the picker's.
    void matchPickerToFields() const;
    // Writes the picked date's day of year, year and, where present, the
    // Julian date, GPS week and GPS week-day number.
    void fillFromPicker() const;
    // With a whole year and a day of that year typed, writes the Julian
    // date, GPS week and GPS week-day number of that day, as a pick would.
    // Anything short of that leaves them as they are.
    void fillFromTypedDay() const;
    // The day the panel gives a download: the typed day of the year in
    // "Dias Corrido" (invalid while incomplete), else the picker's.
    QDate chosenDay() const;
};
