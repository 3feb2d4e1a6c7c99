#pragma once

#include "core/transfer/CurlTransfer.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <list>
#include <memory>
#include <optional>
#include <vector>

// The transfers that wait for their turn, in submission order. A transfer
// starts when its host has fewer running than the cap (downloads, listings
// and saves together: public archives refuse more per address) and its
// back-off has passed. A transfer refused for too many connections, or
// dropped before it opened, goes back in its place to wait first.
//
// A host that refuses whole files (every try of a file refused, or dropped
// before the transfer opened) is backed off: its next file waits, longer
// after each such file. After three such files in a row it is given up for
// a while, and its waiting files fail at once with the same reason instead
// of costing the server more connections. A server that never greets is
// given up after the first time. A host that refuses a second connection
// (421 while the cap allows more), or a TLS session not resumed (425, 522),
// gets one at a time from then on.
// Worker thread only.
class HostQueue {
public:
    explicit HostQueue(const FetchOptions &options);

    void add(std::unique_ptr<Transfer> t);
    // Puts the transfer back to wait when the result is worth another try
    // (a refusal: three tries in all, after 1 s and 3 s by default; a
    // transfer cut short: four; a refused TLS session reuse: again at once);
    // true if it did.
    bool retryLater(std::unique_ptr<Transfer> &t, const TransferResult &result);
    static bool cutShort(const Transfer &t, const TransferResult &result);
    static bool sessionReuseRefused(const Transfer &t, const TransferResult &result);

    // The next transfer that may start now, counted as running; or null.
    std::unique_ptr<Transfer> takeStartable(TransferClock::time_point now);
    void ended(const QString &hostKey);
    // An HTTPS transfer's connection came up: the host's next ones may
    // open connections beside it.
    void noteConnectionUp(const QString &hostKey) { m_hostsConnected.insert(hostKey); }

    // The outcome of a file whose tries have ended: backs the host off, or
    // clears its record when the host served it.
    void noteFinal(const Transfer &t, const TransferResult &result);
    // A host whose certificate is not trusted is asked over plain FTP from
    // then on, without another handshake.
    void notePlainFtp(const QString &hostKey, const TransferResult &certificateFailure)
    {
        m_plainFtpHosts.insert(hostKey, certificateFailure);
    }
    // The certificate failure that made the host plain, if it is.
    std::optional<TransferResult> plainFtpBecause(const QString &hostKey) const
    {
        const auto found = m_plainFtpHosts.constFind(hostKey);
        return found == m_plainFtpHosts.constEnd() ? std::nullopt : std::optional<TransferResult>(*found);
    }

    // A server that does not know MLSD is listed with LIST from then on; one
    // that listed with it gives its files' times in its listings.
    void noteRefusesMlsd(const QString &hostKey) { m_hostsWithoutMlsd.insert(hostKey); }
    bool refusesMlsd(const QString &hostKey) const { return m_hostsWithoutMlsd.contains(hostKey); }
    void noteListsWithMlsd(const QString &hostKey) { m_hostsWithMlsd.insert(hostKey); }
    bool listsWithMlsd(const QString &hostKey) const { return m_hostsWithMlsd.contains(hostKey); }

    // Why the host is given up, if it is: a transfer for it fails with this.
    std::optional<TransferResult> givenUp(const QString &hostKey, TransferClock::time_point now) const;

    std::unique_ptr<Transfer> take(TransferService::Id id);
    std::vector<TransferService::Id> idsOf(const QObject *context) const;
    std::list<std::unique_ptr<Transfer>> takeAll();

    // When the first back-off among the waiting ends, if one does.
    std::optional<TransferClock::time_point> nextBackOffEnd(TransferClock::time_point now) const;

private:
    struct HostRecord {
        int refusedFiles = 0;   // in a row
        TransferFailure failure = TransferFailure::None;
        int serverReply = 0;
        int retryAfterSeconds = -1;
        TransferClock::time_point waitUntil{};
    };
    static bool refusesWholeFiles(const Transfer &t, const TransferResult &result);

    FetchOptions m_options;
    QHash<QString, HostRecord> m_hosts;
    QHash<QString, TransferResult> m_plainFtpHosts;
    std::list<std::unique_ptr<Transfer>> m_waiting;
    QHash<QString, int> m_runningPerHost;
    // Hosts that refused a connection beside another (421), or a data
    // connection that did not resume its control connection's TLS session:
    // one connection at a time for them, the one libcurl keeps, from then on.
    QSet<QString> m_singleConnectionHosts;
    QSet<QString> m_hostsWithoutMlsd;
    QSet<QString> m_hostsWithMlsd;
    // HTTPS hosts one of whose connections has come up. Until then a host
    // gets one transfer at a time: each new TLS connection loads the
    // trusted certificates (tens of milliseconds of the worker for the
    // system's bundle) unless libcurl has them from an earlier one, and an
    // HTTP/2 server takes the next requests on that first connection.
    QSet<QString> m_hostsConnected;
};
