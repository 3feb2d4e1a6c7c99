/*
 * Drives the real TForm1 window through its download and clear buttons and compares what a user
 * would see with what reached the disk. Two FTP servers, started once, serve generated archives,
 * while init() gives each test a new window and an empty destination folder. A typical test fills
 * controls found by object name, checks list rows, clicks a button, lets waitForBatch() run the
 * event loop, then compares the log, the progress strip and the files. Tests that need a slow,
 * stalled or absent server replace m_form with a window pointed elsewhere. Where a message box is
 * expected, its answer is arranged before the click that raises it.
 */
#include "core/downloads/DownloadBatch.h"
#include "GuiTest.h"
#include "PaneProbe.h"
#include "WindowControl.h"

#include "FtpTestServer.h"
#include "core/downloads/FolderLock.h"
#include "gui/mainwindow/RadioGroup.h"
#include "gui/mainwindow/TForm1.h"

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScrollBar>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>

namespace {

const QString kRbmc = QStringLiteral("informacoes_sobre_posicionamento_geodesico/rbmc/");

// The log of a run in which every named file arrives: a start line and a done line per name, in
// the order given. Two names give four lines, which is why dailyFiles() skips four to reach its
// second run.
QStringList started(const QStringList &names)
{
    QStringList lines;
    for (const QString &name : names)
        lines << StartLogLine(name)
              << DoneLogLine(name);
    return lines;
}

// Adds check marks and leaves the other rows as they are, so a later click in the same test still
// includes the rows checked earlier. The order of the indexes does not matter to the download:
// {149, 0} is fetched as row 0, then row 149. An index past the end of the list would dereference
// a null item.
void check(QListWidget *list, std::initializer_list<int> indexes)
{
    for (int index : indexes)
        list->item(index)->setCheckState(Qt::Checked);
}

// A file that is missing or cannot be opened reads as empty, so comparing it with non-empty
// expected bytes fails the test in the ordinary way.
QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Stands for the desktop: the addresses the window asks it to open.
class OpenedUrls : public QObject {
    Q_OBJECT

public:
    // In the order of the calls, so comparing the whole list also shows that one click opened one
    // address.
    QList<QUrl> urls;

public slots:
    // QDesktopServices calls this through the meta-object by the name "open" given to
    // setUrlHandler(); it has to stay a slot of that name taking a QUrl.
    void open(const QUrl &url) { urls << url; }
};

} // namespace

// The four download buttons and the three "Limpar" buttons of the real
// window, against local FTP servers standing in for the archives.
class TestWindowDownloads : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs initTestCase() once before the first test, and init() and cleanup() around
    // every test, or around every data row where there are some.
    void initTestCase();
    void init();
    void cleanup();
    void dailyFiles();
    void typedDayIsPaddedToThreeDigits();
    void secondClickFetchesOnlyWhatIsMissing();
    void rinex3DaysUnpackedBesideThemselves();
    void descriptionsAndMapsReadOnlyTheirOwnList();
    void sp3ProductsWithGlonassFromSecondServer();
    void sp3FromAMirrorWhenTheIgsHostIsGone();
    void emptyDestinationOnlyShowsTheMessage();
    void readOnlyDestinationIsToldAsSuch();
    void missingDestinationIsCreated();
    void refusedNavigationEndsTheClick();
    void folderInUseMakesTheDownloadWait();
    void tabsLockedAndProgressShownWhileRunning();
    void progressBarThenWhatArrivedAndItsFolder();
    void logFollowsNewLinesAfterAResize();
    void closingDuringTransferEndsAtOnce();
    void stopButtonEndsTheBatch();
    void clearButtonsResetOnlyTheirTab();

private:
    QStringList logLines() const;
    void waitForBatch();
    std::unique_ptr<FtpTestServer> startStalledMapsDownload(QTemporaryDir &root, std::initializer_list<int> maps);
    std::unique_ptr<TForm1> makeForm(const QString &rbmcHost);
    // A server holding one RBMC file, misbehaving as told, and a fresh window pointed at it.
    std::unique_ptr<FtpTestServer> reopenOnServerOf(const QTemporaryDir &root, const QString &rbmcPath, qint64 size,
                                                    const FtpTestServer::Options &options);

    // Members are destroyed in reverse order, so the window goes before the servers and the
    // servers before the folders they serve. Keep the archives declared above the servers.
    QTemporaryDir m_archive;
    QTemporaryDir m_glonassArchive;
    std::unique_ptr<QTemporaryDir> m_destination;
    std::unique_ptr<FtpTestServer> m_server;
    // Serves the igl product, which the main archive lacks, so a test can tell which of the two
    // hosts a product was asked of.
    std::unique_ptr<FtpTestServer> m_glonass;
    // logLines() and waitForBatch() read whatever window is held here. A test that needs other
    // settings assigns a new one, which destroys the window made by init().
    std::unique_ptr<TForm1> m_form;
};

// Fills both archives and starts their servers for the whole run. The tests read these files but
// do not change them; a test that needs other content makes its own root folder and server.
void TestWindowDownloads::initTestCase()
{
    const QString root = m_archive.path();
    int seed = 1;
    // The order of this list fixes the content of the files: the first path is made with size
    // 20001 and seed 1, the second with 20002 and 2. dailyFiles() and
    // missingDestinationIsCreated() expect exactly those numbers for alar2451.zip and
    // vico2451.zip, so add new paths at the end.
    const QStringList paths{kRbmc + QStringLiteral("dados/2016/245/alar2451.zip"),
                                kRbmc + QStringLiteral("dados/2016/245/vico2451.zip"),
                                kRbmc + QStringLiteral("dados/2016/005/alar0051.zip"),
                                kRbmc + QStringLiteral("relatorio/Descritivo_ALAR.pdf"),
                                kRbmc + QStringLiteral("relatorio/Descritivo_VICO.pdf"),
                                kRbmc + QStringLiteral("cartogramas/RBMC_2016.kmz"),
                                kRbmc + QStringLiteral("cartogramas/RBMC_2016.pdf"),
                                kRbmc + QStringLiteral("cartogramas/RBMC_2016.png"),
                                QStringLiteral("igscb/product/1890/igs18904.sp3.Z"),
                                QStringLiteral("igscb/product/1890/igr18904.sp3.Z"),
                                QStringLiteral("igscb/product/1890/igu18904.sp3.Z"),
                                QStringLiteral("gnss/products/2400/IGS0OPSFIN_20260070000_01D_15M_ORB.SP3.gz"),
                                QStringLiteral("gnss/products/2400/IGS0OPSRAP_20260070000_01D_15M_ORB.SP3.gz"),
                                QStringLiteral("gnss/products/2400/IGS0OPSULT_20260071200_02D_15M_ORB.SP3.gz")};
    for (const QString &path : paths) {
        QVERIFY(FtpFixture::writeFile(root, path, FtpFixture::servedBytes(path, 20000 + seed, seed)));
        // A different seed and size per file, so that one file stored under the name of another
        // shows up as a content mismatch.
        ++seed;
    }
    // Real archives: a copy in the destination is known whole by its structure.
    QVERIFY(FtpFixture::writeFile(root, kRbmc + QStringLiteral("dados/2016/246/alar2461.zip"),
                                  FtpFixture::zipBytes(FtpFixture::patternBytes(5000, 40))));
    QVERIFY(FtpFixture::writeFile(root, kRbmc + QStringLiteral("dados/2016/246/vico2461.zip"),
                                  FtpFixture::zipBytes(FtpFixture::patternBytes(5000, 41))));
    QVERIFY(FtpFixture::writeFile(root, QStringLiteral("igscb/product/1890/igs18904.clk_30s.Z"),
                                  FtpFixture::patternBytes(4000, 42)));
    // Present in this archive alone: if the window asked the IGS host for igl, the log would show
    // an error line instead of a done line.
    QVERIFY(FtpFixture::writeFile(m_glonassArchive.path(), QStringLiteral("glonass/products/1890/igl18904.sp3.Z"),
                                  FtpFixture::patternBytes(3000, 99)));
    m_server = std::make_unique<FtpTestServer>(root);
    m_glonass = std::make_unique<FtpTestServer>(m_glonassArchive.path());
    QVERIFY2(m_server->isRunning(), qPrintable(m_server->errorString()));
    QVERIFY2(m_glonass->isRunning(), qPrintable(m_glonass->errorString()));
}

// Only the RBMC host varies; the IGS and GLONASS hosts are the shared servers, so initTestCase()
// must have run. An empty host is accepted here and gives the address without a server name that
// refusedNavigationEndsTheClick() needs.
std::unique_ptr<TForm1> TestWindowDownloads::makeForm(const QString &rbmcHost)
{
    AppSettings settings;
    settings.rbmcHost = rbmcHost;
    settings.igsHost = m_server->host();
    settings.glonassHost = m_glonass->host();
    settings.siteUrl = QStringLiteral("https://vantolo.example.org/");
    settings.fetch.connectTimeoutSeconds = 5;
    // Well above the one second that closingDuringTransferEndsAtOnce() allows, so a stalled
    // transfer ending within that second was ended by the window closing and not by this time-out.
    settings.fetch.stallTimeoutSeconds = 5;
    return std::make_unique<TForm1>(settings);
}

// The file is written before the server starts and the window is made last, since it needs the
// server's host. The caller must keep the returned server for as long as the window downloads, and
// must check isRunning() itself, because nothing here reports a failed start. The root folder
// stays with the caller and has to outlive the server.
std::unique_ptr<FtpTestServer> TestWindowDownloads::reopenOnServerOf(const QTemporaryDir &root, const QString &rbmcPath,
                                                                     qint64 size, const FtpTestServer::Options &options)
{
    FtpFixture::writeFile(root.path(), kRbmc + rbmcPath, FtpFixture::servedBytes(rbmcPath, size, 7));
    auto server = std::make_unique<FtpTestServer>(root.path(), options);
    // The new window is built first; the assignment then destroys the one that init() had shown.
    m_form = makeForm(server->host());
    ShowActive(m_form.get());
    return server;
}

void TestWindowDownloads::init()
{
    m_destination = std::make_unique<QTemporaryDir>();
    m_form = makeForm(m_server->host());
    QVERIFY(ShowActive(m_form.get()));
}

// The window goes first, so the folder it may have been writing to is removed only once the window
// no longer exists.
void TestWindowDownloads::cleanup()
{
    m_form.reset();
    m_destination.reset();
}

// The log without its heading, so a log nobody has written to gives an empty list. The first line
// is dropped whatever it says: a test that empties the log between two clicks must put
// "Processamento:" back, or the first real line would be lost.
QStringList TestWindowDownloads::logLines() const
{
    QStringList lines = Control<QPlainTextEdit>(*m_form, "RichEdit1")->toPlainText().split(QLatin1Char('\n'));
    lines.removeFirst();   // "Processamento:"
    return lines;
}

// Runs the event loop until the batch ends, for at most 30 seconds. Call it after the click: with
// no batch running it returns at once. On a time-out the failure is recorded, but only this helper
// returns, so the checks after it in the test still run.
void TestWindowDownloads::waitForBatch()
{
    QTRY_VERIFY_WITH_TIMEOUT(!m_form->isBatchRunning(), 30000);
}

void TestWindowDownloads::dailyFiles()
{
    TForm1 &f = *m_form;
    // 2016 is a leap year: January to August have 244 days, so 1 September is day 245, the number
    // in both the folder and the file names.
    Control<QDateTimeEdit>(f, "DateTimePicker1")->setDate(QDate(2016, 9, 1));   // day 245
    Control<QLineEdit>(f, "Edit1")->setText(m_destination->path());
    // Checked in reverse on purpose of the comparison below: the log must follow the rows of the
    // list, alar at 0 and vico at 149, and not the order of checking.
    check(Control<QListWidget>(f, "CheckListBox1"), {149, 0});
    QTest::mouseClick(Control<QPushButton>(f, "BitBtn1"), Qt::LeftButton);
    // Built by hand from its parts, so that the address in Edit2 is compared with an independent
    // value. It is there as soon as the click returns, before the batch has ended.
    const QString folder = QStringLiteral("ftp://") + m_server->host() + QLatin1Char('/') + kRbmc + QStringLiteral("dados/2016/245/");
    QCOMPARE(Control<QLineEdit>(f, "Edit2")->text(), folder);
    waitForBatch();
    // Two files that both arrive give four lines; the second run of this test is read from the
    // fifth line on.
    QCOMPARE(logLines(), started({QStringLiteral("alar2451.zip"), QStringLiteral("vico2451.zip")}));
    QCOMPARE(contentOf(m_destination->filePath(QStringLiteral("alar2451.zip"))), FtpFixture::zipBytes(FtpFixture::patternBytes(20001, 1)));
    QCOMPARE(contentOf(m_destination->filePath(QStringLiteral("vico2451.zip"))), FtpFixture::zipBytes(FtpFixture::patternBytes(20002, 2)));
    QVERIFY(Control<QTabWidget>(f, "PageControl1")->isEnabled());
    QCOMPARE(Control<QLabel>(f, "BatchProgress")->text(), QStringLiteral("2 de 2 arquivos salvos"));
    // Its tooltip says that the server gave no TLS.
    QCOMPARE(Control<QLabel>(f, "BatchProgress")->toolTip(),
             QStringLiteral("%1: sem TLS: o servidor não a ofereceu (tls-obrigatorio pode exigi-la)").arg(m_server->host()));
    // The batch leaves the address alone when the first host served the files; compare
    // sp3FromAMirrorWhenTheIgsHostIsGone(), where it changes.
    QCOMPARE(Control<QLineEdit>(f, "Edit2")->text(), folder);
    // The pane lists the folder.
    QTRY_COMPARE_WITH_TIMEOUT(PaneProbe::title(f), QStringLiteral("Índice de ") + folder, 10000);

    // The same job again finds the whole files there; a station without a file gets its error line.
    check(Control<QListWidget>(f, "CheckListBox1"), {1});
    // Rows 0 and 149 are still checked from the first run, so with row 1 three files are asked
    // for.
    QTest::mouseClick(Control<QPushButton>(f, "BitBtn1"), Qt::LeftButton);
    waitForBatch();
    // Three kinds of result in row order: alar is there already and gets a single line, ambc is
    // not in the archive and gets a start and an error line, vico again gets a single line. None
    // of the three is saved, hence "0 de 3" in the strip, with the two present ones counted apart.
    QCOMPARE(logLines().mid(4), QStringList({PresentLogLine(QStringLiteral("alar2451.zip")),
                                             StartLogLine(QStringLiteral("ambc2451.zip")),
                                             ErrorLogLine(QStringLiteral("ambc2451.zip")),
                                             PresentLogLine(QStringLiteral("vico2451.zip"))}));
    // A failed fetch leaves no empty or partial file under the final name.
    QVERIFY(!QFile::exists(m_destination->filePath(QStringLiteral("ambc2451.zip"))));
    // The strip says what the log cannot: how many arrived and why one did not.
    QCOMPARE(Control<QLabel>(f, "BatchProgress")->text(),
             QStringLiteral("0 de 3 arquivos salvos, 2 já existentes\nambc2451.zip: não existe no servidor"));
    // The tooltip holds every reason.
    QCOMPARE(Control<QLabel>(f, "BatchProgress")->toolTip(), QStringLiteral("ambc2451.zip: não existe no servidor"));
}

// A file already whole in the destination, as the server lists it, is not
// fetched again: its line says so, in list order, as vantolo-get's does.
void TestWindowDownloads::secondClickFetchesOnlyWhatIsMissing()
{
    TForm1 &f = *m_form;
    // One day after dailyFiles(): the archives of day 246 are the two written with zipBytes() in
    // initTestCase().
    Control<QDateTimeEdit>(f, "DateTimePicker1")->setDate(QDate(2016, 9, 2));   // day 246
    Control<QLineEdit>(f, "Edit1")->setText(m_destination->path());
    check(Control<QListWidget>(f, "CheckListBox1"), {0});
    QTest::mouseClick(Control<QPushButton>(f, "BitBtn1"), Qt::LeftButton);
    waitForBatch();
    QCOMPARE(logLines(), started({QStringLiteral("alar2461.zip")}));
    const QString alar = m_destination->filePath(QStringLiteral("alar2461.zip"));
    const QFileInfo first(alar);
    // On Unix the metadata change time moves with any write, rename or change of attributes, and a
    // program that sets the modification time back moves it too. Comparing it therefore also
    // catches a file that was fetched again and given its old date. The later check makes a new
    // QFileInfo, because an existing one may answer from its cache.
    const QDateTime changed = first.fileTime(QFileDevice::FileMetadataChangeTime);

    Control<QPlainTextEdit>(f, "RichEdit1")->setPlainText(QStringLiteral("Processamento:"));
    check(Control<QListWidget>(f, "CheckListBox1"), {149});
    QTest::mouseClick(Control<QPushButton>(f, "BitBtn1"), Qt::LeftButton);
    waitForBatch();
    // alar comes first because it is row 0, although it needed no transfer; the lines are not
    // grouped by result.
    QCOMPARE(logLines(), QStringList{PresentLogLine(QStringLiteral("alar2461.zip"))}
                             + started({QStringLiteral("vico2461.zip")}));
    QCOMPARE(Control<QLabel>(f, "BatchProgress")->text(), QStringLiteral("1 de 2 arquivos salvos, 1 já existente"));
    // Not written again: the same file, untouched since.
    QCOMPARE(QFileInfo(alar).fileTime(QFileDevice::FileMetadataChangeTime), changed);

    Control<QPlainTextEdit>(f, "RichEdit1")->setPlainText(QStringLiteral("Processamento:"));
    QTest::mouseClick(Control<QPushButton>(f, "BitBtn1"), Qt::LeftButton);
    waitForBatch();
    // With nothing left to fetch there are no start or done lines, just one line per file.
    QCOMPARE(logLines(), (QStringList{PresentLogLine(QStringLiteral("alar2461.zip")),
                                      PresentLogLine(QStringLiteral("vico2461.zip"))}));
}

// "RINEX 3" takes the day's RINEX 3 folder and long names, "Descompactar"
// unpacks what arrives; a station without the file has its own reason.
void TestWindowDownloads::rinex3DaysUnpackedBesideThemselves()
{
    // Declared before the server, so the server is gone by the time its folder is removed.
    QTemporaryDir archive;
    const QString name = QStringLiteral("ALAR00BRA_R_20160010000_01D_15S_MO.crx.gz");
    // Plain pattern bytes: a valid gzip file whose content is not Compact RINEX. That lets one
    // test cover both the unpacking step that works and the one that fails.
    const QByteArray inside = FtpFixture::patternBytes(5000, 3);
    QVERIFY(FtpFixture::writeFile(archive.path(), kRbmc + QStringLiteral("dados_RINEX3/2016/001/") + name,
                                  FtpFixture::gzipBytes(inside)));
    auto server = std::make_unique<FtpTestServer>(archive.path());
    QVERIFY2(server->isRunning(), qPrintable(server->errorString()));
    m_form = makeForm(server->host());
    QVERIFY(ShowActive(m_form.get()));
    TForm1 &f = *m_form;
    Control<QDateTimeEdit>(f, "DateTimePicker1")->setDate(QDate(2016, 1, 1));
    Control<QLineEdit>(f, "Edit1")->setText(m_destination->path());
    check(Control<QListWidget>(f, "CheckListBox1"), {0, 149});
    QTest::mouseClick(Control<QCheckBox>(f, "Rinex3CheckBox"), Qt::LeftButton);
    QTest::mouseClick(Control<QCheckBox>(f, "UnpackDailyFilesCheckBox"), Qt::LeftButton);
    QTest::mouseClick(Control<QPushButton>(f, "BitBtn1"), Qt::LeftButton);
    QVERIFY(Control<QLineEdit>(f, "Edit2")->text().endsWith(QStringLiteral("/rbmc/dados_RINEX3/2016/001/")));
    waitForBatch();
    const QString missing = QStringLiteral("VICO00BRA_R_20160010000_01D_15S_MO.crx.gz");
    // The done line for ALAR appears although its second unpacking step fails: the log tells of
    // the transfer. VICO was not put in the archive and ends in an error line.
    QCOMPARE(logLines(), QStringList({StartLogLine(name),
                                      DoneLogLine(name),
                                      StartLogLine(missing),
                                      ErrorLogLine(missing)}));
    // The gzip layer comes off; what it held is no Compact RINEX, and says so.
    QCOMPARE(contentOf(m_destination->filePath(QStringLiteral("ALAR00BRA_R_20160010000_01D_15S_MO.crx"))), inside);
    // One of two counts as saved, because a file that arrived but could not be unpacked fully is
    // still saved. Two reasons exist, VICO's missing file and ALAR's unpacking; the strip shows
    // the first of these and counts the other as "(e mais 1)", so ALAR's has to be read from the
    // tooltip.
    QCOMPARE(Control<QLabel>(f, "BatchProgress")->text(),
             QStringLiteral("1 de 2 arquivos salvos\n") + missing + QStringLiteral(": sem arquivo RINEX 3 neste dia (e mais 1)"));
    QVERIFY(Control<QLabel>(f, "BatchProgress")->toolTip().contains(name + QStringLiteral(": não descompactado: ")));
}

// The typed "5" must become "005" in two places: the folder 2016/005 and the name alar0051.zip.
// The archive holds the file under those names alone, so an unpadded one would end in an error
// line.
void TestWindowDownloads::typedDayIsPaddedToThreeDigits()
{
    TForm1 &f = *m_form;
    // Item 0 is the mode in which the day and year are typed. The window opens in the other mode,
    // where the date picker decides.
    Control<RadioGroup>(f, "RadioGroup1")->setItemIndex(0);
    Control<QLineEdit>(f, "MaskEdit1")->setText(QStringLiteral("5"));
    Control<QLineEdit>(f, "MaskEdit2")->setText(QStringLiteral("2016"));
    Control<QLineEdit>(f, "Edit1")->setText(m_destination->path());
    check(Control<QListWidget>(f, "CheckListBox1"), {0});
    QTest::mouseClick(Control<QPushButton>(f, "BitBtn1"), Qt::LeftButton);
    QVERIFY(Control<QLineEdit>(f, "Edit2")->text().endsWith(QStringLiteral("/rbmc/dados/2016/005/")));
    waitForBatch();
    QCOMPARE(logLines(), started({QStringLiteral("alar0051.zip")}));
    QVERIFY(QFile::exists(m_destination->filePath(QStringLiteral("alar0051.zip"))));
}

// Two buttons share the destination in Edit3 but read different lists: BitBtn3 reads CheckListBox2
// and BitBtn4 reads CheckListBox3. Both lists are checked before the first click, so a button that
// read the wrong one, or both, would add lines to its log.
void TestWindowDownloads::descriptionsAndMapsReadOnlyTheirOwnList()
{
    TForm1 &f = *m_form;
    Control<QLineEdit>(f, "Edit3")->setText(m_destination->path());
    check(Control<QListWidget>(f, "CheckListBox2"), {149, 0});
    check(Control<QListWidget>(f, "CheckListBox3"), {0, 1, 2});
    QTest::mouseClick(Control<QPushButton>(f, "BitBtn3"), Qt::LeftButton);
    QVERIFY(Control<QLineEdit>(f, "Edit2")->text().endsWith(QStringLiteral("/rbmc/relatorio/")));
    waitForBatch();
    QCOMPARE(logLines(), started({QStringLiteral("Descritivo_ALAR.pdf"), QStringLiteral("Descritivo_VICO.pdf")}));
    QCOMPARE(Control<QListWidget>(f, "CheckListBox3")->item(2)->checkState(), Qt::Checked);   // kept for the maps button

    Control<QPlainTextEdit>(f, "RichEdit1")->setPlainText(QStringLiteral("Processamento:"));
    QTest::mouseClick(Control<QPushButton>(f, "BitBtn4"), Qt::LeftButton);
    QVERIFY(Control<QLineEdit>(f, "Edit2")->text().endsWith(QStringLiteral("/rbmc/cartogramas/")));
    waitForBatch();
    QCOMPARE(logLines(), started({QStringLiteral("RBMC_2016.kmz"), QStringLiteral("RBMC_2016.pdf"),
                                  QStringLiteral("RBMC_2016.png")}));
    // The same in the other direction: the maps button has not cleared the descriptions list.
    QCOMPARE(Control<QListWidget>(f, "CheckListBox2")->item(0)->checkState(), Qt::Checked);
    for (const char *name : {"Descritivo_ALAR.pdf", "Descritivo_VICO.pdf", "RBMC_2016.kmz", "RBMC_2016.pdf", "RBMC_2016.png"})
        QVERIFY2(QFile::exists(m_destination->filePath(QLatin1String(name))), name);
}

// Covers two hosts in one batch: igl comes from the GLONASS server while the clock file comes from
// the IGS one. Edit6 holds the week and Edit7 the week followed by the day digit, so 1890 and
// 18904 give the folder 1890 and names such as igl18904.sp3.Z.
void TestWindowDownloads::sp3ProductsWithGlonassFromSecondServer()
{
    TForm1 &f = *m_form;
    Control<QLineEdit>(f, "Edit4")->setText(m_destination->path());
    Control<QLineEdit>(f, "Edit6")->setText(QStringLiteral("1890"));
    Control<QLineEdit>(f, "Edit7")->setText(QStringLiteral("18904"));
    check(Control<QListWidget>(f, "CheckListBox4"), {3});
    Control<QCheckBox>(f, "ClockFilesCheckBox")->setChecked(true);
    QTest::mouseClick(Control<QPushButton>(f, "BitBtn6"), Qt::LeftButton);
    // Only igl checked: the address still shows the IGS folder of the week.
    QCOMPARE(Control<QLineEdit>(f, "Edit2")->text(), QStringLiteral("ftp://") + m_server->host() + QStringLiteral("/igscb/product/1890/"));
    waitForBatch();
    // The clocks come after the list's products.
    QCOMPARE(logLines(), started({QStringLiteral("igl18904.sp3.Z"), QStringLiteral("igs18904.clk_30s.Z")}));
    QCOMPARE(contentOf(m_destination->filePath(QStringLiteral("igl18904.sp3.Z"))), FtpFixture::patternBytes(3000, 99));

    // The second click fetches what is missing; igl is there, whole, and says so in its place.
    Control<QCheckBox>(f, "ClockFilesCheckBox")->setChecked(false);
    Control<QPlainTextEdit>(f, "RichEdit1")->setPlainText(QStringLiteral("Processamento:"));
    // Row 3 stays checked from the first click, so four products are asked for. igl, as the last
    // row, is reported after the three that are fetched.
    check(Control<QListWidget>(f, "CheckListBox4"), {0, 1, 2});
    QTest::mouseClick(Control<QPushButton>(f, "BitBtn6"), Qt::LeftButton);
    waitForBatch();
    QCOMPARE(logLines(), started({QStringLiteral("igs18904.sp3.Z"), QStringLiteral("igr18904.sp3.Z"),
                                  QStringLiteral("igu18904.sp3.Z")})
                 + QStringList{PresentLogLine(QStringLiteral("igl18904.sp3.Z"))});
}

void TestWindowDownloads::sp3FromAMirrorWhenTheIgsHostIsGone()
{
    FtpTestServer retired(m_archive.path());
    // Started and then stopped, which gives a host address where nothing answers any more.
    retired.stop();
    // Filled in by hand, because makeForm() would set the IGS host to the shared server, which is
    // running.
    AppSettings settings;
    settings.rbmcHost = m_server->host();
    settings.igsHost = retired.host();
    settings.glonassHost = m_glonass->host();
    settings.sp3Mirrors = {m_server->url(QStringLiteral("gnss/products/"))};
    m_form = std::make_unique<TForm1>(settings);
    QVERIFY(ShowActive(m_form.get()));
    TForm1 &f = *m_form;
    Control<QLineEdit>(f, "Edit4")->setText(m_destination->path());
    // GPS weeks count from 6 January 1980. Week 2400 begins 16800 days later, on 4 January 2026,
    // and day 3 is 7 January, day 007 of the year: hence 2026007 in the long names below.
    Control<QLineEdit>(f, "Edit6")->setText(QStringLiteral("2400"));
    Control<QLineEdit>(f, "Edit7")->setText(QStringLiteral("24003"));
    check(Control<QListWidget>(f, "CheckListBox4"), {0, 1, 2});
    QTest::mouseClick(Control<QPushButton>(f, "BitBtn6"), Qt::LeftButton);
    waitForBatch();
    const QStringList stored{QStringLiteral("IGS0OPSFIN_20260070000_01D_15M_ORB.SP3.gz"),
                             QStringLiteral("IGS0OPSRAP_20260070000_01D_15M_ORB.SP3.gz"),
                             QStringLiteral("IGS0OPSULT_20260071200_02D_15M_ORB.SP3.gz")};
    // The two lines of a file differ here: the start line has the short name that was asked for,
    // the done line the long name under which the mirror's file was stored.
    QCOMPARE(logLines(), (QStringList{StartLogLine(QStringLiteral("igs24003.sp3.Z")),
                                      DoneLogLine(stored[0]),
                                      StartLogLine(QStringLiteral("igr24003.sp3.Z")),
                                      DoneLogLine(stored[1]),
                                      StartLogLine(QStringLiteral("igu24003.sp3.Z")),
                                      DoneLogLine(stored[2])}));
    for (const QString &name : stored) {
        QCOMPARE(contentOf(m_destination->filePath(name)),
                 contentOf(m_archive.filePath(QStringLiteral("gnss/products/2400/") + name)));
    }
    QCOMPARE(Control<QLabel>(f, "BatchProgress")->text(), QStringLiteral("3 de 3 arquivos salvos"));
    // The pane shows the folder that served the files, not the retired host's.
    QCOMPARE(Control<QLineEdit>(f, "Edit2")->text(), m_server->url(QStringLiteral("gnss/products/2400/")));
    QTRY_COMPARE_WITH_TIMEOUT(PaneProbe::title(f),
                              QStringLiteral("Índice de ") + m_server->url(QStringLiteral("gnss/products/2400/")), 10000);
}

// A folder typed by hand that does not exist is created before the first
// file; one that cannot be created gets one message with the reason, and
// nothing is fetched.
void TestWindowDownloads::missingDestinationIsCreated()
{
    TForm1 &f = *m_form;
    Control<QDateTimeEdit>(f, "DateTimePicker1")->setDate(QDate(2016, 9, 1));
    check(Control<QListWidget>(f, "CheckListBox1"), {0});
    // Two missing levels and a space in the name, so creating just the last folder would not be
    // enough.
    const QString deeper = m_destination->filePath(QStringLiteral("campanha/dia 245"));
    Control<QLineEdit>(f, "Edit1")->setText(deeper);
    QTest::mouseClick(Control<QPushButton>(f, "BitBtn1"), Qt::LeftButton);
    waitForBatch();
    QCOMPARE(logLines(), started({QStringLiteral("alar2451.zip")}));
    QCOMPARE(contentOf(deeper + QStringLiteral("/alar2451.zip")), FtpFixture::zipBytes(FtpFixture::patternBytes(20001, 1)));

    // An ordinary file used as if it were a folder: no path can be created below it, and this
    // holds for root too, whom permissions would not stop.
    QVERIFY(FtpFixture::writeFile(m_destination->path(), QStringLiteral("a file"), "x"));
    const QString belowAFile = m_destination->filePath(QStringLiteral("a file/dados"));
    Control<QLineEdit>(f, "Edit1")->setText(belowAFile);
    // A marker value: finding it unchanged afterwards shows that the click ended before any
    // address was set.
    Control<QLineEdit>(f, "Edit2")->setText(QStringLiteral("http://kept"));
    QString text, caption;
    // Arranged before the click, because the box is modal: the click returns once the box is
    // answered, and the two strings are filled by then.
    AnswerMessageBox(QMessageBox::Ok, &text, &caption);
    QTest::mouseClick(Control<QPushButton>(f, "BitBtn1"), Qt::LeftButton);
    QCOMPARE(text, QStringLiteral("Não foi possível criar a pasta de destino \"") + belowAFile
                       + QStringLiteral("\": um dos nomes do caminho é um arquivo, não uma pasta."));
    QCOMPARE(caption, QStringLiteral("Vantolo"));
    QVERIFY(!f.isBatchRunning());
    // The two lines are those of the first run; the failed click added none.
    QCOMPARE(logLines().size(), 2);
    QCOMPARE(Control<QLineEdit>(f, "Edit2")->text(), QStringLiteral("http://kept"));
    QVERIFY(Control<QTabWidget>(f, "PageControl1")->isEnabled());
}

// The pane refuses the folder (here a server with no name): the click ends
// in the error box with the address shown, before the tab lock and before
// any log line.
void TestWindowDownloads::refusedNavigationEndsTheClick()
{
    m_form = makeForm(QString());
    QVERIFY(ShowActive(m_form.get()));
    TForm1 &f = *m_form;
    Control<QLineEdit>(f, "Edit1")->setText(m_destination->path());
    check(Control<QListWidget>(f, "CheckListBox1"), {0});
    QString text, caption;
    AnswerMessageBox(QMessageBox::Ok, &text, &caption);
    QTest::mouseClick(Control<QPushButton>(f, "BitBtn1"), Qt::LeftButton);
    QVERIFY2(text.contains(QStringLiteral("falta o nome do servidor")), qPrintable(text));
    QCOMPARE(caption, QStringLiteral("Vantolo"));
    QVERIFY(Control<QLineEdit>(f, "Edit2")->text().startsWith(QStringLiteral("ftp:///")));
    QVERIFY(!f.isBatchRunning());
    QVERIFY(Control<QTabWidget>(f, "PageControl1")->isEnabled());
    QCOMPARE(logLines(), QStringList());
}

// Another run writing into the folder (vantolo-get, a second window): the
// download says so in the log and waits, tabs locked, then runs.
void TestWindowDownloads::folderInUseMakesTheDownloadWait()
{
    TForm1 &f = *m_form;
    Control<QDateTimeEdit>(f, "DateTimePicker1")->setDate(QDate(2016, 9, 1));
    Control<QLineEdit>(f, "Edit1")->setText(m_destination->path());
    check(Control<QListWidget>(f, "CheckListBox1"), {0});
    // Takes the same lock another run would hold, from within this process, and keeps it until
    // reset() below.
    auto other = std::make_unique<FolderLock>(m_destination->path());
    QVERIFY(other->tryLock());
    QTest::mouseClick(Control<QPushButton>(f, "BitBtn1"), Qt::LeftButton);
    QCOMPARE(logLines(), QStringList{QStringLiteral("Aguardando outra execução que grava em ") + m_destination->path()});
    // Long enough for a batch that ignored the lock to have stored the small file; the checks
    // after it show that the window is still waiting.
    QTest::qWait(700);
    QVERIFY(f.isBatchRunning());
    QVERIFY(!Control<QTabWidget>(f, "PageControl1")->isEnabled());
    QVERIFY(!QFile::exists(m_destination->filePath(QStringLiteral("alar2451.zip"))));
    other.reset();
    waitForBatch();
    // The first line is the waiting message; after it the log is that of an ordinary run.
    QCOMPARE(logLines().mid(1), started({QStringLiteral("alar2451.zip")}));
    QVERIFY(Control<QTabWidget>(f, "PageControl1")->isEnabled());
    // The batch took the lock in its turn and has to remove the lock file too, so that the user's
    // folder holds just the downloads.
    QVERIFY(!QFile::exists(m_destination->filePath(FolderLock::lockFileName())));
}

void TestWindowDownloads::emptyDestinationOnlyShowsTheMessage()
{
    TForm1 &f = *m_form;
    check(Control<QListWidget>(f, "CheckListBox1"), {0});
    QString text, caption;
    AnswerMessageBox(QMessageBox::Ok, &text, &caption);
    QTest::mouseClick(Control<QPushButton>(f, "BitBtn1"), Qt::LeftButton);
    QCOMPARE(text, QStringLiteral("Escolha o local a ser salvo os arquivos!"));
    QCOMPARE(caption, QStringLiteral("Vantolo"));
    QCOMPARE(Control<QLineEdit>(f, "Edit2")->text(), QStringLiteral("http://"));
    QVERIFY(PaneProbe::requestedAddress(f).isEmpty());
    QVERIFY(logLines().isEmpty());
    QVERIFY(Control<QTabWidget>(f, "PageControl1")->isEnabled());
    QVERIFY(!f.isBatchRunning());
}

// A folder that takes no file (a read-only disk: root writes through
// permissions) is told as such, not as a lock file to delete.
void TestWindowDownloads::readOnlyDestinationIsToldAsSuch()
{
    QTemporaryDir mountPoint;
    // A result other than 0 covers a mount that was refused as well as a command that could not be
    // started; in both cases the test is skipped and not failed.
    if (QProcess::execute(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                                    QStringLiteral("ro,size=1m"), QStringLiteral("tmpfs"),
                                                    mountPoint.path()})
        != 0)
        QSKIP("a read-only tmpfs cannot be mounted here (needs root)");
    // Declared after mountPoint, so it runs before that folder is removed: a folder that is still
    // a mount point cannot be deleted.
    const auto unmount = qScopeGuard([&] { QProcess::execute(QStringLiteral("umount"), {mountPoint.path()}); });
    TForm1 &f = *m_form;
    Control<QDateTimeEdit>(f, "DateTimePicker1")->setDate(QDate(2016, 9, 1));
    Control<QLineEdit>(f, "Edit1")->setText(mountPoint.path());
    check(Control<QListWidget>(f, "CheckListBox1"), {0});
    QString text;
    AnswerMessageBox(QMessageBox::Ok, &text);
    QTest::mouseClick(Control<QPushButton>(f, "BitBtn1"), Qt::LeftButton);
    QCOMPARE(text, QStringLiteral("Não é possível gravar na pasta de destino: ") + mountPoint.path() + u'.');
    QVERIFY(!text.contains(FolderLock::lockFileName()));
    QVERIFY(!f.isBatchRunning());
    QVERIFY(logLines().isEmpty());
    QVERIFY(Control<QTabWidget>(f, "PageControl1")->isEnabled());

    // Asks the lock class directly for the same folder. It must fail with a reason that names the
    // folder; its wording is close to the window's message but not identical, so the two are
    // compared separately.
    FolderLock lock(mountPoint.path());
    QVERIFY(!lock.tryLock());
    QVERIFY2(lock.problem().startsWith(QStringLiteral("não é possível gravar na pasta de destino ") + mountPoint.path()),
             qPrintable(lock.problem()));
}

// While a run lasts a bar shows files and bytes; at its end the list of
// what arrived takes the pane's foot, and "Abrir pasta" opens the folder.
void TestWindowDownloads::progressBarThenWhatArrivedAndItsFolder()
{
    FtpTestServer::Options slow;
    // The delay keeps the batch running long enough for the bar to be seen with work still to do;
    // two small files from a fast local server could be finished before the first look.
    slow.delayMs = 150;
    QTemporaryDir root;
    // The second file. reopenOnServerOf() writes one file, so this one is put into the same root
    // beforehand.
    FtpFixture::writeFile(root.path(), kRbmc + QStringLiteral("relatorio/Descritivo_VICO.pdf"),
                          FtpFixture::patternBytes(3000, 8));
    const auto server = reopenOnServerOf(root, QStringLiteral("relatorio/Descritivo_ALAR.pdf"), 1000, slow);
    QVERIFY(server->isRunning());
    TForm1 &f = *m_form;
    auto *bar = Control<QProgressBar>(f, "BatchProgressBar");
    auto *arrived = Control<QListWidget>(f, "ArrivedList");
    auto *openFolder = Control<QPushButton>(f, "OpenFolderButton");
    // isHidden() asks for the widget's own state, whereas isVisible() would also be false if just
    // a parent were hidden.
    QVERIFY(bar->isHidden() && arrived->isHidden() && openFolder->isHidden());

    Control<QLineEdit>(f, "Edit3")->setText(m_destination->path());
    check(Control<QListWidget>(f, "CheckListBox2"), {0, 149});
    QTest::mouseClick(Control<QPushButton>(f, "BitBtn3"), Qt::LeftButton);
    QTRY_VERIFY(bar->isVisible());
    QVERIFY2(bar->text().contains(QStringLiteral(" de 2 arquivos")), qPrintable(bar->text()));
    QVERIFY(bar->value() < bar->maximum());
    waitForBatch();
    QVERIFY(bar->isHidden());

    QVERIFY(arrived->isVisible());
    QStringList items;
    for (int i = 0; i < arrived->count(); ++i)
        items << arrived->item(i)->text();
    // The list starts with a heading that gives the count and the folder, then one item per file:
    // three items for two files.
    QCOMPARE(items, (QStringList{QStringLiteral("Chegaram 2 arquivos em %1:").arg(QDir::toNativeSeparators(m_destination->path())),
                                 QStringLiteral("Descritivo_ALAR.pdf"), QStringLiteral("Descritivo_VICO.pdf")}));
    QWidget *pane = f.findChild<QWidget *>(QStringLiteral("WebBrowser1"));
    QVERIFY(pane);
    // The list takes its space from the pane: the pane must end above it and not lie beneath it.
    QVERIFY(pane->geometry().bottom() < arrived->geometry().top());

    OpenedUrls desktop;
    // Sends "file" addresses to the object above for the rest of the test, so no file manager is
    // started on the machine running it.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &desktop, "open");
    // Declared after desktop, so the handler is withdrawn before the object it points to is
    // destroyed.
    const auto restore = qScopeGuard([] { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); });
    QVERIFY(openFolder->isVisible() && openFolder->isEnabled());
    QTest::mouseClick(openFolder, Qt::LeftButton);
    QCOMPARE(desktop.urls, QList<QUrl>{QUrl::fromLocalFile(m_destination->path())});

    QTest::mouseClick(Control<QPushButton>(f, "CloseArrivedButton"), Qt::LeftButton);
    QVERIFY(arrived->isHidden() && openFolder->isHidden());
    // Closing the list gives the pane back its full place in the layout.
    QCOMPARE(pane->geometry(), QRect(320, 40, 497, 441));
}

// The log keeps its last line in view through resizes that wrap it anew,
// until the user scrolls up; scrolled back to the end, it follows again.
void TestWindowDownloads::logFollowsNewLinesAfterAResize()
{
    TForm1 &f = *m_form;
    QScrollBar *bar = Control<QPlainTextEdit>(f, "RichEdit1")->verticalScrollBar();
    // The events are processed before returning, so that layout and scrolling have settled when
    // the caller reads the scroll bar.
    const auto addLines = [&f](int count) {
        for (int i = 0; i < count; ++i)
            f.appendLog(QStringLiteral("linha %1 de um registro longo o bastante para quebrar em duas ou mais linhas").arg(i));
        QCoreApplication::processEvents();
    };
    addLines(60);
    QCOMPARE(bar->value(), bar->maximum());
    // A wider log wraps the long lines less often, which changes the scroll range without adding
    // text; going back to the first size wraps them more. Both directions are tried, since either
    // could leave the view short of the end.
    f.resize(TForm1::kClientSize + QSize(300, 200));
    QTRY_COMPARE(Control<QWidget>(f, "Client")->size(), TForm1::kClientSize + QSize(300, 200));
    addLines(5);
    QCOMPARE(bar->value(), bar->maximum());
    f.resize(TForm1::kClientSize);
    QTRY_COMPARE(Control<QWidget>(f, "Client")->size(), TForm1::kClientSize);
    addLines(5);
    QCOMPARE(bar->value(), bar->maximum());

    bar->triggerAction(QAbstractSlider::SliderPageStepSub);
    QCoreApplication::processEvents();
    // Read after the page up has taken effect; the new lines must raise the maximum but not move
    // this value.
    const int readingAt = bar->value();
    addLines(5);
    QCOMPARE(bar->value(), readingAt);
    bar->triggerAction(QAbstractSlider::SliderToMaximum);
    QCoreApplication::processEvents();
    addLines(5);
    QCOMPARE(bar->value(), bar->maximum());
}

void TestWindowDownloads::tabsLockedAndProgressShownWhileRunning()
{
    FtpTestServer::Options slow;
    slow.delayMs = 150;
    QTemporaryDir root;
    const auto server = reopenOnServerOf(root, QStringLiteral("relatorio/Descritivo_ALAR.pdf"), 1000, slow);
    QVERIFY(server->isRunning());
    TForm1 &f = *m_form;

    Control<QLineEdit>(f, "Edit3")->setText(m_destination->path());
    check(Control<QListWidget>(f, "CheckListBox2"), {0});
    QTest::mouseClick(Control<QPushButton>(f, "BitBtn3"), Qt::LeftButton);
    // Checked without waiting: the lock must be in place when the click returns, so that a second
    // click cannot start another batch. The strip may appear a little later and is waited for.
    QVERIFY(!Control<QTabWidget>(f, "PageControl1")->isEnabled());
    QTRY_VERIFY(Control<QLabel>(f, "BatchProgress")->isVisible());
    QVERIFY(Control<QLabel>(f, "BatchProgress")->text().contains(QStringLiteral("Descritivo_ALAR.pdf")));
    // While running, the strip counts finished files ("concluídos"); at the end it counts saved
    // ones ("salvos").
    QVERIFY(Control<QLabel>(f, "BatchProgress")->text().contains(QStringLiteral("0 de 1 arquivos concluídos")));
    // Outside the tab set the window still takes input.
    QVERIFY(Control<QLineEdit>(f, "Edit2")->isEnabled()
            && Control<QToolButton>(f, "SpeedButton1")->isEnabled()
            && Control<QPlainTextEdit>(f, "RichEdit1")->isEnabled());
    waitForBatch();
    QVERIFY(Control<QTabWidget>(f, "PageControl1")->isEnabled());
    QCOMPARE(Control<QLabel>(f, "BatchProgress")->text(), QStringLiteral("1 de 1 arquivos salvos"));
    QCOMPARE(logLines(), started({QStringLiteral("Descritivo_ALAR.pdf")}));
}

// A maps download from a server that opens every transfer and then sends
// nothing; returns once the first file's start line is shown.
std::unique_ptr<FtpTestServer> TestWindowDownloads::startStalledMapsDownload(QTemporaryDir &root,
                                                                            std::initializer_list<int> maps)
{
    FtpTestServer::Options stall;
    stall.stall = true;
    auto server = reopenOnServerOf(root, QStringLiteral("cartogramas/RBMC_2016.kmz"), 100000, stall);
    // QVERIFY returns without a value and cannot be used in a function that returns one. Failure
    // is therefore reported as null, and the caller's QVERIFY(server) ends the test.
    if (!server->isRunning())
        return nullptr;
    Control<QLineEdit>(*m_form, "Edit3")->setText(m_destination->path());
    check(Control<QListWidget>(*m_form, "CheckListBox3"), maps);
    QTest::mouseClick(Control<QPushButton>(*m_form, "BitBtn4"), Qt::LeftButton);
    // Exactly one line means that the first file has started and has neither ended nor failed.
    if (!QTest::qWaitFor([this] { return logLines().size() == 1; }, 10000))
        return nullptr;
    return server;
}

void TestWindowDownloads::closingDuringTransferEndsAtOnce()
{
    QTemporaryDir root;
    const auto server = startStalledMapsDownload(root, {0});
    QVERIFY(server);
    TForm1 &f = *m_form;
    QTest::qWait(300);   // well inside the transfer
    QElapsedTimer clock;
    clock.start();
    f.close();
    // The transfer would otherwise last until the stall time-out of five seconds, so staying under
    // one second shows that close() cancels it and does not wait it out.
    QVERIFY(clock.elapsed() < 1000);
    QVERIFY(!f.isBatchRunning());
    // Hidden files are listed too, so a partial download or a lock file left under a dotted name
    // would also be found.
    QCOMPARE(QDir(m_destination->path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

void TestWindowDownloads::stopButtonEndsTheBatch()
{
    QTemporaryDir root;
    const auto server = startStalledMapsDownload(root, {0, 1});
    QVERIFY(server);
    TForm1 &f = *m_form;
    QTest::mouseClick(Control<QToolButton>(f, "SpeedButton4"), Qt::LeftButton);
    waitForBatch();
    // Two maps were asked for, but the stop ends the batch, not just the current file: the second
    // has no line at all, though it still counts in "0 de 2".
    QCOMPARE(logLines(), QStringList({StartLogLine(QStringLiteral("RBMC_2016.kmz")),
                                      ErrorLogLine(QStringLiteral("RBMC_2016.kmz"))}));
    QVERIFY(Control<QTabWidget>(f, "PageControl1")->isEnabled());
    QCOMPARE(Control<QLabel>(f, "BatchProgress")->text(),
             QStringLiteral("0 de 2 arquivos salvos (interrompido)\nRBMC_2016.kmz: cancelado"));
    QCOMPARE(QDir(m_destination->path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

// Fills all three tabs first, then clears them one by one, checking after the first two that the
// tabs still to come have kept their values. The log and the address belong to no tab and must
// survive all three buttons.
void TestWindowDownloads::clearButtonsResetOnlyTheirTab()
{
    TForm1 &f = *m_form;
    const QString folder = m_destination->path();
    for (QLineEdit *field : Controls<QLineEdit>(f, {"Edit1", "Edit3", "Edit4"}))
        field->setText(folder);
    Control<QDateTimeEdit>(f, "DateTimePicker1")->setDate(QDate(2016, 9, 1));
    Control<QDateTimeEdit>(f, "DateTimePicker2")->setDate(QDate(2016, 9, 1));
    check(Control<QListWidget>(f, "CheckListBox1"), {0, 5});
    check(Control<QListWidget>(f, "CheckListBox2"), {1});
    check(Control<QListWidget>(f, "CheckListBox3"), {2});
    check(Control<QListWidget>(f, "CheckListBox4"), {0, 3});
    f.appendLog(QStringLiteral("linha"));
    Control<QLineEdit>(f, "Edit2")->setText(QStringLiteral("ftp://x/"));

    auto checkedCount = [](QListWidget *list) {
        int count = 0;
        // The comparison counts as 1 or 0, so the sum is the number of checked rows.
        for (int i = 0; i < list->count(); ++i)
            count += list->item(i)->checkState() == Qt::Checked;
        return count;
    };

    // Tab 1, from "Data Gregoriana": the mode switches first, then the fields empty.
    QTest::mouseClick(Control<QPushButton>(f, "BitBtn2"), Qt::LeftButton);
    QCOMPARE(Control<RadioGroup>(f, "RadioGroup1")->itemIndex(), 0);
    QVERIFY(Control<QLineEdit>(f, "MaskEdit1")->isEnabled() && !Control<QDateTimeEdit>(f, "DateTimePicker1")->isEnabled());
    QVERIFY(Control<QLineEdit>(f, "MaskEdit1")->text().isEmpty()
            && Control<QLineEdit>(f, "MaskEdit2")->text().isEmpty()
            && Control<QLineEdit>(f, "Edit1")->text().isEmpty());
    QCOMPARE(checkedCount(Control<QListWidget>(f, "CheckListBox1")), 0);
    // The picker keeps its date: it is disabled by the change of mode, not emptied.
    QCOMPARE(Control<QDateTimeEdit>(f, "DateTimePicker1")->date(), QDate(2016, 9, 1));
    QCOMPARE(Control<QLineEdit>(f, "Edit3")->text(), folder);
    QCOMPARE(Control<QLineEdit>(f, "Edit4")->text(), folder);
    QCOMPARE(checkedCount(Control<QListWidget>(f, "CheckListBox2")), 1);
    // Again, already in "Dias Corrido": nothing switches, fields stay empty.
    Control<QLineEdit>(f, "MaskEdit1")->setText(QStringLiteral("12"));
    QTest::mouseClick(Control<QPushButton>(f, "BitBtn2"), Qt::LeftButton);
    QVERIFY(Control<QLineEdit>(f, "MaskEdit1")->text().isEmpty() && Control<QLineEdit>(f, "MaskEdit1")->isEnabled());

    Control<QTabWidget>(f, "PageControl1")->setCurrentIndex(1);
    QTest::mouseClick(Control<QPushButton>(f, "BitBtn5"), Qt::LeftButton);
    QVERIFY(Control<QLineEdit>(f, "Edit3")->text().isEmpty());
    // A sum of 0 means that both lists are empty of checks, as neither count can be negative.
    QCOMPARE(checkedCount(Control<QListWidget>(f, "CheckListBox2")) + checkedCount(Control<QListWidget>(f, "CheckListBox3")), 0);
    QCOMPARE(Control<QLineEdit>(f, "Edit4")->text(), folder);
    QCOMPARE(checkedCount(Control<QListWidget>(f, "CheckListBox4")), 2);

    Control<QTabWidget>(f, "PageControl1")->setCurrentIndex(2);
    QTest::mouseClick(Control<QPushButton>(f, "BitBtn7"), Qt::LeftButton);
    QCOMPARE(Control<RadioGroup>(f, "RadioGroup2")->itemIndex(), 0);
    QVERIFY(Control<QLineEdit>(f, "MaskEdit3")->isEnabled() && !Control<QDateTimeEdit>(f, "DateTimePicker2")->isEnabled());
    for (QLineEdit *field : Controls<QLineEdit>(f, {"MaskEdit3", "MaskEdit4", "Edit4", "Edit5", "Edit6", "Edit7"}))
        QVERIFY2(field->text().isEmpty(), qPrintable(field->objectName()));
    QCOMPARE(checkedCount(Control<QListWidget>(f, "CheckListBox4")), 0);

    QCOMPARE(logLines(), QStringList{QStringLiteral("linha")});
    QCOMPARE(Control<QLineEdit>(f, "Edit2")->text(), QStringLiteral("ftp://x/"));

    // After "Limpar" the download button only asks for a folder.
    QString text;
    AnswerMessageBox(QMessageBox::Ok, &text);
    // Edit4 was emptied by BitBtn7, so the click stops at the destination check with the message
    // of emptyDestinationOnlyShowsTheMessage().
    QTest::mouseClick(Control<QPushButton>(f, "BitBtn6"), Qt::LeftButton);
    QCOMPARE(text, QStringLiteral("Escolha o local a ser salvo os arquivos!"));
}

// Both Q_OBJECT classes are defined in this .cpp, so their moc output has to be included below
// them; without it the program would not link.
VANTOLO_GUI_TEST_MAIN(TestWindowDownloads)
#include "tst_windowdownloads.moc"
