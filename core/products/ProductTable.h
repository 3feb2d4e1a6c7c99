#pragma once

#include "core/calendar/GnssCalendar.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <climits>
#include <optional>

// Every kind of file the program fetches, described as data: one row per
// product in Products(), read top to bottom. A row says where the product
// lies on each archive (a path pattern), in which order the archives are
// tried, how a newer edition is chosen, whether it unpacks, and what a user
// reads when no archive has it, and where a user picks it: its text in the
// window's lists and its name in vantolo-get. The lists are queries on the
// rows, in row order. The window and vantolo-get turn their own input into
// ProductFields and product ids; PlanJob (core/downloads/JobPlanner.h)
// turns those into the files to fetch.
//
// Path patterns take these fields:
//   {yyyy} year             {yy} its last two digits   {ddd} day of year, 3 digits
//   {wwww} GPS week         {d} GPS week day (0-6)     {wwwwd} GPS week-day number
//   {hh} hour               {mm} minute                {issue} an issue hour (the row's issueHours)
//   {ssss} station code in lower case                 {SSSS} in upper case

enum class ProductId {
    RbmcDaily,          // the day's zip of a station (RINEX 2, Hatanaka)
    RbmcDailyRinex3,    // the day's RINEX 3 file of a station
    RbmcOneSecond,      // 15 minutes of a station at 1 s (RINEX 3), one folder per hour
    StationSheet,       // a station's description sheet
    NetworkMapKmz,
    NetworkMapPdf,
    NetworkMapPng,
    OrbitFinal,         // igs
    OrbitRapid,         // igr
    OrbitUltraRapid,    // igu
    OrbitGlonass,       // igl
    OrbitCode,          // cod: CODE's final orbits
    ClockFinal,         // 30-second final clocks, else rapid clocks
};

// The archives a source can name; the settings give each its address.
enum class Archive { Rbmc, Igs, Glonass, Sp3Mirrors, RbmcMirrors };

// One place where a product may be found.
struct ProductSource {
    Archive archive = Archive::Rbmc;
    QString pattern;            // below the archive's base address
    int fromWeek = INT_MIN;     // GPS weeks in which this name holds
    int untilWeek = INT_MAX;
    QStringList issueHours;     // one candidate per issue, in this order
};

// How a newer edition of a missing file is found in its folder.
enum class Edition {
    None,
    NewestYear,   // "RBMC_YYYY.<extension>": the highest year, any case
};

// Where a user picks a product; each list holds its rows in row order.
enum class ProductList {
    MapsList,       // the maps list of the "Descritivos RBMC" tab
    Sp3TabList,     // the SP3 tab's product list
    ClockBox,       // the SP3 tab's "Relógios (clk)" check box
    MapsCommand,    // vantolo-get mapas --tipos, by key
    Sp3Command,     // vantolo-get sp3 --produtos, by key
};

struct ProductRow {
    ProductId id;
    QString key;                // how vantolo-get names it: "igs", "clk", "kmz"
    QString label;              // what a user reads of it (tooltips, help)
    bool perStation = false;    // one file per station
    QList<ProductSource> sources;   // in the order tried; the first names the file
    Edition edition = Edition::None;
    bool unpacks = false;       // "Descompactar" applies
    QString missingReason;      // empty: the usual "não existe no servidor"
    QList<ProductList> lists;   // where a user picks it; none: the program picks it
    QString listText;           // its text in the window's list or check box
};

// The most a file of the product can be, with a wide margin: a body past it
// is no such file (a server sending without end).
qint64 LargestProductFile(ProductId id);

// The rows, their patterns checked once: a bad one stops the program.
const QList<ProductRow> &Products();
const ProductRow &Product(ProductId id);

// The products of a list, in row order, and their texts in the window.
QList<ProductId> ProductsIn(ProductList list);
QStringList ListTexts(ProductList list);

// The day's file of a station: the RINEX 3 file, or the zip.
ProductId DailyProduct(bool rinex3);

// The values a path pattern takes for one file. The texts are what the
// archive's names hold; date-bound sources (long names) need a valid date.
struct ProductFields {
    QString year;
    QString dayOfYear;          // three digits
    QString gpsWeek;
    QString gpsWeekDayNumber;   // the week followed by the day
    QString station;            // lower case
    int hour = 0;
    int minute = 0;
    QDate date;                 // invalid when the texts do not make a date
    int week = INT_MIN;         // GPS week, when the texts make one
    int weekDay = -1;

    static ProductFields ofDate(const QDate &date);
    // As the SP3 tab's fields give them: the week and the week-day number.
    // A pair that does not make a GPS day leaves date and week unset.
    static ProductFields ofGpsTexts(const QString &weekText, const QString &weekDayNumberText);
    // As the first tab's fields give them: the year and the day of year,
    // the day padded to three digits.
    static ProductFields ofYearAndDayTexts(const QString &yearText, const QString &dayText);
    ProductFields forStation(const QString &code) const;
};

// What is wrong with a path pattern (an unknown field, a brace left open
// or never opened), in English for the programmer; empty when none.
QString PatternProblem(const QString &pattern);
// The pattern with its fields filled in; issue is the {issue} hour.
// Nothing for a pattern with a problem.
std::optional<QString> TryExpandPattern(const QString &pattern, const ProductFields &fields,
                                        const QString &issue = QString());
// As TryExpandPattern for the table's own patterns: a bad one is a
// programming error and stops the program with the pattern and its problem.
QString ExpandPattern(const QString &pattern, const ProductFields &fields, const QString &issue = QString());

// The day-of-year field as the archive names it: 5 and "  5" are "005".
QString PadDayOfYear(const QString &dayFieldText);

// Whether a source names the file for these fields (its GPS weeks).
bool SourceApplies(const ProductSource &source, const ProductFields &fields);
