#pragma once

#include "core/listing/FtpListing.h"

#include <QByteArray>
#include <QDateTime>

#include <optional>

struct curl_fileinfo;

// Date of a listing line as libcurl's parser leaves it: "Mar 04  2019",
// "Dec 15 08:35" (year implied by `now`), or the DOS form "03-04-19  05:06PM".
// Invalid for anything else.
QDateTime ParseListingTime(const QByteArray &text, const QDateTime &now);

// The entry for one item of libcurl's parsed listing; nothing for "." and
// "..", which the page replaces with its own parent link, and for empty names.
std::optional<FtpEntry> EntryFromFileInfo(const curl_fileinfo &info, const QDateTime &now);
