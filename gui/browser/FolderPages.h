#pragma once

#include "core/listing/RemoteListing.h"

#include <QByteArray>
#include <QUrl>

// What both panes show for a listing the core made of a folder address
// (ftp://, or http(s):// read from its index page). The address may ask for
// a page of the listing ("?pagina=N") or come from a link entry ("?link").

// The entries a listing of the address must keep: up to its page's last.
int EntriesToKeep(const QUrl &address);

// The folder's page of a listing that succeeded.
QByteArray FolderListingPage(const QUrl &address, const ListingResult &result);

// The page of a listing that failed, with its reason.
QByteArray ListingFailurePage(const QUrl &address, const ListingResult &result);

// A failed listing of an address typed without the final "/", or of a link
// entry, whose folder the server would not enter: the address names a file.
bool ListingFoundAFile(const QUrl &address, const ListingResult &result);

// Where a file stands whose listing found it a file: without a link's
// "/?link", without a query.
QUrl FileAddress(const QUrl &address);
