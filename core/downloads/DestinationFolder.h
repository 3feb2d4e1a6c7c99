#pragma once

#include <QString>

// Makes sure the destination folder exists, creating it and every missing
// folder above it. Returns why it could not, in a few Portuguese words, or
// an empty text when the folder is there. systemError, if given, gets the
// errno behind a refusal.
QString PrepareDestinationFolder(const QString &folder, int *systemError = nullptr);

// Why the destination cannot take the files (empty, a file, cannot be
// created or written), in a Portuguese sentence that names it, or an empty
// text. Writes nothing: for a check before anything starts.
QString CheckDestination(const QString &folder);
