/*
 * Fetches one file through a TransferService made for that call alone, and turns an exception,
 * even from building the service, into false.
 */
#include "core/downloads/DownloadFile.h"

#include "core/transfer/TransferService.h"

bool DownloadFile(const QString &url, const QString &localPath)
{
    return DownloadFile(url, localPath, FetchOptions());
}

bool DownloadFile(const QString &url, const QString &localPath, const FetchOptions &options)
{
    try {
        TransferService service(options);
        return FetchFile(service, url, localPath).ok();
    } catch (...) {
        return false;
    }
}
