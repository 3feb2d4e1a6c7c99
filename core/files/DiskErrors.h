#pragma once

#include <QString>

// Why the disk refused, in a few Portuguese words, for the errno of a
// failed write or folder creation: one wording for every place that writes.
QString DiskErrorReason(int systemError);
