/*
 * Checks the main window as a whole: its state at the start, the place, font and focus order of
 * its controls, how it grows, what it keeps between starts, and its folder chooser, error box and
 * site link. A new form is built and shown before a test runs; tests of the settings files build
 * further forms, as the files are read at the start. A modal dialog blocks the click that opens
 * it, so the answer is prepared first, runs while the dialog is open and leaves its findings in
 * the test's local variables. One temporary directory serves the whole class, so tests use
 * different folders in it.
 */
#include "core/downloads/DownloadBatch.h"
#include "GuiTest.h"
#include "PaneProbe.h"
#include "WindowControl.h"

#include "gui/mainwindow/ErrorReporting.h"
#include "gui/mainwindow/QtTranslations.h"
#include "gui/mainwindow/RadioGroup.h"
#include "gui/mainwindow/SelectDirectoryDialog.h"
#include "gui/mainwindow/Startup.h"
#include "gui/mainwindow/TForm1.h"

#include <QDateTimeEdit>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollArea>
#include <QSignalSpy>
#include <QScrollBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>

// Records the addresses handed to the desktop's default browser.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    // Compared as a whole list, so an address opened twice would be noticed too.
    QList<QUrl> opened;
public slots:
    // QDesktopServices calls this by the name given to setUrlHandler, so it has to remain a slot
    // that takes one QUrl.
    void open(const QUrl &url) { opened << url; }
};

class TestMainWindow : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void startUpState();
    void stationCatalogPairs();
    void layoutMatchesTable_data();
    void layoutMatchesTable();
    void tabOrder();
    void fontsAndPictures();
    void windowGrowsIntoPaneAndLog();
    void choicesAreRememberedPerTab();
    void settingsProblemsShowInTheStrip();
    void startUpReadsTheSettingsFiles();
    void qtTextsInPortuguese();
    void folderChooserFillsAllThreeFields();
    void folderChooserCancelChangesNothing();
    void folderChooserAsksBeforeCreating();
    void folderChooserEmptyPathIsAnError();
    void escapingErrorShowsErrorBox();
    void siteLinkOpensDefaultBrowser();
    void logAppendsAfterTypedText();

private:
    // Prepares the answer and opens nothing: the caller clicks the button for the chooser
    // afterwards.
    void openChooserAndAnswer(const std::function<void(SelectDirectoryDialog *)> &answer);
    std::unique_ptr<TForm1> m_form;
    // Lives as long as the test object and is removed with it. What one test creates is still
    // there for the next, so a test that needs a missing folder must use a name of its own.
    QTemporaryDir m_temp;
};

void TestMainWindow::init()
{
    AppSettings settings = AppSettings::fromBuild();
    // Fixed here because Label21 shows it: the layout table and the link test expect this address
    // whatever the build's own settings say.
    settings.siteUrl = QStringLiteral("https://vantolo.example.org/");
    m_form = std::make_unique<TForm1>(settings);
    QVERIFY(ShowActive(m_form.get()));
}

void TestMainWindow::cleanup()
{
    m_form.reset();
}

void TestMainWindow::startUpState()
{
    TForm1 &f = *m_form;
    QCOMPARE(f.objectName(), QStringLiteral("Form1"));
    QCOMPARE(f.windowTitle(), QStringLiteral("Vantolo"));
    QCOMPARE(Control<QTabWidget>(f, "PageControl1")->currentWidget(), Control<QWidget>(f, "TabSheet1"));
    QVERIFY(Control<QTabWidget>(f, "PageControl1")->isEnabled());
    QCOMPARE(Control<QPlainTextEdit>(f, "RichEdit1")->toPlainText(), QStringLiteral("Processamento:"));
    QCOMPARE(Control<QLineEdit>(f, "Edit2")->text(), QStringLiteral("http://"));
    QVERIFY(PaneProbe::requestedAddress(f).isEmpty());
    for (QLineEdit *field : Controls<QLineEdit>(f, {"Edit1", "Edit3", "Edit4"}))
        QVERIFY(field->text().isEmpty());
    for (QListWidget *list : Controls<QListWidget>(f, {"CheckListBox1", "CheckListBox2", "CheckListBox3", "CheckListBox4"}))
        for (int i = 0; i < list->count(); ++i)
            QCOMPARE(list->item(i)->checkState(), Qt::Unchecked);
    // The spaces at the end belong to the expected texts, as a comparison with QCOMPARE is exact.
    QCOMPARE(Control<QTabWidget>(f, "PageControl1")->tabText(0), QStringLiteral("Dados RBMC    "));
    QCOMPARE(Control<QTabWidget>(f, "PageControl1")->tabText(1), QStringLiteral("Descritivos RBMC   "));
    QCOMPARE(Control<QTabWidget>(f, "PageControl1")->tabText(2), QStringLiteral("SP3"));
    QCOMPARE(Control<RadioGroup>(f, "RadioGroup1")->title(), QStringLiteral("Tipo de Data  "));
    QCOMPARE(Control<RadioGroup>(f, "RadioGroup2")->title(), QStringLiteral("Tipo de Data  "));
    for (RadioGroup *group : Controls<RadioGroup>(f, {"RadioGroup1", "RadioGroup2"})) {
        QCOMPARE(group->item(0)->text(), QStringLiteral("Dias Corrido"));
        QCOMPARE(group->item(1)->text(), QStringLiteral("Data Gregoriana"));
    }
    // Three digits for the day and four for the year; the part after the semicolon is the sign
    // drawn for an empty position.
    QCOMPARE(Control<QLineEdit>(f, "MaskEdit1")->inputMask(), QStringLiteral("999;_"));
    QCOMPARE(Control<QLineEdit>(f, "MaskEdit2")->inputMask(), QStringLiteral("9999;_"));
    // The strip's progress label stays hidden until there is something to report, such as a
    // problem in the settings.
    QVERIFY(Control<QLabel>(f, "BatchProgress")->isHidden());
    QCOMPARE(f.pos(), QPoint(271, 101));
}

void TestMainWindow::stationCatalogPairs()
{
    TForm1 &f = *m_form;
    QCOMPARE(Control<QListWidget>(f, "CheckListBox1")->count(), 150);
    QCOMPARE(Control<QListWidget>(f, "CheckListBox2")->count(), 150);
    QStringList codes;
    for (int i = 0; i < 150; ++i) {
        const QString lower = Control<QListWidget>(f, "CheckListBox1")->item(i)->text();
        // Both lists hold the stations in the same order, one in lower and one in upper case, so a
        // row number means the same station in either.
        QCOMPARE(Control<QListWidget>(f, "CheckListBox2")->item(i)->text(), lower.toUpper());
        QCOMPARE(lower.size(), 4);
        codes << lower;
    }
    QCOMPARE(codes.first(), QStringLiteral("alar"));
    QCOMPARE(codes.last(), QStringLiteral("vico"));
    QStringList sorted = codes;
    sorted.sort();
    QCOMPARE(codes, sorted);   // catalog order: digits before letters ("gva1" before "gval")
    // A digit 1 and a letter l are easily confused. If "gva1" were entered as "gval", it would
    // drop out of this list and the comparison would fail.
    QCOMPARE(codes.filter(QRegularExpression(QStringLiteral("1$"))),
             QStringList({QStringLiteral("aps1"), QStringLiteral("gva1"), QStringLiteral("mcl1"), QStringLiteral("mgv1"),
                          QStringLiteral("spc1"), QStringLiteral("sps1"), QStringLiteral("ssa1"), QStringLiteral("uba1"),
                          QStringLiteral("ube1")}));

    auto texts = [](QListWidget *list) {
        QStringList result;
        for (int i = 0; i < list->count(); ++i)
            result << list->item(i)->text();
        return result;
    };
    QCOMPARE(texts(Control<QListWidget>(f, "CheckListBox3")), QStringList({QStringLiteral("Localização (KMZ)"), QStringLiteral("Localização (PDF)"),
                                                 QStringLiteral("Localização (PNG)")}));
    QCOMPARE(texts(Control<QListWidget>(f, "CheckListBox4")),
             QStringList({QStringLiteral("igs"), QStringLiteral("igr"), QStringLiteral("igu"), QStringLiteral("igl"),
                          QStringLiteral("cod")}));
    QCOMPARE(Control<QCheckBox>(f, "ClockFilesCheckBox")->text(), QStringLiteral("Relógios (clk)"));
}

// The layout tables: parent, name, text, left, top, width, height. Labels
// size themselves to their text, so only their place is fixed.
void TestMainWindow::layoutMatchesTable_data()
{
    // The control's name is not a column but the row's tag, from which the test reads it back, so
    // it must be the exact object name. Label rows carry 0 for width and height, values the test
    // does not look at.
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QRect>("geometry");

    struct Row { const char *parent, *name, *text; int left, top, width, height; };
    const Row rows[] = {
        {"Client", "Edit2", "http://", 320, 16, 393, 21},
        {"Client", "SpeedButton1", "Navegar", 720, 16, 23, 22},
        {"Client", "SpeedButton2", "Voltar", 744, 16, 23, 22},
        {"Client", "SpeedButton3", "Atualizar", 768, 16, 23, 22},
        {"Client", "SpeedButton4", "Parar", 792, 16, 23, 22},
        {"Client", "WebBrowser1", "", 320, 40, 497, 441},
        {"Client", "PageControl1", "", 8, 16, 305, 361},
        {"Client", "RichEdit1", "Processamento:", 8, 384, 305, 97},
        {"Client", "Image1", "", 8, 496, 33, 33},
        {"Client", "Label16", "Vantolo", 48, 488, 0, 0},
        {"Client", "Label17", "versão 2016", 48, 504, 0, 0},
        {"Client", "Label21", "https://vantolo.example.org/", 48, 520, 0, 0},
        {"Client", "Image2", "", 576, 496, 33, 33},
        {"Client", "Label18", "Créditos: ", 626, 493, 0, 0},
        {"Client", "Label20", "", 624, 504, 0, 0},
        {"Client", "Label19", "", 616, 515, 0, 0},
        {"Client", "Image3", "", 784, 496, 33, 33},
        {"TabSheet1", "Label1", "Dias", 16, 112, 0, 0},
        {"TabSheet1", "Label2", "Ano", 64, 112, 0, 0},
        {"TabSheet1", "Label3", "Data", 16, 168, 0, 0},
        {"TabSheet1", "Label4", "Estações", 168, 24, 0, 0},
        {"TabSheet1", "Label5", "Salvar no diretório:", 16, 232, 0, 0},
        {"TabSheet1", "RadioGroup1", "Tipo de Data  ", 16, 24, 121, 73},
        {"TabSheet1", "MaskEdit1", "", 16, 128, 41, 21},
        {"TabSheet1", "MaskEdit2", "", 64, 128, 41, 21},
        {"TabSheet1", "CheckListBox1", "", 168, 40, 113, 169},
        {"TabSheet1", "Edit1", "", 16, 248, 241, 21},
        {"TabSheet1", "Button2", "...", 264, 248, 17, 17},
        {"TabSheet1", "BitBtn1", "Baixar dados", 16, 296, 105, 25},
        {"TabSheet1", "BitBtn2", "Limpar", 128, 296, 105, 25},
        {"TabSheet1", "DateTimePicker1", "", 16, 184, 113, 21},
        {"TabSheet2", "Label6", "Descritivo Estações", 16, 24, 0, 0},
        {"TabSheet2", "Label7", "RBMC", 160, 24, 0, 0},
        {"TabSheet2", "Label8", "Salvar no diretório:", 16, 264, 0, 0},
        {"TabSheet2", "CheckListBox2", "", 16, 40, 113, 169},
        {"TabSheet2", "CheckListBox3", "", 160, 40, 121, 57},
        {"TabSheet2", "BitBtn3", "Baixar Descritivos", 16, 216, 113, 25},
        {"TabSheet2", "BitBtn4", "Baixar informações", 160, 104, 121, 25},
        {"TabSheet2", "BitBtn5", "Limpar", 160, 216, 121, 25},
        {"TabSheet2", "Edit3", "", 16, 280, 241, 21},
        {"TabSheet2", "Button1", "...", 264, 280, 17, 17},
        {"TabSheet3", "Label9", "Dias", 16, 104, 0, 0},
        {"TabSheet3", "Label10", "Ano", 64, 104, 0, 0},
        {"TabSheet3", "Label11", "Data", 16, 152, 0, 0},
        {"TabSheet3", "Label12", "Salvar no diretório:", 16, 248, 0, 0},
        {"TabSheet3", "Label13", "Data Juliana", 144, 112, 0, 0},
        {"TabSheet3", "Label14", "Semana GPS", 144, 160, 0, 0},
        {"TabSheet3", "Label15", "Número Semana GPS", 144, 200, 0, 0},
        {"TabSheet3", "RadioGroup2", "Tipo de Data  ", 8, 16, 119, 73},
        {"TabSheet3", "MaskEdit3", "", 16, 120, 40, 21},
        {"TabSheet3", "MaskEdit4", "", 64, 120, 41, 21},
        {"TabSheet3", "DateTimePicker2", "", 16, 168, 105, 21},
        {"TabSheet3", "Edit4", "", 16, 264, 241, 21},
        {"TabSheet3", "Button3", "...", 264, 264, 17, 17},
        {"TabSheet3", "BitBtn6", "Baixar dados", 16, 296, 105, 25},
        {"TabSheet3", "BitBtn7", "Limpar", 128, 296, 105, 25},
        {"TabSheet3", "CheckListBox4", "", 160, 16, 113, 81},
        {"TabSheet3", "Edit5", "", 144, 128, 121, 21},
        {"TabSheet3", "Edit6", "", 144, 176, 121, 21},
        {"TabSheet3", "Edit7", "", 144, 216, 121, 21},
    };
    // The texts hold accented letters and are read as UTF-8; the parents' names are plain ASCII,
    // for which Latin-1 is enough.
    for (const Row &row : rows)
        QTest::newRow(row.name) << QString::fromLatin1(row.parent) << QString::fromUtf8(row.text)
                                << QRect(row.left, row.top, row.width, row.height);
}

void TestMainWindow::layoutMatchesTable()
{
    QFETCH(QString, parent);
    QFETCH(QString, text);
    QFETCH(QRect, geometry);
    const QString name = QString::fromLatin1(QTest::currentDataTag());
    auto *widget = m_form->findChild<QWidget *>(name);
    QVERIFY2(widget, "control missing");
    // Positions are relative to the parent, so the numbers mean something only if the control sits
    // in the expected page.
    QCOMPARE(widget->parentWidget()->objectName(), parent);
    // The window starts in picker mode, where the day and year fields and their labels are off.
    // Those two kinds of name are let through; a control of another kind has to be enabled.
    QVERIFY(widget->isEnabled() || name.startsWith(QLatin1String("Label")) || name.startsWith(QLatin1String("MaskEdit")));

    // The pictures are labels as well, but with a fixed size, so they go on to the full geometry
    // check below.
    if (auto *label = qobject_cast<QLabel *>(widget); label && !name.startsWith(QLatin1String("Image"))) {
        QCOMPARE(label->pos(), geometry.topLeft());
        QVERIFY(label->width() >= label->sizeHint().width());   // the whole text shows
        // The row gives the beginning of the text: a label may go on after "Créditos: ", and a row
        // with an empty text accepts whatever the label shows.
        QVERIFY(label->text().startsWith(text));
        return;
    }
    QCOMPARE(widget->geometry(), geometry);
    // An empty text means there is none to compare. The day field, for example, shows today's
    // number, which a fixed table cannot hold.
    if (text.isEmpty())
        return;
    // Each kind of control keeps its visible text elsewhere, and the address buttons have theirs
    // as a tool tip. A kind not listed leaves this empty and fails the comparison, since the
    // expected text is not empty here.
    QString shown;
    if (auto *tool = qobject_cast<QToolButton *>(widget))
        shown = tool->toolTip();
    else if (auto *button = qobject_cast<QPushButton *>(widget))
        shown = button->text();
    else if (auto *edit = qobject_cast<QLineEdit *>(widget))
        shown = edit->text();
    else if (auto *log = qobject_cast<QPlainTextEdit *>(widget))
        shown = log->toPlainText();
    else if (auto *group = qobject_cast<RadioGroup *>(widget))
        shown = group->title();
    QCOMPARE(shown, text);
}

void TestMainWindow::tabOrder()
{
    const QStringList expected = QStringLiteral(
        "WebBrowser1 PageControl1 RadioGroup1 MaskEdit1 MaskEdit2 CheckListBox1 Edit1 Button2 BitBtn1 BitBtn2 "
        "DateTimePicker1 CheckListBox2 CheckListBox3 BitBtn3 BitBtn4 BitBtn5 Edit3 Button1 RadioGroup2 MaskEdit3 "
        "MaskEdit4 DateTimePicker2 Edit4 Button3 BitBtn6 BitBtn7 CheckListBox4 Edit5 Edit6 Edit7 Edit2 RichEdit1")
                                     .split(QLatin1Char(' '));
    QStringList chain;
    QWidget *start = m_form->findChild<QWidget *>(QStringLiteral("WebBrowser1"));
    QVERIFY(start);
    // The focus chain is a ring, so the walk starts at the pane and ends when it comes round to it
    // again. That makes Edit2 and RichEdit1, the last names expected, the ones just before the
    // pane.
    QWidget *widget = start;
    do {
        // The ring also runs through widgets that are not in the table, such as inner parts of
        // controls; they are passed over. A listed control that is missing or out of place makes
        // the two lists differ.
        if (expected.contains(widget->objectName()) && !chain.contains(widget->objectName()))
            chain << widget->objectName();
        widget = widget->nextInFocusChain();
    } while (widget != start);
    QCOMPARE(chain, expected);

    // The address buttons are not in the list above because they take no focus at all: a click on
    // one leaves the keyboard where it was.
    for (QToolButton *button : Controls<QToolButton>(*m_form, {"SpeedButton1", "SpeedButton2", "SpeedButton3", "SpeedButton4"})) {
        QCOMPARE(button->focusPolicy(), Qt::NoFocus);
        QVERIFY(button->autoRaise());
        QVERIFY(!button->icon().isNull());
    }
}

void TestMainWindow::fontsAndPictures()
{
    TForm1 &f = *m_form;
    struct Expect { QWidget *widget; const char *family; int pixels; bool bold; };
    const Expect fonts[] = {
        {&f, "Liberation Sans", 11, false},
        {Control<QLineEdit>(f, "Edit1"), "Liberation Sans", 11, false},
        {Control<QPlainTextEdit>(f, "RichEdit1"), "Carlito", 11, false},
        {Control<QListWidget>(f, "CheckListBox1"), "Carlito", 13, false},
        {Control<QListWidget>(f, "CheckListBox4"), "Carlito", 13, false},
        {Control<QLabel>(f, "Label16"), "Liberation Sans Narrow", 13, true},
        {Control<QLabel>(f, "Label17"), "Liberation Sans Narrow", 12, true},
        {Control<QLabel>(f, "Label21"), "Liberation Sans", 11, false},
        {Control<QLabel>(f, "Label18"), "Carlito", 11, false},
    };
    for (const Expect &expect : fonts) {
        // QFontInfo describes the font really used, not the one asked for, so a family that is not
        // installed and was replaced by another fails here.
        const QFontInfo info(expect.widget->font());
        QCOMPARE(info.family(), QString::fromLatin1(expect.family));
        QCOMPARE(info.pixelSize(), expect.pixels);
        QCOMPARE(info.bold(), expect.bold);
    }
    QCOMPARE(Control<QLabel>(f, "Label21")->cursor().shape(), Qt::PointingHandCursor);
    QVERIFY(Control<QLabel>(f, "Label16")->styleSheet().contains(QLatin1String("128, 128, 128")));

    // Shared pictures: "Baixar dados" twice, "Limpar" three times, none on BitBtn3 and BitBtn4.
    const auto key = [](QPushButton *button) { return button->icon().pixmap(16).toImage(); };
    // QIcon has no comparison of its own, so the icons are drawn at 16 pixels and their images
    // compared.
    QCOMPARE(key(Control<QPushButton>(f, "BitBtn1")), key(Control<QPushButton>(f, "BitBtn6")));
    QCOMPARE(key(Control<QPushButton>(f, "BitBtn2")), key(Control<QPushButton>(f, "BitBtn5")));
    QCOMPARE(key(Control<QPushButton>(f, "BitBtn2")), key(Control<QPushButton>(f, "BitBtn7")));
    QVERIFY(key(Control<QPushButton>(f, "BitBtn1")) != key(Control<QPushButton>(f, "BitBtn2")));
    QVERIFY(Control<QPushButton>(f, "BitBtn3")->icon().isNull() && Control<QPushButton>(f, "BitBtn4")->icon().isNull());
    // The picture in the strip is the window's own icon drawn at 32 pixels, so the two cannot
    // drift apart unnoticed.
    QCOMPARE(Control<QLabel>(f, "Image1")->pixmap().toImage(), f.windowIcon().pixmap(32).toImage());
    QVERIFY(!Control<QLabel>(f, "Image2")->pixmap().isNull() && !Control<QLabel>(f, "Image3")->pixmap().isNull());
}

// At its default size every control keeps its place; a larger window gives
// a third of its new width to the tab set and the log, the rest to the pane
// (with its address field and buttons), and its new height half to the tab
// set, half to the log; the credits strip keeps its size. A smaller one
// scrolls.
void TestMainWindow::windowGrowsIntoPaneAndLog()
{
    TForm1 &f = *m_form;
    auto *area = f.findChild<QScrollArea *>(QStringLiteral("ClientArea"));
    QVERIFY(area);
    QVERIFY(!area->horizontalScrollBar()->isVisible() && !area->verticalScrollBar()->isVisible());
    QWidget *pane = f.findChild<QWidget *>(QStringLiteral("WebBrowser1"));
    QVERIFY(pane);
    // The order of the names fixes the indexes used below, from 0 for the tab set to 8 for Image3;
    // a name put in between would shift them.
    const auto geometries = [&f] {
        QList<QRect> shown;
        for (QWidget *control : Controls<QWidget>(f, {"PageControl1", "WebBrowser1", "Edit2", "SpeedButton4", "RichEdit1",
                                                       "Image1", "Label21", "Label18", "Image3"}))
            shown << control->geometry();
        return shown;
    };
    const QList<QRect> normal = geometries();
    QCOMPARE(normal[1], QRect(320, 40, 497, 441));

    f.resize(400, 300);
    // Scroll bars and layout follow a resize through later events, so these checks try again until
    // the state is reached.
    QTRY_VERIFY(area->horizontalScrollBar()->isVisible() && area->verticalScrollBar()->isVisible());
    // In a window that is too small the controls keep their normal places and sizes; scrolling
    // alone makes the rest reachable.
    QCOMPARE(geometries(), normal);

    // 300 more in width splits into 100 for the tab set and 200 for the pane; 200 more in height
    // into 100 for the tab set and 100 for the log.
    const QSize larger = TForm1::kClientSize + QSize(300, 200);
    QSignalSpy tabArea(&f, &TForm1::tabAreaResized);
    f.resize(larger);
    QTRY_VERIFY(!area->horizontalScrollBar()->isVisible() && !area->verticalScrollBar()->isVisible());
    QTRY_COMPARE(pane->parentWidget()->size(), larger);
    const QList<QRect> grown = geometries();
    QCOMPARE(grown[0], normal[0].adjusted(0, 0, 100, 100));           // tab set
    // adjusted() moves the left, top, right and bottom edges. The left edge goes 100 to the right
    // and the right edge 300, so the pane at 320, 40 with 497 by 441 becomes 420, 40 with 697 by
    // 641.
    QCOMPARE(grown[1], normal[1].adjusted(100, 0, 300, 200));         // pane
    QCOMPARE(grown[2], normal[2].adjusted(100, 0, 300, 0));           // address field
    QCOMPARE(grown[3], normal[3].translated(300, 0));                 // "Parar"
    // The tab set above has grown by 100, which pushes the log down by as much. Its bottom edge
    // goes down by 200, so it also gets 100 higher: from 97 to 197.
    QCOMPARE(grown[4], normal[4].adjusted(0, 100, 100, 200));         // log
    QCOMPARE(grown[5], normal[5].translated(0, 200));                 // strip, left end
    QCOMPARE(grown[6], normal[6].translated(0, 200));
    QCOMPARE(grown[7], normal[7].translated(300, 200));               // strip, right end
    QCOMPARE(grown[8], normal[8].translated(300, 200));
    // A tab's own controls can follow its page.
    QTRY_VERIFY(!tabArea.isEmpty());
    // The last size announced must be the page's final one, as listeners place their controls by
    // it.
    QCOMPARE(tabArea.last().first().toSize(), Control<QTabWidget>(f, "PageControl1")->currentWidget()->size());

    // Back at the default size the places must be exactly the first ones, with nothing left over
    // from growing and shrinking.
    f.resize(TForm1::kClientSize);
    QTRY_COMPARE(geometries(), normal);
}

// Per tab the folder, the checked items and the date mode, and the window's
// size, come back at the next start; "Limpar" still resets its tab. The
// servers section of the same file is left as the user wrote it.
void TestMainWindow::choicesAreRememberedPerTab()
{
    const QString path = m_temp.filePath(QStringLiteral("choices/Vantolo.conf"));
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    // A comment, a port and a remark behind the value: details that would be lost if the file were
    // written anew from its parsed values.
    const QByteArray servers = "# my own archive\n[servidores]\nrbmc = 10.0.0.5:2121 ; kept as written\n";
    {
        // The block closes the file, so the text is on disk before the first window reads it.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(servers);
    }
    // The form from init() is not needed here; the test builds its own, one after the other, as if
    // the program were started again.
    m_form.reset();
    {
        TForm1 first(AppSettings::fromBuild());
        // Called before the window is shown, as the stored size and choices have to be in place by
        // then.
        first.rememberChoicesIn(path);
        QVERIFY(ShowActive(&first));
        // The comma and the space are there on purpose: the folder must come back as one text and
        // not be split or cut.
        Control<QLineEdit>(first, "Edit1")->setText(QStringLiteral("/dados/rbmc, campanha"));
        Control<QLineEdit>(first, "Edit3")->setText(QStringLiteral("/dados/descritivos"));
        Control<QLineEdit>(first, "Edit4")->setText(QStringLiteral("/dados/sp3"));
        // The first and the last of the 150 stations, so a row number that is off by one shows at
        // either end.
        for (int row : {0, 149})
            Control<QListWidget>(first, "CheckListBox1")->item(row)->setCheckState(Qt::Checked);
        Control<QListWidget>(first, "CheckListBox2")->item(1)->setCheckState(Qt::Checked);
        Control<QListWidget>(first, "CheckListBox3")->item(2)->setCheckState(Qt::Checked);
        Control<QListWidget>(first, "CheckListBox4")->item(3)->setCheckState(Qt::Checked);
        Control<RadioGroup>(first, "RadioGroup1")->setItemIndex(0);
        Control<QCheckBox>(first, "Rinex3CheckBox")->setChecked(true);
        Control<QCheckBox>(first, "UnpackSp3CheckBox")->setChecked(true);
        first.resize(1000, 700);
        QTRY_COMPARE(first.size(), QSize(1000, 700));
        // By the end of this block the window is closed and destroyed, and its choices must be in
        // the file.
        first.close();
    }
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Compared byte by byte: what the program adds has to come after the user's section, which
    // stays at the top unchanged.
    QVERIFY(file.readAll().startsWith(servers));

    TForm1 second(AppSettings::fromBuild());
    second.rememberChoicesIn(path);
    QVERIFY(ShowActive(&second));
    QCOMPARE(Control<QLineEdit>(second, "Edit1")->text(), QStringLiteral("/dados/rbmc, campanha"));
    QCOMPARE(Control<QLineEdit>(second, "Edit3")->text(), QStringLiteral("/dados/descritivos"));
    QCOMPARE(Control<QLineEdit>(second, "Edit4")->text(), QStringLiteral("/dados/sp3"));
    const auto checkedRows = [](const QListWidget *list) {
        QList<int> rows;
        for (int i = 0; i < list->count(); ++i) {
            if (list->item(i)->checkState() == Qt::Checked)
                rows << i;
        }
        return rows;
    };
    QCOMPARE(checkedRows(Control<QListWidget>(second, "CheckListBox1")), (QList<int>{0, 149}));
    QCOMPARE(checkedRows(Control<QListWidget>(second, "CheckListBox2")), QList<int>{1});
    QCOMPARE(checkedRows(Control<QListWidget>(second, "CheckListBox3")), QList<int>{2});
    QCOMPARE(checkedRows(Control<QListWidget>(second, "CheckListBox4")), QList<int>{3});
    QCOMPARE(Control<RadioGroup>(second, "RadioGroup1")->itemIndex(), 0);
    // It is not enough that the radio button is set again; the fields must have been switched on
    // and off with it.
    QVERIFY(Control<QLineEdit>(second, "MaskEdit1")->isEnabled()
            && !Control<QDateTimeEdit>(second, "DateTimePicker1")->isEnabled());   // the switch ran
    // Nobody touched this group in the first window, so it is still at its start value.
    QCOMPARE(Control<RadioGroup>(second, "RadioGroup2")->itemIndex(), 1);
    QVERIFY(Control<QCheckBox>(second, "Rinex3CheckBox")->isChecked()
            && !Control<QCheckBox>(second, "UnpackDailyFilesCheckBox")->isChecked()
            && Control<QCheckBox>(second, "UnpackSp3CheckBox")->isChecked());
    QCOMPARE(second.size(), QSize(1000, 700));

    Control<QPushButton>(second, "BitBtn2")->click();   // "Limpar" of the first tab
    QVERIFY(Control<QLineEdit>(second, "Edit1")->text().isEmpty());
    QVERIFY(checkedRows(Control<QListWidget>(second, "CheckListBox1")).isEmpty());
    // The first tab's box is cleared while the one for SP3 files, which belongs to another tab,
    // stays checked.
    QVERIFY(!Control<QCheckBox>(second, "Rinex3CheckBox")->isChecked() && Control<QCheckBox>(second, "UnpackSp3CheckBox")->isChecked());
    QCOMPARE(Control<QLineEdit>(second, "Edit3")->text(), QStringLiteral("/dados/descritivos"));
    // A size kept from a larger screen fits this one, the window wholly on it.
    second.close();
    {
        // A size of 5000 by 4000 is added at the end of the file, to stand for a window last used
        // on a far larger screen.
        QFile settingsFile(path);
        QVERIFY(settingsFile.open(QIODevice::Append));
        settingsFile.write("\n[janela]\nwidth=5000\nheight=4000\n");
    }
    TForm1 third(AppSettings::fromBuild());
    third.rememberChoicesIn(path);
    const QRect available = third.screen()->availableGeometry();
    // The third window is never shown. Its place and size are read right after the choices are
    // loaded, so the fitting must already be done at that point.
    QVERIFY2(available.contains(QRect(third.pos(), third.size())),
             qPrintable(QStringLiteral("%1,%2 %3x%4").arg(third.x()).arg(third.y()).arg(third.width()).arg(third.height())));
}

void TestMainWindow::settingsProblemsShowInTheStrip()
{
    TForm1 &f = *m_form;
    const QStringList problems{QStringLiteral("a.conf: [servidores] parallel-files = \"x\": ruim"),
                               QStringLiteral("a.conf: [servidores] proxy = \"y\": chave desconhecida, ignorada")};
    // The strip has room for one line: it shows the first problem and the number of the others,
    // here 2 - 1 = 1. The tool tip holds the full list, one problem to a line.
    f.showSettingsProblems(problems);
    QVERIFY(Control<QLabel>(f, "BatchProgress")->isVisible());
    QCOMPARE(Control<QLabel>(f, "BatchProgress")->text(), problems.first() + QStringLiteral(" (e mais 1)"));
    QCOMPARE(Control<QLabel>(f, "BatchProgress")->toolTip(), problems.join(u'\n'));
}

// The program's start reads the system's file, then the user's: the servers
// it names are used, a bad value is named in the strip and its default kept,
// and the user's choices come back.
void TestMainWindow::startUpReadsTheSettingsFiles()
{
    m_form.reset();
    // The two folders stand for the system's configuration and the user's own, so the test neither
    // reads nor changes the real ones.
    const QString system = m_temp.filePath(QStringLiteral("xdg-system"));
    const QString user = m_temp.filePath(QStringLiteral("xdg-user"));
    for (const QString &folder : {system, user})
        QVERIFY(QDir().mkpath(folder + QStringLiteral("/Vantolo")));
    // Reports failure when the file cannot be opened or takes fewer bytes than given. The file is
    // closed on return, so the program finds it complete.
    const auto write = [](const QString &path, const QByteArray &content) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
    };
    QVERIFY(write(system + QStringLiteral("/Vantolo/Vantolo.conf"),
                  "[servidores]\nrbmc = system.example:2121\nigs = igs.example\n"));
    // The user's file names igs again and must win over the system's igs.example; it says nothing
    // of rbmc, so system.example stays in force. "muitos" is no number and serves as the bad
    // value.
    QVERIFY(write(user + QStringLiteral("/Vantolo/Vantolo.conf"),
                  "[servidores]\nigs = user.example\nparallel-files = muitos\n[sp3]\nfolder = /dados/sp3\n"));
    // The variables have to be set before the window is created, because that is when the files
    // are looked for.
    qputenv("XDG_CONFIG_DIRS", system.toUtf8());
    qputenv("XDG_CONFIG_HOME", user.toUtf8());
    // Takes the variables away however the test ends; a failing check returns early and would
    // otherwise leave them set for the tests that follow.
    const auto restore = qScopeGuard([] {
        qunsetenv("XDG_CONFIG_DIRS");
        qunsetenv("XDG_CONFIG_HOME");
    });
    m_form = CreateMainWindow();
    QVERIFY(ShowActive(m_form.get()));
    TForm1 &f = *m_form;
    // The message must repeat key and value as written, so that the user can find the place in the
    // file.
    QVERIFY2(Control<QLabel>(f, "BatchProgress")->text().contains(QStringLiteral("parallel-files = \"muitos\"")),
             qPrintable(Control<QLabel>(f, "BatchProgress")->text()));
    QCOMPARE(Control<QLineEdit>(f, "Edit4")->text(), QStringLiteral("/dados/sp3"));
    Control<QLineEdit>(f, "Edit1")->setText(m_temp.filePath(QStringLiteral("out")));
    QTest::mouseClick(Control<QPushButton>(f, "BitBtn1"), Qt::LeftButton);
    // The address field holds the batch's address as soon as the click returns, so the server can
    // be checked without waiting for an answer from it. The name and the port both come from the
    // system's file.
    QVERIFY2(Control<QLineEdit>(f, "Edit2")->text().startsWith(QStringLiteral("ftp://system.example:2121/")), qPrintable(Control<QLineEdit>(f, "Edit2")->text()));
    // The first batch has to be over before the second one is started from the other tab.
    QTRY_VERIFY(!f.isBatchRunning());
    Control<QLineEdit>(f, "Edit4")->setText(m_temp.filePath(QStringLiteral("out")));
    Control<QTabWidget>(f, "PageControl1")->setCurrentWidget(Control<QWidget>(f, "TabSheet3"));
    QTest::mouseClick(Control<QPushButton>(f, "BitBtn6"), Qt::LeftButton);
    QVERIFY2(Control<QLineEdit>(f, "Edit2")->text().startsWith(QStringLiteral("ftp://user.example/")), qPrintable(Control<QLineEdit>(f, "Edit2")->text()));
}

// With a Portuguese locale Qt's own texts are Portuguese; the folder
// chooser keeps its own.
void TestMainWindow::qtTextsInPortuguese()
{
    // The result tells whether Portuguese texts were installed: for an American locale there is
    // nothing to install and it is false.
    QVERIFY(!InstallQtTranslations(QLocale(QLocale::English, QLocale::UnitedStates)));
    QVERIFY(InstallQtTranslations(QLocale(QLocale::Portuguese, QLocale::Brazil)));
    QCoreApplication::processEvents();   // the language change reaches the widgets there are
    // Built after the installation, since a message box takes its button texts when it is created.
    QMessageBox box(QMessageBox::Question, QStringLiteral("Vantolo"), QStringLiteral("?"),
                    QMessageBox::Cancel | QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(box.button(QMessageBox::Cancel)->text(), QStringLiteral("Cancelar"));
    QCOMPARE(box.button(QMessageBox::No)->text().remove(u'&'), QStringLiteral("Não"));
    QStringList texts;
    {
        // The caller owns the menu that createStandardContextMenu() returns, hence the unique_ptr.
        const std::unique_ptr<QMenu> menu(Control<QLineEdit>(*m_form, "Edit1")->createStandardContextMenu());
        // A menu text can carry an ampersand for the access key and, behind a tab, the shortcut:
        // "&Copiar\tCtrl+C" is cut down to "Copiar".
        for (const QAction *action : menu->actions())
            texts << action->text().remove(u'&').section(u'\t', 0, 0);
    }
    QVERIFY2(texts.contains(QStringLiteral("Copiar")) && texts.contains(QStringLiteral("Colar")),
             qPrintable(texts.join(u' ')));

    QString cancel;
    // The button's text is copied while the dialog is open, because the dialog may be gone once
    // the click below returns.
    openChooserAndAnswer([&](SelectDirectoryDialog *dialog) {
        auto *buttons = dialog->findChild<QDialogButtonBox *>();
        cancel = buttons->button(QDialogButtonBox::Cancel)->text();
        buttons->button(QDialogButtonBox::Cancel)->click();
    });
    Control<QPushButton>(*m_form, "Button2")->click();
    // With Qt's texts in Portuguese this button would read "Cancelar" if it were left to Qt;
    // "Cancel" shows that the chooser sets its own.
    QCOMPARE(cancel, QStringLiteral("Cancel"));
}

void TestMainWindow::openChooserAndAnswer(const std::function<void(SelectDirectoryDialog *)> &answer)
{
    WhenModal<SelectDirectoryDialog>(answer);
}

// For use inside an answer, while the chooser is open. Pressing OK need not close it: a missing
// folder or an empty path brings up a message box first, which must have its answer prepared
// before this is called.
static void chooseInDialog(SelectDirectoryDialog *dialog, const QString &path)
{
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Select Directory"));
    dialog->findChild<QLineEdit *>(QStringLiteral("pathEdit"))->setText(path);
    dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
}

void TestMainWindow::folderChooserFillsAllThreeFields()
{
    TForm1 &f = *m_form;
    // Edit3 is left empty, and the first button in the loop is the one beside it. So the first
    // round starts from an empty field, and the texts in the other two show that they are
    // overwritten as well.
    Control<QLineEdit>(f, "Edit1")->setText(QStringLiteral("typed one"));
    Control<QLineEdit>(f, "Edit4")->setText(QStringLiteral("typed three"));
    QString startPath;
    // A field without a whole path: the chooser opens at home; then where
    // the field beside the button points.
    QString expectedStart = QDir::toNativeSeparators(QDir::homePath());
    for (QPushButton *button : Controls<QPushButton>(f, {"Button1", "Button2", "Button3"})) {
        // A different folder for each button, so a field that kept the choice of the round before
        // would be noticed.
        const QString chosen = m_temp.path() + QLatin1Char('/') + button->objectName();
        QVERIFY(QDir().mkpath(chosen));
        openChooserAndAnswer([&](SelectDirectoryDialog *dialog) {
            startPath = dialog->path();
            chooseInDialog(dialog, chosen);
        });
        // Returns when the chooser is closed, so startPath is filled by then.
        button->click();
        // The first round expects the home folder. Since a choice goes into all three fields, the
        // next button's field names the folder chosen last, and the chooser must open there.
        QCOMPARE(startPath, expectedStart);
        for (QLineEdit *field : Controls<QLineEdit>(f, {"Edit1", "Edit3", "Edit4"}))
            QCOMPARE(field->text(), chosen);
        expectedStart = QDir::toNativeSeparators(chosen);
    }
    // A folder named that is gone: the nearest one above it that exists.
    Control<QLineEdit>(f, "Edit1")->setText(m_temp.path() + QStringLiteral("/gone/deeper"));
    openChooserAndAnswer([&](SelectDirectoryDialog *dialog) {
        startPath = dialog->path();
        dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Cancel)->click();
    });
    Control<QPushButton>(f, "Button2")->click();
    // Neither "gone" nor "gone/deeper" exists, so the search goes up two steps and ends at the
    // temporary directory.
    QCOMPARE(startPath, QDir::toNativeSeparators(m_temp.path()));
}

void TestMainWindow::folderChooserCancelChangesNothing()
{
    TForm1 &f = *m_form;
    // Three different contents, one of them empty, so a field that was overwritten or filled from
    // another would show.
    Control<QLineEdit>(f, "Edit1")->setText(QStringLiteral("one"));
    Control<QLineEdit>(f, "Edit3")->setText(QStringLiteral("two"));
    Control<QLineEdit>(f, "Edit4")->setText(QString());
    openChooserAndAnswer([](SelectDirectoryDialog *dialog) {
        dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Cancel)->click();
    });
    Control<QPushButton>(f, "Button2")->click();
    QCOMPARE(Control<QLineEdit>(f, "Edit1")->text(), QStringLiteral("one"));
    QCOMPARE(Control<QLineEdit>(f, "Edit3")->text(), QStringLiteral("two"));
    QCOMPARE(Control<QLineEdit>(f, "Edit4")->text(), QString());
}

void TestMainWindow::folderChooserAsksBeforeCreating()
{
    TForm1 &f = *m_form;
    // Three levels that do not exist yet, so one Yes must create the whole path and not just its
    // last folder.
    const QString missing = m_temp.path() + QStringLiteral("/new/deeper/folder");
    QString firstQuestion;
    bool stillOpenAfterNo = false;
    openChooserAndAnswer([&](SelectDirectoryDialog *dialog) {
        // Prepared before OK is pressed at the end of this answer, as that press opens the
        // question and waits for it. The dialog's pointer is captured by value: it is a parameter
        // of the outer answer, which may have returned when the timer below fires.
        WhenModal<QMessageBox>([&, dialog](QMessageBox *box) {
            firstQuestion = box->text();
            box->button(QMessageBox::No)->click();
            // The check is put off for 50 ms, until the question has closed and the chooser is on
            // its own again. After No it must still be open with the path as typed; then OK is
            // pressed once more, this time with Yes ready.
            QTimer::singleShot(50, dialog, [&, dialog] {
                stillOpenAfterNo = dialog->isVisible() && dialog->path() == missing;
                AnswerMessageBox(QMessageBox::Yes);
                dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
            });
        });
        chooseInDialog(dialog, missing);
    });
    Control<QPushButton>(f, "Button3")->click();
    QCOMPARE(firstQuestion, QStringLiteral("The specified directory does not exist. Create it?"));
    QVERIFY(stillOpenAfterNo);
    // The click on Button3 returns once the second round is through, so the folder and the fields
    // can be checked straight away.
    QVERIFY(QFileInfo(missing).isDir());
    QCOMPARE(Control<QLineEdit>(f, "Edit1")->text(), missing);
    QCOMPARE(Control<QLineEdit>(f, "Edit3")->text(), missing);
    QCOMPARE(Control<QLineEdit>(f, "Edit4")->text(), missing);
}

void TestMainWindow::folderChooserEmptyPathIsAnError()
{
    TForm1 &f = *m_form;
    Control<QLineEdit>(f, "Edit1")->setText(QStringLiteral("kept"));
    QString message, caption;
    openChooserAndAnswer([&](SelectDirectoryDialog *dialog) {
        // Set up before the empty path is confirmed, since the error box opens during that very
        // click.
        AnswerMessageBox(QMessageBox::Ok, &message, &caption);
        chooseInDialog(dialog, QString());
    });
    Control<QPushButton>(f, "Button2")->click();
    QCOMPARE(message, QStringLiteral("Unable to create directory"));
    QCOMPARE(caption, QStringLiteral("Vantolo"));
    // The error must leave the fields alone: the text in Edit1 stays and Edit3 is still empty.
    QCOMPARE(Control<QLineEdit>(f, "Edit1")->text(), QStringLiteral("kept"));
    QVERIFY(Control<QLineEdit>(f, "Edit3")->text().isEmpty());
}

void TestMainWindow::escapingErrorShowsErrorBox()
{
    QString message, caption;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // The box is open while this runs and may be gone afterwards, so text, title and icon are
    // copied before OK closes it.
    WhenModal<QMessageBox>([&](QMessageBox *box) {
        message = box->text();
        caption = box->windowTitle();
        icon = box->icon();
        box->button(QMessageBox::Ok)->click();
    });
    bool ranOn = false;
    // RunHandler must catch the exception and report it: the error box belongs to it, and the call
    // returns normally after OK.
    RunHandler(m_form.get(), [&] {
        throw AppError(QStringLiteral("falhou"));
        ranOn = true;
    });
    QCOMPARE(message, QStringLiteral("falhou"));
    QCOMPARE(caption, QStringLiteral("Vantolo"));
    QCOMPARE(icon, QMessageBox::Critical);
    QVERIFY(!ranOn);

    // A silent abort reports nothing: no box opens.
    bool boxSeen = false;
    // The box is closed if one does appear, since it would otherwise block the test; boxSeen then
    // records the failure.
    WhenModal<QMessageBox>([&](QMessageBox *box) { boxSeen = true; box->close(); }, 500);
    RunHandler(m_form.get(), [] { throw SilentAbort{}; });
    // Longer than the 500 passed to WhenModal, so a box that opens with some delay is noticed too.
    QTest::qWait(600);
    QVERIFY(!boxSeen);
    QVERIFY(m_form->isVisible());
}

void TestMainWindow::siteLinkOpensDefaultBrowser()
{
    UrlRecorder recorder;
    // From here on openUrl() hands https addresses to the recorder, so no real browser starts.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &recorder, "open");
    TForm1 &f = *m_form;
    QTest::mouseClick(Control<QLabel>(f, "Label21"), Qt::LeftButton);
    // Taken back before the checks: a failing one leaves the function, and the handler would go on
    // pointing at a recorder that no longer exists.
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QCOMPARE(recorder.opened, QList<QUrl>{QUrl(QStringLiteral("https://vantolo.example.org/"))});
    QVERIFY(PaneProbe::requestedAddress(f).isEmpty());   // never in the pane
    QCOMPARE(Control<QLineEdit>(f, "Edit2")->text(), QStringLiteral("http://"));
}

void TestMainWindow::logAppendsAfterTypedText()
{
    TForm1 &f = *m_form;
    Control<QPlainTextEdit>(f, "RichEdit1")->setFocus();
    // The cursor is placed at the very beginning, so the typed note ends up before the heading and
    // the cursor stays in the middle of the text.
    Control<QPlainTextEdit>(f, "RichEdit1")->moveCursor(QTextCursor::Start);
    QTest::keyClicks(Control<QPlainTextEdit>(f, "RichEdit1"), QStringLiteral("nota "));
    f.appendLog(StartLogLine(QStringLiteral("x")));
    // The log line must come at the end as a line of its own. Had it gone in at the cursor, it
    // would stand between "nota " and "Processamento:".
    QCOMPARE(Control<QPlainTextEdit>(f, "RichEdit1")->toPlainText(), QStringLiteral("nota Processamento:\n") + StartLogLine(QStringLiteral("x")));
}

VANTOLO_GUI_TEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
