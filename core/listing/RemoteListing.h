#pragma once

#include "core/transfer/TransferService.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

// One line of a remote folder listing.
struct RemoteEntry {
    QString name;                // readable: UTF-8, or Latin-1 when it is not UTF-8
    QByteArray rawName;          // the name's bytes as the server sent them
    bool isDirectory = false;
    bool isLink = false;
    QString linkTarget;          // a link's target as listed, when given
    qint64 size = -1;            // -1: unknown
    bool sizeRounded = false;    // the listing gave a rounded size ("391K"): the exact one is unknown
    qint64 roundedSize = -1;     // that rounded size in bytes (391 * 1024), when sizeRounded
    QDateTime modified;          // the server's clock, no zone; invalid when not listed
    bool modifiedInUtc = false;  // the listing said modified is UTC (MLSD, nginx's json and xml)
    bool dateOnly = false;       // listed with a year and no time of day
};

struct ListingResult {
    QList<RemoteEntry> entries;     // in page order; only the first ones when asked to keep fewer
    int totalEntries = 0;        // every entry of the folder
    int skippedLines = 0;        // lines that could not be read
    TransferResult transfer;
    QString error;               // empty on success; otherwise a short reason
    bool folderMissing = false;  // the server refused to enter the folder
    QString folderUrl;           // the folder asked: of several sources, the one that answered

    bool ok() const { return error.isEmpty(); }
};

// What a listing keeps while it reads, and where it gives up: a server that
// lists without end must not fill the memory or hold a connection for ever.
struct ListingBounds {
    // > 0: only that many entries, the first in page order, so a folder of
    // any size is read in bounded memory; totalEntries counts all.
    int keepFirst = 0;
    // When set, only the entries it accepts are kept.
    std::function<bool(const RemoteEntry &entry)> keep;
    // Past either, the listing ends with TransferFailure::ListingTooBig
    // ("listagem grande demais").
    // The largest archive folders hold some tens of thousands of entries.
    qint64 maxEntries = 500000;
    qint64 maxBytes = qint64(64) * 1024 * 1024;
};

// Lists a folder through the service (the path is taken as a folder
// whether or not it ends in "/"): an ftp:// folder by LIST, an http(s)://
// one by its index page; the lines are read as they arrive.
// done runs on context's thread (on the service's worker without one).
TransferService::Id ListFolder(TransferService &service, const QUrl &folderUrl, QObject *context,
                          std::function<void(ListingResult result)> done, ListingBounds bounds);
TransferService::Id ListFolder(TransferService &service, const QUrl &folderUrl, QObject *context,
                          std::function<void(ListingResult result)> done, int keepFirst = 0);

// One way to a folder. The sources of one group are one archive reached in
// several ways (the sources of one setting, "ftp://a, https://a"); every
// other group is an archive of its own (a mirror).
struct FolderSource {
    QString url;      // ends in "/"
    int group = 0;

    bool operator==(const FolderSource &) const = default;
};

// A listing asked of a folder's sources in turn; copies share it.
class FolderLookup {
public:
    // Ends the listing under way and asks no further source: done follows
    // with TransferFailure::Cancelled, unless it has already run.
    void cancel();

    struct State;

private:
    std::shared_ptr<State> m_state;
    friend FolderLookup ListFolderFromSources(TransferService &, QList<FolderSource>, QObject *,
                                              std::function<void(ListingResult)>, ListingBounds);
};

// Lists a folder from the first of its sources that answers, in order, as
// a file is fetched from them: one that cannot be reached, or fails on its
// way, passes to the next (WorthAnotherSource); one that says it lacks the
// folder passes to the next archive, not to another way to the same one.
// result.folderUrl names the source that answered. When none could list
// it, the folder is missing only if every archive asked said so; else the
// answer is the first failure that left it unknown. done runs as ListFolder's.
FolderLookup ListFolderFromSources(TransferService &service, QList<FolderSource> sources, QObject *context,
                                   std::function<void(ListingResult result)> done, ListingBounds bounds = {});

// Entries a listing page shows at most; the rest are on the next pages.
inline constexpr int kListingPageSize = 5000;

// Where a page stands in its folder's listing.
struct ListingPageInfo {
    int page = 1;              // 1-based
    int totalEntries = -1;     // -1: the page holds the whole folder
    int skippedLines = 0;      // lines that could not be read
};

// The page number a pane address asks for ("?pagina=N"), 1 without one.
int ListingPageNumber(const QUrl &url);

// The HTML (UTF-8) shown for a folder: folders first, then files, each group
// in name order. Links are relative, so the page works under any scheme.
QByteArray BuildListingPage(const QUrl &ftpFolderUrl, QList<RemoteEntry> entries,
                            const ListingPageInfo &info = ListingPageInfo());

// The HTML shown when a folder cannot be listed.
QByteArray BuildErrorPage(const QUrl &ftpUrl, const QString &reason);

// The HTML shown for an address that names a file rather than a folder: one
// link that offers the file for saving.
QByteArray BuildFilePage(const QUrl &ftpFileUrl);

// Any entry order a server sends becomes the page order: folders first,
// then by name.
bool ComesFirstOnPage(const RemoteEntry &a, const RemoteEntry &b);
void SortEntries(QList<RemoteEntry> &entries);
