// Listings fetched from a local FTP server, the pages built from them, and
// the mapping between ftp:// and the pane's scheme.
#include "BlockingTransfers.h"
#include "FtpTestServer.h"
#include "ListingFtpServer.h"

#include "core/listing/FtpListParsing.h"
#include "core/listing/FtpPaneUrl.h"
#include "core/listing/IndexPageParsing.h"
#include "core/listing/RemoteListing.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <future>

namespace {

// Sets just the name, kind and size. The raw name, time and link fields keep their defaults, so
// pages built from these entries must derive their links from the decoded name alone.
RemoteEntry Entry(const QString &name, bool isDirectory, qint64 size)
{
    RemoteEntry entry;
    entry.name = name;
    entry.isDirectory = isDirectory;
    entry.size = size;
    return entry;
}

// A size of -1 stands for unknown, so a test that doesn't care about sizes can leave it out.
RemoteEntry File(const QString &name, qint64 size = -1)
{
    return Entry(name, false, size);
}

// Folders carry -1 here just as fetched ones do; a folder's size in a server's reply is dropped,
// as the "folder" row of listingLines_data shows with its 4096.
RemoteEntry Folder(const QString &name)
{
    return Entry(name, true, -1);
}

// Two-second limits for the shared service, so that a test whose server goes silent fails soon
// instead of holding up the whole run.
FetchOptions QuickOptions()
{
    FetchOptions options;
    options.connectTimeoutSeconds = 2;
    options.stallTimeoutSeconds = 2;
    return options;
}

// The "/" added to folders lets one string comparison check order and kind together. A file whose
// own name ends in "/" looks the same, as "x/" does in oddNamesAndBrokenLines, so such a case
// needs isDirectory checked apart.
QStringList Names(const QList<RemoteEntry> &entries)
{
    QStringList names;
    for (const RemoteEntry &entry : entries)
        names << (entry.isDirectory ? entry.name + u'/' : entry.name);
    return names;
}

// The href values of the page's links, in page order.
QStringList Hrefs(const QString &html)
{
    QStringList hrefs;
    // Captures up to the next double quote, so an unescaped quote in a name would cut the value
    // short and fail the comparison. The text comes back as written in the page, with percent
    // escapes still in place.
    static const QRegularExpression link(QStringLiteral("href=\"([^\"]*)\""));
    for (auto it = link.globalMatch(html); it.hasNext();)
        hrefs << it.next().captured(1);
    return hrefs;
}

} // namespace

// Runs the parsers and page builders on fixed input first, then real transfers. Most transfer
// tests share the server and service below; those that need a server to misbehave, or other time
// limits, start their own so that the shared pair stays usable for the tests that follow.
class TestFtpListing : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void hostileNamesAreEscapedAndEncoded_data();
    void hostileNamesAreEscapedAndEncoded();
    void foldersComeFirstThenFilesByName();
    void parentLinkOnlyBelowTheRoot_data();
    void parentLinkOnlyBelowTheRoot();
    void pagesCarryNoScriptAndForbidIt();
    void errorPageNamesUrlAndReason();
    void listingTimes_data();
    void listingTimes();
    void listingLines_data();
    void listingLines();
    void indexPageLines_data();
    void indexPageLines();
    void paneUrls_data();
    void paneUrls();

    void fetchesFixtureFolder();
    void fetchFailures_data();
    void fetchFailures();
    void stalledServerTimesOut();
    void cancelStopsTheTransfer();
    void listingDoesNotWaitForLogout();
    void fetchesFileSafely();
    void oddNamesAndBrokenLines();
    void hugeFolderKeepsOnlyTheFirstPage();
    void serverThatRefusesOneListingCommand_data();
    void serverThatRefusesOneListingCommand();
    void listingCutOffIsAskedAgain_data();
    void listingCutOffIsAskedAgain();
    void listingsKeepWhatIsNeededAndStopPastTheirBounds_data();
    void listingsKeepWhatIsNeededAndStopPastTheirBounds();
    void savedNamesAndShownHosts_data();
    void savedNamesAndShownHosts();

private:
    // Declaration order matters: members are destroyed in reverse, so the transfer service goes
    // first, then the server, and the folder it serves is removed last.
    QTemporaryDir m_root;
    ListingFtpServer m_server;
    TransferService m_transfers{QuickOptions()};
};

// Qt Test calls this once before the other tests and runs none of them if a check here fails, so
// they can take the fixtures and the running server for granted.
void TestFtpListing::initTestCase()
{
    QVERIFY(m_root.isValid());
    QVERIFY(CreateListingFixture(m_root.path()));
    QVERIFY(CreateOddNamesFixture(m_root.path()));
    // The 200000 is the number of entries that the tests of "/huge/" later expect as the total, so
    // the two must change together.
    QVERIFY(m_server.start(m_root.path(), 200000));
}

// Each row gives a name, the HTML it must be shown as and the link it must produce. The two differ
// because text needs HTML escaping while the link needs percent-encoding.
void TestFtpListing::hostileNamesAreEscapedAndEncoded_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("isDirectory");
    QTest::addColumn<QString>("shownHtml");
    QTest::addColumn<QString>("href");

    QTest::newRow("plain") << u"a.txt"_qs << false << u"a.txt"_qs << u"./a.txt"_qs;
    QTest::newRow("blank") << u"my file.zip"_qs << false << u"my file.zip"_qs << u"./my%20file.zip"_qs;
    QTest::newRow("hash and percent") << u"#1 100%"_qs << false << u"#1 100%"_qs << u"./%231%20100%25"_qs;
    QTest::newRow("markup") << u"<script>alert(1)</script>.zip"_qs << false
                            << u"&lt;script&gt;alert(1)&lt;/script&gt;.zip"_qs
                            << u"./%3Cscript%3Ealert%281%29%3C%2Fscript%3E.zip"_qs;
    // The double quote must be escaped in both places because it would end the href attribute. The
    // apostrophe stays plain in the shown text, yet is encoded in the link.
    QTest::newRow("quotes") << u"a\"b'c"_qs << false << u"a&quot;b'c"_qs << u"./a%22b%27c"_qs;
    // The name really holds the five characters "&amp;", so its "&" is escaped once more. Left
    // alone, the browser would show "x&y", which is another name.
    QTest::newRow("ampersand") << u"x&amp;y"_qs << false << u"x&amp;amp;y"_qs << u"./x%26amp%3By"_qs;
    QTest::newRow("non-ASCII") << u"ção ñ 日本"_qs << false << u"ção ñ 日本"_qs
                               << u"./%C3%A7%C3%A3o%20%C3%B1%20%E6%97%A5%E6%9C%AC"_qs;
    // Two things keep the browser from taking this for a javascript: URL: the "./" in front makes
    // it a relative path, and the colon is written %3A.
    QTest::newRow("colon looks like a scheme") << u"javascript:alert(1)"_qs << false
                                               << u"javascript:alert(1)"_qs << u"./javascript%3Aalert%281%29"_qs;
    QTest::newRow("question mark") << u"a?b=c"_qs << false << u"a?b=c"_qs << u"./a%3Fb%3Dc"_qs;
    // A folder's closing "/" is added after encoding, so it stays a real separator while a blank
    // within the name becomes %20.
    QTest::newRow("folder with blank") << u"Beta dir"_qs << true << u"Beta dir/"_qs << u"./Beta%20dir/"_qs;
    QTest::newRow("folder with markup") << u"<b>x"_qs << true << u"&lt;b&gt;x/"_qs << u"./%3Cb%3Ex/"_qs;
}

// Checks both directions: the page shows and links the name as expected, and the link, resolved
// against the folder as a browser does it, leads back to the same name.
void TestFtpListing::hostileNamesAreEscapedAndEncoded()
{
    QFETCH(QString, name);
    QFETCH(bool, isDirectory);
    QFETCH(QString, shownHtml);
    QFETCH(QString, href);

    const QUrl folder(u"ftp://example.org/pub/"_qs);
    const QString html = QString::fromUtf8(BuildListingPage(folder, {Entry(name, isDirectory, 7)}));
    // Matching from the end of the opening tag to "</a>" makes sure that the expected text is the
    // whole link text, not a part of it.
    QVERIFY2(html.contains(u"\">"_qs + shownHtml + u"</a>"_qs), qPrintable(html));
    // Comparing the full list proves that the name has added no link of its own beside the parent
    // link and the entry.
    QCOMPARE(Hrefs(html), (QStringList{u"../"_qs, href}));
    // Names without "<" may rightly appear unchanged in the page, so the check for the raw name
    // applies to markup alone.
    if (name.contains(u'<'))
        QVERIFY(!html.contains(name));
    // The link resolves back to the very name.
    const QUrl resolved = folder.resolved(QUrl(href));
    QCOMPARE(resolved.scheme(), u"ftp"_qs);
    // A folder's path ends in "/", which leaves an empty last section: "/pub/Beta%20dir/" has its
    // name at -2, "/pub/a.txt" at -1. The path must stay fully encoded here, or the "/" inside the
    // "markup" name would split it in two.
    QString last = resolved.path(QUrl::FullyEncoded).section(u'/', isDirectory ? -2 : -1, isDirectory ? -2 : -1);
    QCOMPARE(QUrl::fromPercentEncoding(last.toUtf8()), name);
}

// The entries go in unsorted, so the page builder has to sort them itself. Plain byte order would
// put "Beta" before "alpha"; the expected order ignores case and puts "A.txt" ahead of "a.txt",
// which differ in nothing else.
void TestFtpListing::foldersComeFirstThenFilesByName()
{
    const QList<RemoteEntry> entries{File(u"b.txt"_qs, 6), Folder(u"zeta"_qs), File(u"A.txt"_qs, 1),
                                  Folder(u"Beta"_qs), File(u"a.txt"_qs, 2), Folder(u"alpha"_qs)};
    const QString html = QString::fromUtf8(BuildListingPage(QUrl(u"ftp://h/pub/"_qs), entries));
    QCOMPARE(Hrefs(html), (QStringList{u"../"_qs, u"./alpha/"_qs, u"./Beta/"_qs, u"./zeta/"_qs,
                                       u"./A.txt"_qs, u"./a.txt"_qs, u"./b.txt"_qs}));
    QVERIFY(html.contains(u"<td class=\"size\">6</td>"_qs));
    QVERIFY(html.contains(u"Índice de ftp://h/pub/"_qs));
}

// A URL without any path counts as the root too. The port and the escaped blank of the other rows
// must not confuse the test for a parent.
void TestFtpListing::parentLinkOnlyBelowTheRoot_data()
{
    QTest::addColumn<QUrl>("folder");
    QTest::addColumn<bool>("hasParent");
    QTest::newRow("root") << QUrl(u"ftp://h/"_qs) << false;
    QTest::newRow("root without slash") << QUrl(u"ftp://h"_qs) << false;
    QTest::newRow("first level") << QUrl(u"ftp://h:2121/pub/"_qs) << true;
    QTest::newRow("deeper") << QUrl(u"ftp://h/a/b%20c/"_qs) << true;
}

void TestFtpListing::parentLinkOnlyBelowTheRoot()
{
    QFETCH(QUrl, folder);
    QFETCH(bool, hasParent);
    const QString html = QString::fromUtf8(BuildListingPage(folder, {File(u"x"_qs)}));
    // The quotes are part of the searched text, so the "./x" link of the entry can't be mistaken
    // for the parent link.
    QCOMPARE(html.contains(u"href=\"../\""_qs), hasParent);
}

// Sends script tags through each way outside text gets into a page: file and folder names, the
// folder's URL, an error's reason and a file's URL.
void TestFtpListing::pagesCarryNoScriptAndForbidIt()
{
    // In the last URL the slash of the closing tag is written %2F, which keeps the whole tag
    // inside one path segment and so inside the file name.
    const QList<QByteArray> pages{
        BuildListingPage(QUrl(u"ftp://h/<script>/"_qs), {File(u"<script>alert(1)</script>"_qs),
                                                         Folder(u"<SCRIPT SRC=x>"_qs)}),
        BuildErrorPage(QUrl(u"ftp://h/x/"_qs), u"<script>alert(1)</script>"_qs),
        BuildFilePage(QUrl(u"ftp://h/<script>alert(1)<%2Fscript>"_qs))};
    for (const QByteArray &page : pages) {
        // Lower-casing comes first because HTML tag names ignore case; the "<SCRIPT SRC=x>" folder
        // would slip past a plain search.
        QVERIFY2(!page.toLower().contains("<script"), page.constData());
        // The policy is a second barrier: should some text get through unescaped, the browser
        // would still refuse to run it as a script.
        QVERIFY(page.contains("Content-Security-Policy\" content=\"default-src 'none'"));
        // The doctype has to be the very first bytes, since browsers fall back to their quirks
        // mode without it.
        QVERIFY(page.startsWith("<!DOCTYPE html>"));
        // Names are written as UTF-8, and without this declaration a browser may guess another
        // encoding and garble names such as "ção".
        QVERIFY(page.contains("<meta charset=\"utf-8\">"));
    }
}

// The address is shown decoded for reading, "pub x" rather than "pub%20x", and keeps the user
// name. The password must not appear anywhere in the page.
void TestFtpListing::errorPageNamesUrlAndReason()
{
    const QString html = QString::fromUtf8(
        BuildErrorPage(QUrl(u"ftp://user:secret@h:2121/pub%20x/"_qs), u"Tempo esgotado & <fim>"_qs));
    QVERIFY(html.contains(u"ftp://user@h:2121/pub x/"_qs));
    QVERIFY(html.contains(u"Tempo esgotado &amp; &lt;fim&gt;"_qs));
    QVERIFY(!html.contains(u"secret"_qs));
}

// Covers the two date styles of LIST replies: the Unix one, which gives either a year or a time of
// day, and the DOS one with its month first. Rows that expect an empty QDateTime are texts the
// parser has to reject as a whole, not repair.
void TestFtpListing::listingTimes_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QDateTime>("expected");
    const auto utc = [](int y, int mo, int d, int h, int mi) {
        return QDateTime(QDate(y, mo, d), QTime(h, mi), QTimeZone::utc());
    };
    // "now" is 2024-06-15 12:00 UTC.
    QTest::newRow("with year") << QByteArray("Mar 04  2019") << utc(2019, 3, 4, 0, 0);
    QTest::newRow("this year") << QByteArray("Jun 01 08:35") << utc(2024, 6, 1, 8, 35);
    // Without a year the parser has to choose one. One day ahead of "now" is put down to clocks or
    // time zones that differ, so the date stays in 2024; December, six months ahead, goes to 2023
    // in the next row.
    QTest::newRow("tomorrow is skew") << QByteArray("Jun 16 08:35") << utc(2024, 6, 16, 8, 35);
    QTest::newRow("later month is last year") << QByteArray("Dec 15 08:35") << utc(2023, 12, 15, 8, 35);
    QTest::newRow("upper case month") << QByteArray("JAN 2 23:59") << utc(2024, 1, 2, 23, 59);
    // Month, day, year: 03-04-19 is 4 March, and the two-digit year 19 becomes 2019 while 99 in
    // the next row becomes 1999. PM adds 12 hours, so 05:06 turns into 17:06.
    QTest::newRow("dos afternoon") << QByteArray("03-04-19  05:06PM") << utc(2019, 3, 4, 17, 6);
    // Twelve is the exception of the 12-hour clock: 12:00AM is hour 0, not hour 12.
    QTest::newRow("dos midnight") << QByteArray("12-31-99  12:00AM") << utc(1999, 12, 31, 0, 0);
    QTest::newRow("dos four-digit year") << QByteArray("01-02-2020  11:15") << utc(2020, 1, 2, 11, 15);
    QTest::newRow("empty") << QByteArray() << QDateTime();
    QTest::newRow("bad month") << QByteArray("Foo 04  2019") << QDateTime();
    QTest::newRow("day 31 of February") << QByteArray("Feb 31  2019") << QDateTime();
    QTest::newRow("hour 24") << QByteArray("Mar 04 24:00") << QDateTime();
    // A general number parser takes "-4" and "+1" as valid integers, so the digits have to be
    // checked on their own.
    QTest::newRow("signs") << QByteArray("Mar -4 +1:00") << QDateTime();
    QTest::newRow("dos hour 13 PM") << QByteArray("03-04-19  13:06PM") << QDateTime();
    QTest::newRow("dos three-digit year") << QByteArray("03-04-198  05:06PM") << QDateTime();
    // Four digits alone don't make a year acceptable: 99 lies far below the years a listing can
    // mean and must not be read as 1999 either.
    QTest::newRow("dos year 0099") << QByteArray("03-04-0099  05:06PM") << QDateTime();
    // The length is passed because the bytes include a zero; without it QByteArray would stop
    // there and the test would see one byte instead of five.
    QTest::newRow("binary") << QByteArray("\xff\x00\x01 \xc3", 5) << QDateTime();
}

void TestFtpListing::listingTimes()
{
    QFETCH(QByteArray, text);
    QFETCH(QDateTime, expected);
    // A fixed "now" keeps the year guessed for dates without one the same on whatever day the
    // tests run.
    const QDateTime now(QDate(2024, 6, 15), QTime(12, 0), QTimeZone::utc());
    QCOMPARE(ParseListingTime(text, now), expected);
}

// The index pages of HTTP(S) archives, one line each, as Apache and nginx write them.
void TestFtpListing::indexPageLines_data()
{
    QTest::addColumn<QByteArray>("line");
    // "name|kind|size|time" per entry; kind d or f, size -1 unknown, "~" rounded.
    QTest::addColumn<QStringList>("entries");

    // "391K" can't be turned back into a byte count, so the entry is marked as rounded instead of
    // being given a size that looks exact.
    QTest::newRow("apache table, rounded size")
        << QByteArray("<tr><td valign=\"top\"><img src=\"/icons/compressed.gif\" alt=\"[   ]\"></td><td>"
                      "<a href=\"alar2451.zip\">alar2451.zip</a></td><td align=\"right\">2016-09-02 03:12  </td>"
                      "<td align=\"right\">391K</td><td>&nbsp;</td></tr>")
        << QStringList{u"alar2451.zip|f|~|2016-09-02 03:12"_qs};
    // Digits without a unit are an exact byte count and are kept as the size.
    QTest::newRow("apache table, bytes exact")
        << QByteArray("<tr><td><a href=\"a.txt\">a.txt</a></td><td align=\"right\">2024-01-05 10:20  </td>"
                      "<td align=\"right\">512</td></tr>")
        << QStringList{u"a.txt|f|512|2024-01-05 10:20"_qs};
    QTest::newRow("apache table, folder")
        << QByteArray("<tr><td><img src=\"/icons/folder.gif\" alt=\"[DIR]\"></td><td><a href=\"245/\">245/</a>"
                      "</td><td align=\"right\">2016-09-03 00:10  </td><td align=\"right\">  - </td></tr>")
        << QStringList{u"245|d|-1|2016-09-03 00:10"_qs};
    QTest::newRow("apache pre")
        << QByteArray("<img src=\"/icons/compressed.gif\" alt=\"[   ]\"> <a href=\"RBMC_2024.kmz\">RBMC_2024.kmz</a>"
                      "          14-Mar-2024 09:41  1.2M  ")
        << QStringList{u"RBMC_2024.kmz|f|~|2024-03-14 09:41"_qs};
    // The name must come from the link, since the server cuts long names in the visible text and
    // ends them with "..>".
    QTest::newRow("nginx, exact size, long name cut in the text")
        << QByteArray("<a href=\"IGS0OPSFIN_20260070000_01D_15M_ORB.SP3.gz\">IGS0OPSFIN_20260070000_01D_15M_ORB.SP3..&gt;"
                      "</a> 09-Jan-2026 18:02             4812345")
        << QStringList{u"IGS0OPSFIN_20260070000_01D_15M_ORB.SP3.gz|f|4812345|2026-01-09 18:02"_qs};
    QTest::newRow("nginx folder") << QByteArray("<a href=\"2400/\">2400/</a>          09-Jan-2026 18:02       -")
                                  << QStringList{u"2400|d|-1|2026-01-09 18:02"_qs};
    // The link is percent-decoded to get the name: a%20b%26c.txt gives "a b&c.txt", the same as
    // the visible text with its entity resolved.
    QTest::newRow("escaped name") << QByteArray("<a href=\"a%20b%26c.txt\">a b&amp;c.txt</a> 01-Feb-2020 10:00 7")
                                  << QStringList{u"a b&c.txt|f|7|2020-02-01 10:00"_qs};
    // An entry has to be a single name directly below this folder. A link up, a query, an absolute
    // path, another site and a path with a further level all fail that.
    QTest::newRow("parent, sort orders, other places: no entries")
        << QByteArray("<a href=\"../\">../</a> <a href=\"?C=N;O=D\">Name</a> <a href=\"/rbmc/\">Parent Directory</a>"
                      " <a href=\"https://example.org/x\">x</a> <a href=\"sub/file\">sub/file</a>")
        << QStringList();
    // Neither link has a size or a time beside it, so the size is -1 and the time is empty; one
    // line still yields both entries in order.
    QTest::newRow("two entries on one line")
        << QByteArray("<li><a href=\"a.zip\"> a.zip</a></li><li><a href=\"b/\"> b/</a></li>")
        << QStringList{u"a.zip|f|-1|"_qs, u"b|d|-1|"_qs};
    QTest::newRow("markup only") << QByteArray("<h1>Index of /rbmc/dados/</h1>") << QStringList();
    // nginx 1.22's autoindex_format json and xml, as it writes them (times in GMT).
    QTest::newRow("nginx json file")
        << QByteArray("{ \"name\":\"alar2451.zip\", \"type\":\"file\", \"mtime\":\"Sat, 19 Dec 2026 22:15:45 GMT\", "
                      "\"size\":400123 },\r")
        << QStringList{u"alar2451.zip|f|400123|2026-12-19 22:15"_qs};
    // The last object of the array has no comma after it, and a folder has no "size" field at all.
    // Both must be accepted.
    QTest::newRow("nginx json folder, last entry")
        << QByteArray("{ \"name\":\"sub\", \"type\":\"directory\", \"mtime\":\"Sat, 19 Dec 2026 22:15:45 GMT\" }")
        << QStringList{u"sub|d|-1|2026-12-19 22:15"_qs};
    // JSON's backslash escapes are undone, but "&" and "<b>" stay as they are, because JSON text
    // is not HTML and has no entities to decode.
    QTest::newRow("nginx json escaped name")
        << QByteArray("{ \"name\":\"a \\\"q\\\"&<b>.txt\", \"type\":\"file\", \"mtime\":\"Sat, 19 Dec 2026 22:15:45 GMT\", \"size\":2 },")
        << QStringList{u"a \"q\"&<b>.txt|f|2|2026-12-19 22:15"_qs};
    // The object is well formed and is dropped for its name alone: with "../" in it, it would
    // point outside the listed folder.
    QTest::newRow("nginx json name that leaves the folder")
        << QByteArray("{ \"name\":\"../x\", \"type\":\"file\", \"mtime\":\"Sat, 19 Dec 2026 22:15:45 GMT\", \"size\":2 },")
        << QStringList();
    QTest::newRow("nginx xml file")
        << QByteArray("<file mtime=\"2026-12-19T22:15:45Z\" size=\"6\">alar2451.zip</file>\r")
        << QStringList{u"alar2451.zip|f|6|2026-12-19 22:15"_qs};
    QTest::newRow("nginx xml folder") << QByteArray("<directory mtime=\"2026-12-19T22:15:45Z\">sub</directory>")
                                      << QStringList{u"sub|d|-1|2026-12-19 22:15"_qs};
    // The same name as in the escaped JSON row, written with XML entities. Both forms must give an
    // identical entry.
    QTest::newRow("nginx xml escaped name")
        << QByteArray("<file mtime=\"2026-12-19T22:15:45Z\" size=\"2\">a &quot;q&quot;&amp;&lt;b&gt;.txt</file>")
        << QStringList{u"a \"q\"&<b>.txt|f|2|2026-12-19 22:15"_qs};
    // Lines as lighttpd 1.4.69, mini_httpd 1.30 and webfs 1.21 of Debian 12 write them.
    QTest::newRow("lighttpd file, rounded size")
        << QByteArray("<tr><td class=\"n\"><a href=\"alar2451.zip\">alar2451.zip</a></td><td class=\"m\">"
                      "2024-Sep-02 04:00:00</td><td class=\"s\">32.9K</td><td class=\"t\">application/zip</td></tr>")
        << QStringList{u"alar2451.zip|f|~|2024-09-02 04:00"_qs};
    // Here the visible "/" stands outside the link, so the "/" at the end of the href is what
    // marks the folder.
    QTest::newRow("lighttpd folder")
        << QByteArray("<tr class=\"d\"><td class=\"n\"><a href=\"sub/\">sub</a>/</td><td class=\"m\">"
                      "2026-Dec-19 22:56:33</td><td class=\"s\">- &nbsp;</td><td class=\"t\">Directory</td></tr>")
        << QStringList{u"sub|d|-1|2026-12-19 22:56"_qs};
    // The blanks that pad the link text don't belong to the name, and the date has no separators:
    // 02Sep2024 is 2 September 2024.
    QTest::newRow("mini_httpd file, exact size")
        << QByteArray("<a href=\"alar2451.zip\">alar2451.zip                    </a>    02Sep2024 04:00          33739")
        << QStringList{u"alar2451.zip|f|33739|2024-09-02 04:00"_qs};
    // This server puts the date and size before the link, the reverse of the others. It gives a
    // year and no time of day, so the time is midnight.
    QTest::newRow("webfs file of another year, rounded size")
        << QByteArray("-rw-r--r--  root      root      Sep 02  2024    32 kB  <a href=\"alar2451.zip\">alar2451.zip</a>")
        << QStringList{u"alar2451.zip|f|~|2024-09-02 00:00"_qs};
    QTest::newRow("webfs file in bytes")
        << QByteArray("-rw-r--r--  root      root      Sep 02  2024      512  <a href=\"a.txt\">a.txt</a>")
        << QStringList{u"a.txt|f|512|2024-09-02 00:00"_qs};
    // The size column holds an escaped "<DIR>" instead of a number, which leaves the size unknown.
    QTest::newRow("webfs folder")
        << QByteArray("drwxr-xr-x  root      root      Sep 02  2024    &lt;DIR&gt;  <a href=\"sub/\">sub</a>")
        << QStringList{u"sub|d|-1|2024-09-02 00:00"_qs};
    // With nothing but a name on the line, the entry is still kept, with unknown size and no time.
    QTest::newRow("Python's http.server: names alone")
        << QByteArray("<li><a href=\"alar2451.zip\">alar2451.zip</a></li>") << QStringList{u"alar2451.zip|f|-1|"_qs};
}

// Flattens each parsed entry into "name|kind|size|time" so that a whole line's result is compared
// at once, including how many entries there are and their order.
void TestFtpListing::indexPageLines()
{
    QFETCH(QByteArray, line);
    QFETCH(QStringList, entries);
    QStringList got;
    for (const RemoteEntry &entry : ParseIndexLine(line)) {
        // A rounded size is shown as "~" whatever the size field holds. An invalid time formats as
        // an empty string, which is why rows without one end in "|".
        const QString size = entry.sizeRounded ? u"~"_qs : QString::number(entry.size);
        got << entry.name + u'|' + (entry.isDirectory ? u'd' : u'f') + u'|' + size + u'|'
                + entry.modified.toString(u"yyyy-MM-dd HH:mm"_qs);
    }
    QCOMPARE(got, entries);
}

// A line has three possible outcomes: an entry, a line understood but without an entry (empty
// name, understood true), or a line not understood at all.
void TestFtpListing::listingLines_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("understood");
    QTest::addColumn<QString>("name");          // empty: a line without an entry
    QTest::addColumn<QByteArray>("rawName");
    QTest::addColumn<QString>("kind");          // "d", "f" or "l"
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("target");

    // FTP lines end in CR LF, and splitting at the LF leaves the "\r" behind. It must not become
    // part of the name.
    QTest::newRow("file") << QByteArray("-rw-r--r--    1 1000     1000       790336 Mar 04  2019 alar2451.zip\r")
                          << true << u"alar2451.zip"_qs << QByteArray("alar2451.zip") << u"f"_qs << qint64(790336)
                          << QString();
    QTest::newRow("folder") << QByteArray("drwxr-xr-x   2 ftp ftp 4096 Dec 15 08:35 dados") << true << u"dados"_qs
                            << QByteArray("dados") << u"d"_qs << qint64(-1) << QString();
    // With the group column left out, the size stands one field further left, so it can't be found
    // by counting columns from the start. The name may hold blanks itself.
    QTest::newRow("no group") << QByteArray("-rw-r--r-- 1 owner 12 Jan 01 2020 a b.txt") << true << u"a b.txt"_qs
                              << QByteArray("a b.txt") << u"f"_qs << qint64(12) << QString();
    // One blank separates the date from the name. Three stand here, so the other two belong to the
    // name, and trimming them would ask the server for a file that doesn't exist.
    QTest::newRow("leading blanks kept") << QByteArray("-rw-r--r-- 1 o g 3 Jan 01 2020   x") << true
                                         << u"  x"_qs << QByteArray("  x") << u"f"_qs << qint64(3) << QString();
    // The text is split at " -> " into name and target. The 21 is the size of the link itself, not
    // of what it leads to, so the size is given as unknown.
    QTest::newRow("link") << QByteArray("lrwxrwxrwx 1 0 0 21 Feb 10  2021 atual -> produtos/2024") << true
                          << u"atual"_qs << QByteArray("atual") << u"l"_qs << qint64(-1) << u"produtos/2024"_qs;
    // These bytes are not valid UTF-8, so they are read as Latin-1 for display. The raw bytes are
    // kept beside the text because the server knows the file by them alone.
    QTest::newRow("latin-1 name") << QByteArray("-rw-r--r-- 1 o g 5 Jan 01 2020 a\xe7\xe3o.txt") << true
                                  << u"ação.txt"_qs << QByteArray("a\xe7\xe3o.txt") << u"f"_qs << qint64(5)
                                  << QString();
    // Shows the same name as the Latin-1 row but from different bytes, which is why the display
    // name can't stand in for the raw one.
    QTest::newRow("utf-8 name") << QByteArray("-rw-r--r-- 1 o g 5 Jan 01 2020 a\xc3\xa7\xc3\xa3o.txt") << true
                                << u"ação.txt"_qs << QByteArray("a\xc3\xa7\xc3\xa3o.txt") << u"f"_qs << qint64(5)
                                << QString();
    QTest::newRow("dos folder") << QByteArray("03-04-19  05:06PM       <DIR>          Pasta X") << true
                                << u"Pasta X"_qs << QByteArray("Pasta X") << u"d"_qs << qint64(-1) << QString();
    QTest::newRow("dos file") << QByteArray("12-31-2020  11:59AM              1234 b.zip") << true << u"b.zip"_qs
                              << QByteArray("b.zip") << u"f"_qs << qint64(1234) << QString();
    // MLSD puts its facts first, each ended by ";", then one blank and the name. Its time is
    // written as digits: 20190304051617 is 4 March 2019, 05:16:17.
    QTest::newRow("MLSD file") << QByteArray("type=file;size=790336;modify=20190304051617; alar2451.zip") << true
                               << u"alar2451.zip"_qs << QByteArray("alar2451.zip") << u"f"_qs << qint64(790336)
                               << QString();
    // The target comes inside the type fact instead of after an arrow, and there is no size fact,
    // so the size is -1.
    QTest::newRow("MLSD link, ProFTPD's") << QByteArray("modify=20210210000000;type=OS.unix=slink:/pub/produtos/2024; atual")
                                         << true << u"atual"_qs << QByteArray("atual") << u"l"_qs << qint64(-1)
                                         << u"/pub/produtos/2024"_qs;
    // The summary line and, in the next row, the folder's own "." are normal parts of a reply.
    // They count as understood so that they aren't reported as unreadable lines.
    QTest::newRow("total") << QByteArray("total 12") << true << QString() << QByteArray() << QString() << qint64(-1)
                           << QString();
    QTest::newRow("dot") << QByteArray("drwxr-xr-x 2 o g 6 Jan 01 2020 .") << true << QString() << QByteArray()
                         << QString() << qint64(-1) << QString();
    QTest::newRow("stray text") << QByteArray("Welcome to the archive") << false << QString() << QByteArray()
                                << QString() << qint64(-1) << QString();
    // All columns are right but no name follows the date; an entry without a name could be neither
    // shown nor fetched.
    QTest::newRow("no name") << QByteArray("-rw-r--r-- 1 o g 3 Jan 01 2020") << false << QString() << QByteArray()
                             << QString() << qint64(-1) << QString();
}

void TestFtpListing::listingLines()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, understood);
    QFETCH(QString, name);
    QFETCH(QByteArray, rawName);
    QFETCH(QString, kind);
    QFETCH(qint64, size);
    QFETCH(QString, target);
    const QDateTime now(QDate(2024, 6, 15), QTime(12, 0), QTimeZone::utc());
    const std::optional<ListLine> parsed = ParseListLine(line, now);
    QCOMPARE(parsed.has_value(), understood);
    // Ends the rows that expect no result; reading the optional past this point would be undefined
    // when it is empty.
    if (!parsed)
        return;
    QCOMPARE(parsed->ignorable, name.isEmpty());
    if (name.isEmpty())
        return;
    const RemoteEntry &entry = parsed->entry;
    QCOMPARE(entry.name, name);
    QCOMPARE(entry.rawName, rawName);
    // The folder flag is looked at before the link flag, so an entry with both set would show up
    // as "d" and fail a row that expects "l".
    QCOMPARE(entry.isDirectory ? u"d"_qs : entry.isLink ? u"l"_qs : u"f"_qs, kind);
    QCOMPARE(entry.size, size);
    QCOMPARE(entry.linkTarget, target);
    // The rows that reach this point all carry a date, so an invalid time means that the date was
    // lost while the columns were split.
    QVERIFY(entry.modified.isValid());
}

// The way back need not give the very URL that went in: QUrl lower-cases the scheme, and a missing
// path becomes "/" on the way to the pane and stays so.
void TestFtpListing::paneUrls_data()
{
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<QUrl>("paneUrl");
    QTest::addColumn<QUrl>("back");
    QTest::newRow("folder with port") << QUrl(u"ftp://127.0.0.1:2121/pub/a%20b/"_qs)
                                      << QUrl(u"vantolo-ftp://127.0.0.1:2121/pub/a%20b/"_qs)
                                      << QUrl(u"ftp://127.0.0.1:2121/pub/a%20b/"_qs);
    QTest::newRow("upper-case scheme") << QUrl(u"FTP://h/x"_qs) << QUrl(u"vantolo-ftp://h/x"_qs)
                                       << QUrl(u"ftp://h/x"_qs);
    QTest::newRow("no path") << QUrl(u"ftp://h"_qs) << QUrl(u"vantolo-ftp://h/"_qs) << QUrl(u"ftp://h/"_qs);
    QTest::newRow("user") << QUrl(u"ftp://anonymous@h/"_qs) << QUrl(u"vantolo-ftp://anonymous@h/"_qs)
                          << QUrl(u"ftp://anonymous@h/"_qs);
    QTest::newRow("https unchanged") << QUrl(u"https://h/x"_qs) << QUrl(u"https://h/x"_qs)
                                     << QUrl(u"https://h/x"_qs);
}

void TestFtpListing::paneUrls()
{
    QFETCH(QUrl, url);
    QFETCH(QUrl, paneUrl);
    QFETCH(QUrl, back);
    QCOMPARE(ToPaneUrl(url), paneUrl);
    QCOMPARE(FromPaneUrl(paneUrl), back);
    QCOMPARE(IsFolderUrl(paneUrl), paneUrl.path().endsWith(u'/'));
}

void TestFtpListing::fetchesFixtureFolder()
{
    const ListingResult result = FetchListing(m_transfers, m_server.url(u"/pub/"_qs));
    QVERIFY2(result.ok(), qPrintable(result.error));
    QList<RemoteEntry> entries = result.entries;
    // The order of a server's reply is not fixed, so the entries are sorted before they are picked
    // by index.
    SortEntries(entries);
    QCOMPARE(Names(entries), (QStringList{u"alpha/"_qs, u"Beta dir/"_qs, u"empty/"_qs,
                                          u"<script>alert(1)</script>.zip"_qs, u"a file #1%.txt"_qs,
                                          u"b.txt"_qs, u"ção.crx"_qs}));
    // Indexes follow the sorted list above: 5 is "b.txt", while below 4 is "a file #1%.txt", 0 is
    // the folder "alpha" and 6 is "ção.crx".
    const RemoteEntry &dated = entries.at(5);
    QCOMPARE(dated.size, 6);
    // MLSD gives the time itself, in UTC, where LIST gives 2019's date alone.
    QCOMPARE(dated.modified, QDateTime(QDate(2019, 3, 4), QTime(5, 6), QTimeZone::utc()));
    // These flags tell a page whether the time can be converted from UTC and whether the hour
    // means anything; with MLSD both hold.
    QVERIFY(dated.modifiedInUtc && !dated.dateOnly);
    QCOMPARE(entries.at(4).size, 2);
    QCOMPARE(entries.at(0).size, -1);
    QVERIFY(entries.at(6).modified.isValid());

    // Without the final "/" the path is still a folder.
    const ListingResult inner = FetchListing(m_transfers, m_server.url(u"/pub/alpha"_qs));
    QVERIFY2(inner.ok(), qPrintable(inner.error));
    QCOMPARE(Names(inner.entries), QStringList{u"inner.txt"_qs});

    // An empty folder has to come back as a success without entries, so that it isn't taken for a
    // failed listing.
    const ListingResult empty = FetchListing(m_transfers, m_server.url(u"/pub/empty/"_qs));
    QVERIFY2(empty.ok(), qPrintable(empty.error));
    QVERIFY(empty.entries.isEmpty());
}

// A missing folder and an unreachable server must be told apart by the flag as well as by the
// text: the first is an answer from the server, the second says nothing about the folder.
void TestFtpListing::fetchFailures_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("closedPort");
    QTest::addColumn<QString>("reasonPart");
    QTest::addColumn<bool>("folderMissing");
    QTest::newRow("no such folder") << u"/nope/"_qs << false << u"não existe"_qs << true;
    // The path names an existing file, but as a folder it can't be entered, and that is reported
    // in the same way as a missing one.
    QTest::newRow("a file, not a folder") << u"/pub/b.txt/"_qs << false << u"não existe"_qs << true;
    QTest::newRow("server unreachable") << u"/pub/"_qs << true << u"recusou a conexão"_qs << false;
}

void TestFtpListing::fetchFailures()
{
    QFETCH(QString, path);
    QFETCH(bool, closedPort);
    QFETCH(QString, reasonPart);
    QFETCH(bool, folderMissing);
    QUrl url = m_server.url(path);
    ListingFtpServer closed;
    // Starting a server and stopping it again gives a URL whose port was free to use and now has
    // no listener, so the connection is refused at once instead of timing out.
    if (closedPort) {
        QVERIFY(closed.start(m_root.path()));
        url = closed.url(path);
        closed.stop();
    }
    const ListingResult result = FetchListing(m_transfers, url);
    QVERIFY(!result.ok());
    QVERIFY2(result.error.contains(reasonPart), qPrintable(result.error));
    QCOMPARE(result.folderMissing, folderMissing);
    QVERIFY(result.entries.isEmpty());
}

void TestFtpListing::stalledServerTimesOut()
{
    // A server started with "--mute" in place of a root folder, so that the transfer has nothing
    // to end it but its own time limits.
    ListingFtpServer mute;
    QVERIFY(mute.start(u"--mute"_qs));
    FetchOptions options;
    options.connectTimeoutSeconds = 1;
    options.stallTimeoutSeconds = 1;
    QElapsedTimer timer;
    timer.start();
    // The limits are handed over when the service is built, so they are filled in first. The
    // shared service keeps its two seconds.
    TransferService ftp(options);
    const ListingResult result = FetchListing(ftp, mute.url(u"/pub/"_qs));
    QVERIFY(!result.ok());
    QVERIFY2(result.error.contains(u"tempo esgotado"_qs), qPrintable(result.error));
    // Far more than the one-second limits need, to leave room for repeated tries and a slow
    // machine, but short enough to show that the limits are in force.
    QVERIFY2(timer.elapsed() < 20000, "the time-outs were not applied");
}

void TestFtpListing::cancelStopsTheTransfer()
{
    ListingFtpServer mute;
    // A server that answered could finish the listing before the cancel arrives; against a mute
    // one the transfer is sure to be still under way.
    QVERIFY(mute.start(u"--mute"_qs));
    // The callback holds a reference to this local promise, so the test must not return before it
    // has run. get() below takes care of that by waiting.
    std::promise<ListingResult> promise;
    const TransferService::Id id = ListFolder(m_transfers, mute.url(u"/pub/"_qs), nullptr,
                                         [&promise](ListingResult result) { promise.set_value(result); });
    m_transfers.cancel(id);
    // A cancelled transfer still has to call back. If it didn't, this wait would never end, so the
    // test covers that promise too.
    const ListingResult result = promise.get_future().get();
    QVERIFY(!result.ok());
    QCOMPARE(result.transfer.failure, TransferFailure::Cancelled);
}

void TestFtpListing::fetchesFileSafely()
{
    QTemporaryDir target;
    QVERIFY(target.isValid());
    const QString path = target.filePath(u"saved.txt"_qs);
    // The name holds a blank, "#" and "%", so the URL is passed fully encoded; a bare "#" would
    // start a fragment and cut the path off there.
    TransferResult result = FetchFile(m_transfers, m_server.url(u"/pub/a file #1%.txt"_qs).toString(QUrl::FullyEncoded), path);
    QVERIFY2(result.ok(), qPrintable(FailureReason(result)));
    QFile saved(path);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), QByteArray("12"));
    // Closed so that the same object can be opened again below and read what is on disk after the
    // failed fetch.
    saved.close();

    // A failed fetch leaves the earlier file as it was and no stray file.
    result = FetchFile(m_transfers, m_server.url(u"/pub/missing.txt"_qs).toString(), path);
    QCOMPARE(FailureReason(result), u"não existe no servidor"_qs);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), QByteArray("12"));
    // Hidden files are listed too, since a partial download could be left under a name that starts
    // with a dot.
    QCOMPARE(QDir(target.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"saved.txt"_qs});

    // A missing target folder is an error with its own reason; the fetch is not expected to create
    // it.
    result = FetchFile(m_transfers, m_server.url(u"/pub/b.txt"_qs).toString(), target.filePath(u"no/such/dir/b.txt"_qs));
    QCOMPARE(FailureReason(result), u"a pasta de destino não existe"_qs);
}

// A page must not wait for the server's goodbye: against a server that
// never answers QUIT the listing still arrives at once.
void TestFtpListing::listingDoesNotWaitForLogout()
{
    FtpTestServer::Options options;
    options.muteQuit = true;
    FtpTestServer server(m_root.path(), options);
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    // Built with default options, not the short limits of the shared service, so a wait for the
    // goodbye is not hidden by a quick time-out.
    TransferService ftp;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < 2; ++i) {   // the second listing reuses the login
        const ListingResult result = FetchListing(ftp, QUrl(server.url(QString())));
        QVERIFY2(result.ok(), qPrintable(result.error));
        QVERIFY(!result.entries.isEmpty());
    }
    // Ten seconds for two local listings leaves ample room; the elapsed time is printed on failure
    // to show how long the wait was.
    QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
}

// Links with their targets (as LIST shows them: MLSD shows what they lead
// to), a Latin-1 name kept byte for byte and fetched with its own bytes, a
// name holding "/", and a line nobody can read.
void TestFtpListing::oddNamesAndBrokenLines()
{
    FtpTestServer::Options listOnly;
    // With MLSD refused the service falls back to LIST, whose lines show a link's target.
    listOnly.refuseMlsd = true;
    FtpTestServer server(m_root.path(), listOnly);
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    const ListingResult result = FetchListing(m_transfers, QUrl(server.url(u"odd/"_qs)));
    QVERIFY2(result.ok(), qPrintable(result.error));
    // The unreadable line is counted and the rest of the listing is kept; one bad line must not
    // cost the whole folder.
    QCOMPARE(result.skippedLines, 1);
    QList<RemoteEntry> entries = result.entries;
    SortEntries(entries);
    // The "x/" at the end is a file with a slash in its name, not a folder. "linkdir" is sorted
    // among the files because a link isn't marked as a folder, even when it leads to one.
    QCOMPARE(Names(entries), (QStringList{u"target/"_qs, u"ação.txt"_qs, u"linkdir"_qs, u"linkfile"_qs, u"x/"_qs}));
    QCOMPARE(entries[1].rawName, QByteArray("a\xe7\xe3o.txt"));
    QVERIFY(entries[2].isLink && !entries[2].isDirectory);
    QCOMPARE(entries[2].linkTarget, u"target"_qs);
    QCOMPARE(entries[3].linkTarget, u"target/inside.txt"_qs);

    // The last number hands over the one skipped line, which the page has to mention to the user
    // further down.
    const QString html = QString::fromUtf8(BuildListingPage(QUrl(u"ftp://h/odd/"_qs), entries, {1, -1, 1}));
    // The link is made from the raw bytes: %E7%E3. Built from the decoded name it would be
    // %C3%A7%C3%A3, and the server would find no such file.
    QVERIFY(Hrefs(html).contains(u"./a%E7%E3o.txt"_qs));
    // LIST doesn't say whether a link leads to a file or a folder. The "?link" lets whoever opens
    // the address know that this is still to be found out.
    QVERIFY(Hrefs(html).contains(u"./linkdir/?link"_qs));
    // The slash is encoded so that it stays within the name; a bare one would turn the entry into
    // a folder "x".
    QVERIFY(Hrefs(html).contains(u"./x%2F"_qs));
    QVERIFY(html.contains(u"linkdir \u2192 target"_qs));
    QVERIFY(html.contains(u"1 linha da listagem não pôde ser lida"_qs));

    // The link's bytes fetch the file.
    QTemporaryDir target;
    // The escaped name is appended as text, so that its bytes, which are not valid UTF-8, go
    // through as they are.
    const TransferResult fetched = FetchFile(m_transfers, m_server.url(u"/odd/"_qs).toString() + u"a%E7%E3o.txt"_qs,
                                             target.filePath(u"a.txt"_qs));
    QVERIFY2(fetched.ok(), qPrintable(FailureReason(fetched)));
    QFile saved(target.filePath(u"a.txt"_qs));
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), QByteArray("latin"));
}

void TestFtpListing::hugeFolderKeepsOnlyTheFirstPage()
{
    std::promise<ListingResult> promise;
    ListFolder(
        m_transfers, m_server.url(u"/huge/"_qs), nullptr,
        [&promise](ListingResult result) { promise.set_value(std::move(result)); }, kListingPageSize);
    const ListingResult result = promise.get_future().get();
    QVERIFY2(result.ok(), qPrintable(result.error));
    // The total counts the whole folder although the entries stop at one page; the page needs it
    // to work out how many pages there are.
    QCOMPARE(result.totalEntries, 200000);
    QCOMPARE(result.entries.size(), kListingPageSize);
    QCOMPARE(result.entries.first().name, u"file000000.zip"_qs);
    // With numbering from 000000, a last name of 004999 means that 5,000 entries were kept and
    // that they are the first ones by name.
    QCOMPARE(result.entries.last().name, u"file004999.zip"_qs);

    // Pretends to be page 2 to check the heading. At 5,000 a page, page 2 runs from 5,001 to
    // 10,000, and 200,000 entries make 40 pages.
    ListingPageInfo info{2, result.totalEntries, 0};
    const QString html = QString::fromUtf8(BuildListingPage(QUrl(u"ftp://h/huge/"_qs), result.entries, info));
    QVERIFY2(html.contains(u"Itens 5.001 a 10.000 de 200.000 (página 2 de 40)"_qs), qPrintable(html.left(2000)));
    QVERIFY(Hrefs(html).contains(u"./?pagina=3"_qs));
    // From page 2 the way back is to page 1, which is the plain folder address without a page
    // number.
    QVERIFY(Hrefs(html).contains(u"./"_qs));
}

// A job keeps only the entries it needs while it reads; a listing without
// end gives up past its bounds instead of filling the memory.
void TestFtpListing::listingsKeepWhatIsNeededAndStopPastTheirBounds_data()
{
    // The limits are checked against the same folder of 200,000 entries: two million lies well
    // above it, 50,000 below.
    QTest::addColumn<qint64>("maxEntries");
    QTest::addColumn<qint64>("maxBytes");
    QTest::addColumn<QString>("error");
    QTest::newRow("within bounds") << qint64(2000000) << qint64(256) * 1024 * 1024 << QString();
    QTest::newRow("too many entries") << qint64(50000) << qint64(256) * 1024 * 1024 << u"listagem grande demais"_qs;
    // The names alone take 14 bytes each, 2.8 million in all, so a limit of 1 MiB (1,048,576) is
    // passed whatever else a line holds.
    QTest::newRow("too many bytes") << qint64(2000000) << qint64(1024) * 1024 << u"listagem grande demais"_qs;
}

void TestFtpListing::listingsKeepWhatIsNeededAndStopPastTheirBounds()
{
    QFETCH(qint64, maxEntries);
    QFETCH(qint64, maxBytes);
    QFETCH(QString, error);
    ListingBounds bounds;
    // The filter runs on each entry as it is read. The limit on entries counts what was read, not
    // what was kept: 2,000 matches stay far below 50,000, yet that row must fail.
    bounds.keep = [](const RemoteEntry &entry) { return entry.name.endsWith(u"77.zip"_qs); };
    bounds.maxEntries = maxEntries;
    bounds.maxBytes = maxBytes;
    std::promise<ListingResult> promise;
    ListFolder(
        m_transfers, m_server.url(u"/huge/"_qs), nullptr,
        [&promise](ListingResult result) { promise.set_value(std::move(result)); }, std::move(bounds));
    const ListingResult result = promise.get_future().get();
    QCOMPARE(result.error, error);
    // Past a limit the entries gathered so far are dropped, so that a caller can't take part of a
    // folder for all of it.
    if (!error.isEmpty()) {
        QCOMPARE(result.transfer.failure, TransferFailure::ListingTooBig);
        QVERIFY(result.entries.isEmpty());
        return;
    }
    QCOMPARE(result.totalEntries, 200000);
    // The last two digits are fixed at 77, which leaves one name in each hundred: 200,000 / 100 =
    // 2,000. The total above still counts those the filter dropped.
    QCOMPARE(result.entries.size(), 2000);   // file...77.zip: one in a hundred
}

void TestFtpListing::serverThatRefusesOneListingCommand_data()
{
    QTest::addColumn<bool>("refusesList");
    QTest::newRow("LIST refused: MLSD lists") << true;
    QTest::newRow("MLSD refused, as by vsftpd: LIST lists") << false;
}

// MLSD is asked first, for its times in UTC; a server that answers either
// command with 500 lists with the other: the entries come all the same,
// sizes and times included, and the refusal is asked once a server.
void TestFtpListing::serverThatRefusesOneListingCommand()
{
    // One flag drives both rows: exactly one of the two commands is refused, so there is always
    // another one to fall back on.
    QFETCH(bool, refusesList);
    QTemporaryDir root;
    QVERIFY(FtpFixture::writeFile(root.path(), u"cartogramas/RBMC_2024.kmz"_qs, "kmz!"));
    QVERIFY(FtpFixture::writeFile(root.path(), u"cartogramas/antigos/RBMC_2016.pdf"_qs, "pdf"));
    FtpTestServer::Options options;
    options.refuseList = refusesList;
    options.refuseMlsd = !refusesList;
    // The log lies in the root, outside the folders that are listed, so it doesn't add to the
    // entries counted below.
    options.logFile = root.filePath(u"server.log"_qs);
    FtpTestServer server(root.path(), options);
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    // One service is used for all three listings, because what it learns about the server's
    // refusal has to last from one to the next.
    TransferService transfers;
    for (int round = 0; round < 2; ++round)
        QVERIFY(FetchListing(transfers, QUrl(server.url(u"cartogramas/antigos/"_qs))).ok());
    // After two listings, a server that accepts MLSD has been sent it twice. One that refuses it
    // has been sent it once, and the second round went straight to LIST.
    QCOMPARE(ServerCommands(options.logFile, "MLSD").size(), refusesList ? 2 : 1);
    const ListingResult result = FetchListing(transfers, QUrl(server.url(u"cartogramas/"_qs)));
    QVERIFY2(result.ok(), qPrintable(result.error));
    QCOMPARE(result.totalEntries, 2);
    QCOMPARE(result.skippedLines, 0);
    QList<RemoteEntry> entries = result.entries;
    SortEntries(entries);
    QCOMPARE(entries[0].name, u"antigos"_qs);
    QVERIFY(entries[0].isDirectory);
    QCOMPARE(entries[1].name, u"RBMC_2024.kmz"_qs);
    QVERIFY(!entries[1].isDirectory);
    QCOMPARE(entries[1].size, 4);
    QVERIFY(entries[1].modified.isValid());
    // LIST gives times without a zone, so the flag may be set just where MLSD did the listing,
    // which is the row that refuses LIST.
    QCOMPARE(entries[1].modifiedInUtc, refusesList);
}

// One cut leaves a later try to succeed; ten are more than the service is willing to try, so the
// listing fails for good.
void TestFtpListing::listingCutOffIsAskedAgain_data()
{
    QTest::addColumn<int>("cuts");
    QTest::addColumn<bool>("listed");
    QTest::newRow("cut once") << 1 << true;
    QTest::newRow("cut on every try") << 10 << false;
}

// A listing whose data connection was lost is asked again, as a file is,
// and what the lost one brought is forgotten.
void TestFtpListing::listingCutOffIsAskedAgain()
{
    QFETCH(int, cuts);
    QFETCH(bool, listed);
    QTemporaryDir root;
    QVERIFY(FtpFixture::writeFile(root.path(), u"cartogramas/RBMC_2024.kmz"_qs, "kmz!"));
    QVERIFY(FtpFixture::writeFile(root.path(), u"cartogramas/RBMC_2024.pdf"_qs, "pdf"));
    FtpTestServer::Options options;
    options.cutListings = cuts;
    FtpTestServer server(root.path(), options);
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    FetchOptions fetch;
    // Short pauses between tries, so that the row that fails every time doesn't slow down the run.
    fetch.firstRetryDelayMs = 50;
    fetch.secondRetryDelayMs = 50;
    TransferService ftp(fetch);
    const ListingResult result = FetchListing(ftp, QUrl(server.url(u"cartogramas/"_qs)));
    QCOMPARE(result.ok(), listed);
    if (listed) {
        // Had the lines of the cut-off try been kept, files would be counted twice and the total
        // would be above 2.
        QCOMPARE(result.totalEntries, 2);
        QCOMPARE(result.transfer.attempts, 2);
    } else {
        // Once the tries are used up, the reason is the lost connection, and what arrived before a
        // cut is not passed on as a listing.
        QCOMPARE(result.transfer.failure, TransferFailure::ConnectionLost);
        QVERIFY(result.entries.isEmpty());
    }
}

// Pairs the name proposed for saving with the host as shown to the user. Most URLs are built from
// encoded text so that their escapes reach the function as a page's link would give them.
void TestFtpListing::savedNamesAndShownHosts_data()
{
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<QString>("proposed");
    QTest::addColumn<QString>("host");
    QTest::newRow("plain") << QUrl(u"ftp://h/pub/b.txt"_qs) << u"b.txt"_qs << u"h"_qs;
    // Used as a file name, ".." would mean the parent folder, so a neutral name takes its place.
    QTest::newRow("dot dot") << QUrl::fromEncoded("ftp://h/a/..") << u"arquivo"_qs << u"h"_qs;
    QTest::newRow("latin-1") << QUrl::fromEncoded("ftp://h/a%E7%E3o.txt") << u"ação.txt"_qs << u"h"_qs;
    QTest::newRow("utf-8") << QUrl::fromEncoded("ftp://h/a%C3%A7%C3%A3o.txt") << u"ação.txt"_qs << u"h"_qs;
    // The encoded slash is part of the server's name, but a local file name can't hold one, so
    // "x%2F" is saved as "x_".
    QTest::newRow("slash in the name") << QUrl::fromEncoded("ftp://h/pub/x%2F") << u"x_"_qs << u"h"_qs;
    // QUrl gives the host without its brackets, so they have to be put back; otherwise the port
    // would run into the address as "::1:4098".
    QTest::newRow("ipv6 with port") << QUrl::fromEncoded("ftp://[::1]:4098/f") << u"f"_qs << u"[::1]:4098"_qs;
}

void TestFtpListing::savedNamesAndShownHosts()
{
    QFETCH(QUrl, url);
    QFETCH(QString, proposed);
    QFETCH(QString, host);
    QCOMPARE(ProposedSaveName(url), proposed);
    // Without a port in the URL, port() returns -1, and the host must then be shown alone.
    QCOMPARE(HostForDisplay(url.host(), url.port()), host);
    // Checks one direction: a URL taken for a folder must end in "/". For the rows that name files
    // the condition holds without looking at the path.
    QVERIFY(!IsFolderUrl(url) || url.path().endsWith(u'/'));
}

// Makes a main() with a QCoreApplication, so the tests need no display. The moc file has to be
// included after the class because the class is declared in this source file, not in a header.
QTEST_GUILESS_MAIN(TestFtpListing)
#include "tst_ftp_listing.moc"
