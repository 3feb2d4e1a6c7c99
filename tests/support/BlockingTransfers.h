#pragma once

#include "core/listing/RemoteListing.h"
#include "core/transfer/FetchOptions.h"
#include "core/transfer/TransferService.h"

#include <QString>
#include <QUrl>

#include <future>

// Blocking forms of the service's transfers for tests, which have no event
// loop of their own to wait in.

// Stores the file at url as localPath through a service of its own; true
// only when the complete file is stored.
inline bool DownloadFile(const QString &url, const QString &localPath, const FetchOptions &options = FetchOptions())
{
    TransferService service(options);
    return FetchFile(service, url, localPath).ok();
}

// Lists a folder and waits for it.
inline ListingResult FetchListing(TransferService &service, const QUrl &folderUrl)
{
    std::promise<ListingResult> promise;
    std::future<ListingResult> future = promise.get_future();
    ListFolder(service, folderUrl, nullptr, [&promise](ListingResult result) { promise.set_value(std::move(result)); });
    return future.get();
}
