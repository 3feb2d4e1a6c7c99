#pragma once

#include "core/listing/RemoteListing.h"

#include <QList>
#include <QString>

// A local file against the server's listing of its folder. A stored file
// carries the server's own time of it, in UTC; a listing's time is UTC only
// where the listing says so (MLSD, nginx's json and xml).

const RemoteEntry *FindEntry(const QList<RemoteEntry> &entries, const QString &name);

// The file has the listed size and, where the listing gives a time, that
// time (to the minute, or the day for a listing that gives only the date).
// A time without a zone is the server's clock, not UTC: it matches at any
// whole quarter hour of difference up to 14 hours, and leaves the doubt
// to the server (ListingLeavesDoubt).
bool MatchesListing(const QString &path, const RemoteEntry &listed);

// The listing cannot tell the file whole by itself: it gives no exact size,
// or no time, or a time without a zone that differs from the file's as UTC.
// The server's own size and time of the file decide (a probe).
bool ListingLeavesDoubt(const QString &path, const RemoteEntry &listed);

// Gives the file the server's own time of it (Last-Modified, MDTM), seconds
// since the epoch. False when it fails.
bool StampWithServerTime(const QString &path, qint64 secondsSinceEpoch);

// Gives the file the listed time as its modification time, so that the
// next run can compare: for a server that tells no time of its own. False
// when there is none or it fails.
bool StampWithListedTime(const QString &path, const RemoteEntry &listed);
