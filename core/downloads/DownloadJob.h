#pragma once

#include "core/listing/RemoteListing.h"
#include "core/products/ProductTable.h"
#include "core/settings/AppSettings.h"

#include <QList>
#include <QString>
#include <QStringList>

// A file as one archive keeps it.
struct FileSource {
    QString url;
    QString storedName;
    // Sources of one group are the same archive reached another way (the
    // sources of one setting, "ftp://a, https://a"): the next is asked only
    // when one cannot be reached, and none once one says the file is missing.
    int group = 0;
    // Its size in the folder's listing, when the run read one; -1: unknown.
    qint64 listedSize = -1;
    bool listedSizeRounded = false;   // "391K": a bound, not the exact size
    // Where the stored file's time comes from, when not from the server's
    // reply to its own transfer.
    TimeFromListing listedTime = TimeFromListing::None;
};


// One file of a download, planned from the product table: where it may be
// found, in the order to try, and where it goes.
struct JobFile {
    ProductId product = ProductId::RbmcDaily;
    QString station;              // lower case; empty for products of no station
    QString name;                 // the specified name, as the start and error lines show it
    QList<FileSource> sources;    // the specified URL first; the others may well be missing
    QString subfolder;            // below the destination, such as "2016/245"; empty: the destination
    // When no source has it: a newer edition in this folder, by the rule.
    QString editionsFolderUrl;
    Edition edition = Edition::None;
    QString missingReason;        // empty: the usual "não existe no servidor"

    // Every name the file may be stored under, the specified one first.
    QStringList storedNames() const;
};

// The most a body of this source may be: the listed size (twice a rounded
// one, and 64 KiB more), else the product's ceiling.
qint64 LargestBody(const JobFile &file, const FileSource &source);

// The files of one download, in the order the log shows them.
struct DownloadJob {
    QString destinationFolder;    // as the user gave it, untrimmed
    QString folderUrl;            // the remote folder the pane shows; ends in "/"
    QList<JobFile> files;
    bool unpack = false;          // write beside each stored archive what it holds

    // The ways to folderUrl, in the order its files are asked of them: the
    // folders of a file's sources, when that file lies in it; else folderUrl alone.
    QList<FolderSource> folderSources() const;
    QString folderFor(const JobFile &file) const;
    QString localPathFor(const JobFile &file, const QString &name) const;   // folderFor(file) + "/" + name
};

// A file of product for the fields (a station's products need fields.station):
// PlanJob's step for each file of a job.
JobFile PlanFile(const AppSettings &settings, ProductId product, const ProductFields &fields);
// Its specified name alone.
QString ProductFileName(ProductId product, const ProductFields &fields);
// The remote folder of its specified source.
QString ProductFolderUrl(const AppSettings &settings, ProductId product, const ProductFields &fields);
// The folders of its sources, each once, in the order they are asked, with
// their groups: ProductFolderUrl's first. Every lookup of the folder asks them
// (ListFolderFromSources).
QList<FolderSource> ProductFolderSources(const AppSettings &settings, ProductId product, const ProductFields &fields);
// The folders of a file's sources, each once, in order, with their groups.
QList<FolderSource> FolderSourcesOf(const JobFile &file);

// The name among entries that the rule takes for a missing file: for
// NewestYear, the "RBMC_YYYY.<extension>" with the highest year, any case.
// Empty when none.
QString NewestEdition(Edition edition, const QString &name, const QList<RemoteEntry> &entries);
// The year of entryName when it is an edition of name by the rule; -1 if not.
int EditionYear(Edition edition, const QString &name, const QString &entryName);
// Whether entryName is an edition of one of the files.
bool IsEditionOfAny(const QList<JobFile> &files, const QString &entryName);
