/*
 * Builds the main window at fixed pixel places, wires its controls to handlers and carries a
 * download from a click to its summary. A click handler gathers its tab's fields into a
 * JobRequest, PlanJob makes a job of it, and runDownloadJobs checks the destination, locks the
 * folder and hands the jobs to the DownloadRun, whose signals feed the log, the progress strip and
 * the list of arrived files. The disabled PageControl1, m_folderLock and m_afterRun form one
 * state, undone together when a run ends, is refused or is given up while waiting. Handlers run
 * inside RunHandler and fail by throwing. The browser pane is loaded late, after the window is
 * first exposed.
 */
#include "gui/mainwindow/TForm1.h"
#include "gui/mainwindow/SessionTab.h"
#include "gui/mainwindow/WidgetPlacement.h"

#include "gui/mainwindow/DatePicker.h"
#include "gui/mainwindow/ErrorReporting.h"
#include "gui/mainwindow/MaskEdit.h"
#include "gui/mainwindow/RadioGroup.h"
#include "gui/mainwindow/SelectDirectoryDialog.h"
#include "gui/mainwindow/StationTools.h"
#include "core/settings/ConfigFile.h"
#include "core/stations/DayAvailability.h"
#include "core/stations/StationCatalog.h"
#include "core/downloads/DestinationFolder.h"
#include "core/downloads/DownloadRun.h"
#include "core/downloads/FolderLock.h"
#include "core/downloads/JobPlanner.h"
#include "core/files/WholeFileRecord.h"
#include "core/transfer/TransferService.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDateTimeEdit>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScrollBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <algorithm>
#include <limits>

// Q_INIT_RESOURCE declares a function of the global namespace, so it cannot be expanded inside a
// namespace; that is why this stands outside the anonymous one below. It has to run before the
// first ":/icons/" path is used.
static void initResources()
{
    Q_INIT_RESOURCE(vantolo);
}

namespace {

// The layout names the Windows fonts; these free fonts have the same metrics.
void installFontSubstitutes()
{
    // Qt consults a substitution when the named family is not installed, so a machine that has the
    // real font keeps using it.
    QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"));
    QFont::insertSubstitution(QStringLiteral("Arial"), QStringLiteral("Liberation Sans"));
    QFont::insertSubstitution(QStringLiteral("Arial Narrow"), QStringLiteral("Liberation Sans Narrow"));
    QFont::insertSubstitution(QStringLiteral("Calibri"), QStringLiteral("Carlito"));
}

QFont pixelFont(const QString &family, int pixels, bool bold = false)
{
    QFont font(family);
    // Sized in pixels because the layout is in pixels too: a point size would grow with the
    // screen's DPI and the text would leave its fixed boxes.
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}


// Shared by the unpack boxes of the first and third tabs, so that both make the same promise.
QString UnpackToolTip()
{
    return QStringLiteral("Depois de baixar, grava ao lado de cada arquivo o que ele contém, até o RINEX:\n"
                          "o conteúdo do zip, o arquivo sem .Z ou .gz, e o Hatanaka (.d, .crx)\n"
                          "descomprimido em RINEX (.o, .rnx). O arquivo baixado é mantido.");
}

QLabel *label(QWidget *parent, const char *name, const QString &text, int left, int top)
{
    auto *widget = new QLabel(text, parent);
    widget->setObjectName(QLatin1String(name));
    widget->move(left, top);
    widget->adjustSize();   // labels size themselves to their text
    return widget;
}

QLabel *grayLabel(QWidget *parent, const char *name, const QString &text, int left, int top, const QFont &font)
{
    auto *widget = new QLabel(text, parent);
    widget->setObjectName(QLatin1String(name));
    widget->setFont(font);
    widget->setStyleSheet(QStringLiteral("color: rgb(128, 128, 128);"));
    widget->move(left, top);
    // Comes after the font is set: the size is worked out from the text in the font the label has
    // at this moment.
    widget->adjustSize();
    return widget;
}

QLabel *image(QWidget *parent, const char *name, const QString &icon, int left, int top)
{
    // The box is 33 pixels wide and high and the picture 32, aligned to the top left, so the spare
    // pixel falls at the right and bottom.
    auto *widget = placed(new QLabel(parent), name, left, top, 33, 33);
    widget->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    widget->setPixmap(QIcon(icon).pixmap(32, 32));
    return widget;
}

QLineEdit *maskEdit(QWidget *parent, const char *name, const QString &mask, int left, int top, int width)
{
    return placed(new MaskEdit(mask, parent), name, left, top, width, 21);
}

QListWidget *checkListBox(QWidget *parent, const char *name, const QStringList &items,
                          int left, int top, int width, int height)
{
    auto *list = placed(new QListWidget(parent), name, left, top, width, height);
    list->setFont(pixelFont(QStringLiteral("Calibri"), 13));
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setUniformItemSizes(true);
    for (const QString &text : items) {
        // Constructing the item with the list as its parent appends it and gives the list its
        // ownership; nothing here deletes it.
        auto *item = new QListWidgetItem(text, list);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        // Needed for the box to be drawn: the checkable flag alone shows none until the item has a
        // check state.
        item->setCheckState(Qt::Unchecked);
        // Just the height counts here. At 15 pixels a row, a list 169 pixels high shows about
        // eleven stations at once.
        item->setSizeHint(QSize(0, 15));
    }
    return list;
}

QPushButton *bitmapButton(QWidget *parent, const char *name, const QString &text, const QString &icon,
                          int left, int top, int width, int height)
{
    auto *button = placed(new QPushButton(text, parent), name, left, top, width, height);
    // An empty icon name gives a button with text alone, and its icon size is then left at the
    // style's default.
    if (!icon.isEmpty()) {
        button->setIcon(QIcon(icon));
        button->setIconSize(QSize(16, 16));
    }
    return button;
}

QToolButton *speedButton(QWidget *parent, const char *name, const QString &hint, const QString &icon, int left)
{
    auto *button = placed(new QToolButton(parent), name, left, 16, 23, 22);
    button->setAutoRaise(true);
    // Without this a click on a navigation button would take the keyboard focus away from the
    // address field or the pane.
    button->setFocusPolicy(Qt::NoFocus);
    button->setToolTip(hint);
    button->setIcon(QIcon(icon));
    button->setIconSize(QSize(16, 16));
    return button;
}

QDateTimeEdit *datePicker(QWidget *parent, const char *name, int left, int top, int width)
{
    auto *picker = placed(new DatePicker(QDate::currentDate(), parent),
                         name, left, top, width, 21);
    picker->setCalendarPopup(true);
    // The user's short date format, with the year in full so that typed dates stay unambiguous.
    QString format = QLocale().dateFormat(QLocale::ShortFormat);
    // A format such as "dd/MM/yy" becomes "dd/MM/yyyy". The test comes first because the
    // replacement works on pairs: a format that already has "yyyy" would end up with eight
    // letters.
    if (!format.contains(QLatin1String("yyyy")))
        format.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    picker->setDisplayFormat(format);
    return picker;
}

} // namespace

// The steps depend on one another. The controls exist before anything is connected to them, the
// DownloadRun before connectRun, and the tab order before the station tools, which place their own
// controls behind DateTimePicker1 and Button1. The session tab comes after the station tools
// because it is given a reference to them. FormCreate is last, when the signals it sets off
// already have their receivers.
TForm1::TForm1(const AppSettings &settings, QWidget *parent)
    : QMainWindow(parent)
    , m_settings(settings)
    , m_transfers(std::make_unique<TransferService>(settings.fetch))
{
    initResources();
    installFontSubstitutes();

    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Vantolo"));
    setWindowIcon(QIcon(QStringLiteral(":/icons/vantolo")));
    setFont(pixelFont(QStringLiteral("MS Sans Serif"), 11));

    createControls();
    m_run = std::make_unique<DownloadRun>(*m_transfers);
    connectRun();
    m_folderRetry = new QTimer(this);
    m_folderRetry->setInterval(500);
    connect(m_folderRetry, &QTimer::timeout, this, [this] {
        // The lock object lives from the start of a download to its end, so without one there is
        // nothing to retry.
        if (!m_folderLock)
            return;
        // A failed try has two meanings. With an empty problem() another run holds the folder and
        // the timer goes on asking; with a text the folder cannot be locked at all, and the wait
        // is given up with its reason in the log.
        if (!m_folderLock->tryLock()) {
            if (const QString problem = m_folderLock->problem(); !problem.isEmpty()) {
                appendLog(QStringLiteral("O download não pôde começar: %1").arg(problem));
                stopWaitingForFolder();
            }
            return;
        }
        m_folderRetry->stop();
        // The timer runs only while m_jobsWaitingForFolder holds a value, which is what makes the
        // dereference valid. Taking the jobs out ends the waiting state before the run begins, so
        // isBatchRunning then depends on the run alone.
        const QList<DownloadJob> jobs = *std::exchange(m_jobsWaitingForFolder, std::nullopt);
        // startRun throws when the run is refused. This is a timer callback, and an exception must
        // not travel through Qt's event loop, so it goes through RunHandler like a click.
        RunHandler(this, [this, &jobs] { startRun(jobs); });
    });
    setTabOrder();
    connectHandlers();
    createStationTools();
    createSessionTab();

    resize(kClientSize);
    move(271, 101);

    FormCreate();
}

void TForm1::createStationTools()
{
    // The tools know the window through these callbacks alone. They capture the window itself and
    // read its controls when called, so an answer reflects the fields as they are then, not as
    // they were at construction.
    StationToolsHost host;
    host.window = this;
    host.dailyList = CheckListBox1;
    host.sheetsList = CheckListBox2;
    host.dailyTabAfter = DateTimePicker1;
    host.sheetsTabAfter = Button1;
    host.dailyChoice = [this] {
        return DailyFileChoice{DateOfYearAndDay(MaskEdit2->text(), MaskEdit1->text()),
                               DailyProduct(Rinex3CheckBox->isChecked())};
    };
    // Disabling PageControl1 is the tab lock itself, so its enabled state answers the question
    // without a second flag to keep in step.
    host.listsTakeInput = [this] { return PageControl1->isEnabled(); };
    host.log = [this](const QString &line) { appendLog(line); };
    host.tell = [this](const QString &text) { showMessage(text); };
    host.confirm = [this](const QString &question) { return askYesNo(question); };
    host.paneAddress = [this] { return Edit2->text(); };
    host.showInPane = [this](const QString &address) { showInPane(address); };
    // pane() loads the browser when there is none. A mere redraw must not cause that, so the
    // callback asks hasPane() first, and reloadPane does the same.
    host.redrawPane = [this](const QString &address) {
        if (hasPane())
            navigatePane(address);
    };
    host.reloadPane = [this] {
        if (hasPane())
            pane().reload();
    };
    m_stations = std::make_unique<StationTools>(std::move(host), *m_transfers, m_settings);
    // textChanged, not textEdited: the day also changes when code fills the fields from the picker
    // or clears them, and the marks on the stations must follow that too.
    connect(MaskEdit1, &QLineEdit::textChanged, m_stations.get(), &StationTools::dailyChoiceChanged);
    connect(MaskEdit2, &QLineEdit::textChanged, m_stations.get(), &StationTools::dailyChoiceChanged);
    // Which stations have data depends on the file asked for.
    connect(Rinex3CheckBox, &QCheckBox::toggled, m_stations.get(), &StationTools::dailyChoiceChanged);
}

// Anything but a press of Yes counts as no. No is the default button, so a hasty Enter declines.
bool TForm1::askYesNo(const QString &question)
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("Vantolo"), question, QMessageBox::Yes | QMessageBox::No, this);
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

void TForm1::createSessionTab()
{
    SessionTabHost host;
    host.window = this;
    host.tabs = PageControl1;
    host.firstTabFolder = [this] { return Edit1->text(); };
    // m_panel1 has no picker until createTab1 has filled it; until then the answer is an invalid
    // date.
    host.firstTabDate = [this] { return m_panel1.picker ? m_panel1.chosenDay() : QDate(); };
    host.chooseFolder = [this](const QString &fieldText, QString *folder) { return chooseFolder(fieldText, folder); };
    host.batchRunning = [this] { return isBatchRunning(); };
    host.checkDownloadsAllowed = [this] { checkDownloadsAllowed(); };
    host.log = [this](const QString &line) { appendLog(line); };
    host.repaintLog = [this] { repaintLog(); };
    host.tell = [this](const QString &text) { showMessage(text); };
    host.confirm = [this](const QString &question) { return askYesNo(question); };
    // The empty pane address means that a session's run leaves the address field and the pane
    // alone when it starts, and that the change to another archive's folder at its end does not
    // apply either.
    host.runJobs = [this](QList<DownloadJob> jobs, const QString &destination, AfterRun after) {
        runDownloadJobs(std::move(jobs), destination, QString(), std::move(after));
    };
    m_session = std::make_unique<SessionTab>(std::move(host), *m_transfers, m_settings, *m_stations);
}

TForm1::~TForm1()
{
    // Child objects die after the members: those that use the transfer service go first.
    m_run.reset();
    // The session tab holds a reference to the station tools, so it goes before them.
    m_session.reset();
    m_stations.reset();
    // The pane must be asked for its widget while it still exists. The widget is then deleted by
    // hand, because as a child of the client area it would otherwise live on until after
    // m_transfers has been destroyed. Without a pane this deletes a null pointer, which does
    // nothing.
    QWidget *view = m_pane ? m_pane->widget() : nullptr;
    m_pane.reset();
    delete view;
}

// windowHandle() is null until the native window exists, hence the test. Showing the window again
// before the pane is there does not double the filter, as Qt keeps one entry for it. After a
// failed load a later show arms the filter again, and with it another try.
void TForm1::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Loading the browser engine takes longer than showing the window: it
    // waits until the window has been exposed, and so drawn, once.
    if (!m_pane && windowHandle())
        windowHandle()->installEventFilter(this);
}

LoadedPane *TForm1::loadPane(QString *error)
{
    if (m_pane)
        return m_pane.get();
    // CreateBrowserPane is handed a place for its reason in either case; a caller that passes
    // null, as the load after the first exposure does, lets the text go.
    QString reason;
    m_pane = CreateBrowserPane(m_client, *m_transfers, error ? error : &reason);
    if (!m_pane)
        return nullptr;
    QWidget *view = m_pane->widget();
    placed(view, "WebBrowser1", 320, 40, 497, 441);
    m_stations->attachPane(*m_pane);
    // The view was just placed at its design position. This moves it to where it belongs in the
    // window's present size, and shortens it if the list of arrived files is on screen.
    layoutGrowingControls();
    QWidget::setTabOrder(view, PageControl1);
    // A child added to a parent that is already visible stays hidden until it is shown explicitly.
    view->show();
    return m_pane.get();
}

// Loads the browser at need and throws when that fails, so a handler can use the reference without
// a test. Code that must neither throw nor start the browser tests m_pane or hasPane() instead.
LoadedPane &TForm1::pane()
{
    QString error;
    LoadedPane *loaded = loadPane(&error);
    if (!loaded)
        throw AppError(QStringLiteral("O navegador não pôde ser carregado: %1").arg(error));
    return *loaded;
}

void TForm1::closeEvent(QCloseEvent *event)
{
    saveChoices();
    // Comes before the test of the run: a wait left in place could still start its jobs from the
    // timer while the window closes.
    stopWaitingForFolder();
    // Closing ends the program at once: the transfer under way is stopped and
    // its partial file removed.
    if (m_run->isRunning()) {
        m_run->cancel();
        // The wait has a limit, so a transfer that does not stop promptly cannot keep the window
        // open.
        m_run->waitForFinished(1000);
    }
    QMainWindow::closeEvent(event);
}

void TForm1::createControls()
{
    m_scrollArea = new QScrollArea(this);
    m_scrollArea->setObjectName(QStringLiteral("ClientArea"));
    m_scrollArea->setFrameShape(QFrame::NoFrame);
    // The client area grows with the window, but its minimum size stays kClientSize: in a smaller
    // window the scroll area shows scroll bars instead of squeezing the fixed layout.
    m_scrollArea->setWidgetResizable(true);
    m_scrollArea->setBackgroundRole(QPalette::Button);
    m_client = new QWidget;
    m_client->setObjectName(QStringLiteral("Client"));
    m_client->setMinimumSize(kClientSize);
    m_client->resize(kClientSize);
    // Resizes of the client area reach eventFilter this way, which then calls
    // layoutGrowingControls.
    m_client->installEventFilter(this);
    m_scrollArea->setWidget(m_client);
    setCentralWidget(m_scrollArea);

    QWidget *client = m_client;
    Edit2 = placed(new QLineEdit(QStringLiteral("http://"), client), "Edit2", 320, 16, 393, 21);
    SpeedButton1 = speedButton(client, "SpeedButton1", QStringLiteral("Navegar"), QStringLiteral(":/icons/go"), 720);
    SpeedButton2 = speedButton(client, "SpeedButton2", QStringLiteral("Voltar"), QStringLiteral(":/icons/back"), 744);
    SpeedButton3 = speedButton(client, "SpeedButton3", QStringLiteral("Atualizar"), QStringLiteral(":/icons/reload"), 768);
    SpeedButton4 = speedButton(client, "SpeedButton4", QStringLiteral("Parar"), QStringLiteral(":/icons/stop"), 792);
    // WebBrowser1 (320, 40, 497 x 441) comes with the pane, after the first show.

    PageControl1 = placed(new QTabWidget(client), "PageControl1", 8, 16, 305, 361);
    TabSheet1 = new QWidget;
    TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
    TabSheet2 = new QWidget;
    TabSheet2->setObjectName(QStringLiteral("TabSheet2"));
    TabSheet3 = new QWidget;
    TabSheet3->setObjectName(QStringLiteral("TabSheet3"));
    PageControl1->addTab(TabSheet1, QStringLiteral("Dados RBMC    "));
    PageControl1->addTab(TabSheet2, QStringLiteral("Descritivos RBMC   "));
    PageControl1->addTab(TabSheet3, QStringLiteral("SP3"));
    createTab1(TabSheet1);
    createTab2(TabSheet2);
    createTab3(TabSheet3);
    PageControl1->setCurrentIndex(0);

    RichEdit1 = placed(new QPlainTextEdit(client), "RichEdit1", 8, 384, 305, 97);
    RichEdit1->setFont(pixelFont(QStringLiteral("Calibri"), 11));
    RichEdit1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    RichEdit1->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    RichEdit1->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    RichEdit1->setPlainText(QStringLiteral("Processamento:"));
    // Only the user's own scrolling stops the log from following new lines.
    // New lines, and a new width that wraps them anew, change the range.
    connect(RichEdit1->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { keepLogFollowing(); });
    connect(RichEdit1->verticalScrollBar(), &QScrollBar::actionTriggered, this, [this] {
        // The scroll bar announces an action before its value has changed. Queued, the test reads
        // the new value: scrolling up stops the following, and scrolling back down to the end
        // resumes it.
        QTimer::singleShot(0, this, [this] {
            const QScrollBar *bar = RichEdit1->verticalScrollBar();
            m_logFollows = bar->value() >= bar->maximum();
        });
    });

    // Under the pane once a run has ended: what arrived, and its folder.
    ArrivedList = placed(new QListWidget(client), "ArrivedList", 320, 392, 401, 89);
    ArrivedList->setFont(pixelFont(QStringLiteral("Calibri"), 12));
    ArrivedList->hide();
    OpenFolderButton = bitmapButton(client, "OpenFolderButton", QStringLiteral("Abrir pasta"), {}, 728, 392, 89, 25);
    OpenFolderButton->setToolTip(QStringLiteral("Abre a pasta onde os arquivos foram salvos"));
    OpenFolderButton->hide();
    CloseArrivedButton = bitmapButton(client, "CloseArrivedButton", QStringLiteral("Fechar lista"), {}, 728, 424, 89, 25);
    CloseArrivedButton->hide();
    connect(OpenFolderButton, &QPushButton::clicked, this, [this] {
        // The folder is read at the click, so the button opens the destination of the latest run
        // even if the field on the tab has been edited since.
        QDesktopServices::openUrl(QUrl::fromLocalFile(m_runDestination));
    });
    connect(CloseArrivedButton, &QPushButton::clicked, this, [this] { hideArrived(); });

    createCreditsStrip(client);
}

void TForm1::createTab1(QWidget *page)
{
    Label1 = label(page, "Label1", QStringLiteral("Dias"), 16, 112);
    Label2 = label(page, "Label2", QStringLiteral("Ano"), 64, 112);
    Label3 = label(page, "Label3", QStringLiteral("Data"), 16, 168);
    Label4 = label(page, "Label4", QStringLiteral("Estações"), 168, 24);
    Label5 = label(page, "Label5", QStringLiteral("Salvar no diretório:"), 16, 232);
    RadioGroup1 = placed(new RadioGroup(QStringLiteral("Tipo de Data  "),
                                       {QStringLiteral("Dias Corrido"), QStringLiteral("Data Gregoriana")}, 1, page),
                        "RadioGroup1", 16, 24, 121, 73);
    // MaskEdit1 takes the day of the year in three digits and MaskEdit2 the year in four. Calls
    // that use both pass the year first, and so MaskEdit2 before MaskEdit1.
    MaskEdit1 = maskEdit(page, "MaskEdit1", QStringLiteral("999;_"), 16, 128, 41);
    MaskEdit2 = maskEdit(page, "MaskEdit2", QStringLiteral("9999;_"), 64, 128, 41);
    CheckListBox1 = checkListBox(page, "CheckListBox1", StationCodes(), 168, 40, 113, 169);
    Edit1 = placed(new QLineEdit(page), "Edit1", 16, 248, 241, 21);
    Button2 = placed(new QPushButton(QStringLiteral("..."), page), "Button2", 264, 248, 17, 17);
    BitBtn1 = bitmapButton(page, "BitBtn1", QStringLiteral("Baixar dados"), QStringLiteral(":/icons/download"), 16, 296, 105, 25);
    BitBtn2 = bitmapButton(page, "BitBtn2", QStringLiteral("Limpar"), QStringLiteral(":/icons/clear"), 128, 296, 105, 25);
    DateTimePicker1 = datePicker(page, "DateTimePicker1", 16, 184, 113);
    // Copies the pointers, so the seven controls must have been created above. The third tab
    // passes three fields more, for the dates it derives; this tab has none.
    m_panel1 = DatePanel{RadioGroup1, Label1, Label2, MaskEdit1, MaskEdit2, Label3, DateTimePicker1};
    // In the free strip between the folder field and the buttons.
    Rinex3CheckBox = placed(new QCheckBox(QStringLiteral("RINEX 3"), page), "Rinex3CheckBox", 16, 274, 81, 17);
    Rinex3CheckBox->setToolTip(QStringLiteral("Baixa o arquivo diário RINEX 3 de cada estação (SSSS00BRA_R_…_MO.crx.gz)\n"
                                         "em vez do zip RINEX 2; só as estações com receptor multi-GNSS o têm."));
    UnpackDailyFilesCheckBox = placed(new QCheckBox(QStringLiteral("Descompactar"), page), "UnpackDailyFilesCheckBox", 104, 274, 105, 17);
    UnpackDailyFilesCheckBox->setToolTip(UnpackToolTip());
}

void TForm1::createTab2(QWidget *page)
{
    Label6 = label(page, "Label6", QStringLiteral("Descritivo Estações"), 16, 24);
    Label7 = label(page, "Label7", QStringLiteral("RBMC"), 160, 24);
    Label8 = label(page, "Label8", QStringLiteral("Salvar no diretório:"), 16, 264);
    QStringList upperCodes;
    // The same codes as on the first tab, in upper case. checkedStations returns the text of the
    // rows, so a job from this tab gets its codes in upper case.
    for (const QString &code : StationCodes())
        upperCodes << code.toUpper();
    CheckListBox2 = checkListBox(page, "CheckListBox2", upperCodes, 16, 40, 113, 169);
    CheckListBox3 = checkListBox(page, "CheckListBox3", ListTexts(ProductList::MapsList), 160, 40, 121, 57);
    BitBtn3 = bitmapButton(page, "BitBtn3", QStringLiteral("Baixar Descritivos"), {}, 16, 216, 113, 25);
    BitBtn4 = bitmapButton(page, "BitBtn4", QStringLiteral("Baixar informações"), {}, 160, 104, 121, 25);
    BitBtn5 = bitmapButton(page, "BitBtn5", QStringLiteral("Limpar"), QStringLiteral(":/icons/clear"), 160, 216, 121, 25);
    Edit3 = placed(new QLineEdit(page), "Edit3", 16, 280, 241, 21);
    Button1 = placed(new QPushButton(QStringLiteral("..."), page), "Button1", 264, 280, 17, 17);
}

void TForm1::createTab3(QWidget *page)
{
    Label9 = label(page, "Label9", QStringLiteral("Dias"), 16, 104);
    Label10 = label(page, "Label10", QStringLiteral("Ano"), 64, 104);
    Label11 = label(page, "Label11", QStringLiteral("Data"), 16, 152);
    Label12 = label(page, "Label12", QStringLiteral("Salvar no diretório:"), 16, 248);
    Label13 = label(page, "Label13", QStringLiteral("Data Juliana"), 144, 112);
    Label14 = label(page, "Label14", QStringLiteral("Semana GPS"), 144, 160);
    Label15 = label(page, "Label15", QStringLiteral("Número Semana GPS"), 144, 200);
    RadioGroup2 = placed(new RadioGroup(QStringLiteral("Tipo de Data  "),
                                       {QStringLiteral("Dias Corrido"), QStringLiteral("Data Gregoriana")}, 1, page),
                        "RadioGroup2", 8, 16, 119, 73);
    MaskEdit3 = maskEdit(page, "MaskEdit3", QStringLiteral("999;_"), 16, 120, 40);
    MaskEdit4 = maskEdit(page, "MaskEdit4", QStringLiteral("9999;_"), 64, 120, 41);
    DateTimePicker2 = datePicker(page, "DateTimePicker2", 16, 168, 105);
    Edit4 = placed(new QLineEdit(page), "Edit4", 16, 264, 241, 21);
    Button3 = placed(new QPushButton(QStringLiteral("..."), page), "Button3", 264, 264, 17, 17);
    BitBtn6 = bitmapButton(page, "BitBtn6", QStringLiteral("Baixar dados"), QStringLiteral(":/icons/download"), 16, 296, 105, 25);
    BitBtn7 = bitmapButton(page, "BitBtn7", QStringLiteral("Limpar"), QStringLiteral(":/icons/clear"), 128, 296, 105, 25);
    CheckListBox4 = checkListBox(page, "CheckListBox4", ListTexts(ProductList::Sp3TabList), 160, 16, 113, 81);
    const QList<ProductId> sp3Products = ProductsIn(ProductList::Sp3TabList);
    // Row i of the list stands for product i of the same ProductList, and checkedProducts relies
    // on that pairing as well. Sorting the list or inserting rows would make a check mark choose
    // another product.
    for (int i = 0; i < CheckListBox4->count() && i < sp3Products.size(); ++i)
        CheckListBox4->item(i)->setToolTip(Product(sp3Products[i]).label);
    Edit5 = placed(new QLineEdit(page), "Edit5", 144, 128, 121, 21);
    Edit6 = placed(new QLineEdit(page), "Edit6", 144, 176, 121, 21);
    Edit7 = placed(new QLineEdit(page), "Edit7", 144, 216, 121, 21);
    // The three further fields are the Julian date, the GPS week and the GPS week number, which
    // BitBtn6Click reads back to find the day.
    m_panel3 = DatePanel{RadioGroup2, Label9, Label10, MaskEdit3, MaskEdit4, Label11, DateTimePicker2, Edit5, Edit6, Edit7};
    // Under the date picker, where the date panel leaves room.
    UnpackSp3CheckBox = placed(new QCheckBox(QStringLiteral("Descompactar"), page), "UnpackSp3CheckBox", 16, 216, 113, 17);
    UnpackSp3CheckBox->setToolTip(UnpackToolTip());
    // Precise point positioning needs the clocks beside the orbits.
    ClockFilesCheckBox = placed(new QCheckBox(ListTexts(ProductList::ClockBox).value(0), page), "ClockFilesCheckBox",
                                160, 97, 113, 15);
    ClockFilesCheckBox->setToolTip(QStringLiteral("Baixa também os relógios dos satélites do IGS do dia: os finais de "
                                                  "30 s,\nou os rápidos quando os finais ainda não saíram."));
}

// The places given here are repeated in the table of layoutGrowingControls, which sets them again
// at each layout. A change made in one spot alone is lost, or jumps, at the next resize.
void TForm1::createCreditsStrip(QWidget *client)
{
    Image1 = image(client, "Image1", QStringLiteral(":/icons/vantolo"), 8, 496);
    Label16 = grayLabel(client, "Label16", QStringLiteral("Vantolo"), 48, 488, pixelFont(QStringLiteral("Arial Narrow"), 13, true));
    Label17 = grayLabel(client, "Label17", QStringLiteral("versão 2016"), 48, 504, pixelFont(QStringLiteral("Arial Narrow"), 12, true));
    Label21 = grayLabel(client, "Label21", m_settings.siteUrl, 48, 520, pixelFont(QStringLiteral("Arial"), 11));
    Label21->setCursor(Qt::PointingHandCursor);
    Image2 = image(client, "Image2", QStringLiteral(":/icons/survey"), 576, 496);
    const QFont creditsFont = pixelFont(QStringLiteral("Calibri"), 11);
    Label18 = grayLabel(client, "Label18", QStringLiteral("Créditos: Equipe Vantolo"), 626, 493, creditsFont);
    Label20 = grayLabel(client, "Label20", QStringLiteral("Comunidade de Software Livre"), 624, 504, creditsFont);
    Label19 = grayLabel(client, "Label19", QStringLiteral("Geodésia e Cartografia"), 616, 515, creditsFont);
    Image3 = image(client, "Image3", QStringLiteral(":/icons/network"), 784, 496);

    // The middle of the strip shows a running batch's progress.
    BatchProgressLabel = placed(new QLabel(client), "BatchProgress", 168, 490, 400, 42);
    BatchProgressLabel->setFont(pixelFont(QStringLiteral("Calibri"), 11));
    BatchProgressLabel->setAlignment(Qt::AlignCenter);
    BatchProgressLabel->setWordWrap(true);
    BatchProgressLabel->hide();
    // Over the top of the strip's middle while a run lasts; the text goes under it.
    BatchProgressBar = placed(new QProgressBar(client), "BatchProgressBar", 168, 490, 400, 16);
    BatchProgressBar->setFont(pixelFont(QStringLiteral("Calibri"), 11));
    BatchProgressBar->setTextVisible(true);
    BatchProgressBar->setAlignment(Qt::AlignCenter);
    BatchProgressBar->hide();
}

void TForm1::setTabOrder()
{
    // WebBrowser1 goes before PageControl1 when the pane exists.
    const QList<QWidget *> order{
        PageControl1,
        RadioGroup1, MaskEdit1, MaskEdit2, CheckListBox1, Edit1, Button2, BitBtn1, BitBtn2, DateTimePicker1,
        Rinex3CheckBox, UnpackDailyFilesCheckBox,
        CheckListBox2, CheckListBox3, BitBtn3, BitBtn4, BitBtn5, Edit3, Button1,
        RadioGroup2, MaskEdit3, MaskEdit4, DateTimePicker2, Edit4, Button3, BitBtn6, BitBtn7, CheckListBox4,
        Edit5, Edit6, Edit7, UnpackSp3CheckBox, ClockFilesCheckBox,
        Edit2, RichEdit1};
    // Each call puts the second widget right behind the first, so the chain has to be built from
    // front to back: (1, 2), then (2, 3), and so on.
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order.at(i - 1), order.at(i));
}

// Adapts a handler without arguments to whatever the signal carries; an index, a date or a text is
// dropped, and the handler reads the controls itself. The window is the connection's context
// object, so sender() works inside the handler, which Button2Click needs. Going through RunHandler
// keeps a thrown error out of Qt's signal delivery.
template<typename Sender, typename Signal>
void TForm1::connectHandler(Sender *sender, Signal signal, void (TForm1::*handler)())
{
    connect(sender, signal, this, [this, handler] { RunHandler(this, [this, handler] { (this->*handler)(); }); });
}

void TForm1::connectHandlers()
{
    connectHandler(Button1, &QPushButton::clicked, &TForm1::Button2Click);
    connectHandler(Button2, &QPushButton::clicked, &TForm1::Button2Click);
    connectHandler(Button3, &QPushButton::clicked, &TForm1::Button2Click);
    connectHandler(RadioGroup1, &RadioGroup::indexClicked, &TForm1::RadioGroup1Click);
    connectHandler(RadioGroup2, &RadioGroup::indexClicked, &TForm1::RadioGroup2Click);
    // dateChanged also fires when code sets the date, so the handler runs for changes the user did
    // not make.
    connectHandler(DateTimePicker1, &QDateTimeEdit::dateChanged, &TForm1::DateTimePicker1Change);
    connectHandler(DateTimePicker2, &QDateTimeEdit::dateChanged, &TForm1::DateTimePicker2Change);
    // textEdited fires for the user's typing alone. Text that code writes into these fields, as
    // when the picker fills them, does not come back as if it had been typed.
    connectHandler(MaskEdit3, &QLineEdit::textEdited, &TForm1::MaskEdit3Change);
    connectHandler(MaskEdit4, &QLineEdit::textEdited, &TForm1::MaskEdit3Change);
    connectHandler(BitBtn1, &QPushButton::clicked, &TForm1::BitBtn1Click);
    connectHandler(BitBtn2, &QPushButton::clicked, &TForm1::BitBtn2Click);
    connectHandler(BitBtn3, &QPushButton::clicked, &TForm1::BitBtn3Click);
    connectHandler(BitBtn4, &QPushButton::clicked, &TForm1::BitBtn4Click);
    connectHandler(BitBtn6, &QPushButton::clicked, &TForm1::BitBtn6Click);
    connectHandler(BitBtn5, &QPushButton::clicked, &TForm1::BitBtn5Click);
    connectHandler(BitBtn7, &QPushButton::clicked, &TForm1::BitBtn7Click);
    connectHandler(SpeedButton1, &QToolButton::clicked, &TForm1::SpeedButton1Click);
    connectHandler(SpeedButton2, &QToolButton::clicked, &TForm1::SpeedButton2Click);
    connectHandler(SpeedButton3, &QToolButton::clicked, &TForm1::SpeedButton3Click);
    connectHandler(SpeedButton4, &QToolButton::clicked, &TForm1::SpeedButton4Click);
    Edit2->installEventFilter(this);
    Label21->installEventFilter(this);
}

bool TForm1::eventFilter(QObject *watched, QEvent *event)
{
    // Passed on with false, so that the client area still handles its own resize.
    if (watched == m_client && event->type() == QEvent::Resize) {
        layoutGrowingControls();
        return false;
    }
    if (watched == windowHandle() && event->type() == QEvent::Expose && windowHandle()->isExposed()) {
        // The filter has served once the window is exposed; left in place, later exposures would
        // queue the load again.
        windowHandle()->removeEventFilter(this);
        // Queued, so that the exposed window is drawn first. A failure shows
        // at the first navigation.
        QTimer::singleShot(0, this, [this] { loadPane(nullptr); });
        return false;
    }
    if (watched == Edit2 && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        RunHandler(this, [this, key] { Edit2KeyDown(key); });
        return false;   // the field still handles the key
    }
    // A QLabel has no clicked signal, so the release of the left button stands in for one.
    if (watched == Label21 && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        RunHandler(this, [this] { Label21Click(); });
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

// Operations shared by the handlers.

void TForm1::appendLog(const QString &line)
{
    RichEdit1->appendPlainText(line);
    keepLogFollowing();
}

void TForm1::keepLogFollowing()
{
    if (m_logFollows)
        RichEdit1->verticalScrollBar()->setValue(RichEdit1->verticalScrollBar()->maximum());
}

void TForm1::repaintLog()
{
    // repaint() draws at once, where update() would wait for the event loop. The text is drawn on
    // the viewport, not on the edit control around it.
    RichEdit1->viewport()->repaint();
}

void TForm1::navigatePane(const QString &url)
{
    // An answer that holds something is a refusal with its message; an empty one means that the
    // pane took the address.
    if (const PaneAnswer refusal = pane().navigate(url))
        throw AppError(refusal->message);
}

void TForm1::showInPane(const QString &address)
{
    // Set first, so that the address stays in the field for correction or another try when the
    // pane refuses it.
    Edit2->setText(address);
    navigatePane(address);
}

void TForm1::showMessage(const QString &text)
{
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Vantolo"), text, QMessageBox::Ok, this);
    // Blocks the caller until the box is closed, but runs an event loop of its own meanwhile:
    // timers and queued signals are still delivered.
    box.exec();
}

bool TForm1::isBatchRunning() const
{
    // Jobs waiting for another run to leave the folder count as a running batch, so no second
    // download can be started during the wait.
    return m_run->isRunning() || m_jobsWaitingForFolder.has_value();
}

// Turns the run's signals into log lines and counters. A file already there raises m_present, and
// a finished one raises m_fetched or m_failed; showProgress adds the three up as the files done.
// The finished signal then closes the state that runDownloadJobs opened.
void TForm1::connectRun()
{
    connect(m_run.get(), &DownloadRun::fileStarted, this, [this](const QString &name) {
        appendLog(StartLogLine(name));
        // On screen before the transfer goes on.
        repaintLog();
    });
    connect(m_run.get(), &DownloadRun::filePresent, this, [this](const QString &name) {
        appendLog(PresentLogLine(name));
        ++m_present;
    });
    connect(m_run.get(), &DownloadRun::fileFinished, this, [this](const BatchFile &file) {
        appendLog(file.result.ok() ? DoneLogLine(file.storedName) : ErrorLogLine(file.name));
        if (file.result.ok()) {
            // Keeps the address up to and including its last slash: "a/b/c.zip" gives "a/b/". The
            // comparison with m_shownFolder at the end of the run is exact, so that address needs
            // the slash as well to match.
            m_servedFolders << file.sourceUrl.left(file.sourceUrl.lastIndexOf(u'/') + 1);
            m_arrived << file.storedName;
            ++m_fetched;
        } else {
            ++m_failed;
        }
    });
    connect(m_run.get(), &DownloadRun::progressChanged, this, &TForm1::showProgress);
    connect(m_run.get(), &DownloadRun::finished, this, [this](const BatchSummary &summary) {
        BatchProgressBar->hide();
        showSummary(summary);
        showArrived();
        // Every file came from another archive (a mirror, say): the pane
        // shows the folder that served them, not one that may not exist.
        if (!m_shownFolder.isEmpty() && !m_servedFolders.isEmpty() && !m_servedFolders.contains(m_shownFolder)) {
            const QString served = m_servedFolders.first();
            Edit2->setText(served);
            // Goes to the pane directly rather than through navigatePane: showing the folder is no
            // reason to load the browser, and a refusal here must not break off the rest of this
            // cleanup.
            if (m_pane)
                m_pane->navigate(served);
        }
        m_servedFolders.clear();
        if (m_wholeFiles)
            m_wholeFiles->save();   // only spares the next run some reading
        m_folderLock.reset();
        PageControl1->setEnabled(true);   // the tab lock ends with the batch
        // The callback comes last, with the folder released and the tabs enabled. It is moved out
        // of m_afterRun before it is called, so that a follow-up download started inside it can
        // store a callback of its own.
        if (AfterRun after = std::exchange(m_afterRun, {}))
            RunHandler(this, [&after, &summary] { after(summary); });
    });
}

void TForm1::showProgress(const BatchProgress &progress)
{
    const QLocale locale;
    QString bytes = locale.formattedDataSize(progress.received);
    // A negative total means that the size is not known, and the received bytes stand alone. A
    // known total is raised to at least what has come, so the line cannot read as more received
    // than expected.
    if (progress.total >= 0)
        bytes = QStringLiteral("%1 de %2").arg(bytes, locale.formattedDataSize(qMax(progress.total, progress.received)));
    // The files whose result line the log shows: the engine counts a file
    // done a moment before its line comes. The run's figure of files to
    // come is an estimate while later days are not yet planned.
    const qint64 done = m_fetched + m_present + m_failed;
    // With a file under way the count is at least one above the files done: an estimate of 3 with
    // 3 files done and a fourth in transfer shows 4. Between files the name is empty and nothing
    // is added.
    const qint64 count = qMax(progress.fileCount, done + (progress.fileName.isEmpty() ? 0 : 1));
    QStringList counts{m_fetched == 1 ? QStringLiteral("1 baixado") : QStringLiteral("%1 baixados").arg(m_fetched)};
    if (m_present > 0)
        counts << (m_present == 1 ? QStringLiteral("1 já existente") : QStringLiteral("%1 já existentes").arg(m_present));
    if (m_failed > 0)
        counts << QStringLiteral("%1 com falha").arg(m_failed);
    // The last three texts go in with a single arg() call, so a "%1" inside a file name is not
    // taken for a place marker and filled by the next text.
    BatchProgressLabel->setText(QStringLiteral("%1 de %2 arquivos concluídos: %3\n%4 (%5)")
                                    .arg(done)
                                    .arg(count)
                                    .arg(progress.fileName, counts.join(QStringLiteral(", ")), bytes));
    // Removes the details that the summary of an earlier run, or the settings messages, may have
    // left in the tooltip.
    BatchProgressLabel->setToolTip(QString());
    // The bar covers the top 16 of the label's 42 pixels, so the text sits at the bottom.
    // showSummary centres it again once the bar is hidden.
    BatchProgressLabel->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
    BatchProgressLabel->show();
    // Files, and the share of the file under way by its bytes.
    constexpr qint64 kSteps = 1000;
    qint64 share = 0;
    // A file with 512 of 2048 bytes gives 250 of its 1000 steps. The share stops at 999, since the
    // full step belongs to the moment the file is counted as done. An unknown file size adds
    // nothing.
    if (progress.fileTotal > 0)
        share = qBound<qint64>(0, progress.fileReceived * kSteps / progress.fileTotal, kSteps - 1);
    // At least one file is assumed, because a range from 0 to 0 would turn the bar into a busy
    // indicator.
    const qint64 maximum = qMax<qint64>(1, count) * kSteps;
    const qint64 value = qMin(maximum, done * kSteps + share);
    // QProgressBar counts in int: scaled down for runs of very many files.
    const qint64 scale = maximum / std::numeric_limits<int>::max() + 1;
    // For up to 2147483 files the scale is 1 and nothing changes. With 3000000 files the maximum
    // is 3000000000, the scale 2 and the range ends at 1500000000, which fits an int.
    BatchProgressBar->setRange(0, int(maximum / scale));
    BatchProgressBar->setValue(int(value / scale));
    // The sizes announced so far are no total of the run: the bar says what came.
    BatchProgressBar->setFormat(QStringLiteral("%1 de %2 arquivos · %3 recebidos")
                                    .arg(done)
                                    .arg(count)
                                    .arg(locale.formattedDataSize(progress.received)));
    BatchProgressBar->show();
    // The bar and the label share the same top edge, so the bar has to be lifted above the label
    // to be seen.
    BatchProgressBar->raise();
}

void TForm1::showArrived()
{
    ArrivedList->clear();
    // A run that brought nothing still gets one line, which tells a folder that already had the
    // files from a run in which none arrived.
    if (m_arrived.isEmpty()) {
        ArrivedList->addItem(m_present > 0 ? QStringLiteral("Nenhum arquivo novo: os %1 já estavam na pasta").arg(m_present)
                                           : QStringLiteral("Nenhum arquivo chegou"));
    } else {
        ArrivedList->addItem(m_arrived.size() == 1 ? QStringLiteral("Chegou 1 arquivo em %1:").arg(QDir::toNativeSeparators(m_runDestination))
                                                   : QStringLiteral("Chegaram %1 arquivos em %2:").arg(m_arrived.size()).arg(QDir::toNativeSeparators(m_runDestination)));
        ArrivedList->addItems(m_arrived);
    }
    ArrivedList->show();
    // The destination may have been moved or deleted during the run; the button is then shown but
    // cannot be pressed.
    OpenFolderButton->setEnabled(QFileInfo(m_runDestination).isDir());
    OpenFolderButton->show();
    CloseArrivedButton->show();
    // Called after the list is shown, since the layout tests that to decide how much of the pane's
    // foot to give up.
    layoutGrowingControls();
}

void TForm1::hideArrived()
{
    ArrivedList->hide();
    OpenFolderButton->hide();
    CloseArrivedButton->hide();
    // Gives the pane back the height that the list had taken.
    layoutGrowingControls();
}

void TForm1::showSummary(const BatchSummary &summary)
{
    BatchProgressLabel->setAlignment(Qt::AlignCenter);
    // With no file in the run there is nothing to count, and the strip is left empty.
    if (summary.fileCount == 0) {
        BatchProgressLabel->hide();
        BatchProgressLabel->clear();
        return;
    }
    QString text = QStringLiteral("%1 de %2 arquivos salvos").arg(summary.stored).arg(summary.fileCount);
    if (summary.present > 0)
        text += summary.present == 1 ? QStringLiteral(", 1 já existente")
                                     : QStringLiteral(", %1 já existentes").arg(summary.present);
    if (summary.unpacked > 0)
        text += summary.unpacked == 1 ? QStringLiteral(", 1 descompactado")
                                      : QStringLiteral(", %1 descompactados").arg(summary.unpacked);
    if (summary.cancelled)
        text += QStringLiteral(" (interrompido)");
    QStringList details;
    for (const BatchFailure &failure : summary.failures)
        details << failure.fileName + QStringLiteral(": ") + failure.reason;
    // The list of failures can be shorter than the number of them: 12 failed with 10 listed adds a
    // line for the other 2.
    if (summary.failed > summary.failures.size())
        details << QStringLiteral("e mais %1 com falha").arg(summary.failed - summary.failures.size());
    for (const BatchFailure &failure : summary.unpackFailures)
        details << failure.fileName + QStringLiteral(": não descompactado: ") + failure.reason;
    if (!summary.refusal.isEmpty())
        details << summary.refusal;
    // A server that offers no TLS at all is said in the tooltip only: the
    // strip is for what went wrong.
    QStringList plainServers;
    // A note goes to one of two lists according to its ending. plainServers takes no part in the
    // text of the strip or in its count of further reasons; it is joined to the tooltip at the
    // end.
    for (const QString &note : summary.notes)
        (note.endsWith(PlainConnectionNote()) ? plainServers : details) << note;
    if (!details.isEmpty()) {
        // The strip has room for the first reason; the tooltip holds them all.
        text += QStringLiteral("\n") + details.first();
        // With three details the strip shows the first and "(e mais 2)".
        if (details.size() > 1)
            text += QStringLiteral(" (e mais %1)").arg(details.size() - 1);
    }
    BatchProgressLabel->setText(text);
    BatchProgressLabel->setToolTip((details + plainServers).join(u'\n'));
    BatchProgressLabel->show();
}

// An empty m_downloadRefusal means that downloads are allowed. Both the shared download path and
// the session tab come through here, so one setting in error stops them alike.
void TForm1::checkDownloadsAllowed() const
{
    if (!m_downloadRefusal.isEmpty())
        throw AppError(QStringLiteral("Nada é baixado até que a configuração seja corrigida: %1").arg(m_downloadRefusal));
}

void TForm1::showSettingsProblems(const QStringList &messages)
{
    if (messages.isEmpty())
        return;
    // Same form as a run's summary: the first message on the strip, the number of the others
    // behind it, and the full list in the tooltip. The next run writes over it.
    QString text = messages.first();
    if (messages.size() > 1)
        text += QStringLiteral(" (e mais %1)").arg(messages.size() - 1);
    BatchProgressLabel->setText(text);
    BatchProgressLabel->setToolTip(messages.join(u'\n'));
    BatchProgressLabel->show();
}

void TForm1::layoutGrowingControls()
{
    // Growth is measured from the design size each time, not from the last layout, so rounding
    // does not add up over many resizes. Below that size it is zero and the scroll area takes
    // over. A client area 100 pixels wider and 51 higher gives 33 to the tab set and log and 67 to
    // the pane, 25 of the height to the tab set and 26 to the log.
    const int dx = qMax(0, m_client->width() - kClientSize.width());
    const int dy = qMax(0, m_client->height() - kClientSize.height());
    // A third of the width goes to the tab set and the log, the rest to the
    // pane; half the height to the tab set, half to the log.
    const int leftDx = dx / 3;
    const int paneDx = dx - leftDx;
    const int tabsDy = dy / 2;
    const QSize tabsBefore = PageControl1->size();
    PageControl1->setGeometry(8, 16, 305 + leftDx, 361 + tabsDy);
    RichEdit1->setGeometry(8, 384 + tabsDy, 305 + leftDx, 97 + dy - tabsDy);
    keepLogFollowing();
    Edit2->setGeometry(320 + leftDx, 16, 393 + paneDx, 21);
    // Moved by the whole dx: the pane's right edge goes by leftDx plus paneDx, which is dx, and
    // the four buttons keep to that edge.
    int left = 720 + dx;
    for (QToolButton *button : {SpeedButton1, SpeedButton2, SpeedButton3, SpeedButton4}) {
        button->move(left, 16);
        left += 24;
    }
    // The list of what arrived takes the pane's foot while it is shown.
    const int arrivedHeight = !ArrivedList->isHidden() ? 97 : 0;
    if (m_pane)
        m_pane->widget()->setGeometry(320 + leftDx, 40, 497 + paneDx, 441 + dy - arrivedHeight);
    // Placed even while hidden, so that the list and its buttons are in the right spot when they
    // are shown.
    ArrivedList->setGeometry(320 + leftDx, 392 + dy, 401 + paneDx, 89);
    OpenFolderButton->move(728 + dx, 392 + dy);
    CloseArrivedButton->move(728 + dx, 424 + dy);
    if (PageControl1->size() != tabsBefore) {
        // Queued: the tab set lays its pages out first.
        QTimer::singleShot(0, this, [this] {
            if (const QWidget *page = PageControl1->currentWidget())
                emit tabAreaResized(page->size());
        });
    }
    // The credits strip keeps its size: its left end stays, its right end
    // follows the pane's right edge.
    const struct {
        QWidget *widget;
        QPoint place;
        bool right;
    } strip[] = {
        {Image1, {8, 496}, false},   {Label16, {48, 488}, false}, {Label17, {48, 504}, false},
        {Label21, {48, 520}, false}, {Image2, {576, 496}, true},  {Label18, {626, 493}, true},
        {Label20, {624, 504}, true}, {Label19, {616, 515}, true}, {Image3, {784, 496}, true},
    };
    // Each item is moved from its design place, not from where it stands, so repeated layouts do
    // not push it further.
    for (const auto &item : strip)
        item.widget->move(item.place + QPoint(item.right ? dx : 0, dy));
    // The left end stays and the right end grows with dx, which keeps the label between the two
    // groups of credits. The bar below takes the same left edge and width.
    BatchProgressLabel->setGeometry(168, 490 + dy, 400 + dx, 42);
    BatchProgressBar->setGeometry(168, 490 + dy, 400 + dx, 16);
}

namespace {

const QString WindowSection = QStringLiteral("janela");
// The names under which the map rows are stored in the settings file, in the order of the rows of
// CheckListBox3. The pairing is by index, so a new or moved row needs the same change here.
const QStringList MapKinds{QStringLiteral("kmz"), QStringLiteral("pdf"), QStringLiteral("png")};

// Joins the checked rows with commas, by their own text or by the name at the same index when
// names are given: the first and third map rows give "kmz,png". A text with a comma in it would be
// read back as two.
QString checkedTexts(const QListWidget *list, const QStringList &names = {})
{
    QStringList checked;
    for (int i = 0; i < list->count(); ++i) {
        if (list->item(i)->checkState() == Qt::Checked)
            checked << (names.isEmpty() ? list->item(i)->text() : names.value(i));
    }
    return checked.join(u',');
}

// The counterpart of checkedTexts. It sets the state of all the rows, so those not named end up
// unchecked. Spaces around a name and its case do not matter, and a name that matches no row is
// dropped without a word.
void checkTexts(QListWidget *list, const QString &stored, const QStringList &names = {})
{
    const QStringList wanted = stored.split(u',', Qt::SkipEmptyParts);
    for (int i = 0; i < list->count(); ++i) {
        const QString name = names.isEmpty() ? list->item(i)->text() : names.value(i);
        const bool checked = std::any_of(wanted.cbegin(), wanted.cend(), [&name](const QString &text) {
            return text.trimmed().compare(name, Qt::CaseInsensitive) == 0;
        });
        list->item(i)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    }
}

void restoreDateMode(RadioGroup *group, const QString &stored)
{
    // Only the two valid indexes are taken. A missing or damaged value leaves the mode as it is.
    if (stored == u"0" || stored == u"1")
        group->setItemIndex(stored.toInt());   // runs the mode switch
}

} // namespace

void TForm1::enableStationCatalog(const QString &cacheFile)
{
    m_stations->enableCatalog(cacheFile);
}

// Restores at once, and makes the same file the one that closing writes to. A stored station is
// checked only if its row is already there, so stations that the catalog adds must be in the lists
// before this call.
void TForm1::rememberChoicesIn(const QString &settingsFile)
{
    m_choicesFile = settingsFile;
    restoreChoices();
}

void TForm1::restoreChoices()
{
    ConfigFile file;
    // Without a file name, or with a file that cannot be read, the window keeps its starting
    // values.
    if (m_choicesFile.isEmpty() || !file.read(m_choicesFile))
        return;
    const QString rbmc = QStringLiteral("dados-rbmc");
    const QString sheets = QStringLiteral("descritivos-rbmc");
    const QString sp3 = QStringLiteral("sp3");
    Edit1->setText(file.value(rbmc, QStringLiteral("folder")));
    checkTexts(CheckListBox1, file.value(rbmc, QStringLiteral("stations")));
    restoreDateMode(RadioGroup1, file.value(rbmc, QStringLiteral("date-mode")));
    // Just the exact text "true" checks a box; anything else, such as an empty value, unchecks it.
    Rinex3CheckBox->setChecked(file.value(rbmc, QStringLiteral("rinex3")) == u"true");
    UnpackDailyFilesCheckBox->setChecked(file.value(rbmc, QStringLiteral("unpack")) == u"true");
    Edit3->setText(file.value(sheets, QStringLiteral("folder")));
    checkTexts(CheckListBox2, file.value(sheets, QStringLiteral("stations")));
    checkTexts(CheckListBox3, file.value(sheets, QStringLiteral("maps")), MapKinds);
    Edit4->setText(file.value(sp3, QStringLiteral("folder")));
    checkTexts(CheckListBox4, file.value(sp3, QStringLiteral("products")));
    restoreDateMode(RadioGroup2, file.value(sp3, QStringLiteral("date-mode")));
    UnpackSp3CheckBox->setChecked(file.value(sp3, QStringLiteral("unpack")) == u"true");
    ClockFilesCheckBox->setChecked(file.value(sp3, QStringLiteral("clocks")) == u"true");
    m_session->restoreChoices(file);

    const int width = file.value(WindowSection, QStringLiteral("width")).toInt();
    const int height = file.value(WindowSection, QStringLiteral("height")).toInt();
    // toInt() gives 0 for a missing or unreadable number, so a size is used when both parts are
    // present and positive.
    if (width > 0 && height > 0) {
        QSize size(width, height);
        if (const QScreen *screen = this->screen()) {
            // A size kept from a larger screen fits this one, and the window
            // moves from its usual place only as far as it must to be seen whole.
            const QRect available = screen->availableGeometry();
            size = size.boundedTo(available.size());
            QPoint at = pos();
            // QRect::right() is the last pixel inside, hence the + 1. On an area from 0 to 1919, a
            // window 1700 wide that starts at 271 moves to 1920 - 1700 = 220. The size was bounded
            // first, so the result does not fall left of the area.
            at.setX(qMax(available.left(), qMin(at.x(), available.right() + 1 - size.width())));
            at.setY(qMax(available.top(), qMin(at.y(), available.bottom() + 1 - size.height())));
            move(at);
        }
        resize(size);
    }
    // Follows the resize, so that a window restored to maximized still has a normal size to return
    // to.
    if (file.value(WindowSection, QStringLiteral("maximized")) == u"true")
        setWindowState(windowState() | Qt::WindowMaximized);
}

void TForm1::saveChoices() const
{
    // Without a call to rememberChoicesIn nothing is written.
    if (m_choicesFile.isEmpty())
        return;
    ConfigFile file;
    QString error;
    // A file that cannot be read is not written over.
    if (file.read(m_choicesFile, &error)) {
        // The numbers in the names are those of the tabs: the second has no date and so no mode.
        const QString mode1 = QString::number(RadioGroup1->itemIndex());
        const QString mode3 = QString::number(RadioGroup2->itemIndex());
        const auto flag = [](const QCheckBox *box) { return box->isChecked() ? QStringLiteral("true") : QStringLiteral("false"); };
        file.setSection(QStringLiteral("dados-rbmc"), {{QStringLiteral("folder"), Edit1->text()},
                                                      {QStringLiteral("stations"), checkedTexts(CheckListBox1)},
                                                      {QStringLiteral("date-mode"), mode1},
                                                      {QStringLiteral("rinex3"), flag(Rinex3CheckBox)},
                                                      {QStringLiteral("unpack"), flag(UnpackDailyFilesCheckBox)}});
        file.setSection(QStringLiteral("descritivos-rbmc"),
                        {{QStringLiteral("folder"), Edit3->text()},
                         {QStringLiteral("stations"), checkedTexts(CheckListBox2)},
                         {QStringLiteral("maps"), checkedTexts(CheckListBox3, MapKinds)}});
        file.setSection(QStringLiteral("sp3"), {{QStringLiteral("folder"), Edit4->text()},
                                               {QStringLiteral("products"), checkedTexts(CheckListBox4)},
                                               {QStringLiteral("date-mode"), mode3},
                                               {QStringLiteral("unpack"), flag(UnpackSp3CheckBox)},
                                               {QStringLiteral("clocks"), flag(ClockFilesCheckBox)}});
        m_session->saveChoices(file);
        // A maximized window would report the size of the screen. Its normal size is stored
        // instead, with the maximized state beside it.
        const QSize size = isMaximized() ? normalGeometry().size() : this->size();
        file.setSection(WindowSection, {{QStringLiteral("width"), QString::number(size.width())},
                                        {QStringLiteral("height"), QString::number(size.height())},
                                        {QStringLiteral("maximized"), isMaximized() ? QStringLiteral("true")
                                                                                    : QStringLiteral("false")}});
        // Success leaves here. A failed read and a failed write both fall through to the warning,
        // with error holding the reason, and the window closes all the same.
        if (file.write(m_choicesFile, &error))
            return;
    }
    qWarning("Vantolo: as escolhas não foram guardadas em %s: %s", qPrintable(m_choicesFile), qPrintable(error));
}

// Handlers.

void TForm1::FormCreate()
{
    // Run by hand once, so that both date panels fit the selected mode before the user has clicked
    // anything.
    RadioGroup1Click();
    RadioGroup2Click();
    // The pickers start on today's date; their fields show it from the start.
    m_panel1.fillFromPicker();
    m_panel3.fillFromPicker();
}

void TForm1::Button2Click()
{
    // One handler serves the three folder buttons; the sender decides which field the chooser
    // starts from. Button1 belongs to Edit3, Button3 to Edit4 and Button2 to Edit1.
    const QObject *button = sender();
    const QLineEdit *field = button == Button1 ? Edit3 : button == Button3 ? Edit4 : Edit1;
    QString folder;
    if (!chooseFolder(field->text(), &folder))
        return;
    // The chosen folder goes into the fields of all three tabs, whichever button was pressed. A
    // cancelled choice leaves all of them unchanged.
    Edit1->setText(folder);
    Edit3->setText(folder);
    Edit4->setText(folder);
}

// Returns false when the user cancels, and throws when a folder could not be created. A true
// result means that the chooser reported a chosen folder.
bool TForm1::chooseFolder(const QString &fieldText, QString *folder)
{
    // The chooser opens where the field beside the button points, or as
    // near as exists; a field without a whole path leaves it at home.
    QString start = fieldText.trimmed();
    if (!QDir::isAbsolutePath(start))
        start.clear();
    // Climbs until a folder exists: for "/dados/rbmc/2016" with just "/dados" present it passes
    // "/dados/rbmc" and stops at "/dados". The root is its own parent, and clearing the path there
    // keeps the loop from running for ever.
    while (!start.isEmpty() && !QFileInfo(start).isDir()) {
        const QString parent = QFileInfo(start).absolutePath();
        start = parent == QFileInfo(start).absoluteFilePath() ? QString() : parent;
    }
    switch (ChooseDirectory(this, start.isEmpty() ? QDir::homePath() : QFileInfo(start).absoluteFilePath(), folder)) {
    case DirectoryChoice::Cancelled:
        return false;
    case DirectoryChoice::NotCreated:
        throw AppError(QStringLiteral("Unable to create directory"));
    case DirectoryChoice::Chosen:
        break;
    }
    return true;
}

void TForm1::Label21Click()
{
    // Opens in the system's own browser, not in the window's pane.
    QDesktopServices::openUrl(QUrl(m_settings.siteUrl));
}

void TForm1::RadioGroup1Click()
{
    // Reached by a click on the group, by FormCreate and by code that sets the group's index, as
    // restoreDateMode and the clear button do.
    m_panel1.applyMode();
    m_panel1.matchPickerToFields();
}

void TForm1::RadioGroup2Click()
{
    m_panel3.applyMode();
    m_panel3.matchPickerToFields();
}

void TForm1::DateTimePicker1Change()
{
    m_panel1.fillFromPicker();
}

void TForm1::DateTimePicker2Change()
{
    m_panel3.fillFromPicker();
}

void TForm1::MaskEdit3Change()
{
    // Serves both the day and the year field of the third tab, whose date fields have to follow
    // either one.
    m_panel3.fillFromTypedDay();
}

namespace {

void uncheckAll(QListWidget *list)
{
    for (int i = 0; i < list->count(); ++i)
        list->item(i)->setCheckState(Qt::Unchecked);
}

bool isChecked(const QListWidget *list, int row)
{
    // The row must exist: item() returns null outside 0 to count() - 1.
    return list->item(row)->checkState() == Qt::Checked;
}

// The station codes checked in a station list, in list order.
QStringList checkedStations(const QListWidget *list)
{
    // The codes keep the case of the list they come from, lower on the first tab and upper on the
    // second.
    QStringList codes;
    for (int i = 0; i < list->count(); ++i) {
        if (isChecked(list, i))
            codes << list->item(i)->text();
    }
    return codes;
}

// The products checked in a list whose rows stand for products, in list order.
QList<ProductChoice> checkedProducts(const QListWidget *list, ProductList rows)
{
    // The list must have been built from the same ProductList, as a row is matched to its product
    // by index. The loop ends with the shorter of the two.
    const QList<ProductId> products = ProductsIn(rows);
    QList<ProductChoice> checked;
    for (int i = 0; i < list->count() && i < products.size(); ++i) {
        if (isChecked(list, i))
            checked << products[i];
    }
    return checked;
}

} // namespace

// The window's steps of a download: the destination, the address and the
// pane, then the tab lock while the engine fetches.
void TForm1::runDownloadJob(DownloadJob job, const QLineEdit *destination)
{
    // For the buttons of the tabs, which start a single job: the folder its files come from is
    // also the address shown in the pane.
    const QString folderUrl = job.folderUrl;
    runDownloadJobs({job}, destination->text(), folderUrl);
}

// Checks what can be checked first, then changes the window's state. Up to the tab lock a failure
// just ends the click; after it, each failure has to undo the lock, the callback and the disabled
// tabs. The call returns as soon as the run has started or begun to wait, and the rest happens in
// the signals of the run or in the retry timer.
void TForm1::runDownloadJobs(QList<DownloadJob> jobs, const QString &destination, const QString &paneAddress,
                             AfterRun after)
{
    // A request made during a batch, or one without jobs, is dropped without a message, and its
    // callback is not called.
    if (isBatchRunning() || jobs.isEmpty())
        return;
    checkDownloadsAllowed();
    if (destination.isEmpty()) {
        showMessage(QStringLiteral("Escolha o local a ser salvo os arquivos!"));
        // The user has already had a box with the reason, so the handler is ended without raising
        // an AppError for a second one.
        throw SilentAbort{};
    }
    if (const QString reason = PrepareDestinationFolder(destination); !reason.isEmpty()) {
        showMessage(QStringLiteral("Não foi possível criar a pasta de destino \"%1\": %2.").arg(destination, reason));
        throw SilentAbort{};
    }
    // A folder that takes no file (read-only, say) is told as such before any lock.
    if (const QString refusal = CheckDestination(destination); !refusal.isEmpty()) {
        // The refusal comes as part of a sentence; for the box it gets a capital first letter and
        // a full stop.
        const QString sentence = refusal.left(1).toUpper() + refusal.mid(1);
        showMessage(sentence + u'.');
        throw SilentAbort{};
    }
    for (DownloadJob &job : jobs)
        job.destinationFolder = destination;
    if (!paneAddress.isEmpty())
        showInPane(paneAddress);   // a refusal ends the click before the lock
    // Remembered for the end of the run, when it is compared with the folders that really served
    // the files. An empty one switches that comparison off.
    m_shownFolder = paneAddress;
    m_servedFolders.clear();
    // Stored as an absolute path, so that the folder button still finds it later, whatever form
    // the field had.
    m_runDestination = QFileInfo(destination).absoluteFilePath();
    m_arrived.clear();
    // showProgress and showArrived count from these, so the figures of the previous run must be
    // gone before the first signal.
    m_fetched = m_present = m_failed = 0;
    hideArrived();
    m_afterRun = std::move(after);
    PageControl1->setEnabled(false);
    m_folderLock = std::make_unique<FolderLock>(destination);
    // A problem text means that the lock cannot be taken at all, unlike a folder held by another
    // run, and waiting would not help. The state set above is undone before the throw, or the tabs
    // would stay disabled.
    if (!m_folderLock->tryLock() && !m_folderLock->problem().isEmpty()) {
        const QString problem = m_folderLock->problem();
        m_folderLock.reset();
        m_afterRun = {};
        PageControl1->setEnabled(true);
        throw AppError(QStringLiteral("O download não pôde começar: %1").arg(problem));
    }
    // Reached with the lock already taken as well as with the folder held elsewhere, so it relies
    // on tryLock() answering true for a lock this object has.
    if (!m_folderLock->tryLock()) {
        appendLog(QStringLiteral("Aguardando outra execução que grava em %1").arg(destination));
        repaintLog();
        // Filling this marks the window as busy for isBatchRunning. The timer started next asks
        // for the folder every 500 ms, while the event loop keeps the window responsive.
        m_jobsWaitingForFolder = jobs;
        m_folderRetry->start();
        return;
    }
    startRun(jobs);
}

// Called with the folder lock held and the tabs disabled, either straight from the click or from
// the retry timer. On success that state stays until the finished signal releases it.
void TForm1::startRun(const QList<DownloadJob> &jobs)
{
    // Created at the first run that needs it and kept for the later ones. Without a record file
    // the run gets a null record.
    if (!m_wholeFiles && !m_wholeFileRecordFile.isEmpty())
        m_wholeFiles = std::make_unique<WholeFileRecord>(m_wholeFileRecordFile);
    RunOptions options;
    options.record = m_wholeFiles.get();
    options.fetchWhileListing = false;   // the pane lists the folder meanwhile
    options.folderHeldAcrossJobs = jobs.size() > 1;
    // The jobs are captured by value because the run asks for them by index after this function
    // has returned. An index outside the list would give an empty job rather than read past its
    // end.
    if (m_run->start(int(jobs.size()), [jobs](int index) { return jobs.value(index); }, options)
        != DownloadBatch::Start::Started) {
        // The run did not start, so no finished signal will come to release the folder and the
        // tabs: it is done here, before the throw.
        m_folderLock.reset();
        m_afterRun = {};
        PageControl1->setEnabled(true);
        throw AppError(QStringLiteral("O download não pôde começar: %1").arg(m_run->refusal()));
    }
}

void TForm1::stopWaitingForFolder()
{
    // Does nothing unless jobs are waiting, so closing and "Parar" can call it at any time. With a
    // run under way it must leave here, as the lock and the disabled tabs then belong to that run.
    if (!m_jobsWaitingForFolder)
        return;
    m_folderRetry->stop();
    m_jobsWaitingForFolder.reset();
    // The callback is dropped, not called: no run took place, so there is no summary to give it.
    m_afterRun = {};
    m_folderLock.reset();
    PageControl1->setEnabled(true);
}

void TForm1::BitBtn1Click()
{
    JobRequest request;
    request.products = {DailyProduct(Rinex3CheckBox->isChecked())};
    // The texts are read from the two fields, not from the date picker, and the year comes first.
    request.day = ProductFields::ofYearAndDayTexts(MaskEdit2->text(), MaskEdit1->text());
    request.stations = checkedStations(CheckListBox1);
    request.unpack = UnpackDailyFilesCheckBox->isChecked();
    request.destination = Edit1->text();
    runDownloadJob(PlanJob(m_settings, request), Edit1);
}

void TForm1::BitBtn3Click()
{
    JobRequest request;
    // No day is set: the sheets are chosen by station alone.
    request.products = {ProductId::StationSheet};
    request.stations = checkedStations(CheckListBox2);
    request.destination = Edit3->text();
    runDownloadJob(PlanJob(m_settings, request), Edit3);
}

void TForm1::BitBtn4Click()
{
    JobRequest request;
    request.products = checkedProducts(CheckListBox3, ProductList::MapsList);
    request.pickedFrom = ProductList::MapsList;
    // The maps share the destination field of the station sheets on the same tab.
    request.destination = Edit3->text();
    runDownloadJob(PlanJob(m_settings, request), Edit3);
}

void TForm1::BitBtn6Click()
{
    JobRequest request;
    request.products = checkedProducts(CheckListBox4, ProductList::Sp3TabList);
    // The clock product joins those checked in the list; with nothing checked there it is the only
    // product asked for.
    if (ClockFilesCheckBox->isChecked())
        request.products << ProductsIn(ProductList::ClockBox).value(0);
    // The pane shows the IGS folder of the week whichever products are checked.
    request.pickedFrom = ProductList::Sp3TabList;
    // The day is taken from the GPS week and week number fields, not from the day and year fields,
    // so the former must be filled.
    request.day = ProductFields::ofGpsTexts(Edit6->text(), Edit7->text());
    request.unpack = UnpackSp3CheckBox->isChecked();
    request.destination = Edit4->text();
    runDownloadJob(PlanJob(m_settings, request), Edit4);
}

void TForm1::BitBtn2Click()
{
    // The mode goes first because its handler works on the date panel; the fields are cleared
    // after it. The date picker itself is not reset.
    RadioGroup1->setItemIndex(0);   // runs RadioGroup1Click at once when the mode changes
    MaskEdit1->clear();
    MaskEdit2->clear();
    Edit1->clear();
    uncheckAll(CheckListBox1);
    Rinex3CheckBox->setChecked(false);
    UnpackDailyFilesCheckBox->setChecked(false);
}

void TForm1::BitBtn5Click()
{
    // Clears this tab's folder alone, although choosing a folder fills the fields of all three
    // tabs.
    Edit3->clear();
    uncheckAll(CheckListBox2);
    uncheckAll(CheckListBox3);
}

void TForm1::BitBtn7Click()
{
    // As on the first tab, the mode is reset before the fields are cleared, so that its handler
    // does not have the last word on them.
    RadioGroup2->setItemIndex(0);
    MaskEdit3->clear();
    MaskEdit4->clear();
    Edit4->clear();
    Edit5->clear();
    Edit6->clear();
    Edit7->clear();
    uncheckAll(CheckListBox4);
    ClockFilesCheckBox->setChecked(false);
    UnpackSp3CheckBox->setChecked(false);
}

void TForm1::SpeedButton1Click()
{
    // The first use may have to load the browser; if that fails, its error is reported from here.
    navigatePane(Edit2->text());
}

void TForm1::SpeedButton2Click()
{
    if (const PaneAnswer refusal = pane().goBack())
        throw AppError(refusal->message);
}

void TForm1::SpeedButton3Click()
{
    pane().reload();
}

void TForm1::SpeedButton4Click()
{
    // "Parar" also stops a running batch, or one waiting for its folder.
    stopWaitingForFolder();
    // Only asks the run to stop. The tabs and the folder are released when its finished signal
    // arrives.
    if (m_run->isRunning())
        m_run->cancel();
    // Comes last because pane() can throw when the browser does not load; by then the batch has
    // already been told to stop.
    pane().stop();
}

void TForm1::Edit2KeyDown(int key)
{
    // Key_Return is the main key and Key_Enter the one on the numeric pad. Other keys are left to
    // the field, which gets them after this.
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        navigatePane(Edit2->text());
}
