/*
 * Runs FTP downloads, folder listings and probes on one worker thread that drives a libcurl multi
 * handle. Callers only queue transfers and cancellations under a mutex and wake the worker, which
 * moves a transfer from the incoming queue to the waiting list, then to the running list, and from
 * there back to waiting for a retry or on to its result. A download that arrived whole passes to a
 * second thread for its sync and rename, so that step holds up no running transfer. A result
 * reaches a context object through its event loop; without a context it is handed over on the
 * delivering thread.
 */
#include "core/ftp/FtpService.h"

#include "core/downloads/UrlText.h"
#include "core/ftp/DurableFile.h"
#include "core/ftp/WholeFileCheck.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMetaObject>
#include <QUrl>

#include <curl/curl.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <future>
#include <list>
#include <mutex>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

void InitCurlOnce()
{
    // curl_global_init must not run twice at once, and several services may start on different
    // threads; the flag is shared by the whole process.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Upper bound of one wait while transfers run. libcurl 7.88 sometimes
// neither watches the socket of a data connection still being opened nor
// sets a timer for it, so a long wait would stall that transfer.
constexpr int BusyPollMs = 10;
// Longest sleep while nothing runs. It also bounds how late closeIdleConnections() notices that
// the idle time is over.
constexpr int IdlePollMs = 1000;
constexpr qint64 ProgressIntervalMs = 100;
// A server that never answers QUIT must not hold up the end of the program.
constexpr long LogoutTimeoutSeconds = 1;

enum class Kind { Download, Listing, Probe };

// Logs out of the connections multi still holds and frees it. Each server
// gets at most LogoutTimeoutSeconds to answer QUIT.
void LogOutAndFree(CURLM *multi)
{
    CURL *easy = curl_easy_init();
    if (easy) {
        // The logout waits with the response time-out of the last handle
        // added to the multi handle.
        curl_easy_setopt(easy, CURLOPT_SERVER_RESPONSE_TIMEOUT, LogoutTimeoutSeconds);
        if (curl_multi_add_handle(multi, easy) == CURLM_OK)
            curl_multi_remove_handle(multi, easy);
    }
    curl_multi_cleanup(multi);
    if (easy)
        curl_easy_cleanup(easy);
}

// A used-up quota (EDQUOT) counts as a full disk, since freeing space cures both. Any other errno,
// 0 included, is a plain write failure.
TransferFailure WriteFailure(int systemError)
{
    return systemError == ENOSPC || systemError == EDQUOT ? TransferFailure::DiskFull : TransferFailure::WriteFailed;
}

// The three leading digits as a number, or 0 when the line is shorter or does not start with three
// digits. "226 Done" goes 2, 22, 226; "22" gives 0, which no caller takes for a reply.
int ReplyCode(const QByteArray &line)
{
    if (line.size() < 3)
        return 0;
    int code = 0;
    for (int i = 0; i < 3; ++i) {
        if (line[i] < '0' || line[i] > '9')
            return 0;
        code = code * 10 + (line[i] - '0');
    }
    return code;
}

// "150 Opening BINARY mode data connection for x (1234 bytes)".
qint64 AnnouncedSize(const QByteArray &line)
{
    // Searched from the end, because the file's name comes earlier in the line and may hold
    // parentheses of its own: "for x(1).gz (1234 bytes)" gives 1234, not 1. Without the closing
    // words, or with text that is no number, the size stays unknown (-1).
    const qsizetype close = line.lastIndexOf(" bytes)");
    if (close < 0)
        return -1;
    const qsizetype open = line.lastIndexOf('(', close);
    if (open < 0)
        return -1;
    bool ok = false;
    const qint64 size = line.mid(open + 1, close - open - 1).trimmed().toLongLong(&ok);
    return ok && size >= 0 ? size : -1;
}

} // namespace

// The key under which connections are counted: the host in lower case with its port, 21 when the
// URL names none. Host "ABC" and host "abc" with port 21 both give "abc:21", so they share one
// limit.
QString ServerKey(const QString &url)
{
    const QUrl parsed = QUrl::fromEncoded(PercentEncodeUrl(url).toLatin1());
    return parsed.host().toLower() + u':' + QString::number(parsed.port(21));
}

// One request with all its state. A single unique_ptr owns it and moves from queue to list to
// queue, so the object itself keeps its address; libcurl holds raw pointers to it and to its
// errorBuffer while easy exists.
struct Transfer {
    FtpService::Id id = 0;
    Kind kind = Kind::Download;
    QByteArray url;
    QString hostKey;
    QString localPath;
    QObject *context = nullptr;
    FtpService::Done done;
    FtpService::Progress progress;
    FtpService::DataSink sink;
    std::function<void()> released;

    CURL *easy = nullptr;
    std::unique_ptr<DurableFile> file;
    std::unique_ptr<WholeFileCheck> check;
    qint64 received = 0;
    // -1 means the server announced no size. The value decides how a download is judged: by its
    // length when known, by check when not.
    qint64 announced = -1;
    bool transferOpened = false;   // a 150/125 reply came
    // Set for a failed open or restart of the file too, not only for a failed write.
    bool writeFailed = false;
    bool sinkRefused = false;
    int lastReply = 0;
    QByteArray lastReplyLine;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    int attempts = 0;
    // The clock's epoch until a retry is planned, so a new transfer is due at once.
    Clock::time_point startAfter{};
    Clock::time_point lastProgress{};

    // Clears what one attempt learned, so that the next is not judged by it: a 421 left in
    // lastReply would make any later failure look like too many connections. The id, the file and
    // the count of attempts stay.
    void resetForAttempt()
    {
        received = 0;
        announced = -1;
        transferOpened = false;
        writeFailed = false;
        sinkRefused = false;
        lastReply = 0;
        lastReplyLine.clear();
        errorBuffer[0] = '\0';
        if (check)
            check->reset();
    }
};

struct FtpService::Private {
    FetchOptions options;
    QByteArray password;
    QByteArray caPath;
    // TLS sessions and names shared by every transfer: a data connection
    // resumes its control connection's TLS session, which servers may demand.
    CURLSH *share = nullptr;

    std::mutex mutex;
    std::condition_variable commandsDone;
    std::deque<std::unique_ptr<Transfer>> incoming;   // guarded by mutex
    std::deque<Id> cancelRequests;                    // guarded by mutex
    std::deque<QObject *> contextCancels;             // guarded by mutex
    quint64 commandsPosted = 0;                       // guarded by mutex
    quint64 commandsHandled = 0;                      // guarded by mutex
    bool stopping = false;                            // guarded by mutex
    // Only the worker replaces or frees this handle once it runs, so the worker reads it without
    // the lock. Other threads may touch it only to wake it, with the mutex held.
    CURLM *multi = nullptr;                           // guarded by mutex for wakeups
    std::atomic<Id> nextId{1};

    // Worker thread only.
    std::list<std::unique_ptr<Transfer>> waiting;   // in submission order
    // Transfers whose easy handle is in multi. takeRunning() takes them out again, keeping
    // runningPerHost in step; only the shutdown empties the list another way.
    std::list<std::unique_ptr<Transfer>> running;
    QHash<QString, int> runningPerHost;
    Clock::time_point idleSince = Clock::now();
    bool connectionsMayBeOpen = false;
    std::thread closer;   // logs out of the connections of the last idle spell

    // Finished downloads wait here for their sync and rename, so that a
    // slow disk never holds up the transfers still running.
    std::mutex commitMutex;
    std::condition_variable commitWake;
    std::condition_variable commitIdle;
    std::deque<std::pair<std::unique_ptr<Transfer>, TransferResult>> commits;   // guarded by commitMutex
    // The context of the download being committed, which has already left the queue. Null is a
    // valid context, so commitBusy tells whether a commit is under way.
    QObject *committing = nullptr;                                              // guarded by commitMutex
    bool commitBusy = false;                                                    // guarded by commitMutex
    bool commitStop = false;                                                    // guarded by commitMutex
    std::thread committer;

    std::thread worker;
    std::once_flag started;
    // Set when both threads exist. Until then the destructor and cancelAll() have nothing to stop
    // or wait for.
    std::atomic<bool> threadsStarted{false};

    void start();
    void commitLoop();
    void waitForCommits(QObject *context);

    void run();
    void takeCommands();
    void startWaiting();
    bool startTransfer(Transfer &t);
    void finishTransfer(Transfer *t, CURLcode code);
    void deliver(std::unique_ptr<Transfer> t, TransferResult result);
    void cancelTransfer(Id id);
    void cancelContext(QObject *context);
    std::unique_ptr<Transfer> takeRunning(Transfer *t);
    void closeIdleConnections();
    void newMulti();
    void configure(Transfer &t);
    TransferResult classify(const Transfer &t, CURLcode code) const;
    Id submit(std::unique_ptr<Transfer> t);
    void post();

    static size_t onData(char *data, size_t size, size_t count, void *self);
    static size_t onReply(char *data, size_t size, size_t count, void *self);
};

// One place for every transfer option.
void FtpService::Private::configure(Transfer &t)
{
    CURL *h = t.easy;
    curl_easy_setopt(h, CURLOPT_URL, t.url.constData());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "ftp,ftps");
    // Keeps libcurl from using signals for its time-outs, which would be unsound in a program with
    // several threads.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_USERNAME, "anonymous");
    curl_easy_setopt(h, CURLOPT_PASSWORD, password.constData());
    // The settings are raised to at least 1 because libcurl reads 0 differently: its default
    // time-out here, and no low-speed check at all below.
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, long(qMax(1, options.connectTimeoutSeconds)));
    const long stall = long(qMax(1, options.stallTimeoutSeconds));
    curl_easy_setopt(h, CURLOPT_SERVER_RESPONSE_TIMEOUT, stall);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, long(qMax(1, options.stallBytesPerSecond)));
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, stall);
    curl_easy_setopt(h, CURLOPT_MAXAGE_CONN, long(qMax(1, options.idleConnectionSeconds)));
    // TLS where the server offers it, with the certificate verified.
    curl_easy_setopt(h, CURLOPT_USE_SSL, long(CURLUSESSL_TRY));
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caPath.isEmpty())
        curl_easy_setopt(h, CURLOPT_CAINFO, caPath.constData());
    // A download costs EPSV, RETR and the closing reply on a logged-in
    // connection: no CWD, no SIZE (the 150 reply announces the size).
    // A listing enters the folder first, which every server understands.
    curl_easy_setopt(h, CURLOPT_FTP_FILEMETHOD,
                     long(t.kind == Kind::Listing ? CURLFTPMETHOD_SINGLECWD : CURLFTPMETHOD_NOCWD));
    // Makes libcurl skip SIZE and leave the length alone. Comparing the bytes received with the
    // announced size is therefore up to finishTransfer().
    curl_easy_setopt(h, CURLOPT_IGNORE_CONTENT_LENGTH, 1L);
    curl_easy_setopt(h, CURLOPT_BUFFERSIZE, 128L * 1024L);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, t.errorBuffer);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Private::onData);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &Private::onReply);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
    // Lets run() find the transfer again from the easy handle that a finished message names.
    curl_easy_setopt(h, CURLOPT_PRIVATE, &t);
    if (share)
        curl_easy_setopt(h, CURLOPT_SHARE, share);
    // A probe asks for the size alone (SIZE): a missing file costs one reply.
    if (t.kind == Kind::Probe)
        curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
}

// Runs on the worker thread inside curl_multi_perform. Returning fewer bytes than given makes
// libcurl end the transfer with CURLE_WRITE_ERROR; the flag set just before tells classify()
// whether the disk or the sink was the cause.
size_t FtpService::Private::onData(char *data, size_t size, size_t count, void *self)
{
    auto *t = static_cast<Transfer *>(self);
    const size_t bytes = size * count;
    // A probe keeps no data, but the bytes must be reported as taken or the transfer would fail.
    if (t->kind == Kind::Probe)
        return bytes;
    if (t->kind == Kind::Listing) {
        if (t->sink && !t->sink(data, qint64(bytes))) {
            t->sinkRefused = true;
            return 0;
        }
    } else {
        if (!t->file->write(data, qint64(bytes))) {
            t->writeFailed = true;
            return 0;
        }
        // The structure of the file is followed only when no size was announced. The 150 reply
        // comes before the data, so this choice holds for the whole attempt.
        if (t->announced < 0)
            t->check->feed(data, qint64(bytes));
    }
    t->received += qint64(bytes);
    if (t->progress) {
        const auto now = Clock::now();
        // At most one report every 100 ms, with -1 as the total when it is unknown. The last bytes
        // may go unreported; the final count is in the result.
        if (now - t->lastProgress >= std::chrono::milliseconds(ProgressIntervalMs)) {
            t->lastProgress = now;
            t->progress(t->received, t->announced);
        }
    }
    return bytes;
}

// libcurl hands every server reply of the control connection to the header
// callback.
size_t FtpService::Private::onReply(char *data, size_t size, size_t count, void *self)
{
    auto *t = static_cast<Transfer *>(self);
    const size_t bytes = size * count;
    const QByteArray line = QByteArray(data, qsizetype(bytes)).trimmed();
    const int code = ReplyCode(line);
    // Only the last line of a reply counts: "220-Welcome" has a dash after the code and is passed
    // over, "220 Ready" and a bare "220" are taken.
    if (code > 0 && (line.size() == 3 || line[3] == ' ')) {
        t->lastReply = code;
        t->lastReplyLine = line;
        if (code == 150 || code == 125) {
            t->transferOpened = true;
            // Kept apart from lastReply, because the closing 226 overwrites that one before the
            // transfer is judged.
            t->announced = AnnouncedSize(line);
        }
    }
    return bytes;
}

// The handle is set up before it is published under the mutex, so a thread in post() sees either
// null or a finished handle. If libcurl cannot make one, multi is null and startTransfer() tries
// again.
void FtpService::Private::newMulti()
{
    CURLM *fresh = curl_multi_init();
    if (fresh) {
        curl_multi_setopt(fresh, CURLMOPT_MAX_HOST_CONNECTIONS, long(qMax(1, options.maxConnectionsPerServer)));
    }
    std::lock_guard<std::mutex> lock(mutex);
    multi = fresh;
}

// The first call starts the threads. The id is copied first because the worker may take, finish
// and free the transfer as soon as the lock is released.
FtpService::Id FtpService::Private::submit(std::unique_ptr<Transfer> t)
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

// Wakes the worker from its poll. The lock is held during the wakeup so that
// closeIdleConnections() cannot take the handle away and have it freed meanwhile.
void FtpService::Private::post()
{
    std::lock_guard<std::mutex> lock(mutex);
    if (multi)
        curl_multi_wakeup(multi);
}

// The worker's loop: take commands, start what may start, let libcurl move data, settle finished
// transfers, then sleep until a socket, a timer or a wakeup. The callbacks of running transfers
// run here, so a slow one delays them all.
void FtpService::Private::run()
{
    for (;;) {
        takeCommands();
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (stopping)
                break;
        }
        startWaiting();

        CURLM *m = multi;
        int stillRunning = 0;
        if (!running.empty())
            curl_multi_perform(m, &stillRunning);
        int queued = 0;
        while (CURLMsg *message = curl_multi_info_read(m, &queued)) {
            if (message->msg != CURLMSG_DONE)
                continue;
            Transfer *t = nullptr;
            curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &t);
            // Copied out first: finishTransfer() removes the handle from multi, and the message is
            // no longer valid after that.
            const CURLcode code = message->data.result;
            if (t)
                finishTransfer(t, code);
        }
        closeIdleConnections();
        // Read again, because closeIdleConnections() may just have put a new handle in place of
        // the old one.
        m = multi;

        int waitMs = IdlePollMs;
        if (!running.empty()) {
            long curlWait = -1;
            curl_multi_timeout(m, &curlWait);
            // A libcurl timer of 3 ms gives 3, one of 200 ms gives 10, and no timer (-1) gives 10
            // too. With 0 the poll is skipped and the loop goes straight on.
            waitMs = curlWait >= 0 ? int(qMin<long>(curlWait, BusyPollMs)) : BusyPollMs;
        } else if (!waiting.empty()) {
            // A transfer waits for its retry time.
            const auto next = std::min_element(waiting.begin(), waiting.end(), [](const auto &a, const auto &b) {
                                  return a->startAfter < b->startAfter;
                              })->get()->startAfter;
            // With nothing running no server is at its limit, so only start times hold these back.
            // A retry due in 2500 ms sleeps 1000 and is worked out again; one already due gives 0.
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now()).count();
            waitMs = int(std::clamp<qint64>(qint64(ms), 0, IdlePollMs));
        }
        if (waitMs > 0 && m)
            curl_multi_poll(m, nullptr, 0, waitMs, nullptr);
    }

    // Shutting down: everything still here ends as cancelled.
    for (auto &t : running)
        curl_multi_remove_handle(multi, t->easy);
    std::list<std::unique_ptr<Transfer>> left;
    left.splice(left.end(), running);
    left.splice(left.end(), waiting);
    for (auto &t : left) {
        TransferResult result;
        result.failure = TransferFailure::Cancelled;
        deliver(std::move(t), result);
    }
}

// Swaps the queues out and works on them without the lock, since a cancelled transfer's done
// callback may run right here and call the service again, which takes the same mutex.
void FtpService::Private::takeCommands()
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
    // New transfers go in before the cancellations are looked at, so a cancel sent right after its
    // download finds it.
    for (auto &t : fresh)
        waiting.push_back(std::move(t));
    for (const Id id : cancels)
        cancelTransfer(id);
    for (QObject *context : contexts)
        cancelContext(context);
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Published only after the cancellations were carried out, as cancelAll() relies on it. A
        // request numbered 4 that arrives while posted is 3 stays unhandled until the next round.
        commandsHandled = posted;
    }
    commandsDone.notify_all();
}

// Starts waiting transfers in order of submission. One whose server is at its limit, or whose
// retry time has not come, is stepped over, so it holds up no transfer of another server.
void FtpService::Private::startWaiting()
{
    const int cap = qMax(1, options.maxConnectionsPerServer);
    const auto now = Clock::now();
    for (auto it = waiting.begin(); it != waiting.end();) {
        Transfer &t = **it;
        if (runningPerHost.value(t.hostKey) >= cap || t.startAfter > now) {
            ++it;
            continue;
        }
        std::unique_ptr<Transfer> owned = std::move(*it);
        it = waiting.erase(it);
        // A transfer that cannot start was never counted in runningPerHost, so it is delivered
        // directly and not through takeRunning(). A done callback that submits more adds to
        // incoming, which leaves this iterator valid.
        if (!startTransfer(*owned)) {
            TransferResult result;
            result.failure = owned->kind == Kind::Download && owned->writeFailed ? TransferFailure::WriteFailed
                                                                                  : TransferFailure::Other;
            result.systemError = owned->file ? owned->file->systemError() : 0;
            result.curlCode = CURLE_FAILED_INIT;
            deliver(std::move(owned), result);
            continue;
        }
        ++runningPerHost[owned->hostKey];
        running.push_back(std::move(owned));
    }
}

// Prepares one attempt and hands it to multi. On false the caller still owns the transfer and
// reports it; a file already opened is discarded by deliver().
bool FtpService::Private::startTransfer(Transfer &t)
{
    if (!multi)
        newMulti();
    if (!multi)
        return false;
    ++t.attempts;
    t.resetForAttempt();
    if (t.kind == Kind::Download) {
        if (!t.file) {
            // Written on this thread, so a failed write shows at the very call and onData() can
            // stop the transfer there. Only the sync and the rename wait for the committer.
            t.file = std::make_unique<DurableFile>(t.localPath);
            t.check = std::make_unique<WholeFileCheck>(QFileInfo(t.localPath).fileName());
            if (!t.file->open()) {
                t.writeFailed = true;
                return false;
            }
        } else if (!t.file->restart()) {
            t.writeFailed = true;
            return false;
        }
    }
    t.easy = curl_easy_init();
    if (!t.easy)
        return false;
    configure(t);
    if (curl_multi_add_handle(multi, t.easy) != CURLM_OK) {
        curl_easy_cleanup(t.easy);
        t.easy = nullptr;
        return false;
    }
    connectionsMayBeOpen = true;
    return true;
}

// Takes a transfer out of the running list, frees its easy handle and gives its place at the
// server back. Returns null if it is not running. The connection stays with multi for reuse where
// libcurl can keep it.
std::unique_ptr<Transfer> FtpService::Private::takeRunning(Transfer *t)
{
    auto it = std::find_if(running.begin(), running.end(), [t](const auto &p) { return p.get() == t; });
    if (it == running.end())
        return nullptr;
    std::unique_ptr<Transfer> owned = std::move(*it);
    running.erase(it);
    curl_multi_remove_handle(multi, owned->easy);
    curl_easy_cleanup(owned->easy);
    owned->easy = nullptr;
    if (--runningPerHost[owned->hostKey] <= 0)
        runningPerHost.remove(owned->hostKey);
    // The idle spell is measured from the end of the last running transfer.
    if (running.empty())
        idleSince = Clock::now();
    return owned;
}

// Turns libcurl's code and the last server reply into one failure. The order matters: a local
// write error comes first, then a 421, which can surface under several libcurl codes, and only
// then the code itself.
TransferResult FtpService::Private::classify(const Transfer &t, CURLcode code) const
{
    TransferResult result;
    result.curlCode = int(code);
    result.serverReply = t.lastReply;
    result.serverText = QString::fromLatin1(t.lastReplyLine);
    result.detail = t.errorBuffer[0] ? QString::fromLocal8Bit(t.errorBuffer)
                                     : QString::fromLatin1(curl_easy_strerror(code));
    result.bytes = t.received;
    result.announcedSize = t.announced;
    result.attempts = t.attempts;
    if (code == CURLE_OK)
        return result;

    using F = TransferFailure;
    if (t.writeFailed) {
        result.systemError = t.file ? t.file->systemError() : 0;
        result.failure = WriteFailure(result.systemError);
        result.detail = t.file ? t.file->errorString() : result.detail;
        return result;
    }
    if (t.lastReply == 421) {
        result.failure = F::TooManyConnections;
        return result;
    }
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        result.failure = F::HostNotFound;
        break;
    case CURLE_COULDNT_CONNECT:
        result.failure = F::ConnectionRefused;
        break;
    case CURLE_OPERATION_TIMEDOUT:
        // libcurl uses one code for all time-outs; its message tells a transfer below the speed
        // limit from the rest. No reply at all means the server never greeted.
        if (std::strstr(t.errorBuffer, "too slow"))
            result.failure = F::Stalled;
        else if (t.lastReply == 0)
            result.failure = F::NoGreeting;
        else
            result.failure = F::TimedOut;
        break;
    case CURLE_FTP_ACCEPT_TIMEOUT:
        result.failure = F::TimedOut;
        break;
    case CURLE_REMOTE_FILE_NOT_FOUND:
        result.failure = F::NotFound;
        break;
    case CURLE_REMOTE_ACCESS_DENIED:
        result.failure = t.lastReply == 530 ? F::LoginDenied : F::FolderMissing;
        break;
    case CURLE_LOGIN_DENIED:
        result.failure = F::LoginDenied;
        break;
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
        result.failure = F::ConnectionLost;
        break;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_FTP_WEIRD_PASV_REPLY:
    case CURLE_FTP_WEIRD_227_FORMAT:
    case CURLE_FTP_CANT_GET_HOST:
    case CURLE_FTP_PORT_FAILED:
    case CURLE_FTP_ACCEPT_FAILED:
        // A server that closes the control connection mid-reply looks the same.
        result.failure = t.lastReply == 0 ? F::ConnectionLost : F::BadReply;
        break;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
        result.failure = F::CertificateUnverified;
        break;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_USE_SSL_FAILED:
        result.failure = F::TlsFailed;
        break;
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
        result.failure = F::BadAddress;
        break;
    case CURLE_ABORTED_BY_CALLBACK:
        result.failure = F::Cancelled;
        break;
    case CURLE_WRITE_ERROR:
        // A sink that returned false asked for the end, so this counts as a cancellation and not
        // as an error.
        result.failure = t.sinkRefused ? F::Cancelled : F::WriteFailed;
        break;
    default:
        result.failure = t.lastReply == 550 ? F::NotFound : F::Other;
        break;
    }
    return result;
}

// Decides what follows a finished transfer: the commit queue for a whole download, the waiting
// list for a retry, otherwise its result.
void FtpService::Private::finishTransfer(Transfer *raw, CURLcode code)
{
    std::unique_ptr<Transfer> t = takeRunning(raw);
    if (!t)
        return;
    TransferResult result = classify(*t, code);
    if (result.ok() && t->kind == Kind::Download) {
        // libcurl's success is not enough for a download. With 1234 bytes announced and 1200
        // received it is incomplete; with no announced size the archive's own structure decides,
        // and a name without a check passes.
        const bool whole = t->announced >= 0 ? t->received == t->announced : t->check->isWhole();
        if (!whole) {
            result.failure = TransferFailure::Incomplete;
        } else {
            curl_easy_cleanup(t->easy);
            t->easy = nullptr;
            // Called on the worker once the server is done with this file, before the commit. The
            // done callback comes later and may still report a disk failure.
            if (t->released)
                t->released();
            std::lock_guard<std::mutex> lock(commitMutex);
            commits.emplace_back(std::move(t), result);
            commitWake.notify_one();
            return;
        }
    }
    // Refused for too many connections, or dropped before the transfer
    // opened: the file may well come on a later try.
    const bool droppedEarly = result.failure == TransferFailure::ConnectionLost && !t->transferOpened
        && t->received == 0;
    const bool retry = (result.failure == TransferFailure::TooManyConnections || droppedEarly) && t->attempts < 3;
    if (retry) {
        // Three attempts at most: the first delay follows attempt 1, the second follows attempt 2,
        // and a failure of attempt 3 is delivered.
        const int delay = t->attempts == 1 ? options.firstRetryDelayMs : options.secondRetryDelayMs;
        t->startAfter = Clock::now() + std::chrono::milliseconds(delay);
        // Back in its place, so the order of submission holds.
        auto it = std::find_if(waiting.begin(), waiting.end(), [&](const auto &w) { return w->id > t->id; });
        // With 5 and 9 waiting, a retry of 7 goes between them.
        waiting.insert(it, std::move(t));
        return;
    }
    deliver(std::move(t), result);
}

// The end of a transfer's life: frees what is left, removes the temporary file of a failed
// download and hands the result over. Runs on the worker or the committer.
void FtpService::Private::deliver(std::unique_ptr<Transfer> t, TransferResult result)
{
    if (t->easy) {
        curl_easy_cleanup(t->easy);
        t->easy = nullptr;
    }
    if (t->file && !result.ok())
        t->file->discard();
    // Results not made by classify() carry no count of attempts yet.
    if (result.attempts == 0)
        result.attempts = t->attempts;
    if (!t->done)
        return;
    if (t->context) {
        // Queued to the context's own thread; Qt drops the call if the context is destroyed first.
        // The context must still exist at this moment, which is what cancelAll() lets its owner
        // ensure.
        QMetaObject::invokeMethod(
            t->context, [done = std::move(t->done), result] { done(result); }, Qt::QueuedConnection);
    } else {
        t->done(result);
    }
}

void FtpService::Private::commitLoop()
{
    std::unique_lock<std::mutex> lock(commitMutex);
    for (;;) {
        commitWake.wait(lock, [this] { return commitStop || !commits.empty(); });
        // Reached with an empty queue only when stopping, so downloads already queued are
        // committed before the thread ends.
        if (commits.empty())
            return;
        auto [t, result] = std::move(commits.front());
        commits.pop_front();
        // Marked under the same lock that took the entry from the queue, so waitForCommits() has
        // no moment in which it sees the download in neither place.
        committing = t->context;
        commitBusy = true;
        // The sync may take long and the callback may call the service, so neither happens under
        // the lock; the worker can go on queueing.
        lock.unlock();
        if (!t->file->commit()) {
            result.systemError = t->file->systemError();
            result.failure = WriteFailure(result.systemError);
            result.detail = t->file->errorString();
        }
        deliver(std::move(t), result);
        // The busy mark is cleared only after deliver(), so whoever waits for a context knows that
        // its result has been posted.
        lock.lock();
        committing = nullptr;
        commitBusy = false;
        commitIdle.notify_all();
    }
}

// Returns once no finished download of context waits for its commit.
void FtpService::Private::waitForCommits(QObject *context)
{
    std::unique_lock<std::mutex> lock(commitMutex);
    commitIdle.wait(lock, [&] {
        const bool queued = std::any_of(commits.begin(), commits.end(),
                                        [&](const auto &entry) { return entry.first->context == context; });
        return !queued && !(commitBusy && committing == context);
    });
}

// Cancels a transfer that waits or runs. An id found in neither list does nothing: a download
// already handed to the committer keeps its own result.
void FtpService::Private::cancelTransfer(Id id)
{
    TransferResult cancelled;
    cancelled.failure = TransferFailure::Cancelled;
    for (auto it = waiting.begin(); it != waiting.end(); ++it) {
        if ((*it)->id == id) {
            std::unique_ptr<Transfer> t = std::move(*it);
            waiting.erase(it);
            deliver(std::move(t), cancelled);
            return;
        }
    }
    for (auto &t : running) {
        if (t->id == id) {
            // takeRunning() erases the element this loop stands on, so the loop must be left at
            // once.
            deliver(takeRunning(t.get()), cancelled);
            return;
        }
    }
}

void FtpService::Private::cancelContext(QObject *context)
{
    // The ids are gathered first because cancelTransfer() erases from the very lists walked here.
    std::vector<Id> ids;
    for (const auto &t : waiting) {
        if (t->context == context)
            ids.push_back(t->id);
    }
    for (const auto &t : running) {
        if (t->context == context)
            ids.push_back(t->id);
    }
    for (const Id id : ids)
        cancelTransfer(id);
}

// A logged-in connection nobody uses still counts against the server's
// limit per address. libcurl closes one idle for longer than the maximum
// age only when a new transfer starts; when nothing runs at all, the whole
// cache goes after that time.
void FtpService::Private::closeIdleConnections()
{
    if (!connectionsMayBeOpen || !running.empty())
        return;
    // With 30 seconds set, a spell that began 29 seconds ago leaves the connections open; from 30
    // on they are closed.
    if (Clock::now() - idleSince < std::chrono::seconds(qMax(1, options.idleConnectionSeconds)))
        return;
    CURLM *old = nullptr;
    {
        // Taken out under the mutex: after this no other thread can wake the old handle, and the
        // closer alone owns it.
        std::lock_guard<std::mutex> lock(mutex);
        old = multi;
        multi = nullptr;
    }
    connectionsMayBeOpen = false;
    newMulti();
    // The logout happens beside the worker, so a slow QUIT delays nothing.
    // The previous logout began an idle spell ago and is bounded: it is over.
    if (closer.joinable())
        closer.join();
    closer = std::thread([old] { LogOutAndFree(old); });
}

// The transfer library and the threads start with the first request, so that
// a window that owns a service shows without waiting for them.
void FtpService::Private::start()
{
    InitCurlOnce();
    share = curl_share_init();
    if (share) {
        // Only the worker thread runs transfers, so the share needs no locks.
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    }
    newMulti();
    committer = std::thread([this] { commitLoop(); });
    worker = std::thread([this] { run(); });
    threadsStarted = true;
}

FtpService::FtpService(const FetchOptions &options)
    : d(std::make_unique<Private>())
{
    d->options = options;
    d->password = options.anonymousPassword.toUtf8();
    if (!options.caBundlePath.isEmpty())
        d->caPath = QFile::encodeName(options.caBundlePath);
}

// Stops in the order the work flows. The worker goes first, as it may still queue commits; then
// the committer, which empties its queue; then the last logout. The share is freed at the end,
// after the handles that use it.
FtpService::~FtpService()
{
    if (!d->threadsStarted)
        return;   // never started
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        d->stopping = true;
        if (d->multi)
            curl_multi_wakeup(d->multi);
    }
    d->worker.join();
    {
        std::lock_guard<std::mutex> lock(d->commitMutex);
        d->commitStop = true;
        d->commitWake.notify_all();
    }
    d->committer.join();   // files already whole are still stored
    if (d->closer.joinable())
        d->closer.join();
    CURLM *multi = d->multi;
    d->multi = nullptr;
    if (multi && d->connectionsMayBeOpen)
        LogOutAndFree(multi);
    else if (multi)
        curl_multi_cleanup(multi);
    if (d->share)
        curl_share_cleanup(d->share);
}

namespace {

std::unique_ptr<Transfer> NewTransfer(Kind kind, const QString &url, QObject *context, FtpService::Done done)
{
    auto t = std::make_unique<Transfer>();
    t->kind = kind;
    t->url = PercentEncodeUrl(url).toLatin1();
    t->hostKey = ServerKey(url);
    t->context = context;
    t->done = std::move(done);
    return t;
}

} // namespace

FtpService::Id FtpService::download(const QString &url, const QString &localPath, QObject *context, Done done,
                                    Progress progress, std::function<void()> released)
{
    auto t = NewTransfer(Kind::Download, url, context, std::move(done));
    t->localPath = localPath;
    t->progress = std::move(progress);
    t->released = std::move(released);
    return d->submit(std::move(t));
}

FtpService::Id FtpService::list(const QString &folderUrl, QObject *context, DataSink sink, Done done)
{
    // libcurl lists a path that ends in "/".
    const QString url = folderUrl.endsWith(u'/') ? folderUrl : folderUrl + u'/';
    auto t = NewTransfer(Kind::Listing, url, context, std::move(done));
    t->sink = std::move(sink);
    return d->submit(std::move(t));
}

FtpService::Id FtpService::probe(const QString &url, QObject *context, Done done)
{
    return d->submit(NewTransfer(Kind::Probe, url, context, std::move(done)));
}

void FtpService::cancel(Id id)
{
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        d->cancelRequests.push_back(id);
    }
    d->post();
}

// Blocks until the worker has cancelled the context's transfers and the committer has delivered
// those already whole. After that neither thread touches the context for earlier requests, so it
// may be destroyed.
void FtpService::cancelAll(QObject *context)
{
    if (!d->threadsStarted)
        return;   // nothing was ever asked
    std::unique_lock<std::mutex> lock(d->mutex);
    d->contextCancels.push_back(context);
    // The worker has served this call once commandsHandled reaches its number. Taken under the
    // same lock as the queue entry, so both are seen together.
    const quint64 ticket = ++d->commandsPosted;
    if (d->multi)
        curl_multi_wakeup(d->multi);
    // Called from a callback on one of these threads, waiting would mean waiting for itself. The
    // request stays queued and is carried out after this returns.
    if (std::this_thread::get_id() == d->worker.get_id() || std::this_thread::get_id() == d->committer.get_id())
        return;
    d->commandsDone.wait(lock, [&] { return d->commandsHandled >= ticket || d->stopping; });
    lock.unlock();
    d->waitForCommits(context);
}

const FetchOptions &FtpService::options() const
{
    return d->options;
}

// Downloads one file and blocks until its result is there. Must not be called from a callback on
// the service's own threads, since they are the ones that deliver the result.
TransferResult FetchFile(FtpService &service, const QString &url, const QString &localPath,
                         const FtpService::Progress &progress, const std::function<bool()> &isCancelled)
{
    // Shared because a std::function must be copyable and a promise is not. It also lives on until
    // the callback has finished with it.
    auto promise = std::make_shared<std::promise<TransferResult>>();
    std::future<TransferResult> future = promise->get_future();
    const FtpService::Id id = service.download(
        url, localPath, nullptr, [promise](const TransferResult &result) { promise->set_value(result); }, progress);
    bool cancelSent = false;
    // isCancelled is asked about every 100 ms, on the calling thread. After a cancel the loop
    // still waits for the result, which may be a success if the file was already on its way to the
    // disk.
    while (future.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
        if (!cancelSent && isCancelled && isCancelled()) {
            service.cancel(id);
            cancelSent = true;
        }
    }
    return future.get();
}
