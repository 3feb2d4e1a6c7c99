#pragma once

#include <QStringList>

class Console;

// vantolo-get descompactar: unpacks files already on the disk beside
// themselves, down to RINEX. One line per file on standard output with what
// was written; a file that could not be unpacked gets its reason on
// standard error. Returns the exit status: 1 if any file could not be.
int RunUnpackCommand(const QStringList &files, Console &console);
