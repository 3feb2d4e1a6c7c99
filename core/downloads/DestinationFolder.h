#pragma once

#include <QString>

// Makes sure the destination folder exists, creating it and every missing
// folder above it. Returns why it could not, in a few Portuguese words, or
// an empty text when the folder is there. systemError, if given, gets the
// errno behind a refusal.
QString PrepareDestinationFolder(const QString &folder, int *systemError = nullptr);
