#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>

// What the calendario command prints for a date: the texts the window's date
// panels write into their fields, one "label: value" line each.
QString CalendarText(const QDate &date);

// The same as one JSON object; the Julian date as a number, whatever the
// locale's decimal separator.
QByteArray CalendarJson(const QDate &date);
