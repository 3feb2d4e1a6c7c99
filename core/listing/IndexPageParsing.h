#pragma once

#include "core/listing/RemoteListing.h"

#include <QByteArray>
#include <QList>

// The folder listing of an HTTP(S) archive: the index page its server
// writes, read one line at a time as it arrives. Apache's mod_autoindex
// (a table, or the <pre> form) and nginx's autoindex put one entry a line:
// the link names the entry (a folder ends in "/"), and the text after it
// gives the time and the size. Apache rounds sizes ("391K", "1.2M"): such
// an entry has no exact size (sizeRounded). Links that leave the folder
// (the parent, sort orders, absolute addresses) are no entries. nginx's
// autoindex_format json and xml put one entry a line too:
//   { "name":"alar2451.zip", "type":"file", "mtime":"Fri, 02 Sep 2016 03:12:00 GMT", "size":400123 },
//   <file mtime="2016-09-02T03:12:00Z" size="400123">alar2451.zip</file>
QList<RemoteEntry> ParseIndexLine(const QByteArray &line);

// Whether a line shows the page is a folder listing in one of those forms,
// even an empty one (a link, "Index of", the JSON array, the XML list). A
// page with no such line (a login or error page) is no listing.
bool IsListingMarkup(const QByteArray &line);
