#pragma once

#include "core/downloads/DownloadJob.h"

#include <QList>
#include <QString>
#include <QStringList>

// A job as a window tab would build it: a list whose rows stand for
// stations or products, some checked. Turns into the engine's typed job.
struct TestJob {
    enum class Kind { Daily, DailyRinex3, Sheets, Maps, Sp3 };

    struct Item {
        bool checked = false;
        QString text;   // a station code; the row of a map or product list
    };

    Kind kind = Kind::Daily;
    AppSettings settings;
    ProductFields day;
    QString destinationFolder;
    QList<Item> items;
    bool unpack = false;

    static TestJob daily(const AppSettings &settings, const QString &year, const QString &day)
    {
        return {Kind::Daily, settings, ProductFields::ofYearAndDayTexts(year, day), {}, {}, false};
    }
    static TestJob dailyRinex3(const AppSettings &settings, const QString &year, const QString &day)
    {
        return {Kind::DailyRinex3, settings, ProductFields::ofYearAndDayTexts(year, day), {}, {}, false};
    }
    static TestJob sheets(const AppSettings &settings) { return {Kind::Sheets, settings, {}, {}, {}, false}; }
    static TestJob maps(const AppSettings &settings) { return {Kind::Maps, settings, {}, {}, {}, false}; }
    static TestJob sp3(const AppSettings &settings, const QString &week, const QString &weekDayNumber)
    {
        return {Kind::Sp3, settings, ProductFields::ofGpsTexts(week, weekDayNumber), {}, {}, false};
    }

    // "-text" is an unchecked row. Sp3 rows: igs, igr, igu, igl, clk.
    static QList<Item> itemsFrom(const QStringList &texts)
    {
        QList<Item> items;
        for (const QString &text : texts) {
            const bool unchecked = text.startsWith(u'-');
            items.append(Item{!unchecked, unchecked ? text.mid(1) : text});
        }
        return items;
    }

    int checkedCount() const
    {
        int count = 0;
        for (const Item &item : items)
            count += item.checked ? 1 : 0;
        return count;
    }

    operator DownloadJob() const
    {
        DownloadJob job;
        job.destinationFolder = destinationFolder;
        job.unpack = unpack;
        const ProductId stationProduct = kind == Kind::Daily ? ProductId::RbmcDaily
            : kind == Kind::DailyRinex3                       ? ProductId::RbmcDailyRinex3
                                                              : ProductId::StationSheet;
        const bool byStation = kind == Kind::Daily || kind == Kind::DailyRinex3 || kind == Kind::Sheets;
        const ProductId shown = byStation ? stationProduct
            : kind == Kind::Maps          ? ProductId::NetworkMapKmz
                                          : ProductId::OrbitFinal;
        job.folderUrl = ProductFolderUrl(settings, shown, day);
        for (int i = 0; i < items.size(); ++i) {
            if (!items[i].checked)
                continue;
            if (byStation)
                job.files << PlanFile(settings, stationProduct, day.forStation(items[i].text));
            else
                job.files << PlanFile(settings, (kind == Kind::Maps ? MapProducts() : Sp3CommandProducts()).value(i), day);
        }
        return job;
    }
};
