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
// A time without a zone is the server's clock, not UTC: it matches at any
// whole quarter hour of difference up to 14 hours, and leaves the doubt
// to the server (ListingLeavesDoubt).
bool MatchesListing(const QString &path, const RemoteEntry &listed);

// The listing cannot tell the file whole by itself: it gives no exact size,
// or no time, or a time without a zone that differs from the file's as UTC.
// The server's own size and time of the file decide (a probe).
bool ListingLeavesDoubt(const QString &path, const RemoteEntry &listed);

// Gives the file the server's own time of it (Last-Modified), seconds
// since the epoch. False when it fails.
bool StampWithServerTime(const QString &path, qint64 secondsSinceEpoch);

// Gives the file the listed time as its modification time, as wget does,
// so that the next run can compare. False when there is none or it fails.
bool StampWithListedTime(const QString &path, const RemoteEntry &listed);
