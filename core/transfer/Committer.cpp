/*
 * Transfers join a queue under m_mutex, and one thread takes them out in order, commits each file
 * and passes it on. A failed commit only rewrites the result, so delivery follows either way.
 * m_wake signals work or the stop, m_idle a finished delivery.
 */
#include "core/transfer/Committer.h"

#include <algorithm>

Committer::Committer(Deliver deliver)
    : m_deliver(std::move(deliver))
    , m_thread([this] { loop(); })
{
}

Committer::~Committer()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void Committer::add(std::unique_ptr<Transfer> t, TransferResult result)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_queue.emplace_back(std::move(t), std::move(result));
    }
    m_wake.notify_one();
}

void Committer::loop()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || !m_queue.empty(); });
        if (m_queue.empty())
            return;   // stopping, and every file already whole is stored
        auto [t, result] = std::move(m_queue.front());
        m_queue.pop_front();
        m_committing = t->context;
        m_busy = true;
        // Unlocked for the slow part, so add() can queue more meanwhile.
        lock.unlock();
        if (!t->file->commit()) {
            result.systemError = t->file->systemError();
            result.failure = WriteFailure(result.systemError);
            result.detail = t->file->errorString();
        }
        // m_busy stays set until this returns, so waitFor() covers delivery too; m_deliver must
        // not call it for the same context, or it waits on itself.
        m_deliver(std::move(t), result);
        lock.lock();
        m_committing = nullptr;
        m_busy = false;
        m_idle.notify_all();
    }
}

void Committer::waitFor(const QObject *context)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_idle.wait(lock, [&] {
        const bool queued = std::any_of(m_queue.begin(), m_queue.end(),
                                        [&](const auto &entry) { return entry.first->context == context; });
        // m_busy tells a null context being committed from an idle thread, as m_committing is null
        // in both.
        return !queued && !(m_busy && m_committing == context);
    });
}
