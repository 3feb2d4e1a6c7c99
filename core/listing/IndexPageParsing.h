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
// (the parent, sort orders, absolute addresses) are no entries.
QList<RemoteEntry> ParseIndexLine(const QByteArray &line);
