#pragma once

#include "core/listing/RemoteListing.h"
#include "core/products/ProductTable.h"
#include "core/settings/AppSettings.h"

#include <QDate>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

// Which stations have their daily file on a day: one listing of the day's
// folder, from the first of the RBMC's sources that answers, answers for
// all of them. The file is the product asked for: the RINEX 2 zip
// ("alar2451.zip", in dados/) or the RINEX 3 file
// ("ALAR00BRA_R_20162450000_01D_15S_MO.crx.gz", in dados_RINEX3/).

// The folder of the daily files of date.
QString DayFolderUrl(const AppSettings &settings, const QDate &date, ProductId product = ProductId::RbmcDaily);
// Its sources, DayFolderUrl's first, in the order to ask them (ListFolderFromSources).
QList<FolderSource> DayFolderSources(const AppSettings &settings, const QDate &date,
                                     ProductId product = ProductId::RbmcDaily);

// The codes among `codes` whose daily file of date the listing holds.
QSet<QString> StationsWithFile(const QList<RemoteEntry> &entries, const QDate &date, const QStringList &codes,
                               ProductId product = ProductId::RbmcDaily);

// What a listing of the day folder needs to keep: the daily files only.
ListingBounds DayFolderBounds(ProductId product = ProductId::RbmcDaily);

// A date from the texts of the year and day-of-year fields; invalid when
// they do not make one (blanks, "366" in a common year).
QDate DateOfYearAndDay(const QString &yearText, const QString &dayText);
