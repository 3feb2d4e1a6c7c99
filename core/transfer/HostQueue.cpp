#include "core/transfer/HostQueue.h"

#include <algorithm>

HostQueue::HostQueue(const FetchOptions &options)
    : m_options(options)
{
}

void HostQueue::add(std::unique_ptr<Transfer> t)
{
    m_waiting.push_back(std::move(t));
}

namespace {

constexpr int GiveUpAfterFiles = 3;
// Tries of one file the server refused, and of one it cut short: a server
// that drops one transfer in twenty then loses one file in 160,000.
constexpr int MaxRefusedAttempts = 3;
constexpr int MaxCutAttempts = 4;
// A host given up stays so this long after the file that made it so.
constexpr auto GivenUpFor = std::chrono::seconds(60);
constexpr auto LongestBackOff = std::chrono::milliseconds(60000);

} // namespace

// Refused for too many connections, or dropped before the transfer opened.
bool HostQueue::refusesWholeFiles(const Transfer &t, const TransferResult &result)
{
    const bool droppedEarly = result.failure == TransferFailure::ConnectionLost && !t.transferOpened && t.received == 0;
    return result.failure == TransferFailure::TooManyConnections || droppedEarly;
}

// A file or a listing cut off once it was under way: dropped, or short of
// its size. (A stalled one has had its whole stall time-out already.)
bool HostQueue::cutShort(const Transfer &t, const TransferResult &result)
{
    if (t.kind == TransferKind::Probe || !(t.transferOpened || t.received > 0))
        return false;
    return result.failure == TransferFailure::ConnectionLost || result.failure == TransferFailure::Incomplete;
}

// A TLS server that demands that each data connection resume the TLS
// session of its own control connection (vsftpd's and ProFTPD's default)
// refused it: with two connections, libcurl's one cache of sessions per
// server may hand a data connection the other connection's session.
bool HostQueue::sessionReuseRefused(const Transfer &t, const TransferResult &result)
{
    const bool tls = t.tlsAccepted || IsFtpsUrl(t.url);
    return !t.http && tls && (result.serverReply == 425 || result.serverReply == 522);
}

bool HostQueue::retryLater(std::unique_ptr<Transfer> &t, const TransferResult &result)
{
    // Such a server gets one connection at a time from then on, whose data
    // connections resume its session.
    if (sessionReuseRefused(*t, result) && t->attempts < MaxRefusedAttempts) {
        m_singleConnectionHosts.insert(t->hostKey);
        t->startAfter = TransferClock::now();
        const TransferService::Id id = t->id;
        auto it = std::find_if(m_waiting.begin(), m_waiting.end(), [id](const auto &w) { return w->id > id; });
        m_waiting.insert(it, std::move(t));
        return true;
    }
    // The file may well come on a later try, as a downloader's would.
    const bool refused = refusesWholeFiles(*t, result);
    if (refused ? t->attempts >= MaxRefusedAttempts : (!cutShort(*t, result) || t->attempts >= MaxCutAttempts))
        return false;
    int delay = t->attempts == 1 ? m_options.firstRetryDelayMs : m_options.secondRetryDelayMs;
    // The server said when to ask again: then, if that is soon enough.
    if (refused && result.retryAfterSeconds >= 0) {
        if (result.retryAfterSeconds > m_options.longestRetryAfterSeconds)
            return false;
        delay = qMax(delay, result.retryAfterSeconds * 1000);
        t->waitedForServerSeconds += result.retryAfterSeconds;
    }
    t->startAfter = TransferClock::now() + std::chrono::milliseconds(delay);
    // A server that allows one connection per address refuses the second:
    // one it is, the connection libcurl keeps open serving every file.
    if (result.failure == TransferFailure::TooManyConnections && m_options.maxConnectionsPerServer > 1)
        m_singleConnectionHosts.insert(t->hostKey);
    // A host that refused rests as long: no other file of it starts meanwhile.
    if (refused) {
        HostRecord &host = m_hosts[t->hostKey];
        host.waitUntil = std::max(host.waitUntil, t->startAfter);
    }
    // Back in its place, so the order of submission holds.
    const TransferService::Id id = t->id;
    auto it = std::find_if(m_waiting.begin(), m_waiting.end(), [id](const auto &w) { return w->id > id; });
    m_waiting.insert(it, std::move(t));
    return true;
}

std::unique_ptr<Transfer> HostQueue::takeStartable(TransferClock::time_point now)
{
    const int cap = qMax(1, m_options.maxConnectionsPerServer);
    for (auto it = m_waiting.begin(); it != m_waiting.end(); ++it) {
        Transfer &t = **it;
        const bool firstTlsConnection = t.http && !m_hostsConnected.contains(t.hostKey)
            && qstrnicmp(t.url.constData(), "https://", 8) == 0;
        const int hostCap = m_singleConnectionHosts.contains(t.hostKey) || firstTlsConnection ? 1 : cap;
        if (m_runningPerHost.value(t.hostKey) >= hostCap || t.startAfter > now)
            continue;
        const auto host = m_hosts.constFind(t.hostKey);
        // A backed-off host waits; a given-up one is let through to fail at once.
        if (host != m_hosts.constEnd() && host->waitUntil > now && host->refusedFiles < GiveUpAfterFiles)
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

void HostQueue::noteFinal(const Transfer &t, const TransferResult &result)
{
    if (result.ok()) {
        m_hosts.remove(t.hostKey);
        return;
    }
    // A server that takes the connection and never greets (one on an
    // implicit-TLS port, say) costs a whole connect time-out each time:
    // once is enough for a while. A file that failed for its own reasons
    // (missing, say) says nothing of the host.
    const bool silent = result.failure == TransferFailure::NoGreeting;
    if (!silent && !refusesWholeFiles(t, result))
        return;
    HostRecord &host = m_hosts[t.hostKey];
    host.refusedFiles = silent ? GiveUpAfterFiles : host.refusedFiles + 1;
    host.failure = result.failure;
    host.serverReply = result.serverReply;
    host.retryAfterSeconds = result.retryAfterSeconds;
    if (result.retryAfterSeconds > m_options.longestRetryAfterSeconds) {
        // Asked to wait longer than we would: nothing more until then.
        host.refusedFiles = GiveUpAfterFiles;
        host.waitUntil = TransferClock::now() + std::chrono::seconds(result.retryAfterSeconds);
        return;
    }
    if (result.retryAfterSeconds > 0)
        host.waitUntil = std::max(host.waitUntil, TransferClock::now() + std::chrono::seconds(result.retryAfterSeconds));
    if (host.refusedFiles >= GiveUpAfterFiles) {
        host.waitUntil = TransferClock::now() + GivenUpFor;
        return;
    }
    // 1, 2, 4... times the longer retry delay.
    const auto step = std::chrono::milliseconds(qMax(1, m_options.secondRetryDelayMs)) * (1 << (host.refusedFiles - 1));
    host.waitUntil = std::max(host.waitUntil,
                              TransferClock::now() + std::min<std::chrono::milliseconds>(step, LongestBackOff));
}

std::optional<TransferResult> HostQueue::givenUp(const QString &hostKey, TransferClock::time_point now) const
{
    const auto host = m_hosts.constFind(hostKey);
    if (host == m_hosts.constEnd() || host->refusedFiles < GiveUpAfterFiles || host->waitUntil <= now)
        return std::nullopt;
    TransferResult result;
    result.failure = host->failure;
    result.serverReply = host->serverReply;
    result.retryAfterSeconds = host->retryAfterSeconds;
    return result;
}

std::unique_ptr<Transfer> HostQueue::take(TransferService::Id id)
{
    auto it = std::find_if(m_waiting.begin(), m_waiting.end(), [id](const auto &t) { return t->id == id; });
    if (it == m_waiting.end())
        return nullptr;
    std::unique_ptr<Transfer> owned = std::move(*it);
    m_waiting.erase(it);
    return owned;
}

std::vector<TransferService::Id> HostQueue::idsOf(const QObject *context) const
{
    std::vector<TransferService::Id> ids;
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
    std::optional<TransferClock::time_point> next;
    const auto consider = [&next, now](TransferClock::time_point when) {
        if (when > now && (!next || when < *next))
            next = when;
    };
    for (const auto &t : m_waiting) {
        consider(t->startAfter);
        const auto host = m_hosts.constFind(t->hostKey);
        if (host != m_hosts.constEnd() && host->refusedFiles < GiveUpAfterFiles)
            consider(host->waitUntil);
    }
    return next;
}
