#include "core/listing/FtpListParsing.h"
#include "core/listing/FtpListing.h"

#include <future>
#include <memory>

namespace {

// A line longer than this is no listing line; it is skipped, not kept.
constexpr qsizetype MaxLineBytes = 64 * 1024;

// Splits the LIST reply into lines as it arrives and keeps only entries.
class ListingReader {
public:
    ListingReader()
        : m_now(QDateTime::currentDateTimeUtc())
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
        return std::move(m_result);
    }

private:
    void takeLine()
    {
        if (m_tooLong) {
            ++m_result.skippedLines;
        } else if (std::optional<ListLine> parsed = ParseListLine(m_line, m_now)) {
            if (!parsed->ignorable)
                m_result.entries.append(std::move(parsed->entry));
        } else {
            ++m_result.skippedLines;
        }
        m_line.clear();
        m_tooLong = false;
    }

    QDateTime m_now;
    QByteArray m_line;
    bool m_tooLong = false;
    FtpListingResult m_result;
};

} // namespace

FtpService::Id ListFolder(FtpService &service, const QUrl &folderUrl, QObject *context,
                          std::function<void(FtpListingResult result)> done)
{
    auto reader = std::make_shared<ListingReader>();
    QString url = QString::fromLatin1(folderUrl.toEncoded(QUrl::RemoveFragment | QUrl::RemoveQuery));
    if (!url.endsWith(u'/'))
        url += u'/';
    return service.list(
        url, context, [reader](const char *data, qint64 size) { return reader->feed(data, size); },
        [reader, done = std::move(done)](const TransferResult &transfer) {
            FtpListingResult result = reader->finish();
            result.transfer = transfer;
            if (!transfer.ok()) {
                result.entries.clear();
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
