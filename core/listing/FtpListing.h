#pragma once

#include "core/downloads/FetchOptions.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>

#include <functional>

// One line of a remote folder listing.
struct FtpEntry {
    QString name;
    bool isDirectory = false;
    qint64 size = -1;            // -1: unknown
    QDateTime modified;          // UTC; invalid when the server did not say
};

struct FtpListingResult {
    QList<FtpEntry> entries;
    QString error;               // empty on success; otherwise a sentence for the user
    bool folderMissing = false;  // the server refused to enter the folder

    bool ok() const { return error.isEmpty(); }
};

// Polled during a transfer; true ends it early.
using CancelCheck = std::function<bool()>;

// Lists an ftp:// or ftps:// folder (the path is taken as a folder whether
// or not it ends in "/"). Blocks: call it from a worker thread.
FtpListingResult FetchFtpListing(const QUrl &folderUrl, const FetchOptions &options,
                                 const CancelCheck &isCancelled = {});

// Fetches one remote file into localPath. Bytes go to a temporary file next
// to it that replaces localPath only when the transfer is complete. Returns
// an empty string on success, else the reason. Blocks like FetchFtpListing.
QString FetchFtpFile(const QUrl &fileUrl, const QString &localPath, const FetchOptions &options,
                     const CancelCheck &isCancelled = {});

// The HTML (UTF-8) shown for a folder: folders first, then files, each group
// in name order. Links are relative, so the page works under any scheme.
QByteArray BuildListingPage(const QUrl &ftpFolderUrl, QList<FtpEntry> entries);

// The HTML shown when a folder cannot be listed.
QByteArray BuildErrorPage(const QUrl &ftpUrl, const QString &reason);

// The HTML shown for an address that names a file rather than a folder: one
// link that offers the file for saving.
QByteArray BuildFilePage(const QUrl &ftpFileUrl);

// Any entry order a server sends becomes the page order.
void SortEntries(QList<FtpEntry> &entries);
