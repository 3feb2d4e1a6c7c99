#pragma once

#include "core/listing/RemoteListing.h"

#include <QList>
#include <QString>

// A local file against the server's listing of its folder. Listed times
// carry no zone; they are taken as UTC on both sides, so a file stamped
// with its listed time matches it on the next run.

const RemoteEntry *FindEntry(const QList<RemoteEntry> &entries, const QString &name);

// The file has the listed size and, where the listing gives a time, that
// time (to the minute, or the day for a listing that gives only the date).
bool MatchesListing(const QString &path, const RemoteEntry &listed);

// Gives the file the listed time as its modification time, as wget does,
// so that the next run can compare. False when there is none or it fails.
bool StampWithListedTime(const QString &path, const RemoteEntry &listed);
