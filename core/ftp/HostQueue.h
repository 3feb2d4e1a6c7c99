#pragma once

#include "core/ftp/CurlTransfer.h"

#include <QHash>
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
// Worker thread only.
class HostQueue {
public:
    explicit HostQueue(const FetchOptions &options);

    void add(std::unique_ptr<Transfer> t);
    // Puts the transfer back to wait when the result is worth another try
    // (at most three in all, after 1 s and 3 s by default); true if it did.
    bool retryLater(std::unique_ptr<Transfer> &t, const TransferResult &result);

    // The next transfer that may start now, counted as running; or null.
    std::unique_ptr<Transfer> takeStartable(TransferClock::time_point now);
    void ended(const QString &hostKey);

    std::unique_ptr<Transfer> take(FtpService::Id id);
    std::vector<FtpService::Id> idsOf(const QObject *context) const;
    std::list<std::unique_ptr<Transfer>> takeAll();

    // When the first back-off among the waiting ends, if one does.
    std::optional<TransferClock::time_point> nextBackOffEnd(TransferClock::time_point now) const;

private:
    FetchOptions m_options;
    std::list<std::unique_ptr<Transfer>> m_waiting;
    QHash<QString, int> m_runningPerHost;
};
