#pragma once

#include "core/transfer/CurlTransfer.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

// The libcurl multi handle and the worker thread's wait. The worker adds and
// removes easy handles, performs, and then sleeps in curl_multi_poll for
// exactly as long as libcurl's own timer asks, or until one of libcurl's
// sockets is ready, wakeUp() is called or the caller's deadline comes: no
// fixed wake-up while transfers run, none at all while nothing does.
//
// libcurl keeps logged-in connections for the next transfer. One left idle
// still counts against a server's limit per address, and libcurl closes an
// old one only when a new transfer starts; so once nothing has run for the
// idle time the whole cache is logged out, beside the worker, a second per
// server at most.
class CurlDriver {
public:
    explicit CurlDriver(const FetchOptions &options);
    ~CurlDriver();   // logs out of what is left, a second per server at most

    // Worker thread only.
    CURLSH *share() const { return m_share; }
    bool add(CURL *easy);
    void remove(CURL *easy);
    // Drives the transfers and hands every finished handle to done.
    void perform(const std::function<void(CURL *easy, CURLcode code)> &done);
    // extra: sockets libcurl should watch but does not, each for POLLOUT;
    // on return each one's revents says whether it became ready. A deadline
    // ends the wait too (a retry that is due, a handle to run again).
    void wait(std::optional<TransferClock::time_point> deadline, std::vector<curl_waitfd> &extra);

    // Any thread: ends the current or next wait at once.
    void wakeUp();

    // How often the worker woke up: for the benchmarks.
    quint64 wakeUps() const { return m_wakeUps; }

private:
    void newMulti();
    void closeIdleConnections();

    FetchOptions m_options;
    CURLSH *m_share = nullptr;
    std::mutex m_mutex;
    CURLM *m_multi = nullptr;   // replaced under m_mutex, so that wakeUp() finds the current one
    int m_handles = 0;
    TransferClock::time_point m_idleSince = TransferClock::now();
    bool m_connectionsMayBeOpen = false;
    std::thread m_closer;   // logs out of the connections of the last idle spell
    std::atomic<quint64> m_wakeUps{0};
};
