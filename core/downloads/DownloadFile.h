#pragma once

#include "core/transfer/FetchOptions.h"

#include <QString>

// Stores the file at url (ftp://...) as localPath. Blocks until the transfer
// has ended; true only when the complete file is stored. Never throws.
bool DownloadFile(const QString &url, const QString &localPath);
bool DownloadFile(const QString &url, const QString &localPath, const FetchOptions &options);
