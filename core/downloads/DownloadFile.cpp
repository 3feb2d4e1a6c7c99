#include "core/downloads/DownloadFile.h"

#include "core/ftp/FtpService.h"

bool DownloadFile(const QString &url, const QString &localPath)
{
    return DownloadFile(url, localPath, FetchOptions());
}

bool DownloadFile(const QString &url, const QString &localPath, const FetchOptions &options)
{
    try {
        FtpService service(options);
        return FetchFile(service, url, localPath).ok();
    } catch (...) {
        return false;
    }
}
