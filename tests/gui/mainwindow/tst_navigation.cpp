/*
 * Drives the main window through its address field and tool buttons, then checks what the engine's
 * view and the field hold. A fresh window is made before each test function or data row and
 * destroyed after it, while the pages are written once to a temporary directory. Loading is
 * asynchronous, so addresses are polled or loadFinished is awaited. Refusals arrive in a modal
 * box, whose handler has to be armed before the click that raises it. Tests of a window without a
 * pane build their own form, as the shared one is already shown.
 */
#include "GuiTest.h"
#include "WindowControl.h"

#include "gui/mainwindow/TForm1.h"
#include "gui/browser/BrowserPane.h"

#include <QFile>
#include <QScopeGuard>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>
#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace {

// The engine's view in the pane; none until the pane exists.
QWebEngineView *EngineView(TForm1 &form)
{
    // findChild() searches the whole widget tree and gives null when nothing matches, so a
    // non-null result also serves as the sign that the pane has been made.
    return form.findChild<QWebEngineView *>();
}

} // namespace

class TestNavigation : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void enterNavigates_data();
    void enterNavigates();
    void otherKeysOnlyEdit();
    void blanksStayInTheAddressField();
    void backAtStartOfHistoryIsRefused();
    void backReloadStopLeaveAddressAlone();
    void refusedTexts_data();
    void refusedTexts();
    void paneComesAfterTheWindow();
    void navigationBeforeThePaneExists_data();
    void navigationBeforeThePaneExists();
    void engineActionsInPortuguese();

private:
    // Going through fromLocalFile() gives a QUrl that compares equal to the view's url(), even for
    // the name with a blank.
    QUrl page(const char *name) const { return QUrl::fromLocalFile(m_dir.filePath(QLatin1String(name))); }
    QString expectErrorBox();
    std::unique_ptr<TForm1> m_form;
    QTemporaryDir m_dir;
    // Title and text of the last box answered, joined by '|'; empty means that no box has been
    // answered yet in this test.
    QString m_errorText;
};

void TestNavigation::initTestCase()
{
    // The name with a blank serves the encoding test. Each QFile closes at the end of its turn, so
    // the page is on disk before a test loads it.
    for (const char *name : {"a.html", "b.html", "c d.html"}) {
        QFile file(m_dir.filePath(QLatin1String(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("<html><body>" + QByteArray(name) + "</body></html>");
    }
    // One flat colour over the whole page lets a single grabbed pixel tell whether the page was
    // drawn.
    QFile red(m_dir.filePath(QStringLiteral("red.html")));
    QVERIFY(red.open(QIODevice::WriteOnly));
    red.write("<html><body style=\"background: #ff0000\"></body></html>");
}

void TestNavigation::init()
{
    m_form = std::make_unique<TForm1>(AppSettings::fromBuild());
    QVERIFY(ShowActive(m_form.get()));
    // A text left from the row before would end the next wait for a box at once.
    m_errorText.clear();
}

void TestNavigation::cleanup()
{
    // Destroyed here because the assignment in init() builds the new window before it lets go of
    // the old one, and two would be alive together.
    m_form.reset();
}

void TestNavigation::enterNavigates_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    // Qt tells the main Return key from the keypad's Enter, which also carries KeypadModifier, so
    // both need a row.
    QTest::newRow("Enter") << int(Qt::Key_Return) << int(Qt::NoModifier);
    QTest::newRow("Shift+Enter") << int(Qt::Key_Return) << int(Qt::ShiftModifier);
    QTest::newRow("Ctrl+Enter") << int(Qt::Key_Return) << int(Qt::ControlModifier);
    QTest::newRow("Alt+Enter") << int(Qt::Key_Return) << int(Qt::AltModifier);
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
}

void TestNavigation::enterNavigates()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    TForm1 &f = *m_form;
    const QString address = page("a.html").toString();
    Control<QLineEdit>(f, "Edit2")->setFocus();
    Control<QLineEdit>(f, "Edit2")->selectAll();
    QTest::keyClicks(Control<QLineEdit>(f, "Edit2"), address);
    QTest::keyClick(Control<QLineEdit>(f, "Edit2"), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    // The engine takes the address some time after the key press, so it is polled.
    QTRY_COMPARE(EngineView(f)->url(), page("a.html"));
    QCOMPARE(Control<QLineEdit>(f, "Edit2")->text(), address);

    // "Navegar" does the same with the same text.
    Control<QLineEdit>(f, "Edit2")->setText(page("b.html").toString());
    QTest::mouseClick(Control<QToolButton>(f, "SpeedButton1"), Qt::LeftButton);
    QTRY_COMPARE(EngineView(f)->url(), page("b.html"));
}

void TestNavigation::otherKeysOnlyEdit()
{
    TForm1 &f = *m_form;
    Control<QLineEdit>(f, "Edit2")->setFocus();
    Control<QLineEdit>(f, "Edit2")->setText(page("a.html").toString());
    // The cursor stands at the end after setText(): X adds "x", Space adds a blank, Backspace
    // takes the blank away and Escape changes nothing, which leaves the address plus "x".
    for (Qt::Key key : {Qt::Key_X, Qt::Key_Space, Qt::Key_Backspace, Qt::Key_Escape})
        QTest::keyClick(Control<QLineEdit>(f, "Edit2"), key);
    // A navigation that must not happen gives no signal to wait for, so a fixed time passes before
    // the view is checked.
    QTest::qWait(300);
    QVERIFY(EngineView(f)->url().isEmpty());
    QCOMPARE(Control<QLineEdit>(f, "Edit2")->text(), page("a.html").toString() + QStringLiteral("x"));
}

void TestNavigation::blanksStayInTheAddressField()
{
    TForm1 &f = *m_form;
    const QString address = QStringLiteral("  ") + page("a.html").toString() + QStringLiteral(" ");
    Control<QLineEdit>(f, "Edit2")->setText(address);
    Control<QToolButton>(f, "SpeedButton1")->click();
    QTRY_COMPARE(EngineView(f)->url(), page("a.html"));
    QCOMPARE(Control<QLineEdit>(f, "Edit2")->text(), address);

    // A blank inside the address is encoded, not refused.
    const QString withBlank = QStringLiteral("file://") + m_dir.path() + QStringLiteral("/c d.html");
    Control<QLineEdit>(f, "Edit2")->setText(withBlank);
    Control<QToolButton>(f, "SpeedButton1")->click();
    QTRY_COMPARE(EngineView(f)->url(), page("c d.html"));
    QCOMPARE(Control<QLineEdit>(f, "Edit2")->text(), withBlank);
}

QString TestNavigation::expectErrorBox()
{
    // Only sets the handler and returns; m_errorText is filled later, when the box is up, so
    // callers poll it after their click.
    WhenModal<QMessageBox>([this](QMessageBox *box) {
        m_errorText = box->windowTitle() + QLatin1Char('|') + box->text();
        box->button(QMessageBox::Ok)->click();
    });
    return {};
}

void TestNavigation::backAtStartOfHistoryIsRefused()
{
    TForm1 &f = *m_form;
    expectErrorBox();
    // The window is new and has loaded nothing, so there is no page to go back to.
    QTest::mouseClick(Control<QToolButton>(f, "SpeedButton2"), Qt::LeftButton);
    QTRY_VERIFY(!m_errorText.isEmpty());
    QVERIFY(m_errorText.startsWith(QStringLiteral("Vantolo|O navegador recusou voltar")));
    QCOMPARE(Control<QLineEdit>(f, "Edit2")->text(), QStringLiteral("http://"));
    QVERIFY(EngineView(f)->url().isEmpty());
}

void TestNavigation::backReloadStopLeaveAddressAlone()
{
    TForm1 &f = *m_form;
    for (const char *name : {"a.html", "b.html"}) {
        QSignalSpy loaded(EngineView(f), &QWebEngineView::loadFinished);
        Control<QLineEdit>(f, "Edit2")->setText(page(name).toString());
        Control<QToolButton>(f, "SpeedButton1")->click();
        // The first page has to finish before the second is asked for, or it might not get its own
        // entry in the history and going back would have no target.
        QVERIFY(loaded.wait(10000));
    }
    QVERIFY(EngineView(f)->history()->canGoBack());

    // A text that is no address shows that the three buttons neither read the field nor write the
    // page's address into it.
    Control<QLineEdit>(f, "Edit2")->setText(QStringLiteral("typed"));
    QTest::mouseClick(Control<QToolButton>(f, "SpeedButton2"), Qt::LeftButton);
    QTRY_COMPARE(EngineView(f)->url(), page("a.html"));
    QTest::mouseClick(Control<QToolButton>(f, "SpeedButton3"), Qt::LeftButton);
    QTest::mouseClick(Control<QToolButton>(f, "SpeedButton4"), Qt::LeftButton);
    // Gives late signals of the reload and the stop time to reach the field before it is compared.
    QTest::qWait(200);
    QCOMPARE(Control<QLineEdit>(f, "Edit2")->text(), QStringLiteral("typed"));
    QVERIFY(m_errorText.isEmpty());
}

void TestNavigation::refusedTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("reason");
    QTest::newRow("empty") << QString() << QStringLiteral("vazio");
    QTest::newRow("blanks") << QStringLiteral("   ") << QStringLiteral("vazio");
    QTest::newRow("initial text") << QStringLiteral("http://") << QStringLiteral("servidor");
    QTest::newRow("no scheme") << QStringLiteral("geoftp.ibge.gov.br") << QStringLiteral("protocolo");
    QTest::newRow("unknown scheme") << QStringLiteral("gopher://x.org/") << QStringLiteral("gopher");
}

void TestNavigation::refusedTexts()
{
    QFETCH(QString, text);
    QFETCH(QString, reason);
    TForm1 &f = *m_form;
    Control<QLineEdit>(f, "Edit2")->setText(text);
    expectErrorBox();
    QTest::mouseClick(Control<QToolButton>(f, "SpeedButton1"), Qt::LeftButton);
    QTRY_VERIFY(!m_errorText.isEmpty());
    QVERIFY2(m_errorText.startsWith(QStringLiteral("Vantolo|O navegador recusou")), qPrintable(m_errorText));
    QVERIFY2(m_errorText.contains(reason), qPrintable(m_errorText));
    QCOMPARE(Control<QLineEdit>(f, "Edit2")->text(), text);
    QVERIFY(EngineView(f)->url().isEmpty());
}

// The window shows without waiting for the browser engine; the pane takes
// its place a moment later and draws pages.
void TestNavigation::paneComesAfterTheWindow()
{
    // Not the window from init(), which is already shown: this one has to be seen before its first
    // show.
    TForm1 form(AppSettings::fromBuild());
    QVERIFY(!EngineView(form));
    QVERIFY(!form.findChild<QWidget *>(QStringLiteral("WebBrowser1")));
    QVERIFY(ShowActive(&form));
    QTRY_VERIFY(EngineView(form));
    // The pane's area holds the engine's view (or the map in its place).
    auto *area = form.findChild<QWidget *>(QStringLiteral("WebBrowser1"));
    QVERIFY(area);
    QVERIFY(area->isAncestorOf(EngineView(form)));
    QCOMPARE(area->parentWidget()->objectName(), QStringLiteral("Client"));
    // The geometry is relative to the "Client" parent checked just above.
    QCOMPARE(area->geometry(), QRect(320, 40, 497, 441));
    QCOMPARE(EngineView(form)->size(), area->size());
    QVERIFY(EngineView(form)->isVisible());
    QVERIFY(EngineView(form)->url().isEmpty());

    Control<QLineEdit>(form, "Edit2")->setText(page("red.html").toString());
    Control<QToolButton>(form, "SpeedButton1")->click();
    QTRY_COMPARE(EngineView(form)->url(), page("red.html"));
    // The pixel is the middle of the 497 by 441 pane: 497 / 2 = 248 and 441 / 2 = 220. The address
    // can change before anything is painted, hence the polling for up to 10 s.
    QTRY_COMPARE_WITH_TIMEOUT(EngineView(form)->grab().toImage().pixelColor(248, 220), QColor(Qt::red), 10000);
}

// A window that has not been shown yet has no pane: whatever navigates
// makes it first.
void TestNavigation::navigationBeforeThePaneExists_data()
{
    QTest::addColumn<bool>("button");
    QTest::newRow("Enter in the address field") << false;
    QTest::newRow("Navegar") << true;
}

void TestNavigation::navigationBeforeThePaneExists()
{
    QFETCH(bool, button);
    // Never shown in this test, so the pane can come only from the navigation itself.
    TForm1 form(AppSettings::fromBuild());
    Control<QLineEdit>(form, "Edit2")->setText(page("a.html").toString());
    if (button)
        Control<QToolButton>(form, "SpeedButton1")->click();
    else
        QTest::keyClick(Control<QLineEdit>(form, "Edit2"), Qt::Key_Return);
    // Checked without polling: the pane must exist by the time the click or key press returns.
    // Only the address may come later.
    QVERIFY(EngineView(form));
    QCOMPARE(form.findChild<QWidget *>(QStringLiteral("WebBrowser1"))->geometry(), QRect(320, 40, 497, 441));
    QTRY_COMPARE(EngineView(form)->url(), page("a.html"));
}

// Qt WebEngine has no Portuguese catalog: the pane names its own actions.
void TestNavigation::engineActionsInPortuguese()
{
    // Set before the form is built, so that the pane is made under the Brazilian locale. A failed
    // check returns early, and the guard then still puts the C locale back for the tests that
    // follow.
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    const auto restore = qScopeGuard([] { QLocale::setDefault(QLocale::c()); });
    TForm1 form(AppSettings::fromBuild());
    QVERIFY(ShowActive(&form));
    QTRY_VERIFY(EngineView(form));
    // Back to C before the texts are read: they have to be the ones given when the pane was made,
    // not ones looked up at reading time.
    QLocale::setDefault(QLocale::c());
    QCOMPARE(EngineView(form)->page()->action(QWebEnginePage::Back)->text(), QStringLiteral("Voltar"));
    QCOMPARE(EngineView(form)->page()->action(QWebEnginePage::CopyLinkToClipboard)->text(),
             QStringLiteral("Copiar endereço do link"));
}

VANTOLO_GUI_TEST_MAIN(TestNavigation)
#include "tst_navigation.moc"
