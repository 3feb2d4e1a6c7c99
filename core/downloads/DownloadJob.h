#pragma once

#include "core/settings/AppSettings.h"

#include <QList>
#include <QString>

#include <functional>

// One item of a job's check list, as the list held it when the button was pressed.
struct JobItem {
    bool checked = false;
    QString text;
};

// The data of one download button: everything the batch needs, captured from
// the window's controls at the moment of the click.
struct DownloadJob {
    QString destinationFolder;   // the field's text, untrimmed
    QString folderUrl;           // ends in "/"
    QList<JobItem> items;        // the whole list, in list order
    std::function<QString(int index, const QString &itemText)> fileName;
    // Optional: a URL other than folderUrl + fileName for some indexes; an
    // empty result means no override.
    std::function<QString(int index, const QString &fileName)> urlOverride;

    QString urlFor(int index, const QString &name) const;
    QString localPathFor(const QString &name) const;   // destination + "/" + name
};

// The four jobs of the window. Texts are used exactly as the fields hold
// them, except the RBMC day, which is padded to three digits.
QString PadDayOfYear(const QString &dayFieldText);
DownloadJob DailyFilesJob(const AppSettings &settings, const QString &yearText, const QString &dayText);
DownloadJob DescriptionsJob(const AppSettings &settings);
DownloadJob MapsJob(const AppSettings &settings);
DownloadJob Sp3Job(const AppSettings &settings, const QString &gpsWeekText,
                   const QString &gpsWeekDayNumberText);
