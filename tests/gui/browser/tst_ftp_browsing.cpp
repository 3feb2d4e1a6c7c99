// The browser pane on a local FTP server: listings shown by a real
// QWebEngineView, folder navigation, saving files, failures.
#include "ListingFtpServer.h"

#include "gui/browser/FtpBrowsing.h"
#include "core/listing/FtpPaneUrl.h"
#include "gui/browser/FtpSchemeHandler.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QWebEngineHistory>
#include <QWebEngineScript>
#include <QWebEngineView>

#include <atomic>
#include <memory>

namespace {

// Three-second limits make a transfer to a silent server give up well inside the 10 and 30 second
// waits of the tests.
FetchOptions QuickOptions()
{
    FetchOptions options;
    options.connectTimeoutSeconds = 3;
    options.stallTimeoutSeconds = 3;
    return options;
}

// Memory of this process and of the engine's processes it started (the
// test's FTP server left out), in MiB: proportional set sizes, so that the
// libraries they share count once.
qint64 MemoryMiBWithEngine()
{
    // Maps each process to its parent. A skipped process has no entry, so the walk up from one of
    // its children finds 0 there and stops: leaving out python leaves out its children too.
    QHash<qint64, qint64> parentOf;
    // Other folders of /proc come along: those without a readable status file are skipped, and
    // "self" converts to 0, which the ancestor check below drops.
    const QStringList pids = QDir(u"/proc"_qs).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &pid : pids) {
        QFile status(u"/proc/"_qs + pid + u"/status"_qs);
        if (!status.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = status.readAll();
        if (text.startsWith("Name:\tpython"))
            continue;
        // The leading newline ties the match to the start of a line. For "\nPPid:\t12\n" at 0, the
        // number starts at 7 and the next newline is at 9, so mid(7, 2) gives "12".
        const qsizetype at = text.indexOf("\nPPid:");
        if (at >= 0)
            parentOf[pid.toLongLong()] = text.mid(at + 7, text.indexOf('\n', at + 1) - at - 7).trimmed().toLongLong();
    }
    qint64 totalKiB = 0;
    const qint64 self = QCoreApplication::applicationPid();
    for (auto it = parentOf.cbegin(); it != parentOf.cend(); ++it) {
        qint64 ancestor = it.key();
        // Climbs until it meets this process or runs out of parents. Starting from the process
        // itself counts our own memory, and going past the direct parent also catches the engine's
        // grandchildren.
        while (ancestor > 1 && ancestor != self)
            ancestor = parentOf.value(ancestor, 0);
        if (ancestor != self)
            continue;
        // A process that has ended since the scan, or whose file may not be read, adds nothing.
        QFile rollup(u"/proc/"_qs + QString::number(it.key()) + u"/smaps_rollup"_qs);
        if (!rollup.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &line : rollup.readAll().split('\n')) {
            // The colon keeps out lines such as "Pss_Anon:". A line "Pss:   1234 kB" is cut to
            // "1234 kB", of which the first word is added.
            if (line.startsWith("Pss:"))
                totalKiB += line.mid(4).trimmed().split(' ').first().toLongLong();
        }
    }
    return totalKiB / 1024;
}

} // namespace

// Drives the pane as a user would and checks what the page, the view's address and the save
// signals show. The servers, their folder tree and the transfer service last for the whole run,
// while init() and cleanup() build and drop the view and its FtpBrowsing around every test and
// data row. The helpers turn the engine's asynchronous answers into plain return values by running
// the event loop until they arrive. Choosers, fetchers and reporters set by a test therefore end
// with its view.
class TestFtpBrowsing : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void showsFolderListing();
    void markupNameIsTextAndRunsNothing();
    void folderLinkThenBack();
    void fileLinkIsSaved_data();
    void fileLinkIsSaved();
    void cancelledDialogFetchesNothing();
    void failedSaveIsReported();
    void unreachableServerShowsErrorPage();
    void addressWithoutFinalSlash_data();
    void addressWithoutFinalSlash();
    void requestGoneBeforeReply();
    void oddNamesThroughThePane();
    void hugeFolderInPages();

private:
    bool load(const QUrl &ftpUrl);
    QVariant evaluate(const QString &script);
    QString plainText();
    void clickLink(const QString &selector);
    // The view holds the pane's own form of an address; tests compare FTP addresses, so it is
    // converted back here.
    QUrl currentFtpUrl() const { return FromPaneUrl(m_view->url()); }

    QTemporaryDir m_root;
    ListingFtpServer m_server;
    ListingFtpServer m_listOnlyServer;   // as vsftpd: LIST alone
    // Declared before the view so that it is destroyed after it: FtpBrowsing is given a reference
    // to this service.
    std::unique_ptr<TransferService> m_transfers = std::make_unique<TransferService>(QuickOptions());
    std::unique_ptr<QWebEngineView> m_view;
    // Not deleted by this class; valid only between init() and cleanup(), along with the view.
    FtpBrowsing *m_browsing = nullptr;
    QStringList m_console;
};

// True only if the engine reports a successful load within 30 seconds; a timeout and a failed load
// both give false. The spy exists before setUrl() so that no signal is missed.
bool TestFtpBrowsing::load(const QUrl &ftpUrl)
{
    QSignalSpy finished(m_view.get(), &QWebEngineView::loadFinished);
    m_view->setUrl(ToPaneUrl(ftpUrl));
    if (!finished.wait(30000))
        return false;
    return finished.first().first().toBool();
}

// Waits for the script's value by running the event loop. After ten seconds it only warns and
// returns an invalid QVariant, which converts to an empty string, list or zero.
QVariant TestFtpBrowsing::evaluate(const QString &script)
{
    QVariant result;
    bool done = false;
    // The application world sees the page's DOM but keeps its JavaScript variables apart from
    // those of the page.
    m_view->page()->runJavaScript(script, QWebEngineScript::ApplicationWorld, [&](const QVariant &value) {
        result = value;
        done = true;
    });
    if (!QTest::qWaitFor([&done] { return done; }, 10000))
        qWarning("script did not finish: %s", qPrintable(script));
    return result;
}

// Gives the text as rendered, without markup, waiting as evaluate() does; empty if it does not
// arrive in time.
QString TestFtpBrowsing::plainText()
{
    QString text;
    bool done = false;
    m_view->page()->toPlainText([&](const QString &value) {
        text = value;
        done = true;
    });
    if (!QTest::qWaitFor([&done] { return done; }, 10000))
        qWarning("the page text did not arrive");
    return text;
}

// A real mouse click: Chromium skips history entries of pages that
// navigated without a user gesture, which a script click would be.
void TestFtpBrowsing::clickLink(const QString &selector)
{
    // The selector comes with its own JavaScript quotes. Scrolling goes first because the
    // rectangle is relative to the visible area. A link at left 20, top 100 and 18 high is clicked
    // at (23, 109): 3 pixels in, so that even a short name is hit.
    const QVariantList box = evaluate(u"(() => { const a = document.querySelector(%1); a.scrollIntoView(); "
                                      "const r = a.getBoundingClientRect(); return [r.left + 3, r.top + r.height / 2]; })()"_qs
                                          .arg(selector))
                                 .toList();
    // A selector that matches nothing makes the script throw, and the list is then empty. A failed
    // check returns from this helper only, not from the calling test.
    QCOMPARE(box.size(), 2);
    const QPoint point(int(box[0].toDouble()), int(box[1].toDouble()));
    // The engine takes input through a child widget, which the view names as its focus proxy;
    // events sent to the view itself would not reach the page.
    QWidget *target = m_view->focusProxy();
    QVERIFY(target);
    QTest::mouseClick(target, Qt::LeftButton, {}, point);
}

void TestFtpBrowsing::initTestCase()
{
    QVERIFY(m_root.isValid());
    // The fixtures are written before the servers start; both servers serve this same tree.
    QVERIFY(CreateListingFixture(m_root.path()));
    QVERIFY(CreateOddNamesFixture(m_root.path()));
    // 200000 is the number of entries hugeFolderInPages() expects in /huge/.
    QVERIFY(m_server.start(m_root.path(), 200000));
    QVERIFY(m_listOnlyServer.start(m_root.path(), 0, true));
}

void TestFtpBrowsing::init()
{
    m_console.clear();
    m_view = std::make_unique<QWebEngineView>();
    m_view->resize(800, 600);
    m_view->show();
    m_browsing = new FtpBrowsing(m_view.get(), *m_transfers, m_view.get());
    connect(m_browsing->page(), &FtpPage::consoleMessage, this,
            [this](const QString &message) { m_console << message; });
    // By default any reported failure fails the test. Tests that expect one put their own reporter
    // in place first.
    m_browsing->setFailureReporter([](const QString &message) { QFAIL(qPrintable(message)); });
}

void TestFtpBrowsing::cleanup()
{
    // The view goes first, then the pointer that was only valid with it.
    m_view.reset();
    m_browsing = nullptr;
}

void TestFtpBrowsing::showsFolderListing()
{
    QVERIFY(load(m_server.url(u"/pub/"_qs)));
    const QStringList names = evaluate(
        u"Array.from(document.querySelectorAll('#entries td.name')).map(e => e.textContent)"_qs).toStringList();
    // Folders come before files and carry a final slash; case does not count in the order, so
    // "Beta dir" stands between "alpha" and "empty".
    QCOMPARE(names, (QStringList{u"alpha/"_qs, u"Beta dir/"_qs, u"empty/"_qs, u"<script>alert(1)</script>.zip"_qs,
                                 u"a file #1%.txt"_qs, u"b.txt"_qs, u"ção.crx"_qs}));
    const QStringList sizes = evaluate(
        u"Array.from(document.querySelectorAll('#entries td.size')).map(e => e.textContent)"_qs).toStringList();
    // Folders have an empty size. The files' sizes are in bytes: "b.txt" holds "hello" and a
    // newline, so 6.
    QCOMPARE(sizes, (QStringList{QString(), QString(), QString(), u"3"_qs, u"2"_qs, u"6"_qs, u"3"_qs}));
    // MLSD gives the time in UTC, and the column says so; LIST gives a year
    // and no time: a date, nothing invented, on the server's clock.
    const auto dates = [this] {
        // A lambda, since the column is read again after each load. Index 5 is "b.txt" in the list
        // of names above.
        return evaluate(u"Array.from(document.querySelectorAll('#entries td.date')).map(e => e.textContent)"_qs)
            .toStringList();
    };
    QCOMPARE(dates().at(5), u"2019-03-04 05:06"_qs);
    QVERIFY(plainText().contains(u"Modificado em (UTC)"_qs));
    QVERIFY(load(m_listOnlyServer.url(u"/pub/"_qs)));
    QCOMPARE(dates().at(5), u"2019-03-04"_qs);
    QVERIFY(plainText().contains(u"Modificado em (hora do servidor)"_qs));
    // Back to the first server, whose address the parent link and the title are compared with.
    QVERIFY(load(m_server.url(u"/pub/"_qs)));
    // The href property, unlike the attribute, is the resolved absolute address, so FromPaneUrl()
    // can convert it.
    const QString parent = evaluate(u"document.getElementById('parent-link').href"_qs).toString();
    QCOMPARE(FromPaneUrl(QUrl(parent)), m_server.url(u"/"_qs));
    QVERIFY(m_view->title().contains(m_server.url(u"/pub/"_qs).toString()));

    // The root has no parent link.
    QVERIFY(load(m_server.url(u"/"_qs)));
    QCOMPARE(evaluate(u"document.getElementById('parent-link') === null"_qs).toBool(), true);
    QCOMPARE(evaluate(u"Array.from(document.querySelectorAll('#entries td.name')).map(e => e.textContent)"_qs)
                 .toStringList(),
             (QStringList{u"huge/"_qs, u"odd/"_qs, u"pub/"_qs}));
}

void TestFtpBrowsing::markupNameIsTextAndRunsNothing()
{
    QVERIFY(load(m_server.url(u"/pub/"_qs)));
    QVERIFY(plainText().contains(u"<script>alert(1)</script>.zip"_qs));
    QCOMPARE(evaluate(u"document.getElementsByTagName('script').length"_qs).toInt(), 0);
    QCOMPARE(evaluate(u"document.querySelectorAll('[onload],[onerror],[onclick],iframe,object,embed').length"_qs)
                 .toInt(),
             0);
    // Leaves time for a late console message, which init() collects in m_console.
    QTest::qWait(200);
    QVERIFY2(m_console.isEmpty(), qPrintable(m_console.join(u'\n')));
}

void TestFtpBrowsing::folderLinkThenBack()
{
    QVERIFY(load(m_server.url(u"/pub/"_qs)));
    QSignalSpy finished(m_view.get(), &QWebEngineView::loadFinished);
    // The selector matches the attribute as written in the page: relative and percent-encoded, not
    // the resolved address.
    clickLink(u"'a[href=\"./Beta%20dir/\"]'"_qs);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 30000);
    QCOMPARE(currentFtpUrl(), m_server.url(u"/pub/Beta dir/"_qs));
    QVERIFY(plainText().contains(u"Esta pasta está vazia."_qs));

    QVERIFY(m_view->history()->canGoBack());
    // Going back may restore the page from the cache without a new load.
    m_view->back();
    QTRY_COMPARE_WITH_TIMEOUT(currentFtpUrl(), m_server.url(u"/pub/"_qs), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(plainText().contains(u"ção.crx"_qs), 30000);
    // Going back may or may not have added a signal, so the count starts again from zero for the
    // two clicks below.
    finished.clear();

    clickLink(u"'a[href=\"./alpha/\"]'"_qs);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 30000);
    QVERIFY(plainText().contains(u"inner.txt"_qs));
    clickLink(u"'#parent-link'"_qs);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 2, 30000);
    QCOMPARE(currentFtpUrl(), m_server.url(u"/pub/"_qs));
}

void TestFtpBrowsing::fileLinkIsSaved_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("plain") << u"b.txt"_qs << QByteArray("hello\n");
    // In an address a bare "#" would start the fragment and "%" an escape, so this name survives
    // only if it is encoded and decoded properly.
    QTest::newRow("blank, hash, percent") << u"a file #1%.txt"_qs << QByteArray("12");
    QTest::newRow("non-ASCII") << u"ção.crx"_qs << QByteArray("xyz");
}

void TestFtpBrowsing::fileLinkIsSaved()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QTemporaryDir target;
    const QString localPath = target.filePath(u"saved.bin"_qs);
    QString proposed;
    QUrl offered;
    // Stands in for the save dialog: it notes what was offered and answers with a path in the
    // temporary folder.
    m_browsing->setSavePathChooser([&](const QUrl &url, const QString &proposedName) {
        offered = url;
        proposed = proposedName;
        return localPath;
    });
    QVERIFY(load(m_server.url(u"/pub/"_qs)));
    QSignalSpy saved(m_browsing, &FtpBrowsing::saveFinished);
    // A script click is enough here, as no history entry is wanted. The link is found by its exact
    // text, with quotes in the name escaped for the script.
    evaluate(u"Array.from(document.querySelectorAll('#entries a')).find(a => a.textContent === %1).click()"_qs.arg(
        u"'"_qs + QString(name).replace(u"'"_qs, u"\\'"_qs) + u"'"_qs));
    QTRY_COMPARE_WITH_TIMEOUT(saved.count(), 1, 30000);
    QCOMPARE(proposed, name);
    QCOMPARE(offered, m_server.url(u"/pub/"_qs + name));
    // The third argument of saveFinished is the error text, empty on success.
    QCOMPARE(saved.first().at(2).toString(), QString());
    QFile file(localPath);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), content);
    // The pane stays on the folder.
    QCOMPARE(currentFtpUrl(), m_server.url(u"/pub/"_qs));
    QVERIFY(plainText().contains(u"Índice de"_qs));
    // Still one entry: the click on the file left nothing in the history.
    QCOMPARE(m_view->history()->count(), 1);
}

void TestFtpBrowsing::cancelledDialogFetchesNothing()
{
    bool asked = false;
    // Atomic, so that the count holds whichever thread calls the fetcher.
    std::atomic_int fetches = 0;
    m_browsing->setSavePathChooser([&](const QUrl &, const QString &) {
        asked = true;
        // An empty path means that the user cancelled.
        return QString();
    });
    m_browsing->setFileFetcher([&](const QUrl &, const QString &) {
        ++fetches;
        return TransferResult();
    });
    QSignalSpy begun(m_browsing, &FtpBrowsing::saveStarted);
    QVERIFY(load(m_server.url(u"/pub/"_qs)));
    evaluate(u"document.querySelector('a[href=\"./b.txt\"]').click()"_qs);
    QVERIFY(QTest::qWaitFor([&asked] { return asked; }, 10000));
    // The chooser has answered by now; the pause gives a save started by mistake time to show.
    QTest::qWait(100);
    QCOMPARE(begun.count(), 0);
    QCOMPARE(fetches.load(), 0);
}

void TestFtpBrowsing::failedSaveIsReported()
{
    QTemporaryDir target;
    QString report;
    m_browsing->setSavePathChooser([&](const QUrl &, const QString &) { return target.filePath(u"x"_qs); });
    m_browsing->setFileFetcher([](const QUrl &, const QString &) -> TransferResult {
        // The exception must not escape: its text is expected both in saveFinished and in the
        // user's report.
        throw std::runtime_error("disco cheio");
    });
    m_browsing->setFailureReporter([&report](const QString &message) { report = message; });
    QSignalSpy saved(m_browsing, &FtpBrowsing::saveFinished);
    m_browsing->saveFile(m_server.url(u"/pub/b.txt"_qs));
    // wait() sees only signals sent from here on, so this relies on saveFile() returning before
    // the save finishes.
    QVERIFY(saved.wait(10000));
    QCOMPARE(saved.first().at(2).toString(), u"disco cheio"_qs);
    QVERIFY2(report.contains(m_server.url(u"/pub/b.txt"_qs).toString()) && report.contains(u"disco cheio"_qs),
             qPrintable(report));
}

void TestFtpBrowsing::unreachableServerShowsErrorPage()
{
    ListingFtpServer closed;
    QVERIFY(closed.start(m_root.path()));
    const QUrl url = closed.url(u"/pub/"_qs);
    // Starting and then stopping the server yields an address on which nothing listens any more,
    // so the connection is refused.
    closed.stop();
    // The error page itself counts as a successful load, and the pane keeps the address that
    // failed.
    QVERIFY(load(url));
    const QString text = plainText();
    QVERIFY2(text.contains(url.toString()), qPrintable(text));
    QVERIFY2(text.contains(u"recusou a conexão"_qs), qPrintable(text));
    QCOMPARE(currentFtpUrl(), url);
}

void TestFtpBrowsing::addressWithoutFinalSlash_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("finalPath");
    QTest::addColumn<QString>("textPart");
    // Only a folder gains the final slash. A file and a missing name keep their address and get
    // the same page text.
    QTest::newRow("folder") << u"/pub/alpha"_qs << u"/pub/alpha/"_qs << u"inner.txt"_qs;
    QTest::newRow("file") << u"/pub/b.txt"_qs << u"/pub/b.txt"_qs << u"é um arquivo"_qs;
    QTest::newRow("missing") << u"/pub/nothing"_qs << u"/pub/nothing"_qs << u"é um arquivo"_qs;
}

void TestFtpBrowsing::addressWithoutFinalSlash()
{
    QFETCH(QString, path);
    QFETCH(QString, finalPath);
    QFETCH(QString, textPart);
    QVERIFY(load(m_server.url(path)));
    QCOMPARE(currentFtpUrl(), m_server.url(finalPath));
    QVERIFY(plainText().contains(textPart));
}

void TestFtpBrowsing::requestGoneBeforeReply()
{
    ListingFtpServer mute;
    QVERIFY(mute.start(u"--mute"_qs));
    // Shared, because the fetcher below holds on to it until cleanup() drops the view, after this
    // function has returned.
    auto sawCancel = std::make_shared<std::atomic_bool>(false);
    // Wraps the usual ListFolder() call only to watch how the listing ends; the result still goes
    // on to the handler.
    m_browsing->schemeHandler()->setListingFetcher(
        [this, sawCancel](const QUrl &url, QObject *context, FtpSchemeHandler::ListingDone done, int keepFirst) {
            return ListFolder(
                *m_transfers, url, context,
                [sawCancel, done](ListingResult result) {
                    // Read before the result is moved into done().
                    if (result.transfer.failure == TransferFailure::Cancelled)
                        sawCancel->store(true);
                    done(std::move(result));
                },
                keepFirst);
        });
    m_view->setUrl(ToPaneUrl(mute.url(u"/slow/"_qs)));
    // Gives the request time to reach the mute server, so that the next load abandons a listing
    // under way.
    QTest::qWait(300);
    QVERIFY(load(m_server.url(u"/pub/"_qs)));
    QVERIFY(plainText().contains(u"b.txt"_qs));
    // Showing the new page is not enough: the abandoned transfer must also end as cancelled.
    QVERIFY(QTest::qWaitFor([&sawCancel] { return sawCancel->load(); }, 10000));
}

void TestFtpBrowsing::oddNamesThroughThePane()
{
    QTemporaryDir target;
    QString proposed;
    m_browsing->setSavePathChooser([&](const QUrl &, const QString &proposedName) {
        proposed = proposedName;
        return target.filePath(proposedName);
    });
    QSignalSpy saved(m_browsing, &FtpBrowsing::saveFinished);
    QVERIFY(load(m_listOnlyServer.url(u"/odd/"_qs)));
    QVERIFY(plainText().contains(u"linkdir \u2192 target"_qs));
    QVERIFY(plainText().contains(u"1 linha da listagem não pôde ser lida e foi omitida."_qs));
    const auto clickEntry = [this](const QString &text) {
        // The text goes into a quoted script string as it is, so it must not contain a single
        // quote.
        evaluate(u"Array.from(document.querySelectorAll('#entries a')).find(a => a.textContent === '%1').click()"_qs
                     .arg(text));
    };

    // A Latin-1 name is shown readably and saved with the server's own bytes.
    clickEntry(u"ação.txt"_qs);
    // The spy is kept for the whole test, so the expected counts add up: 1, 2, then 3, with last()
    // as the newest save.
    QTRY_COMPARE_WITH_TIMEOUT(saved.count(), 1, 30000);
    QCOMPARE(saved.last().at(2).toString(), QString());
    QCOMPARE(proposed, u"ação.txt"_qs);
    QFile latin(target.filePath(u"ação.txt"_qs));
    QVERIFY(latin.open(QIODevice::ReadOnly));
    QCOMPARE(latin.readAll(), QByteArray("latin"));

    // A file listed as "x/" is offered for saving, not opened as a folder;
    // no server can send it under that name, and the user is told.
    QString report;
    m_browsing->setFailureReporter([&report](const QString &message) { report = message; });
    clickEntry(u"x/"_qs);
    QTRY_COMPARE_WITH_TIMEOUT(saved.count(), 2, 30000);
    // A slash cannot be part of a local file name, so "_" is proposed in its place.
    QCOMPARE(proposed, u"x_"_qs);
    QCOMPARE(saved.last().at(2).toString(), u"não existe no servidor"_qs);
    QVERIFY2(report.contains(u"não existe no servidor"_qs), qPrintable(report));
    QCOMPARE(currentFtpUrl(), m_listOnlyServer.url(u"/odd/"_qs));
    // The failure was expected for that one click only; from here on a report fails the test
    // again.
    m_browsing->setFailureReporter([](const QString &message) { QFAIL(qPrintable(message)); });

    // A link to a folder is entered; a link to a file is offered for saving.
    QSignalSpy loaded(m_view.get(), &QWebEngineView::loadFinished);
    clickEntry(u"linkdir \u2192 target"_qs);
    QVERIFY(loaded.wait(30000));
    QVERIFY2(plainText().contains(u"inside.txt"_qs), qPrintable(plainText()));
    QVERIFY(load(m_listOnlyServer.url(u"/odd/"_qs)));
    // Following this link first loads a page saying that it is a file; the save starts from that
    // page's own link.
    clickEntry(u"linkfile \u2192 target/inside.txt"_qs);
    QVERIFY(loaded.wait(30000));
    QVERIFY2(plainText().contains(u"é um arquivo"_qs), qPrintable(plainText()));
    evaluate(u"document.querySelector('#save-link').click()"_qs);
    QTRY_COMPARE_WITH_TIMEOUT(saved.count(), 3, 30000);
    // The proposed name is that of the link, while the content saved is that of its target.
    QCOMPARE(proposed, u"linkfile"_qs);
    QFile linked(target.filePath(u"linkfile"_qs));
    QVERIFY(linked.open(QIODevice::ReadOnly));
    QCOMPARE(linked.readAll(), QByteArray("inside"));
}

// 200,000 entries: the first page of 5,000 and the way to the next.
void TestFtpBrowsing::hugeFolderInPages()
{
    QElapsedTimer clock;
    clock.start();
    QVERIFY(load(m_server.url(u"/huge/"_qs)));
    // Time and memory are only logged; no limit is checked.
    qInfo("first page of 200,000 entries on screen after %lld ms; this process and the engine's: %lld MiB",
          clock.elapsed(), MemoryMiBWithEngine());
    QCOMPARE(evaluate(u"document.querySelectorAll('#entries tbody tr').length"_qs).toInt(), 5000);
    // 200,000 entries at 5,000 a page make 40 pages, so the second runs from 5,001 to 10,000.
    QVERIFY(plainText().contains(u"Itens 1 a 5.000 de 200.000 (página 1 de 40)."_qs));
    QSignalSpy loaded(m_view.get(), &QWebEngineView::loadFinished);
    clickLink(u"'#next-page'"_qs);
    QVERIFY(loaded.wait(30000));
    QVERIFY(plainText().contains(u"Itens 5.001 a 10.000 de 200.000 (página 2 de 40)."_qs));
    // Entry 5,001 is "file005000.zip" because the names count from zero.
    QCOMPARE(evaluate(u"document.querySelector('#entries tbody tr a').textContent"_qs).toString(),
             u"file005000.zip"_qs);
}

int main(int argc, char *argv[])
{
    // Qt WebEngine needs custom schemes registered before the application object exists; the
    // attribute below must also be set before it.
    RegisterFtpListingScheme();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    // Created after the application and so destroyed before it, as its widgets and web engine
    // objects need.
    TestFtpBrowsing test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ftp_browsing.moc"
