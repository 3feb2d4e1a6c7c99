#pragma once

#include "core/listing/FtpListing.h"
#include "core/settings/AppSettings.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// A file as one archive keeps it.
struct FileSource {
    QString url;
    QString storedName;
};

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

    // Other places that may hold an item when the specified URL does not
    // deliver it, in the order to try them. Each names the file as that
    // archive does; the local file takes that name.
    std::function<QList<FileSource>(int index, const QString &fileName)> otherSources;
    // A folder that keeps newer editions of the items: when the specified
    // file is missing, the folder is listed (once per batch) and
    // newestEdition picks the name to fetch instead, or an empty text.
    QString editionsFolderUrl;
    std::function<QString(int index, const QList<FtpEntry> &entries)> newestEdition;

    // The reason a user reads for a file the server does not have, where the
    // job knows better than "não existe no servidor". Empty: the usual one.
    QString missingReason;

    // Write beside each stored archive what it holds, down to RINEX.
    bool unpack = false;

    // Optional: a folder under destinationFolder for item index, such as
    // "2016/245"; made when its first file is fetched. Empty: the destination.
    std::function<QString(int index)> itemFolder;

    QString urlFor(int index, const QString &name) const;
    QString folderFor(int index) const;
    QString localPathFor(int index, const QString &name) const;   // folderFor(index) + "/" + name
};

// The fixed items of the maps list and of the SP3 product list, in list
// order. The jobs go by index: the maps are kmz, pdf, png; the fourth
// product comes from the GLONASS server.
const QStringList &MapItems();
const QStringList &Sp3Products();

// The four jobs of the window. Texts are used exactly as the fields hold
// them, except the RBMC day, which is padded to three digits.
QString PadDayOfYear(const QString &dayFieldText);
DownloadJob DailyFilesJob(const AppSettings &settings, const QString &yearText, const QString &dayText);
// The RINEX 3 daily file of each station instead (SSSS00BRA_R_YYYYDDD0000_01D_15S_MO.crx.gz),
// which only the stations with multi-constellation receivers have.
DownloadJob DailyRinex3Job(const AppSettings &settings, const QString &yearText, const QString &dayText);
QString Rinex3DailyName(const QString &station, const QString &yearText, const QString &paddedDay);
DownloadJob DescriptionsJob(const AppSettings &settings);
DownloadJob MapsJob(const AppSettings &settings);
DownloadJob Sp3Job(const AppSettings &settings, const QString &gpsWeekText,
                   const QString &gpsWeekDayNumberText);

// Where an SP3 product of GPS week and day may be found besides the
// specified URL: the ultra-rapid issues of the day in the IGS folder, then
// each mirror with the name it uses for that week (long names from week
// 2238). product is "igs", "igr" or "igu".
QList<FileSource> Sp3OtherSources(const AppSettings &settings, const QString &product, int week, int day);
