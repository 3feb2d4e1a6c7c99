// Feeds arbitrary bytes to what turns a server's listing into a page: the
// entry conversion, the date parser and the page builders.
#include "core/listing/FtpListParsing.h"
#include "core/listing/FtpListing.h"

#include <curl/curl.h>

#include <QByteArray>
#include <QList>
#include <QTimeZone>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

void CheckPage(const QByteArray &page)
{
    const QByteArray lower = page.toLower();
    Require(!lower.contains("<script"));
    Require(lower.startsWith("<!doctype html>"));
    Require(lower.endsWith("</html>\n"));
}

// No name, URL or reason may add markup: the page has as many tags and
// attribute quotes as one built from harmless texts.
void CheckSameMarkup(const QByteArray &page, const QByteArray &harmless)
{
    CheckPage(page);
    for (char c : {'<', '>', '"'})
        Require(page.count(c) == harmless.count(c));
}

QString HarmlessName(const QString &name)
{
    return name.isEmpty() || name == u"." || name == u".." ? name : QStringLiteral("x");
}

QUrl HarmlessUrl(const QUrl &url)
{
    const QString path = url.path();
    return QUrl(path.isEmpty() || path == u"/" ? QStringLiteral("ftp://h/") : QStringLiteral("ftp://h/p/x"));
}

} // namespace

// Input: lines. Line 1 is the folder URL; every other line is one entry:
// a kind byte ('d' folder, 'f' file, 'l' link), the name, then after a tab
// the date text as libcurl's parser would leave it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    const QList<QByteArray> lines = input.split('\n');
    const QUrl folder(QString::fromUtf8(lines.first()));
    const QDateTime now(QDate(2024, 6, 15), QTime(12, 0), QTimeZone::utc());

    QList<FtpEntry> entries;
    for (qsizetype i = 1; i < lines.size() && i < 2000; ++i) {
        const QByteArray &line = lines[i];
        if (line.isEmpty())
            continue;
        const qsizetype tab = line.indexOf('\t');
        QByteArray name = line.mid(1, tab < 0 ? -1 : tab - 1);
        QByteArray time = tab < 0 ? QByteArray() : line.mid(tab + 1);
        name.replace('\0', '?');
        time.replace('\0', '?');

        const QDateTime parsed = ParseListingTime(time, now);
        Require(!parsed.isValid() || (parsed.date().year() >= 1900 && parsed.date().year() <= 9999));

        curl_fileinfo info{};
        info.filename = name.data();
        info.filetype = line[0] == 'd' ? CURLFILETYPE_DIRECTORY
                        : line[0] == 'l' ? CURLFILETYPE_SYMLINK : CURLFILETYPE_FILE;
        info.size = curl_off_t(name.size()) * 1000;
        info.flags = CURLFINFOFLAG_KNOWN_SIZE;
        info.strings.time = time.isEmpty() ? nullptr : time.data();
        if (std::optional<FtpEntry> entry = EntryFromFileInfo(info, now)) {
            Require(!entry->name.isEmpty());
            Require(entry->modified == parsed || !info.strings.time);
            entries.append(*entry);
        }
    }

    QList<FtpEntry> sorted = entries;
    SortEntries(sorted);
    Require(sorted.size() == entries.size());
    for (qsizetype i = 1; i < sorted.size(); ++i)
        Require(sorted[i - 1].isDirectory || !sorted[i].isDirectory);

    QList<FtpEntry> harmless = entries;
    for (FtpEntry &entry : harmless)
        entry.name = HarmlessName(entry.name);
    CheckSameMarkup(BuildListingPage(folder, entries), BuildListingPage(HarmlessUrl(folder), harmless));
    const QString reason = entries.isEmpty() ? QString::fromUtf8(input) : entries.first().name;
    CheckSameMarkup(BuildErrorPage(folder, reason), BuildErrorPage(HarmlessUrl(folder), QStringLiteral("x")));
    CheckSameMarkup(BuildFilePage(folder), BuildFilePage(HarmlessUrl(folder)));
    return 0;
}
