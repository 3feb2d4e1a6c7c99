// Feeds arbitrary bytes to what turns a server's listing into a page: the
// entry conversion (of FTP lines and of HTTP index pages), the date parser
// and the page builders.
#include "core/listing/FtpListParsing.h"
#include "core/listing/RemoteListing.h"
#include "core/listing/IndexPageParsing.h"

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

// Input: lines. Line 1 is the folder URL; every other line is one line of
// a LIST or MLSD reply, or of an index page, as a server might send it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    const QList<QByteArray> lines = input.split('\n');
    const QUrl folder(QString::fromUtf8(lines.first()));
    const QDateTime now(QDate(2024, 6, 15), QTime(12, 0), QTimeZone::utc());

    QList<RemoteEntry> entries;
    for (qsizetype i = 1; i < lines.size() && i < 2000; ++i) {
        const QDateTime parsed = ParseListingTime(lines[i], now);
        Require(!parsed.isValid() || (parsed.date().year() >= 1900 && parsed.date().year() <= 9999));
        if (std::optional<ListLine> line = ParseListLine(lines[i], now)) {
            if (line->ignorable)
                continue;
            Require(!line->entry.rawName.isEmpty() && !line->entry.name.isEmpty());
            // MLSD lines may leave the time out; a time given is a real one.
            const QDateTime &modified = line->entry.modified;
            Require(!modified.isValid() || (modified.date().year() >= 1900 && modified.date().year() <= 9999));
            entries.append(line->entry);
        }
        for (const RemoteEntry &entry : ParseIndexLine(lines[i])) {
            // A name of this folder: never empty, never a path.
            Require(!entry.rawName.isEmpty() && !entry.name.isEmpty() && !entry.rawName.contains('/'));
            Require(entry.size >= -1 && !(entry.sizeRounded && entry.size >= 0));
            Require(!entry.modified.isValid() || (entry.modified.date().year() >= 1 && entry.modified.date().year() <= 9999));
            entries.append(entry);
        }
    }

    QList<RemoteEntry> sorted = entries;
    SortEntries(sorted);
    Require(sorted.size() == entries.size());
    for (qsizetype i = 1; i < sorted.size(); ++i)
        Require(sorted[i - 1].isDirectory || !sorted[i].isDirectory);

    QList<RemoteEntry> harmless = entries;
    for (RemoteEntry &entry : harmless) {
        entry.name = HarmlessName(entry.name);
        entry.rawName = entry.name.toUtf8();
        entry.linkTarget = HarmlessName(entry.linkTarget);
    }
    CheckSameMarkup(BuildListingPage(folder, entries), BuildListingPage(HarmlessUrl(folder), harmless));
    const QString reason = entries.isEmpty() ? QString::fromUtf8(input) : entries.first().name;
    CheckSameMarkup(BuildErrorPage(folder, reason), BuildErrorPage(HarmlessUrl(folder), QStringLiteral("x")));
    CheckSameMarkup(BuildFilePage(folder), BuildFilePage(HarmlessUrl(folder)));
    return 0;
}
