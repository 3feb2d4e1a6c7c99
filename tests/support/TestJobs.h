#pragma once

#include "core/downloads/DownloadJob.h"
#include "core/downloads/JobPlanner.h"

#include <QList>
#include <QString>
#include <QStringList>

// The row among rows whose key ("igs", "kmz") or list text ("Localização
// (KMZ)") is text; nullptr when none.
inline const ProductRow *ProductByKey(const QString &text, const QList<ProductId> &among)
{
    for (const ProductId id : among) {
        if (Product(id).key == text || Product(id).listText == text)
            return &Product(id);
    }
    return nullptr;
}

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

    // "-text" is an unchecked row. A row of a map or product list is named by
    // its key or its list text: "kmz" or "Localização (KMZ)"; "igs", "clk".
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
        JobRequest request;
        request.day = day;
        request.unpack = unpack;
        request.destination = destinationFolder;
        const bool byStation = kind == Kind::Daily || kind == Kind::DailyRinex3 || kind == Kind::Sheets;
        if (byStation) {
            request.products = {kind == Kind::Sheets ? ProductId::StationSheet
                                                     : DailyProduct(kind == Kind::DailyRinex3)};
            for (const Item &item : items) {
                if (item.checked)
                    request.stations << item.text;
            }
            return PlanJob(settings, request);
        }
        // The SP3 rows are the tab's list with the clocks' check box, as vantolo-get takes them.
        request.pickedFrom = kind == Kind::Maps ? ProductList::MapsList : ProductList::Sp3Command;
        for (const Item &item : items) {
            const ProductRow *row = ProductByKey(item.text, ProductsIn(*request.pickedFrom));
            if (!row)
                qFatal("TestJob: no product \"%s\" in the list", qPrintable(item.text));
            if (item.checked)
                request.products << row->id;
        }
        return PlanJob(settings, request);
    }
};
