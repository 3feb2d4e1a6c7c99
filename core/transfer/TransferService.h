#pragma once

#include "core/transfer/FetchOptions.h"
#include "core/transfer/TransferResult.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

// Every transfer of the program (FTP, FTPS, HTTP and HTTPS): downloads,
// listings and probes, many at once, through one libcurl multi handle. It
// keeps the logged-in connections between transfers, never opens more than
// the cap of connections to one host and port, closes a connection left
// idle for a few seconds, and tries a transfer again when a server refused
// it for too many connections or dropped it before it started.
//
// Its parts, each in a file of its own:
//   CurlTransfer  one request: its libcurl options and its failure reasons
//   HostQueue     the waiting requests: the cap per host, retries, back-off
//   CurlDriver    the multi handle and the worker's wait, idle logouts
//   Committer     sync and rename of finished downloads
//
// Threads. Every public function may be called from any thread. Requests run
// on the service's worker thread; finished downloads are stored on its commit
// thread. Each request ends in exactly one call of its Done: queued to the
// context object's thread when there is a context, otherwise run on the
// worker or commit thread, whichever ended it. Progress, DataSink and
// `released` run on the worker thread and must be quick. An object that
// passes itself as context must call cancelAll(this) before it is
// destroyed; after that call none of its callbacks runs.
// What the folder's listing tells of a file's time.
enum class TimeFromListing {
    None,     // nothing: the file's own time is asked of the server
    InUtc,    // its own time, in UTC (MLSD, nginx's json and xml)
    Coming,   // the listing is under way: in UTC if the server lists with MLSD
};

// What the caller knows of a file's size before it comes.
struct ExpectedBody {
    qint64 exactSize = -1;   // the folder's listing gives this exact size; -1: unknown
    qint64 maxBytes = -1;    // a body past this is refused as it comes; -1: no bound
    // The file's own time from its folder's listing, for the caller to stamp
    // it with: FTP need not ask it (MDTM) when the listing gives it in UTC.
    TimeFromListing listedTime = TimeFromListing::None;
};

class TransferService {
public:
    using Id = quint64;
    using Done = std::function<void(const TransferResult &result)>;
    // Body bytes so far and the announced size (-1 while unknown).
    using Progress = std::function<void(qint64 received, qint64 total)>;
    // A piece of a listing; returning false ends the transfer. A listing cut
    // off mid-way is asked again: the sink then gets (nullptr, 0) first and
    // forgets what came before.
    using DataSink = std::function<bool(const char *data, qint64 size)>;

    explicit TransferService(const FetchOptions &options = FetchOptions());
    ~TransferService();   // cancels what is left and logs out, a second at most
    TransferService(const TransferService &) = delete;
    TransferService &operator=(const TransferService &) = delete;

    // Stores the file at url as localPath. The file appears, or replaces an
    // earlier copy, only when every byte is on the disk and it is whole (the
    // announced size; without one, a zip's or gzip's own structure).
    // released runs on a service thread once every byte has arrived, while
    // the file is still being synced, or while a try cut short waits for the
    // next: the connection is free for the next file. It may run again.
    Id download(const QString &url, const QString &localPath, QObject *context, Done done,
                Progress progress = {}, std::function<void()> released = {}, ExpectedBody expected = {});

    // Asks whether a file exists (SIZE; its time too: MDTM, or HEAD's
    // Last-Modified) without fetching it: ok, or NotFound.
    Id probe(const QString &url, QObject *context, Done done);

    // Lists a folder (LIST); the raw reply goes to sink as it arrives.
    Id list(const QString &folderUrl, QObject *context, DataSink sink, Done done);

    // Ends a transfer: Done follows with TransferFailure::Cancelled, unless
    // the transfer had already finished.
    void cancel(Id id);
    // Ends every transfer of context and returns once none of its callbacks
    // can run any more.
    void cancelAll(QObject *context);

    const FetchOptions &options() const;
    // The netrc file's exposure, when other users may read its passwords
    // (NetrcFile::exposureWarning); empty otherwise.
    QString netrcWarning() const;
    // How often the worker thread has woken up so far (the benchmarks count
    // them: it wakes only when libcurl or a socket asks it to).
    quint64 wakeUps() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// "host:port" of a URL, lower case: what the connection cap counts.
QString ServerKey(const QString &url);

// Blocking forms for code without an event loop of its own; never call them
// on the GUI thread.
// isCancelled is asked every tenth of a second; true ends the transfer.
TransferResult FetchFile(TransferService &service, const QString &url, const QString &localPath,
                         const TransferService::Progress &progress = {},
                         const std::function<bool()> &isCancelled = {});
