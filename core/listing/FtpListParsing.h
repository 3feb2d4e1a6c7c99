#pragma once

#include "core/listing/RemoteListing.h"

#include <QByteArray>
#include <QDateTime>

#include <optional>

// Date of a listing line: "Mar 04  2019", "Dec 15 08:35" (year implied by
// `now`), or the DOS form "03-04-19  05:06PM". Invalid for anything else.
QDateTime ParseListingTime(const QByteArray &text, const QDateTime &now);

// One line of a LIST reply: Unix "ls -l" lines (links included) and DOS
// lines; or of an MLSD reply ("type=file;size=12;modify=20160901120000; x",
// RFC 3659). `ignorable` lines ("total 12", ".", "..", blank) carry no
// entry; nothing at all means the line was not understood.
struct ListLine {
    RemoteEntry entry;
    bool ignorable = false;
};
std::optional<ListLine> ParseListLine(QByteArray line, const QDateTime &now);
