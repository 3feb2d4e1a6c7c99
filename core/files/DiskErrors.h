#pragma once

#include <QString>

// Why the disk refused, in a few Portuguese words, for the errno of a
// failed write or folder creation: one wording for every place that writes.
QString DiskErrorReason(int systemError);

// The words for a full disk, for a writer that knows no errno (a QFile
// whose write failed for want of room).
QString DiskFullReason();
