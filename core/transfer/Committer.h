#pragma once

#include "core/transfer/CurlTransfer.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// Stores finished downloads: sync to disk and rename over the target, on a
// thread of its own, so that a slow disk never holds up the transfers still
// running. Each download then goes to deliver, on that thread.
class Committer {
public:
    using Deliver = std::function<void(std::unique_ptr<Transfer>, TransferResult)>;

    explicit Committer(Deliver deliver);
    ~Committer();   // stores what is queued, then stops

    void add(std::unique_ptr<Transfer> t, TransferResult result);
    // Returns once no download of context waits for its commit or is being
    // committed.
    void waitFor(const QObject *context);
    bool onCommitThread() const { return std::this_thread::get_id() == m_thread.get_id(); }

private:
    void loop();

    Deliver m_deliver;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<std::pair<std::unique_ptr<Transfer>, TransferResult>> m_queue;   // guarded by m_mutex
    const QObject *m_committing = nullptr;                                      // guarded by m_mutex
    bool m_busy = false;                                                        // guarded by m_mutex
    bool m_stop = false;                                                        // guarded by m_mutex
    std::thread m_thread;
};
