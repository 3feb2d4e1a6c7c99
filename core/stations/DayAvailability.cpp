#include "core/stations/DayAvailability.h"

#include "core/downloads/DownloadJob.h"

#include <QRegularExpression>

QString DayFolderUrl(const AppSettings &settings, const QDate &date)
{
    return ProductFolderUrl(settings, ProductId::RbmcDaily, ProductFields::ofDate(date));
}

QSet<QString> StationsWithFile(const QList<RemoteEntry> &entries, const QDate &date, const QStringList &codes)
{
    QSet<QString> listed;
    for (const RemoteEntry &entry : entries) {
        if (!entry.isDirectory)
            listed.insert(entry.name.toLower());
    }
    const ProductFields day = ProductFields::ofDate(date);
    QSet<QString> present;
    for (const QString &code : codes) {
        if (listed.contains(ProductFileName(ProductId::RbmcDaily, day.forStation(code)).toLower()))
            present.insert(code.toLower());
    }
    return present;
}

ListingBounds DayFolderBounds()
{
    ListingBounds bounds;
    bounds.keep = [](const RemoteEntry &entry) {
        static const QRegularExpression daily(QStringLiteral("^[A-Za-z0-9]{4}\\d{3}\\d\\.zip$"),
                                              QRegularExpression::CaseInsensitiveOption);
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
    if (!first.isValid() || dayOfYear < 1 || dayOfYear > first.daysInYear())
        return {};
    return first.addDays(dayOfYear - 1);
}
