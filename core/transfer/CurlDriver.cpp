#include "core/transfer/CurlDriver.h"

#include <algorithm>
#include <climits>

namespace {

// A server that never answers QUIT must not hold up the end of the program.
constexpr long LogoutTimeoutSeconds = 1;

void InitCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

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

// Rounded up: a wait that ends a little early would only spin.
int MillisecondsUntil(TransferClock::time_point when)
{
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(when - TransferClock::now()).count();
    return int(std::clamp<long long>(ms, 0, INT_MAX));
}

} // namespace

CurlDriver::CurlDriver(const FetchOptions &options)
    : m_options(options)
{
    InitCurlOnce();
    m_share = curl_share_init();
    if (m_share) {
        // TLS sessions and names shared by every transfer: a data connection
        // resumes its control connection's TLS session, which servers may
        // demand. Only the worker runs transfers, so the share needs no locks.
        curl_share_setopt(m_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
        curl_share_setopt(m_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        // An archive's login (Earthdata's, say) sets cookies once for every file of the run.
        curl_share_setopt(m_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    }
    newMulti();
}

CurlDriver::~CurlDriver()
{
    if (m_closer.joinable())
        m_closer.join();
    CURLM *multi = std::exchange(m_multi, nullptr);
    if (multi && m_connectionsMayBeOpen)
        LogOutAndFree(multi);
    else if (multi)
        curl_multi_cleanup(multi);
    if (m_share)
        curl_share_cleanup(m_share);
}

void CurlDriver::newMulti()
{
    CURLM *fresh = curl_multi_init();
    if (fresh)
        curl_multi_setopt(fresh, CURLMOPT_MAX_HOST_CONNECTIONS, long(qMax(1, m_options.maxConnectionsPerServer)));
    std::lock_guard<std::mutex> lock(m_mutex);
    m_multi = fresh;
}

bool CurlDriver::add(CURL *easy)
{
    if (!m_multi)
        newMulti();
    if (!m_multi || curl_multi_add_handle(m_multi, easy) != CURLM_OK)
        return false;
    ++m_handles;
    m_connectionsMayBeOpen = true;
    return true;
}

void CurlDriver::remove(CURL *easy)
{
    curl_multi_remove_handle(m_multi, easy);
    if (--m_handles == 0)
        m_idleSince = TransferClock::now();
}

void CurlDriver::perform(const std::function<void(CURL *, CURLcode)> &done)
{
    if (m_handles > 0) {
        int stillRunning = 0;
        curl_multi_perform(m_multi, &stillRunning);
        int queued = 0;
        while (CURLMsg *message = curl_multi_info_read(m_multi, &queued)) {
            if (message->msg == CURLMSG_DONE)
                done(message->easy_handle, message->data.result);
        }
    }
    closeIdleConnections();
}

// libcurl 7.88 (Debian 12) loses track of a passive data connection. Seen
// here: after the server's 227/229 reply the handle (in its DO_MORE state)
// now and then neither asks to be run again before it opens the data
// socket, nor reports that socket for polling while it connects, and its
// only timer is the connect time-out. Most likely ftp_domore_getsock still
// looks for the socket where the connection filters of 7.87 no longer put
// it. A wait on libcurl alone then sleeps until that time-out and the
// transfer fails ("tempo esgotado"). The service makes up for it: it runs
// such a handle again at once (a deadline of now) until the socket exists,
// then hands the socket in as extra until it connects. Once connected over
// TLS, the handle waits on the data connection's handshake alone, and a
// server that refused the transfer (550) never takes part in it: the
// service then runs the handle every 100 ms, which reads that reply.
void CurlDriver::wait(std::optional<TransferClock::time_point> deadline, std::vector<curl_waitfd> &extra)
{
    int waitMs = INT_MAX;
    if (m_handles > 0) {
        // -1: libcurl has no timer running and waits on its sockets alone.
        long curlMs = -1;
        curl_multi_timeout(m_multi, &curlMs);
        if (curlMs >= 0)
            waitMs = int(std::min<long>(curlMs, INT_MAX));
    } else if (m_connectionsMayBeOpen) {
        waitMs = MillisecondsUntil(m_idleSince + std::chrono::seconds(qMax(1, m_options.idleConnectionSeconds)));
    }
    if (deadline)
        waitMs = std::min(waitMs, MillisecondsUntil(*deadline));
    if (waitMs > 0 && m_multi)
        curl_multi_poll(m_multi, extra.data(), unsigned(extra.size()), waitMs, nullptr);
    ++m_wakeUps;
}

void CurlDriver::wakeUp()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_multi)
        curl_multi_wakeup(m_multi);
}

void CurlDriver::closeIdleConnections()
{
    if (!m_connectionsMayBeOpen || m_handles > 0)
        return;
    if (TransferClock::now() - m_idleSince < std::chrono::seconds(qMax(1, m_options.idleConnectionSeconds)))
        return;
    CURLM *old = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        old = std::exchange(m_multi, nullptr);
    }
    m_connectionsMayBeOpen = false;
    newMulti();
    // The logout happens beside the worker, so a slow QUIT delays nothing.
    // The previous logout began an idle spell ago and is bounded: it is over.
    if (m_closer.joinable())
        m_closer.join();
    m_closer = std::thread([old] { LogOutAndFree(old); });
}
