#pragma once

#include <QString>

// Whether a RINEX observation file written by unpacking still looks whole,
// without reading it through: it has a header that ends in END OF HEADER
// and says its version (and in RINEX 2 its observation types), and its
// last epoch record has every line its epoch line announces, the last one
// ended. An empty file, one cut in its header or in its last epoch, is not
// whole: a rerun unpacks it again from its archive. A file cut exactly
// between two epochs cannot be told from a shorter whole one.
bool ObservationFileLooksWhole(const QString &path);
