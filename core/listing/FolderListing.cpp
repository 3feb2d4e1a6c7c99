/*
 * Reads a remote folder's listing as it streams in and hands the caller one finished result.
 * ListFolder gives the service two callbacks that share one ListingReader: the first feeds it
 * chunks, which it cuts into lines and parses into entries, and the second joins the reader's
 * state with the transfer's outcome. Lines are dropped once parsed, and with keepFirst above zero
 * surplus entries are trimmed along the way.
 */
#include "core/listing/FtpListParsing.h"
#include "core/listing/RemoteListing.h"
#include "core/listing/IndexPageParsing.h"

#include <algorithm>
#include <memory>

namespace {

// A line longer than this is no listing line; it is skipped, not kept.
constexpr qsizetype MaxLineBytes = 64 * 1024;

// Splits the LIST reply (or the index page) into lines as it arrives and
// keeps only entries.
class ListingReader {
public:
    // Members initialise in declaration order, so m_keepFirst is read from bounds before m_bounds
    // takes it over; m_keepFirst must stay declared first.
    ListingReader(ListingBounds bounds, bool indexPage)
        : m_now(QDateTime::currentDateTimeUtc())
        , m_keepFirst(bounds.keepFirst)
        , m_bounds(std::move(bounds))
        , m_indexPage(indexPage)
    {
    }

    bool tooBig() const { return m_tooBig; }
    // An index page that showed no sign of being a listing (see IsListingMarkup).
    bool unreadablePage() const { return m_indexPage && !m_sawListing; }

    // False ends the transfer: the listing went past its bounds. No data:
    // the listing was cut off and starts again.
    bool feed(const char *data, qint64 size)
    {
        // Entries from the cut-off attempt would otherwise appear twice after the restart.
        if (!data) {
            m_bytes = 0;
            m_tooBig = false;
            m_sawListing = false;
            m_line.clear();
            m_tooLong = false;
            m_result = ListingResult{};
            return true;
        }
        m_bytes += size;
        // Tested before parsing, so the chunk that takes m_bytes past maxBytes adds no entries; a
        // total equal to the limit still passes.
        if (m_bytes > m_bounds.maxBytes || m_result.totalEntries > m_bounds.maxEntries) {
            m_tooBig = true;
            return false;
        }
        const char *end = data + size;
        while (data < end) {
            const char *newline = static_cast<const char *>(std::memchr(data, '\n', size_t(end - data)));
            const char *stop = newline ? newline : end;
            if (!m_tooLong) {
                m_line.append(data, qsizetype(stop - data));
                // Exactly 65536 bytes still pass. Beyond that the rest is ignored up to the
                // newline, and takeLine counts it all as one skipped line.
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

    ListingResult finish()
    {
        // A last line may lack its newline; an overlong one has left m_line empty, so its flag is
        // tested too.
        if (!m_line.isEmpty() || m_tooLong)
            takeLine();
        if (m_keepFirst > 0) {
            trim();
            // trim leaves the kept entries in no set order, hence the sort; with keepFirst at zero
            // they stay in arrival order.
            SortEntries(m_result.entries);
        }
        return std::move(m_result);
    }

private:
    void keep(RemoteEntry entry)
    {
        if (!m_bounds.keep || m_bounds.keep(entry))
            m_result.entries.append(std::move(entry));
        // Also counts entries the filter turns away or trim drops later, so the total can exceed
        // the size of entries.
        ++m_result.totalEntries;
        // With m_keepFirst at 100 this trims at 1224 entries down to 100, so at least 1124 appends
        // pay for each pass.
        if (m_keepFirst > 0 && m_result.entries.size() >= 2 * qsizetype(m_keepFirst) + 1024)
            trim();
    }

    void takeLine()
    {
        if (m_tooLong) {
            ++m_result.skippedLines;
        } else if (m_indexPage) {
            // The page's other lines are its markup, not entries it could not read.
            QList<RemoteEntry> entries = ParseIndexLine(m_line);
            // Recognised markup is enough without entries, so a page that lists nothing can still
            // count as a listing.
            m_sawListing = m_sawListing || !entries.isEmpty() || IsListingMarkup(m_line);
            for (RemoteEntry &entry : entries)
                keep(std::move(entry));
        } else if (std::optional<ListLine> parsed = ParseListLine(m_line, m_now)) {
            if (!parsed->ignorable)
                keep(std::move(parsed->entry));
        } else {
            ++m_result.skippedLines;
        }
        m_line.clear();
        m_tooLong = false;
    }

    // Keeps the first m_keepFirst entries in page order; amortised linear.
    void trim()
    {
        QList<RemoteEntry> &entries = m_result.entries;
        if (entries.size() <= m_keepFirst)
            return;
        std::nth_element(entries.begin(), entries.begin() + m_keepFirst, entries.end(), &ComesFirstOnPage);
        entries.resize(m_keepFirst);
    }

    QDateTime m_now;
    int m_keepFirst = 0;
    ListingBounds m_bounds;
    bool m_indexPage = false;
    bool m_sawListing = false;
    qint64 m_bytes = 0;
    bool m_tooBig = false;
    QByteArray m_line;
    bool m_tooLong = false;
    ListingResult m_result;
};

} // namespace

TransferService::Id ListFolder(TransferService &service, const QUrl &folderUrl, QObject *context,
                          std::function<void(ListingResult result)> done, int keepFirst)
{
    ListingBounds bounds;
    bounds.keepFirst = keepFirst;
    return ListFolder(service, folderUrl, context, std::move(done), std::move(bounds));
}

TransferService::Id ListFolder(TransferService &service, const QUrl &folderUrl, QObject *context,
                          std::function<void(ListingResult result)> done, ListingBounds bounds)
{
    const QString scheme = folderUrl.scheme().toLower();
    // Shared because both callbacks need the same reader after this function has returned.
    auto reader = std::make_shared<ListingReader>(std::move(bounds), scheme == u"http" || scheme == u"https");
    // The service takes the path as a folder whether or not it ends in "/".
    const QString url = QString::fromLatin1(folderUrl.toEncoded(QUrl::RemoveFragment | QUrl::RemoveQuery));
    return service.list(
        url, context, [reader](const char *data, qint64 size) { return reader->feed(data, size); },
        [reader, folder = folderUrl.toString(), done = std::move(done)](TransferResult transfer) {
            // When feed has stopped the transfer, ListingTooBig replaces whatever failure the
            // service reports.
            if (reader->tooBig())
                transfer.failure = TransferFailure::ListingTooBig;
            else if (transfer.ok() && reader->unreadablePage())
                transfer.failure = TransferFailure::ListingUnreadable;
            ListingResult result = reader->finish();
            result.transfer = transfer;
            result.folderUrl = folder;
            // A failed listing hands over no partial entries or counts, only the reason.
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
