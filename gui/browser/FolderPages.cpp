/*
 * Turns a listing result into the HTML shown for its address, and decides from the address and the
 * failure whether a file was meant instead of a folder.
 */
#include "gui/browser/FolderPages.h"

#include "core/listing/FtpPaneUrl.h"

#include <QUrlQuery>

int EntriesToKeep(const QUrl &address)
{
    // A folder of any size: only what the asked page needs is kept.
    return ListingPageNumber(address) * kListingPageSize;
}

QByteArray FolderListingPage(const QUrl &address, const ListingResult &result)
{
    ListingPageInfo info;
    info.page = ListingPageNumber(address);
    info.totalEntries = result.totalEntries;
    info.skippedLines = result.skippedLines;
    // Page 1 starts at entry 0, page 3 at twice the page size; a page past the end gets an empty
    // slice.
    const qsizetype first = qsizetype(info.page - 1) * kListingPageSize;
    return BuildListingPage(address.adjusted(QUrl::RemoveQuery), result.entries.mid(first, kListingPageSize), info);
}

QByteArray ListingFailurePage(const QUrl &address, const ListingResult &result)
{
    const QString server = HostForDisplay(address.host(), address.port());
    return BuildErrorPage(address, QStringLiteral("Servidor %1: %2.").arg(server, result.error));
}

bool ListingFoundAFile(const QUrl &address, const ListingResult &result)
{
    const bool isLink = QUrlQuery(address).hasQueryItem(QStringLiteral("link"));
    // An address with the final "/" and no "link" stays a plain failure.
    return !result.ok() && result.folderMissing && (!IsFolderUrl(address) || isLink);
}

QUrl FileAddress(const QUrl &address)
{
    const bool isLink = QUrlQuery(address).hasQueryItem(QStringLiteral("link"));
    const QUrl plain = address.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment);
    return isLink ? plain.adjusted(QUrl::StripTrailingSlash) : plain;
}
