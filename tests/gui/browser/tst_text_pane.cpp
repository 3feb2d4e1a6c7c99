// The browser pane without a web engine, on local servers: FTP folders and
// HTTPS index pages listed by the core and followed by their links, its
// history (back, reload, stop), failures with their reasons, other
// addresses handed to the desktop's default browser, and the station map.
#include "FtpTestServer.h"
#include "GuiTest.h"
#include "HttpsTestServer.h"
#include "ListingFtpServer.h"
#include "LoopbackServer.h"

#include "core/listing/RemoteListing.h"
#include "gui/browser/TextPane.h"
#include "gui/map/StationMapWidget.h"

#include <QDesktopServices>
#include <QEventLoop>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextBrowser>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Both time-outs are 3 seconds, well under the 20 seconds waitShown() allows, so a listing that
// fails by time-out can still show its page within the wait. With no argument the CA bundle path
// stays empty, as for the shared FTP service; the HTTPS test passes its own authority.
FetchOptions QuickOptions(const QString &authority = {})
{
    FetchOptions options;
    options.connectTimeoutSeconds = 3;
    options.stallTimeoutSeconds = 3;
    options.caBundlePath = authority;
    return options;
}

// Records the addresses handed to the desktop's default browser.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    // QDesktopServices calls this slot by the name "open", given as a string in setUrlHandler(),
    // so a rename compiles and breaks at run time. Addresses are appended in the order they come,
    // which lets a test check both what was opened and how many times.
    void open(const QUrl &url) { opened << url; }
};

// The code is kept as given and the name is its upper case: "poli" is named "POLI". Links carry
// the code, so tests look for "estacao=ufpr" in lower case.
StationInfo Station(const char *code, double latitude, double longitude)
{
    StationInfo info;
    info.code = QString::fromLatin1(code);
    info.name = info.code.toUpper();
    info.latitude = latitude;
    info.longitude = longitude;
    return info;
}

} // namespace

// The folder, the FTP server and the transfer service last for the whole run, while the pane is
// built anew by init() for each test and each data row. Tests drive the pane through go() and
// waitShown(), then read what it shows through text() and title().
class TestTextPane : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void folderListedAndItsLinksFollowed();
    void backAndReload();
    void fileOfAListingIsNotFetched();
    void addressesTypedWithoutTheFinalSlash();
    void largeFolderInPages();
    void httpsIndexPageListed_data();
    void httpsIndexPageListed();
    void failedListingShowsItsReason_data();
    void failedListingShowsItsReason();
    void stopEndsTheListing();
    void laterAddressWinsOverAnEarlierOne();
    void otherAddressesOpenInTheDefaultBrowser_data();
    void otherAddressesOpenInTheDefaultBrowser();
    void refusedTexts_data();
    void refusedTexts();
    void stationMapInTheHistory();

private:
    bool go(const QUrl &address);
    bool waitShown(const std::function<void()> &action);
    void clickLink(const QString &href);
    QString text() const { return m_pane->browser()->toPlainText(); }
    QString title() const { return m_pane->browser()->documentTitle(); }
    std::optional<StationMapView> mapPage(const QUrl &address);

    // Served to every test by m_server, so a test that adds a file here has to remove it again, as
    // backAndReload() does.
    QTemporaryDir m_root;
    ListingFtpServer m_server;
    // Declared before m_pane, so it is destroyed after the pane that was built on it.
    std::unique_ptr<TransferService> m_transfers = std::make_unique<TransferService>(QuickOptions());
    std::unique_ptr<TextPane> m_pane;
    // Copied into the view by mapPage(): a change here reaches the widget when the map is next
    // drawn, which is how a test tells a new drawing from the old one.
    QSet<QString> m_checked;
    // Counts the map views mapPage() has built; addresses it turns down are not counted.
    int m_mapsDrawn = 0;
    // Links the pane handed on instead of opening them as pages, in order.
    QList<QUrl> m_links;
};

void TestTextPane::initTestCase()
{
    QVERIFY(CreateListingFixture(m_root.path()));
    QVERIFY(CreateOddNamesFixture(m_root.path()));
    // The 12000 must agree with largeFolderInPages(), which expects that many files in /huge/.
    QVERIFY(m_server.start(m_root.path(), 12000));
}

void TestTextPane::init()
{
    // A new pane starts with an empty history, which backAndReload() and refusedTexts() rely on
    // when they expect goBack() to refuse.
    m_pane = std::make_unique<TextPane>(*m_transfers);
    m_pane->resize(800, 600);
    m_pane->show();
    // Clicks are sent to positions in the laid-out page, so the window has to be on screen before
    // a test begins.
    QVERIFY(QTest::qWaitForWindowExposed(m_pane.get()));
    m_checked.clear();
    m_mapsDrawn = 0;
    m_links.clear();
    // The first callback answers an address with a map view, or with nothing when the program has
    // no page there; the second receives the links clicked on the map or typed.
    m_pane->setProgramPages([this](const QUrl &address) { return mapPage(address); },
                            [this](const QUrl &link) { m_links << link; });
}

void TestTextPane::cleanup()
{
    m_pane.reset();
}

bool TestTextPane::waitShown(const std::function<void()> &action)
{
    // The spy is set before the action because the page may be shown while the action is still
    // running. wait() counts only signals that come after it is called, so without the isEmpty()
    // check such a page would end in a 20-second time-out. A page shown while the pane still says
    // it is loading counts as a failure.
    QSignalSpy shown(m_pane.get(), &TextPane::pageShown);
    action();
    return (!shown.isEmpty() || shown.wait(20000)) && !m_pane->isLoading();
}

bool TestTextPane::go(const QUrl &address)
{
    // navigate() returns a value only when it refuses the address, so "!" means accepted. QVERIFY
    // leaves just the lambda; go() itself answers with what waitShown() returns.
    return waitShown([&] { QVERIFY(!m_pane->navigate(address.toString())); });
}

// A real click on the link, where the browser drew it.
void TestTextPane::clickLink(const QString &href)
{
    // Walks the document fragment by fragment, since a link in a QTextBrowser is a run of
    // formatted text and not a widget. The href is compared as the page wrote it, unresolved and
    // percent-encoded: "./Beta%20dir/", not the full address. The first match is clicked.
    QTextBrowser *browser = m_pane->browser();
    for (QTextBlock block = browser->document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.charFormat().isAnchor() || fragment.charFormat().anchorHref() != href)
                continue;
            QTextCursor cursor(browser->document());
            // Aims at the middle of the link's text, away from its edges: a fragment at position
            // 40 with 6 characters is clicked at 43.
            cursor.setPosition(fragment.position() + fragment.length() / 2);
            browser->setTextCursor(cursor);
            browser->ensureCursorVisible();
            // cursorRect() is in viewport coordinates and changes with scrolling, so it is read
            // after ensureCursorVisible(), and the click goes to the viewport rather than to the
            // browser widget.
            const QPoint at = browser->cursorRect(cursor).center();
            QTest::mouseClick(browser->viewport(), Qt::LeftButton, {}, at);
            return;
        }
    }
    QFAIL(qPrintable(u"no link to "_s + href + u" in:\n"_s + text()));
}

std::optional<StationMapView> TestTextPane::mapPage(const QUrl &address)
{
    // Compared without the query, so "vantolo-mapa:/teste?estacao=ufpr" belongs to the same page
    // as "vantolo-mapa:/teste", while "vantolo-mapa:/outro" gets no view.
    if (address.adjusted(QUrl::RemoveQuery) != QUrl(u"vantolo-mapa:/teste"_s))
        return std::nullopt;
    ++m_mapsDrawn;
    StationMapView view;
    view.address = address.adjusted(QUrl::RemoveQuery);
    view.title = u"Mapa de teste"_s;
    view.stations = {Station("poli", -23.5556, -46.7303), Station("ufpr", -25.4484, -49.2310),
                     Station("braz", -15.9475, -47.8779)};
    view.checked = m_checked;
    return view;
}

void TestTextPane::folderListedAndItsLinksFollowed()
{
    const QUrl pub = m_server.url(u"/pub/"_s);
    QVERIFY(go(pub));
    QCOMPARE(m_pane->address(), pub);
    QCOMPARE(title(), u"Índice de "_s + pub.toString());
    QVERIFY(!m_pane->showsMap());
    // Folders first, then files, as the engine's pane lists them; a name
    // that looks like markup is text.
    const QString listed = text();
    // Holds where each name first appears in the text. The names are written in the expected
    // order, so the positions must already be ascending.
    QStringList order;
    for (const QString &name : {u"alpha/"_s, u"Beta dir/"_s, u"empty/"_s, u"<script>alert(1)</script>.zip"_s,
                                u"a file #1%.txt"_s, u"b.txt"_s, u"ção.crx"_s}) {
        QVERIFY2(listed.contains(name), qPrintable(name + u" in:\n"_s + listed));
        order << QString::number(listed.indexOf(name));
    }
    QStringList sorted = order;
    // Sorted as numbers: as text, "95" would come after "120". Positions 120, 95 would sort to 95,
    // 120 and fail the comparison.
    std::sort(sorted.begin(), sorted.end(), [](const QString &a, const QString &b) { return a.toInt() < b.toInt(); });
    QCOMPARE(order, sorted);
    QVERIFY(listed.contains(u"2019-03-04"_s));

    QVERIFY(waitShown([&] { clickLink(u"./Beta%20dir/"_s); }));
    QCOMPARE(m_pane->address(), m_server.url(u"/pub/Beta dir/"_s));
    QVERIFY2(text().contains(u"Esta pasta está vazia."_s), qPrintable(text()));
    QVERIFY(waitShown([&] { clickLink(u"../"_s); }));
    QCOMPARE(m_pane->address(), pub);
    QVERIFY(waitShown([&] { clickLink(u"./alpha/"_s); }));
    QCOMPARE(m_pane->address(), m_server.url(u"/pub/alpha/"_s));
    QVERIFY(text().contains(u"inner.txt"_s));
    // A link entry is entered as the folder it leads to.
    QVERIFY(go(m_server.url(u"/odd/"_s)));
    QVERIFY(waitShown([&] { clickLink(u"./linkdir/?link"_s); }));
    QVERIFY2(text().contains(u"inside.txt"_s), qPrintable(text()));
    // The "?link" of the clicked href does not appear in the title, which names the plain folder.
    QCOMPARE(title(), u"Índice de "_s + m_server.url(u"/odd/linkdir/"_s).toString());
}

void TestTextPane::backAndReload()
{
    // A refusal carries its message, read here directly. It is the same with no page at all and,
    // below, with a single page in the history.
    QCOMPARE(m_pane->goBack()->message, u"O navegador recusou voltar: não há página anterior no histórico."_s);
    const QUrl pub = m_server.url(u"/pub/"_s);
    QVERIFY(go(pub));
    QCOMPARE(m_pane->goBack()->message, u"O navegador recusou voltar: não há página anterior no histórico."_s);
    QVERIFY(waitShown([&] { clickLink(u"./alpha/"_s); }));
    QVERIFY(waitShown([&] { QVERIFY(!m_pane->goBack()); }));
    QCOMPARE(m_pane->address(), pub);
    QVERIFY(text().contains(u"ção.crx"_s));
    QVERIFY(m_pane->goBack());   // the first page again: nothing before it

    // "Atualizar" asks the server again: a file put there since shows.
    QVERIFY(waitShown([&] { clickLink(u"./alpha/"_s); }));
    QVERIFY(!text().contains(u"novo.txt"_s));
    // Written into the folder the server is serving, so the file can show only if the pane lists
    // the folder again.
    QVERIFY(FtpFixture::writeFile(m_root.path(), u"pub/alpha/novo.txt"_s, "novo"));
    QVERIFY(waitShown([&] { m_pane->reload(); }));
    QCOMPARE(m_pane->address(), m_server.url(u"/pub/alpha/"_s));
    QVERIFY2(text().contains(u"novo.txt"_s), qPrintable(text()));
    // The root is shared, so the file goes before other tests list this folder.
    QVERIFY(QFile::remove(m_root.filePath(u"pub/alpha/novo.txt"_s)));
    // The history holds each page once, in order.
    QVERIFY(waitShown([&] { QVERIFY(!m_pane->goBack()); }));
    QCOMPARE(m_pane->address(), pub);
}

// The tabs' buttons save files: the pane fetches none and says so.
void TestTextPane::fileOfAListingIsNotFetched()
{
    QTemporaryDir logs;
    FtpTestServer::Options options;
    options.logFile = logs.filePath(u"ftp.log"_s);
    // A server of its own, with a log, so that the commands counted below come from this test
    // alone.
    FtpTestServer server(m_root.path(), options);
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    const QUrl pub(server.url(u"pub/"_s));
    QVERIFY(go(pub));
    QVERIFY(waitShown([&] { clickLink(u"./a%20file%20%231%25.txt"_s); }));
    QCOMPARE(m_pane->address(), QUrl(server.url(u"pub/a%20file%20%231%25.txt"_s)));
    QVERIFY2(text().contains(u"é um arquivo, não uma pasta"_s) && text().contains(u"baixados pelos botões das abas"_s),
             qPrintable(text()));
    QVERIFY(text().contains(u"a file #1%.txt"_s));
    // Gives a stray download time to reach the log before its absence is checked.
    QTest::qWait(200);
    QVERIFY(ServerCommands(options.logFile, "RETR").isEmpty());
    // The core may list with LIST or MLSD, so the two are added. A total of 1 is the listing of
    // /pub/ itself: clicking the file asked the server for no second one.
    QCOMPARE(ServerCommands(options.logFile, "LIST").size() + ServerCommands(options.logFile, "MLSD").size(), 1);
    // It leads back to its folder; "Voltar" too.
    QVERIFY(waitShown([&] { clickLink(u"/pub/"_s); }));
    QCOMPARE(m_pane->address(), pub);
    // The history is now /pub/, the file's note, /pub/ again, so one step back lands on the note.
    QVERIFY(waitShown([&] { QVERIFY(!m_pane->goBack()); }));
    QVERIFY(text().contains(u"é um arquivo"_s));
    QVERIFY(ServerCommands(options.logFile, "RETR").isEmpty());
}

void TestTextPane::addressesTypedWithoutTheFinalSlash()
{
    // A folder: its listing, at the folder's address.
    QVERIFY(go(m_server.url(u"/pub/alpha"_s)));
    QCOMPARE(m_pane->address(), m_server.url(u"/pub/alpha/"_s));
    QVERIFY(text().contains(u"inner.txt"_s));
    // This depends on the final slash having been added: "../" from /pub/alpha/ leads to /pub/,
    // but from /pub/alpha it would lead to the root.
    QVERIFY(waitShown([&] { clickLink(u"../"_s); }));
    QCOMPARE(m_pane->address(), m_server.url(u"/pub/"_s));
    // A file: the note, and no page of the folder in its place.
    QVERIFY(go(m_server.url(u"/pub/b.txt"_s)));
    QCOMPARE(m_pane->address(), m_server.url(u"/pub/b.txt"_s));
    QVERIFY2(text().contains(u"é um arquivo, não uma pasta"_s), qPrintable(text()));
    // The server's root.
    QVERIFY(go(QUrl(u"ftp://127.0.0.1:%1"_s.arg(m_server.port()))));
    QVERIFY(text().contains(u"pub/"_s) && text().contains(u"odd/"_s));
    QVERIFY(waitShown([&] { clickLink(u"./pub/"_s); }));
    QCOMPARE(m_pane->address(), m_server.url(u"/pub/"_s));
}

void TestTextPane::largeFolderInPages()
{
    QVERIFY(go(m_server.url(u"/huge/"_s)));
    // 12,000 items at 5,000 a page make two full pages and one of 2,000, hence 3. Numbers are
    // written with the Portuguese thousands dot.
    QVERIFY2(text().contains(u"Itens 1 a 5.000 de 12.000 (página 1 de 3)."_s), qPrintable(text().left(500)));
    // Every entry of the page, once and in order, whatever tables the
    // browser is given to lay out.
    QStringList links;
    for (QTextBlock block = m_pane->browser()->document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QString href = it.fragment().charFormat().anchorHref();
            // Leaves out the page's other links, such as "./?pagina=2", so that the count is of
            // files alone.
            if (href.startsWith(u"./file"_s))
                links << href;
        }
    }
    QCOMPARE(links.size(), 5000);
    QCOMPARE(links.first(), u"./file000000.zip"_s);
    // A file's number equals its place in the list, so an entry lost or repeated before this one
    // would shift it.
    QCOMPARE(links.at(2345), u"./file002345.zip"_s);
    QCOMPARE(links.last(), u"./file004999.zip"_s);
    // Each with its size and time.
    const QString listed = text();
    // Each table cell comes out as a line of its own in the plain text, so the three lines from
    // the name on are name, size and date.
    const QStringList row = listed.mid(listed.indexOf(u"file004999.zip"_s)).split(u'\n').mid(0, 3);
    QCOMPARE(row, (QStringList{u"file004999.zip"_s, u"5999"_s, u"2019-03-04"_s}));
    QVERIFY(waitShown([&] { clickLink(u"./?pagina=2"_s); }));
    // The page number is part of the address, which makes each page an entry of the history:
    // below, reload stays on page 2 and one step back gives page 1.
    QCOMPARE(m_pane->address(), QUrl(m_server.url(u"/huge/"_s).toString() + u"?pagina=2"_s));
    QVERIFY(text().contains(u"Itens 5.001 a 10.000 de 12.000 (página 2 de 3)."_s));
    QVERIFY(waitShown([&] { m_pane->reload(); }));
    QVERIFY(text().contains(u"Itens 5.001 a 10.000 de 12.000"_s));
    QVERIFY(waitShown([&] { QVERIFY(!m_pane->goBack()); }));
    QVERIFY(text().contains(u"Itens 1 a 5.000 de 12.000"_s));
}

void TestTextPane::httpsIndexPageListed_data()
{
    QTest::addColumn<bool>("nginx");
    QTest::newRow("Apache's index page") << false;
    QTest::newRow("nginx's index page") << true;
}

void TestTextPane::httpsIndexPageListed()
{
    QFETCH(bool, nginx);
    QTemporaryDir certificates;
    FtpFixture::TestCertificates tls;
    QVERIFY(FtpFixture::makeTestCertificateAuthority(certificates.path(), &tls));
    HttpsTestServer::Options options;
    options.cert = tls.serverCert;
    options.key = tls.serverKey;
    options.index = nginx ? QStringLiteral("nginx") : QStringLiteral("apache");
    HttpsTestServer server(m_root.path(), options);
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    // The shared service knows no test authority, so this test has its own, which trusts the
    // authority made above.
    TransferService https(QuickOptions(tls.authority));
    // Replaces the pane init() made. setProgramPages() is not called on it, so this pane has no
    // map pages.
    m_pane = std::make_unique<TextPane>(https);
    m_pane->resize(800, 600);
    m_pane->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_pane.get()));

    const QUrl pub(server.base() + u"/pub/"_s);
    QVERIFY(go(pub));
    QCOMPARE(title(), u"Índice de "_s + pub.toString());
    for (const QString &name : {u"alpha/"_s, u"Beta dir/"_s, u"b.txt"_s, u"ção.crx"_s})
        QVERIFY2(text().contains(name), qPrintable(name + u" in:\n"_s + text()));
    // The server's own link to the parent folder must not be listed as an entry.
    QVERIFY(!text().contains(u"Parent Directory"_s));
    QVERIFY(waitShown([&] { clickLink(u"./alpha/"_s); }));
    QCOMPARE(m_pane->address(), QUrl(server.base() + u"/pub/alpha/"_s));
    QVERIFY(text().contains(u"inner.txt"_s));
    // A file of the listing: noted, not handed to a browser.
    UrlRecorder recorder;
    QDesktopServices::setUrlHandler(u"https"_s, &recorder, "open");
    // Declared after the recorder, so it runs first on any return, a failed QVERIFY included: the
    // handler is removed before the object it points to is gone.
    const auto unset = qScopeGuard([] { QDesktopServices::unsetUrlHandler(u"https"_s); });
    QVERIFY(waitShown([&] { clickLink(u"./inner.txt"_s); }));
    QVERIFY(text().contains(u"é um arquivo"_s));
    QVERIFY(recorder.opened.isEmpty());
    // The service is local to this function and would be destroyed before cleanup() reached the
    // pane, so the pane goes first.
    m_pane.reset();
}

void TestTextPane::failedListingShowsItsReason_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("folder missing") << u"missing"_s;
    QTest::newRow("server gone") << u"closed"_s;
}

void TestTextPane::failedListingShowsItsReason()
{
    QFETCH(QString, kind);
    ListingFtpServer closed;
    QUrl address = m_server.url(u"/nada/"_s);
    if (kind == u"closed") {
        // Started and then stopped to get an address where nothing listens any more; the address
        // is taken while the server still has its port.
        QVERIFY(closed.start(m_root.path()));
        address = closed.url(u"/pub/"_s);
        closed.stop();
    }
    // The reason the core gives for the same listing.
    QString reason;
    QEventLoop loop;
    // Asks the core for the same listing directly, so the expected reason is not written into the
    // test and follows the core's wording.
    ListFolder(*m_transfers, address, &loop, [&](ListingResult result) {
        reason = result.error;
        loop.quit();
    });
    // quit() has an effect only on a running loop, so the answer has to arrive from within exec().
    loop.exec();
    QVERIFY(!reason.isEmpty());

    QVERIFY(go(address));
    QCOMPARE(m_pane->address(), address);
    // The address stays the one that failed and the page names it, so "Atualizar" has something to
    // try again.
    QVERIFY2(text().contains(u"Não foi possível abrir"_s) && text().contains(address.toString()), qPrintable(text()));
    QVERIFY2(text().contains(u"Servidor 127.0.0.1:%1: %2."_s.arg(address.port()).arg(reason)), qPrintable(text()));
    QVERIFY(!text().contains(u"Índice de"_s));
}

void TestTextPane::stopEndsTheListing()
{
    ListingFtpServer mute;
    QVERIFY(mute.start(u"--mute"_s));
    const QUrl address = mute.url(u"/pub/"_s);
    // Called without go(), which would wait for the page: the checks below are on the pane while
    // it is still loading.
    QVERIFY(!m_pane->navigate(address.toString()));
    QVERIFY(m_pane->isLoading());
    QVERIFY2(text().contains(u"Carregando"_s), qPrintable(text()));
    QVERIFY(waitShown([&] { m_pane->stop(); }));
    QVERIFY(!m_pane->isLoading());
    QVERIFY2(text().contains(u"O carregamento foi interrompido."_s), qPrintable(text()));
    QCOMPARE(m_pane->address(), address);
    // Nothing comes after: the transfer has ended, not only the page.
    QSignalSpy shown(m_pane.get(), &TextPane::pageShown);
    // Has to stay longer than the 3 seconds set in QuickOptions().
    QTest::qWait(4000);   // past the connect time-out the listing would have had
    QCOMPARE(shown.count(), 0);
    QVERIFY(text().contains(u"interrompido"_s));
    m_pane->stop();   // nothing under way: nothing happens
    QCOMPARE(shown.count(), 0);
}

// A listing given up for another address never shows over it.
void TestTextPane::laterAddressWinsOverAnEarlierOne()
{
    FtpTestServer::Options options;
    options.delayMs = 300;
    FtpTestServer slow(m_root.path(), options);
    QVERIFY(slow.isRunning());
    // Not waited for: the next address is asked while this listing is under way on the delayed
    // server.
    QVERIFY(!m_pane->navigate(slow.url(u"pub/"_s)));
    QVERIFY(go(m_server.url(u"/pub/alpha/"_s)));
    // Time for the abandoned listing to arrive, had it not been given up.
    QTest::qWait(3000);
    QCOMPARE(m_pane->address(), m_server.url(u"/pub/alpha/"_s));
    QVERIFY(text().contains(u"inner.txt"_s));
    // This file is in /pub/ and not in /pub/alpha/, so it tells which of the two listings is on
    // screen.
    QVERIFY(!text().contains(u"ção.crx"_s));
    // "Voltar" goes to the address given up, which loads now.
    QVERIFY(waitShown([&] { QVERIFY(!m_pane->goBack()); }));
    QCOMPARE(m_pane->address(), QUrl(slow.url(u"pub/"_s)));
    QVERIFY(text().contains(u"ção.crx"_s));
}

void TestTextPane::otherAddressesOpenInTheDefaultBrowser_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("fetched");   // read first: a folder address may be an index page
    QTest::newRow("a web page") << u"https://www.example.org/noticias/rbmc.html?ano=2024"_s << false;
    QTest::newRow("a local file") << u"file:///tmp/relatorio.pdf"_s << false;
    // "SITE" stands for an address known only at run time; the test puts the local web server's
    // address in its place.
    QTest::newRow("a site's front page, no index") << u"SITE"_s << true;
}

void TestTextPane::otherAddressesOpenInTheDefaultBrowser()
{
    QFETCH(QString, address);
    QFETCH(bool, fetched);
    // A web site's front page: its links have no times beside them.
    QTemporaryDir site;
    QProcess web;
    // Set before the process starts, so the server is stopped whichever check fails. It runs
    // before the process object and the served folder are destroyed.
    const auto stopWeb = qScopeGuard([&web] { LoopbackServer::stop(&web); });
    if (address == u"SITE") {
        // The literal is split after \xad because a hex escape takes as many hex digits as follow:
        // the "c" of "cias" would otherwise become part of it. "\xa9sia" needs no split, as "s" is
        // no hex digit.
        QVERIFY(FtpFixture::writeFile(site.path(), u"index.html"_s,
                                      "<html><head><title>Geod\xc3\xa9sia</title></head><body>\n"
                                      "<p><a href=\"noticias/\">Not\xc3\xad""cias</a></p>\n"
                                      "<p><a href=\"sobre.html\">Sobre</a></p>\n</body></html>\n"));
        const quint16 port = LoopbackServer::freePort();
        QVERIFY(LoopbackServer::start(&web, FtpTestServer::pythonPath(),
                                      {u"-m"_s, u"http.server"_s, u"--bind"_s, u"127.0.0.1"_s,
                                       u"--directory"_s, site.path(), QString::number(port)},
                                      port));
        address = u"http://127.0.0.1:%1/"_s.arg(port);
    }
    UrlRecorder recorder;
    const QString scheme = QUrl(address).scheme();
    // Set for the scheme of this row, so the address is recorded here and no real browser starts.
    QDesktopServices::setUrlHandler(scheme, &recorder, "open");
    const auto unset = qScopeGuard([scheme] { QDesktopServices::unsetUrlHandler(scheme); });

    QVERIFY(go(m_server.url(u"/pub/"_s)));
    // Made after the first listing, so it sees only the page of the other address. waitShown() is
    // not used because isLoading() has to be read between the request and the page.
    QSignalSpy shown(m_pane.get(), &TextPane::pageShown);
    QVERIFY(!m_pane->navigate(address));
    // An address handed over at once is done when navigate() returns; one that may be an index
    // page is loading first.
    QCOMPARE(m_pane->isLoading(), fetched);
    QVERIFY(!shown.isEmpty() || shown.wait(20000));
    QCOMPARE(recorder.opened, QList<QUrl>{QUrl(address)});
    QCOMPARE(m_pane->address(), QUrl(address));
    QVERIFY2(text().contains(u"Aberto no navegador padrão: "_s + QUrl(address).toDisplayString()), qPrintable(text()));
    QVERIFY(!text().contains(u"Índice de"_s));
    // The page is in the history as any other.
    QVERIFY(waitShown([&] { QVERIFY(!m_pane->goBack()); }));
    QCOMPARE(m_pane->address(), m_server.url(u"/pub/"_s));
    // Opened once in total: going back does not hand the address over again.
    QCOMPARE(recorder.opened.size(), 1);
}

void TestTextPane::refusedTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("reason");
    // Two spaces, which count as no address.
    QTest::newRow("empty") << u"  "_s << u"o endereço está vazio"_s;
    QTest::newRow("no scheme") << u"geoftp.ibge.gov.br/pub"_s << u"falta o protocolo"_s;
    QTest::newRow("unknown scheme") << u"gopher://x/"_s << u"o protocolo \"gopher\" não é suportado"_s;
    QTest::newRow("no host") << u"ftp:///pub/"_s << u"falta o nome do servidor"_s;
}

// The same refusals as the engine's pane, and nothing loads.
void TestTextPane::refusedTexts()
{
    QFETCH(QString, text);
    QFETCH(QString, reason);
    // Gives the pane a page to stay on, so that the checks below can tell that a refusal changed
    // nothing.
    QVERIFY(go(m_server.url(u"/pub/"_s)));
    const PaneAnswer refusal = m_pane->navigate(text);
    QVERIFY(refusal);
    QVERIFY2(refusal->message.startsWith(u"O navegador recusou o endereço"_s) && refusal->message.contains(reason),
             qPrintable(refusal->message));
    QVERIFY(!m_pane->isLoading());
    QCOMPARE(m_pane->address(), m_server.url(u"/pub/"_s));
    // /pub/ is still the only entry; had the refused text been recorded, there would be a page to
    // go back to.
    QCOMPARE(m_pane->goBack()->message, u"O navegador recusou voltar: não há página anterior no histórico."_s);
}

// The map is a page of the history: shown by the map widget, drawn anew
// when shown again and on "Atualizar", its clicks handed on as links.
void TestTextPane::stationMapInTheHistory()
{
    const QUrl map(u"vantolo-mapa:/teste"_s);
    // Found by its object name, which has to stay "StationMap" in the pane.
    auto *widget = m_pane->findChild<StationMapWidget *>(u"StationMap"_s);
    QVERIFY(widget);
    QVERIFY(go(m_server.url(u"/pub/"_s)));
    QVERIFY(!widget->isVisible());
    QVERIFY(go(map));
    QVERIFY(m_pane->showsMap());
    QVERIFY(widget->isVisible());
    QVERIFY(!m_pane->browser()->isVisible());
    QCOMPARE(m_pane->address(), map);
    QCOMPARE(widget->view().title, u"Mapa de teste"_s);
    QCOMPARE(m_mapsDrawn, 1);

    // A click on a station asks for it; the map stays.
    const std::optional<QPointF> ufpr = widget->stationPoint(u"ufpr"_s);
    QVERIFY(ufpr);
    QTest::mouseClick(widget, Qt::LeftButton, {}, ufpr->toPoint());
    QCOMPARE(m_links, QList<QUrl>{QUrl(u"vantolo-mapa:/teste?estacao=ufpr"_s)});
    QVERIFY(m_pane->showsMap());
    QCOMPARE(m_pane->address(), map);
    // Typed, such a link asks the same and takes no entry.
    QVERIFY(!m_pane->navigate(u"vantolo-mapa:/teste?estacao=braz"_s));
    QCOMPARE(m_links.size(), 2);
    QCOMPARE(m_links.last(), QUrl(u"vantolo-mapa:/teste?estacao=braz"_s));
    QCOMPARE(m_pane->address(), map);
    QCOMPARE(m_mapsDrawn, 1);

    // "Atualizar", and the same address asked again, draw it anew, with no second entry.
    m_checked = {u"ufpr"_s};
    QVERIFY(waitShown([&] { m_pane->reload(); }));
    QCOMPARE(m_mapsDrawn, 2);
    QCOMPARE(widget->view().checked, QSet<QString>{u"ufpr"_s});
    m_checked = {u"ufpr"_s, u"poli"_s};
    // The address is already the current one; this is still a request to draw, and it picks up the
    // second checked station.
    QVERIFY(go(map));
    QCOMPARE(m_mapsDrawn, 3);
    QCOMPARE(widget->view().checked.size(), 2);

    // Back to the listing, and forward again by its address.
    QVERIFY(waitShown([&] { QVERIFY(!m_pane->goBack()); }));
    QCOMPARE(m_pane->address(), m_server.url(u"/pub/"_s));
    QVERIFY(!m_pane->showsMap());
    QVERIFY(m_pane->browser()->isVisible());
    QVERIFY(text().contains(u"ção.crx"_s));
    QVERIFY(waitShown([&] { clickLink(u"./alpha/"_s); }));
    // The history is now /pub/, /pub/alpha/, map, and the two steps back below pass through them
    // in reverse.
    QVERIFY(go(map));
    QVERIFY(waitShown([&] { QVERIFY(!m_pane->goBack()); }));
    QCOMPARE(m_pane->address(), m_server.url(u"/pub/alpha/"_s));
    QVERIFY(waitShown([&] { QVERIFY(!m_pane->goBack()); }));
    QCOMPARE(m_pane->address(), m_server.url(u"/pub/"_s));

    // An address of no page of the program.
    QVERIFY(go(QUrl(u"vantolo-mapa:/outro"_s)));
    QVERIFY(!m_pane->showsMap());
    QVERIFY2(text().contains(u"O programa não tem página neste endereço."_s), qPrintable(text()));
}

VANTOLO_GUI_TEST_MAIN(TestTextPane)
#include "tst_text_pane.moc"
