#pragma once

#include "core/downloads/FetchOptions.h"

#include <QString>

#include <functional>
#include <memory>

// Fetches files over FTP into local files, one at a time. One fetcher keeps
// its control connections open between fetches, so a batch of files from the
// same server costs one login. Not copyable; fetch() and close() belong to
// one thread at a time, cancel() may be called from any thread.
class FtpFetcher {
public:
    // Called on the fetching thread; total is -1 while the size is unknown.
    using Progress = std::function<void(qint64 received, qint64 total)>;

    explicit FtpFetcher(const FetchOptions &options = FetchOptions());
    ~FtpFetcher();
    FtpFetcher(const FtpFetcher &) = delete;
    FtpFetcher &operator=(const FtpFetcher &) = delete;

    // Stores url at localPath. The file appears (or replaces an earlier one)
    // only when the whole file arrived; otherwise an earlier file stays as it
    // was and no partial file is left. Never throws.
    bool fetch(const QString &url, const QString &localPath, const Progress &progress = Progress());

    // Ends the transfer under way and makes every later fetch() fail at once.
    void cancel();
    bool isCancelled() const;

    // Logs out and closes the connections; the fetcher cannot fetch afterwards.
    void close();

    QString lastError() const;
    // The libcurl result code of the last failed fetch (a CURLcode), so that
    // callers can explain the failure in their own words. 0 after success.
    int lastResultCode() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};
