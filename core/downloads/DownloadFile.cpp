#include "core/downloads/DownloadFile.h"

#include "core/downloads/FtpFetcher.h"

bool DownloadFile(const QString &url, const QString &localPath)
{
    return DownloadFile(url, localPath, FetchOptions());
}

bool DownloadFile(const QString &url, const QString &localPath, const FetchOptions &options)
{
    try {
        FtpFetcher fetcher(options);
        const bool stored = fetcher.fetch(url, localPath);
        fetcher.close();
        return stored;
    } catch (...) {
        return false;
    }
}
