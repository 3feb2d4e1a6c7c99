#pragma once

#include "core/listing/RemoteListing.h"
#include "core/settings/AppSettings.h"

#include <QDate>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

// Which stations have their daily file on a day: one listing of the day's
// folder on the RBMC server answers for all of them.

// The folder of the daily files of date (the daily files job's).
QString DayFolderUrl(const AppSettings &settings, const QDate &date);

// The codes among `codes` whose daily file of date ("alar2451.zip", the
// daily files job's name) the listing holds.
QSet<QString> StationsWithFile(const QList<RemoteEntry> &entries, const QDate &date, const QStringList &codes);

// What a listing of the day folder needs to keep: the daily files only.
ListingBounds DayFolderBounds();

// A date from the texts of the year and day-of-year fields; invalid when
// they do not make one (blanks, "366" in a common year).
QDate DateOfYearAndDay(const QString &yearText, const QString &dayText);
