/*
 * Works out which stations have a daily file on a date by comparing file names with one folder
 * listing. The date becomes ProductFields, which give both the folder to list and the name
 * expected for each station, so the two agree on the day. Parsing of the typed year and day of
 * year stands apart.
 */
#include "core/stations/DayAvailability.h"

#include "core/downloads/DownloadJob.h"

#include <QRegularExpression>

QString DayFolderUrl(const AppSettings &settings, const QDate &date, ProductId product)
{
    return ProductFolderUrl(settings, product, ProductFields::ofDate(date));
}

QList<FolderSource> DayFolderSources(const AppSettings &settings, const QDate &date, ProductId product)
{
    return ProductFolderSources(settings, product, ProductFields::ofDate(date));
}

QSet<QString> StationsWithFile(const QList<RemoteEntry> &entries, const QDate &date, const QStringList &codes,
                               ProductId product)
{
    QSet<QString> listed;
    for (const RemoteEntry &entry : entries) {
        if (!entry.isDirectory)
            listed.insert(entry.name.toLower());
    }
    // Both names are lower-cased, so "ALAR2451.ZIP" in a listing still matches. The codes returned
    // are lower case whatever case came in.
    const ProductFields day = ProductFields::ofDate(date);
    QSet<QString> present;
    for (const QString &code : codes) {
        if (listed.contains(ProductFileName(product, day.forStation(code)).toLower()))
            present.insert(code.toLower());
    }
    return present;
}

ListingBounds DayFolderBounds(ProductId product)
{
    ListingBounds bounds;
    // The product is captured by value because the filter is called after this function has
    // returned.
    bounds.keep = [product](const RemoteEntry &entry) {
        static const QRegularExpression rinex2(QStringLiteral("^[A-Za-z0-9]{4}\\d{3}\\d\\.zip$"),
                                               QRegularExpression::CaseInsensitiveOption);
        static const QRegularExpression rinex3(QStringLiteral("^[A-Za-z0-9]{4}\\d{2}[A-Za-z]{3}_R_\\d{11}_01D_15S_MO\\.crx\\.gz$"),
                                               QRegularExpression::CaseInsensitiveOption);
        const QRegularExpression &daily = product == ProductId::RbmcDailyRinex3 ? rinex3 : rinex2;
        return !entry.isDirectory && daily.match(entry.name).hasMatch();
    };
    return bounds;
}

QDate DateOfYearAndDay(const QString &yearText, const QString &dayText)
{
    static const QRegularExpression year(QStringLiteral("^\\s*(\\d{4})\\s*$"));
    static const QRegularExpression day(QStringLiteral("^\\s*(\\d{1,3})\\s*$"));
    const QRegularExpressionMatch y = year.match(yearText);
    const QRegularExpressionMatch d = day.match(dayText);
    if (!y.hasMatch() || !d.hasMatch())
        return {};
    const QDate first(y.captured(1).toInt(), 1, 1);
    const int dayOfYear = d.captured(1).toInt();
    // Day 366 passes in leap years only. For 2016 and 245, 1 January plus 244 days gives 1
    // September.
    if (!first.isValid() || dayOfYear < 1 || dayOfYear > first.daysInYear())
        return {};
    return first.addDays(dayOfYear - 1);
}
