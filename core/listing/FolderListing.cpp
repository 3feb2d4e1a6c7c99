#include "core/listing/FtpListParsing.h"
#include "core/listing/FtpListing.h"

#include <algorithm>
#include <future>
#include <memory>

namespace {

// A line longer than this is no listing line; it is skipped, not kept.
constexpr qsizetype MaxLineBytes = 64 * 1024;

// Splits the LIST reply into lines as it arrives and keeps only entries.
class ListingReader {
public:
    explicit ListingReader(int keepFirst)
        : m_now(QDateTime::currentDateTimeUtc())
        , m_keepFirst(keepFirst)
    {
    }

    bool feed(const char *data, qint64 size)
    {
        const char *end = data + size;
        while (data < end) {
            const char *newline = static_cast<const char *>(std::memchr(data, '\n', size_t(end - data)));
            const char *stop = newline ? newline : end;
            if (!m_tooLong) {
                m_line.append(data, qsizetype(stop - data));
                if (m_line.size() > MaxLineBytes) {
                    m_tooLong = true;
                    m_line.clear();
                }
            }
            data = stop;
            if (newline) {
                takeLine();
                ++data;
            }
        }
        return true;
    }

    FtpListingResult finish()
    {
        if (!m_line.isEmpty() || m_tooLong)
            takeLine();
        if (m_keepFirst > 0) {
            trim();
            SortEntries(m_result.entries);
        }
        return std::move(m_result);
    }

private:
    void takeLine()
    {
        if (m_tooLong) {
            ++m_result.skippedLines;
        } else if (std::optional<ListLine> parsed = ParseListLine(m_line, m_now)) {
            if (!parsed->ignorable) {
                m_result.entries.append(std::move(parsed->entry));
                ++m_result.totalEntries;
                if (m_keepFirst > 0 && m_result.entries.size() >= 2 * qsizetype(m_keepFirst) + 1024)
                    trim();
            }
        } else {
            ++m_result.skippedLines;
        }
        m_line.clear();
        m_tooLong = false;
    }

    // Keeps the first m_keepFirst entries in page order; amortised linear.
    void trim()
    {
        QList<FtpEntry> &entries = m_result.entries;
        if (entries.size() <= m_keepFirst)
            return;
        std::nth_element(entries.begin(), entries.begin() + m_keepFirst, entries.end(), &ComesFirstOnPage);
        entries.resize(m_keepFirst);
    }

    QDateTime m_now;
    int m_keepFirst = 0;
    QByteArray m_line;
    bool m_tooLong = false;
    FtpListingResult m_result;
};

} // namespace

FtpService::Id ListFolder(FtpService &service, const QUrl &folderUrl, QObject *context,
                          std::function<void(FtpListingResult result)> done, int keepFirst)
{
    auto reader = std::make_shared<ListingReader>(keepFirst);
    // The service takes the path as a folder whether or not it ends in "/".
    const QString url = QString::fromLatin1(folderUrl.toEncoded(QUrl::RemoveFragment | QUrl::RemoveQuery));
    return service.list(
        url, context, [reader](const char *data, qint64 size) { return reader->feed(data, size); },
        [reader, done = std::move(done)](const TransferResult &transfer) {
            FtpListingResult result = reader->finish();
            result.transfer = transfer;
            if (!transfer.ok()) {
                result.entries.clear();
                result.totalEntries = 0;
                result.skippedLines = 0;
                result.error = FailureReason(transfer);
                result.folderMissing = transfer.failure == TransferFailure::FolderMissing;
            }
            done(std::move(result));
        });
}

FtpListingResult FetchFtpListing(FtpService &service, const QUrl &folderUrl)
{
    std::promise<FtpListingResult> promise;
    std::future<FtpListingResult> future = promise.get_future();
    ListFolder(service, folderUrl, nullptr, [&promise](FtpListingResult result) { promise.set_value(std::move(result)); });
    return future.get();
}
