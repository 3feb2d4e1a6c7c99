#include "core/transfer/TransferService.h"

#include "core/transfer/UrlText.h"
#include "core/transfer/Committer.h"
#include "core/transfer/CurlDriver.h"
#include "core/transfer/CurlTransfer.h"
#include "core/transfer/HostQueue.h"
#include "core/platform/Platform.h"
#include "core/platform/PlatformSockets.h"

#include <QMetaObject>
#include <QSet>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <future>
#include <list>
#include <mutex>
#include <thread>
#include <utility>

using Kind = TransferKind;

namespace {
// How often a data connection in its TLS handshake has libcurl look at the
// control connection's reply.
constexpr int HandshakeCheckMs = 100;
} // namespace

QString ServerKey(const QString &url)
{
    const QUrl parsed = QUrl::fromEncoded(PercentEncodeUrl(url).toLatin1());
    const QString scheme = parsed.scheme().toLower();
    const int defaultPort = scheme == u"ftps" ? 990 : scheme == u"https" ? 443 : scheme == u"http" ? 80 : 21;
    return parsed.host().toLower() + u':' + QString::number(parsed.port(defaultPort));
}

// The requests cross from the callers' threads to the worker through the
// command queues under `mutex`; everything else below belongs to the worker.
struct TransferService::Private {
    FetchOptions options;
    TransferSecrets secrets;

    std::mutex mutex;
    std::condition_variable commandsDone;
    std::deque<std::unique_ptr<Transfer>> incoming;   // guarded by mutex
    std::deque<Id> cancelRequests;                    // guarded by mutex
    std::deque<QObject *> contextCancels;             // guarded by mutex
    quint64 commandsPosted = 0;                       // guarded by mutex
    quint64 commandsHandled = 0;                      // guarded by mutex
    bool stopping = false;                            // guarded by mutex
    std::atomic<Id> nextId{1};

    // Created with the first request, so that a window that owns a service
    // shows without waiting for libcurl and the threads.
    std::once_flag started;
    std::atomic<bool> threadsStarted{false};
    std::unique_ptr<CurlDriver> driver;
    std::unique_ptr<Committer> committer;
    std::thread worker;

    // Worker thread only.
    std::unique_ptr<HostQueue> queue;
    std::list<std::unique_ptr<Transfer>> running;
    QSet<QString> tlsHosts;   // hosts whose control connections went over to TLS

    void start();
    void post();
    Id submit(std::unique_ptr<Transfer> t);

    void run();
    void takeCommands();
    void startWaiting();
    void waitForWork();
    void finishTransfer(CURL *easy, CURLcode code);
    void dropConnectionAfterFailure(CURL *easy, const Transfer &t);
    // An FTP transfer whose control connection is (or will be) over TLS: its
    // own 234, ftps://, or a host that went over to TLS before.
    bool overTls(const Transfer &t) const
    {
        return t.tlsAccepted || IsFtpsUrl(t.url) || (!t.plainFtp && tlsHosts.contains(t.hostKey));
    }
    std::unique_ptr<Transfer> takeRunning(Transfer *t);
    void deliver(std::unique_ptr<Transfer> t, TransferResult result);
    void cancelTransfer(Id id);
    void cancelContext(QObject *context);
};

void TransferService::Private::start()
{
    driver = std::make_unique<CurlDriver>(options);
    queue = std::make_unique<HostQueue>(options);
    committer = std::make_unique<Committer>(
        [this](std::unique_ptr<Transfer> t, TransferResult result) { deliver(std::move(t), std::move(result)); });
    worker = std::thread([this] { run(); });
    threadsStarted = true;
}

TransferService::Id TransferService::Private::submit(std::unique_ptr<Transfer> t)
{
    std::call_once(started, [this] { start(); });
    t->id = nextId++;
    const Id id = t->id;
    {
        std::lock_guard<std::mutex> lock(mutex);
        incoming.push_back(std::move(t));
    }
    post();
    return id;
}

void TransferService::Private::post()
{
    if (threadsStarted)
        driver->wakeUp();
}

void TransferService::Private::run()
{
    for (;;) {
        takeCommands();
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (stopping)
                break;
        }
        startWaiting();
        driver->perform([this](CURL *easy, CURLcode code) { finishTransfer(easy, code); });
        for (const auto &t : running) {
            if (std::exchange(t->connectionCameUp, false))
                queue->noteConnectionUp(t->hostKey);
        }
        // A transfer that finished may let a waiting one start at once.
        startWaiting();
        waitForWork();
    }

    // Shutting down: everything still here ends as cancelled.
    std::list<std::unique_ptr<Transfer>> left;
    while (!running.empty())
        left.push_back(takeRunning(running.front().get()));
    left.splice(left.end(), queue->takeAll());
    for (auto &t : left) {
        TransferResult result;
        result.failure = TransferFailure::Cancelled;
        deliver(std::move(t), result);
    }
}

// Sleeps until libcurl's timer, a socket, a command or a retry is due. A
// passive data connection is looked after until it connects, for libcurl
// (CurlDriver::wait).
void TransferService::Private::waitForWork()
{
    using Data = Transfer::DataConnection;
    const auto now = TransferClock::now();
    std::optional<TransferClock::time_point> deadline = queue->nextBackOffEnd(now);
    std::vector<curl_waitfd> opening;
    std::vector<Transfer *> openingTransfers;
    for (const auto &t : running) {
        if (t->dataConnection == Data::Replied) {
            deadline = now;   // libcurl must open the socket: run it again
        } else if (t->dataConnection == Data::Opening) {
            opening.push_back(curl_waitfd{t->openingDataSocket, CURL_WAIT_POLLOUT, 0});
            openingTransfers.push_back(t.get());
        } else if (t->dataConnection == Data::Connected && overTls(*t)) {
            // Its TLS handshake may wait for a server that refused the
            // transfer on the control connection (550 and no handshake):
            // libcurl reads that reply only when run.
            const auto check = now + std::chrono::milliseconds(HandshakeCheckMs);
            deadline = deadline ? std::min(*deadline, check) : check;
        }
    }
    driver->wait(deadline, opening);
    for (std::size_t i = 0; i < opening.size(); ++i) {
        // Connected (or failed): libcurl takes it from here.
        if (opening[i].revents)
            openingTransfers[i]->dataConnection = Data::Connected;
    }
}

void TransferService::Private::takeCommands()
{
    std::deque<std::unique_ptr<Transfer>> fresh;
    std::deque<Id> cancels;
    std::deque<QObject *> contexts;
    quint64 posted = 0;
    {
        std::lock_guard<std::mutex> lock(mutex);
        fresh.swap(incoming);
        cancels.swap(cancelRequests);
        contexts.swap(contextCancels);
        posted = commandsPosted;
    }
    for (auto &t : fresh)
        queue->add(std::move(t));
    for (const Id id : cancels)
        cancelTransfer(id);
    for (QObject *context : contexts)
        cancelContext(context);
    {
        std::lock_guard<std::mutex> lock(mutex);
        commandsHandled = posted;
    }
    commandsDone.notify_all();
}

void TransferService::Private::startWaiting()
{
    while (std::unique_ptr<Transfer> t = queue->takeStartable(TransferClock::now())) {
        if (const auto refusal = queue->givenUp(t->hostKey, TransferClock::now())) {
            // The host refused file after file: this one fails without a try.
            queue->ended(t->hostKey);
            deliver(std::move(t), *refusal);
            continue;
        }
        if (t->url.left(7).toLower() == "http://" && RequiresTls(options, t->url)) {
            // The settings demand TLS of this host: never plain HTTP.
            queue->ended(t->hostKey);
            TransferResult result;
            result.failure = TransferFailure::TlsRequired;
            deliver(std::move(t), result);
            continue;
        }
        if (queue->plainFtpBecause(t->hostKey))
            t->plainFtp = true;
        if (t->kind == Kind::Listing && !t->http)
            t->listWithMlsd = t->listRefused || (!t->mlsdRefused && !queue->refusesMlsd(t->hostKey));
        // The file's own time (MDTM, one reply more) where no listing in UTC gives it.
        const TimeFromListing listed = t->expected.listedTime;
        t->askServerTime = !t->http
            && (t->kind == Kind::Probe
                || (t->kind == Kind::Download && listed != TimeFromListing::InUtc
                    && !(listed == TimeFromListing::Coming && queue->listsWithMlsd(t->hostKey))));
        if (!t->prepareAttempt(options, secrets, driver->share()) || !driver->add(t->easy)) {
            queue->ended(t->hostKey);
            TransferResult result;
            const bool writeFailed = t->kind == Kind::Download && t->writeFailed;
            result.failure = !writeFailed                             ? TransferFailure::Other
                : t->file && t->file->nameRefused() ? TransferFailure::NameRefused
                                                    : TransferFailure::WriteFailed;
            result.systemError = t->file ? t->file->systemError() : 0;
            if (writeFailed && t->file)
                result.detail = t->file->errorString();
            result.curlCode = CURLE_FAILED_INIT;
            deliver(std::move(t), result);
            continue;
        }
        running.push_back(std::move(t));
    }
}

std::unique_ptr<Transfer> TransferService::Private::takeRunning(Transfer *t)
{
    auto it = std::find_if(running.begin(), running.end(), [t](const auto &p) { return p.get() == t; });
    if (it == running.end())
        return nullptr;
    std::unique_ptr<Transfer> owned = std::move(*it);
    running.erase(it);
    driver->remove(owned->easy);
    owned->releaseHandle();
    queue->ended(owned->hostKey);
    return owned;
}

void TransferService::Private::finishTransfer(CURL *easy, CURLcode code)
{
    Transfer *raw = nullptr;
    curl_easy_getinfo(easy, CURLINFO_PRIVATE, &raw);
    if (raw && raw->tlsAccepted)
        tlsHosts.insert(raw->hostKey);
    else if (raw && overTls(*raw))
        raw->tlsAccepted = true;   // a connection kept from an earlier file, whose 234 this one did not see
    if (raw && std::exchange(raw->connectionCameUp, false))
        queue->noteConnectionUp(raw->hostKey);   // even when it came up and ended in one go
    if (raw)
        raw->noteEnded();
    if (raw && code != CURLE_OK)
        dropConnectionAfterFailure(easy, *raw);
    std::unique_ptr<Transfer> t = raw ? takeRunning(raw) : nullptr;
    if (!t)
        return;
    if (FollowRedirect(*t, code)) {
        t->hostKey = ServerKey(QString::fromLatin1(t->url));
        queue->add(std::move(t));
        return;
    }
    if (StaleConnection(*t, code)) {
        t->freshConnection = true;
        --t->attempts;
        queue->add(std::move(t));
        return;
    }
    if (ListRefused(*t, code)) {
        if (t->listWithMlsd) {
            t->mlsdRefused = true;
            queue->noteRefusesMlsd(t->hostKey);
        } else {
            t->listRefused = true;
        }
        queue->add(std::move(t));
        return;
    }
    TransferResult result = ClassifyTransfer(*t, code);
    if (t->kind == Kind::Listing && t->listWithMlsd && result.ok())
        queue->noteListsWithMlsd(t->hostKey);
    const bool tlsRequired = RequiresTls(options, t->url);
    if (result.failure == TransferFailure::CertificateUnverified && !t->plainFtp && !t->http && !tlsRequired) {
        // The server may not demand TLS: the same file over plain FTP.
        queue->notePlainFtp(t->hostKey, result);
        t->plainFtp = true;
        queue->add(std::move(t));
        return;
    }
    const std::optional<TransferResult> certificate = queue->plainFtpBecause(t->hostKey);
    const bool connectionLevel = result.hostUnreachable() || result.failure == TransferFailure::TooManyConnections
        || result.failure == TransferFailure::ConnectionLost || result.failure == TransferFailure::Cancelled;
    // Only a login that failed on a new connection says so: a file missing
    // on a connection logged in before (an edition's listing, the next
    // source) is missing, and the host is well.
    if (!result.ok() && !connectionLevel && t->plainFtp && t->greeted && !t->loggedIn && certificate) {
        // The server would not take a plain login: it demands the TLS
        // whose certificate stands in the way.
        const int attempts = t->attempts;
        result = *certificate;
        result.attempts = attempts;
    }
    if (result.ok() && t->kind == Kind::Download) {
        result.failure = t->wholeFailure();
        if (result.ok()) {
            if (t->released)
                t->released();
            queue->noteFinal(*t, result);
            committer->add(std::move(t), result);
            return;
        }
        result.expectedSize = t->expected.exactSize;
    }
    // A download cut short waits a second or more for its next try: the
    // caller may start its next file on the connection meanwhile.
    const std::function<void()> releaseWhileWaiting =
        t->kind == Kind::Download && HostQueue::cutShort(*t, result) ? t->released : nullptr;
    if (queue->retryLater(t, result)) {
        if (releaseWhileWaiting)
            releaseWhileWaiting();
        return;
    }
    queue->noteFinal(*t, result);
    deliver(std::move(t), result);
}

// After a failed transfer some servers leave a TLS control connection out of
// step (the next reply answers the last command), and libcurl would reuse it
// for the next file. Its socket is shut down (the connection is still in
// libcurl's cache here, so the easy handle can still name it), and libcurl
// drops it at its next sweep of dead connections, at most a second later; a
// transfer that takes it before then is tried again at once on a connection
// of its own (StaleConnection).
// Plain FTP keeps its connection: a login after every missing file would cost
// a day with many missing files minutes on a distant server.
void TransferService::Private::dropConnectionAfterFailure(CURL *easy, const Transfer &t)
{
    if (t.http)
        return;
    if (!overTls(t))
        return;
    curl_socket_t control = CURL_SOCKET_BAD;
    if (curl_easy_getinfo(easy, CURLINFO_ACTIVESOCKET, &control) == CURLE_OK && control != CURL_SOCKET_BAD)
        Platform::ShutDownSocket(control);
}

// Any thread: the worker, or the committer for stored downloads.
void TransferService::Private::deliver(std::unique_ptr<Transfer> t, TransferResult result)
{
    t->releaseHandle();
    if (t->file && !result.ok())
        t->file->discard();
    if (result.attempts == 0)
        result.attempts = t->attempts;
    if (!t->done)
        return;
    if (t->context) {
        QMetaObject::invokeMethod(
            t->context, [done = std::move(t->done), result] { done(result); }, Qt::QueuedConnection);
    } else {
        t->done(result);
    }
}

void TransferService::Private::cancelTransfer(Id id)
{
    TransferResult cancelled;
    cancelled.failure = TransferFailure::Cancelled;
    if (std::unique_ptr<Transfer> waiting = queue->take(id)) {
        deliver(std::move(waiting), cancelled);
        return;
    }
    for (auto &t : running) {
        if (t->id == id) {
            deliver(takeRunning(t.get()), cancelled);
            return;
        }
    }
}

void TransferService::Private::cancelContext(QObject *context)
{
    std::vector<Id> ids = queue->idsOf(context);
    for (const auto &t : running) {
        if (t->context == context)
            ids.push_back(t->id);
    }
    for (const Id id : ids)
        cancelTransfer(id);
}

TransferService::TransferService(const FetchOptions &options)
    : d(std::make_unique<Private>())
{
    d->options = options;
    d->secrets.anonymousPassword = options.anonymousPassword.toUtf8();
    if (!options.caBundlePath.isEmpty())
        d->secrets.caPath = Platform::CurlFileName(options.caBundlePath);
    d->secrets.netrc = NetrcFile(options.netrcFile.isEmpty() ? NetrcFile::defaultPath() : options.netrcFile);
}

TransferService::~TransferService()
{
    if (!d->threadsStarted)
        return;   // never started
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        d->stopping = true;
    }
    d->driver->wakeUp();
    d->worker.join();
    d->committer.reset();   // files already whole are still stored
    d->driver.reset();      // logs out
}

namespace {

std::unique_ptr<Transfer> NewTransfer(Kind kind, const QString &url, QObject *context, TransferService::Done done)
{
    auto t = std::make_unique<Transfer>();
    t->kind = kind;
    t->url = PercentEncodeUrl(url).toLatin1();
    t->http = IsHttpUrl(t->url);
    t->hostKey = ServerKey(url);
    t->context = context;
    t->done = std::move(done);
    return t;
}

} // namespace

TransferService::Id TransferService::download(const QString &url, const QString &localPath, QObject *context, Done done,
                                    Progress progress, std::function<void()> released, ExpectedBody expected)
{
    auto t = NewTransfer(Kind::Download, url, context, std::move(done));
    t->localPath = localPath;
    // Made here, on the caller's thread: the worker, receiving every
    // transfer's bytes, does not wait for the file system to create it.
    t->openFile();
    t->expected = expected;
    t->progress = std::move(progress);
    t->released = std::move(released);
    return d->submit(std::move(t));
}

TransferService::Id TransferService::list(const QString &folderUrl, QObject *context, DataSink sink, Done done)
{
    // libcurl lists a path that ends in "/"; an index page is asked for by it too.
    const QString url = folderUrl.endsWith(u'/') ? folderUrl : folderUrl + u'/';
    auto t = NewTransfer(Kind::Listing, url, context, std::move(done));
    t->sink = std::move(sink);
    return d->submit(std::move(t));
}

TransferService::Id TransferService::probe(const QString &url, QObject *context, Done done)
{
    return d->submit(NewTransfer(Kind::Probe, url, context, std::move(done)));
}

void TransferService::cancel(Id id)
{
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        d->cancelRequests.push_back(id);
    }
    d->post();
}

void TransferService::cancelAll(QObject *context)
{
    if (!d->threadsStarted)
        return;   // nothing was ever asked
    std::unique_lock<std::mutex> lock(d->mutex);
    d->contextCancels.push_back(context);
    const quint64 ticket = ++d->commandsPosted;
    d->driver->wakeUp();
    if (std::this_thread::get_id() == d->worker.get_id() || d->committer->onCommitThread())
        return;
    d->commandsDone.wait(lock, [&] { return d->commandsHandled >= ticket || d->stopping; });
    lock.unlock();
    d->committer->waitFor(context);
}

QString TransferService::netrcWarning() const
{
    return d->secrets.netrc.exposureWarning();
}

const FetchOptions &TransferService::options() const
{
    return d->options;
}

quint64 TransferService::wakeUps() const
{
    return d->threadsStarted ? d->driver->wakeUps() : 0;
}

TransferResult FetchFile(TransferService &service, const QString &url, const QString &localPath,
                         const TransferService::Progress &progress, const std::function<bool()> &isCancelled)
{
    auto promise = std::make_shared<std::promise<TransferResult>>();
    std::future<TransferResult> future = promise->get_future();
    const TransferService::Id id = service.download(
        url, localPath, nullptr, [promise](const TransferResult &result) { promise->set_value(result); }, progress);
    bool cancelSent = false;
    while (future.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
        if (!cancelSent && isCancelled && isCancelled()) {
            service.cancel(id);
            cancelSent = true;
        }
    }
    return future.get();
}
