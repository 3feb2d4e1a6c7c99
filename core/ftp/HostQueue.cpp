/*
 * Holds waiting transfers and hands them out under two limits: a cap on running transfers per host
 * and a back-off time per transfer. takeStartable moves a transfer out and raises its host's
 * count, and ended lowers it. retryLater leaves that count alone, so a transfer put back still
 * needs its ended call. Ownership moves with the unique_ptr, so a transfer once taken is no longer
 * found by take or idsOf.
 */
#include "core/ftp/HostQueue.h"

#include <algorithm>

HostQueue::HostQueue(const FetchOptions &options)
    : m_options(options)
{
}

void HostQueue::add(std::unique_ptr<Transfer> t)
{
    m_waiting.push_back(std::move(t));
}

bool HostQueue::retryLater(std::unique_ptr<Transfer> &t, const TransferResult &result)
{
    // Refused for too many connections, or dropped before the transfer
    // opened: the file may well come on a later try.
    const bool droppedEarly = result.failure == TransferFailure::ConnectionLost && !t->transferOpened
        && t->received == 0;
    // With attempts at 1 the first delay applies, at 2 the second, and at 3 the transfer stays
    // with the caller.
    if (!(result.failure == TransferFailure::TooManyConnections || droppedEarly) || t->attempts >= 3)
        return false;
    const int delay = t->attempts == 1 ? m_options.firstRetryDelayMs : m_options.secondRetryDelayMs;
    t->startAfter = TransferClock::now() + std::chrono::milliseconds(delay);
    // Back in its place, so the order of submission holds.
    const FtpService::Id id = t->id;
    // Inserts before the first higher id, so with 4 and 9 waiting, 7 goes between them; this
    // relies on ids that grow with submission.
    auto it = std::find_if(m_waiting.begin(), m_waiting.end(), [id](const auto &w) { return w->id > id; });
    m_waiting.insert(it, std::move(t));
    return true;
}

std::unique_ptr<Transfer> HostQueue::takeStartable(TransferClock::time_point now)
{
    // A cap of zero or less would keep the whole queue waiting for good.
    const int cap = qMax(1, m_options.maxConnectionsPerServer);
    for (auto it = m_waiting.begin(); it != m_waiting.end(); ++it) {
        Transfer &t = **it;
        if (m_runningPerHost.value(t.hostKey) >= cap || t.startAfter > now)
            continue;
        std::unique_ptr<Transfer> owned = std::move(*it);
        m_waiting.erase(it);
        ++m_runningPerHost[owned->hostKey];
        return owned;
    }
    return nullptr;
}

void HostQueue::ended(const QString &hostKey)
{
    if (--m_runningPerHost[hostKey] <= 0)
        m_runningPerHost.remove(hostKey);
}

std::unique_ptr<Transfer> HostQueue::take(FtpService::Id id)
{
    auto it = std::find_if(m_waiting.begin(), m_waiting.end(), [id](const auto &t) { return t->id == id; });
    if (it == m_waiting.end())
        return nullptr;
    std::unique_ptr<Transfer> owned = std::move(*it);
    m_waiting.erase(it);
    return owned;
}

std::vector<FtpService::Id> HostQueue::idsOf(const QObject *context) const
{
    std::vector<FtpService::Id> ids;
    for (const auto &t : m_waiting) {
        if (t->context == context)
            ids.push_back(t->id);
    }
    return ids;
}

std::list<std::unique_ptr<Transfer>> HostQueue::takeAll()
{
    return std::exchange(m_waiting, {});
}

std::optional<TransferClock::time_point> HostQueue::nextBackOffEnd(TransferClock::time_point now) const
{
    // Transfers already past their back-off are left out: they wait for a slot on their host, not
    // for a time.
    std::optional<TransferClock::time_point> next;
    for (const auto &t : m_waiting) {
        if (t->startAfter > now && (!next || t->startAfter < *next))
            next = t->startAfter;
    }
    return next;
}
