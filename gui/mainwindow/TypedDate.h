#pragma once

#include <QDate>
#include <QString>
#include <QTime>

// Dates and times as people type them, day first as the first tab's picker
// reads them: "27/07/2024", "27/7/2024", "27072024" or "2024-07-27", then
// the time, "09:10", "9:10", "09:10:30" or "0910". Nothing is guessed: what
// cannot be read is refused with why, and the caller keeps the text.

// The date of text, or invalid.
QDate ReadTypedDate(const QString &text);

// The date and time of text; false with why (in the window's words) when
// either is missing or does not exist.
bool ReadTypedDateTime(const QString &text, QDate *date, QTime *time, QString *why);

// How the window writes a date and time for these fields: "27/07/2024 09:10".
QString TypedDateTimeText(const QDate &date, const QTime &time);
