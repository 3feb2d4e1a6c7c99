// The station catalog of today in the real window: the lists with the
// network's map, "Perto de…", the first tab's day, and the map in the pane.
#include "GuiTest.h"
#include "PaneProbe.h"
#include "WindowControl.h"

#include "FtpTestServer.h"
#include "core/stations/StationCache.h"
#include "gui/mainwindow/RadioGroup.h"
#include "gui/mainwindow/StationTools.h"
#include "gui/mainwindow/TForm1.h"
#include "gui/map/StationMapWidget.h"

#include <QCheckBox>
#include <QTextDocument>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>

#include <memory>

namespace {

const QString kRbmc = QStringLiteral("informacoes_sobre_posicionamento_geodesico/rbmc/");
const QString kCampinas = QStringLiteral("-22.9056, -47.0608");

StationInfo station(const char *code, const char *name, const char *city, const char *state, double lat, double lon)
{
    StationInfo info;
    info.code = QString::fromLatin1(code);
    info.name = QString::fromUtf8(name);
    info.city = QString::fromUtf8(city);
    info.state = QString::fromLatin1(state);
    info.latitude = lat;
    info.longitude = lon;
    return info;
}

QStringList checkedTexts(const QListWidget *list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i) {
        if (list->item(i)->checkState() == Qt::Checked)
            texts << list->item(i)->text();
    }
    return texts;
}

QListWidgetItem *itemOf(QListWidget *list, const QString &text)
{
    return list->findItems(text, Qt::MatchExactly).value(0);
}

QStringList texts(std::initializer_list<const char *> items)
{
    QStringList list;
    for (const char *item : items)
        list << QString::fromLatin1(item);
    return list;
}

} // namespace

class TestStationWindow : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void listsKeepTheirOrderAndGainTheMapsStations();
    void nearestStationsAreChecked_data();
    void nearestStationsAreChecked();
    void badPointIsExplained();
    void farPointChecksNothingUntilConfirmed_data();
    void farPointChecksNothingUntilConfirmed();
    void stationsWithoutFileAreGreyed();
    void todayAtStartUpAsksNothing();
    void namesShowAsPlainText();
    void pointAndCountServeBothTabs();
    void mapHoldsEveryStationAndClicksCheck();
    void withoutCatalogTheListsStayAsLaidOut();

private:
    std::unique_ptr<QTemporaryDir> m_root;
    std::unique_ptr<QTemporaryDir> m_cache;
    std::unique_ptr<FtpTestServer> m_server;
    std::unique_ptr<TForm1> m_form;
    QString m_message;
};

void TestStationWindow::init()
{
    m_root = std::make_unique<QTemporaryDir>();
    m_cache = std::make_unique<QTemporaryDir>();
    // The day 2016-245 has files of poli and new1, and a RINEX 3 file of ufpr
    // alone; the day 246 has the zip of ufpr only.
    for (const char *path : {"dados/2016/245/poli2451.zip", "dados/2016/245/new12451.zip", "dados/2016/246/ufpr2461.zip",
                             "dados_RINEX3/2016/245/UFPR00BRA_R_20162450000_01D_15S_MO.crx.gz"})
        QVERIFY(FtpFixture::writeFile(m_root->path(), kRbmc + QLatin1String(path), FtpFixture::zipBytes("x")));
    FtpTestServer::Options options;
    options.delayMs = 20;
    m_server = std::make_unique<FtpTestServer>(m_root->path(), options);
    QVERIFY2(m_server->isRunning(), qPrintable(m_server->errorString()));

    // A cache read today: no map is asked of the server.
    StationMapCache cache;
    cache.source = QStringLiteral("RBMC_2024.kmz");
    cache.checked = QDateTime::currentDateTimeUtc();
    cache.stations = {
        station("poli", "Escola Politécnica", "São Paulo", "SP", -23.5556, -46.7303),
        station("ufpr", "UFPR", "Curitiba", "PR", -25.4484, -49.2310),
        station("riod", "IBGE Rio", "Rio de Janeiro", "RJ", -22.8178, -43.3064),
        station("braz", "Brasília", "Brasília", "DF", -15.9475, -47.8779),
        station("new1", "Nova", "Campinas", "SP", -23.0, -47.2),
    };
    QVERIFY(WriteStationCache(m_cache->filePath(QStringLiteral("estacoes.json")), cache));

    AppSettings settings;
    settings.rbmcHost = m_server->host();
    settings.igsHost = m_server->host();
    settings.glonassHost = m_server->host();
    settings.fetch.connectTimeoutSeconds = 5;
    m_form = std::make_unique<TForm1>(settings);
    m_form->enableStationCatalog(m_cache->filePath(QStringLiteral("estacoes.json")));
    QVERIFY(ShowActive(m_form.get()));
}

void TestStationWindow::cleanup()
{
    m_form.reset();
    m_server.reset();
}

void TestStationWindow::listsKeepTheirOrderAndGainTheMapsStations()
{
    TForm1 &f = *m_form;
    QCOMPARE(Control<QListWidget>(f, "CheckListBox1")->count(), 151);
    QCOMPARE(Control<QListWidget>(f, "CheckListBox2")->count(), 151);
    QCOMPARE(Control<QListWidget>(f, "CheckListBox1")->item(0)->text(), QStringLiteral("alar"));
    QCOMPARE(Control<QListWidget>(f, "CheckListBox1")->item(149)->text(), QStringLiteral("vico"));
    QCOMPARE(Control<QListWidget>(f, "CheckListBox1")->item(150)->text(), QStringLiteral("new1"));
    QCOMPARE(Control<QListWidget>(f, "CheckListBox2")->item(150)->text(), QStringLiteral("NEW1"));
    for (QListWidget *list : Controls<QListWidget>(f, {"CheckListBox1", "CheckListBox2"})) {
        QListWidgetItem *item = list->item(150);
        QVERIFY(item->flags() & Qt::ItemIsUserCheckable);
        QCOMPARE(item->checkState(), Qt::Unchecked);
    }
    const QString tip = itemOf(Control<QListWidget>(f, "CheckListBox2"), QStringLiteral("POLI"))->toolTip();
    QVERIFY2(tip.contains(QStringLiteral("Escola Politécnica")) && tip.contains(QStringLiteral("São Paulo/SP"))
                 && tip.contains(QStringLiteral("-23.55560, -46.73030")),
             qPrintable(tip));
    // A station the map lacks says so.
    QVERIFY(itemOf(Control<QListWidget>(f, "CheckListBox1"), QStringLiteral("alar"))->toolTip().contains(QStringLiteral("fora do mapa da rede")));
}

// A name from the map is text, never markup, in a tooltip.
void TestStationWindow::namesShowAsPlainText()
{
    StationMapCache cache;
    cache.source = QStringLiteral("RBMC_2024.kmz");
    cache.checked = QDateTime::currentDateTimeUtc();
    cache.stations = {station("poli", "<img src=x> <b>Poli</b>", "São Paulo", "SP", -23.5556, -46.7303)};
    const QString file = m_cache->filePath(QStringLiteral("hostile.json"));
    QString error;
    QVERIFY2(WriteStationCache(file, cache, &error), qPrintable(error));
    AppSettings settings;
    settings.rbmcHost = m_server->host();
    TForm1 form(settings);
    form.enableStationCatalog(file);
    const QString tip = itemOf(Control<QListWidget>(form, "CheckListBox1"), QStringLiteral("poli"))->toolTip();
    QTextDocument shown;
    shown.setHtml(tip);
    QVERIFY2(shown.toPlainText().startsWith(QStringLiteral("<img src=x> <b>Poli</b>")), qPrintable(tip));
}

void TestStationWindow::nearestStationsAreChecked_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("point");
    QTest::addColumn<int>("count");
    QTest::addColumn<QStringList>("checked");   // in list order
    QTest::newRow("tab 1, decimal") << 0 << kCampinas << 2 << texts({"poli", "new1"});
    QTest::newRow("tab 1, DMS, three") << 0 << QStringLiteral("22°54'20\"S 47°03'39\"W") << 3
                                       << texts({"poli", "ufpr", "new1"});
    QTest::newRow("tab 2, one") << 1 << QStringLiteral("-15.8 -47.9") << 1 << texts({"BRAZ"});
}

void TestStationWindow::nearestStationsAreChecked()
{
    QFETCH(int, tab);
    QFETCH(QString, point);
    QFETCH(int, count);
    QFETCH(QStringList, checked);
    TForm1 &f = *m_form;
    StationTools &s = *f.stations();
    Control<QTabWidget>(f, "PageControl1")->setCurrentIndex(tab);
    QListWidget *list = tab == 0 ? Control<QListWidget>(f, "CheckListBox1") : Control<QListWidget>(f, "CheckListBox2");
    list->item(0)->setCheckState(Qt::Checked);   // replaced by the nearest
    QLineEdit *field = f.findChild<QLineEdit *>(tab == 0 ? QStringLiteral("DailyPointEdit") : QStringLiteral("SheetsPointEdit"));
    QSpinBox *spin = f.findChild<QSpinBox *>(tab == 0 ? QStringLiteral("DailyNearestCountSpin") : QStringLiteral("SheetsNearestCountSpin"));
    QPushButton *button = f.findChild<QPushButton *>(tab == 0 ? QStringLiteral("DailyNearestButton") : QStringLiteral("SheetsNearestButton"));
    QVERIFY(field && spin && button);
    QCOMPARE(spin->value(), 3);
    QTest::keyClicks(field, point);
    spin->setValue(count);
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(checkedTexts(list), checked);
    // The distances: in the log, and in each checked item's tooltip.
    const QString log = Control<QPlainTextEdit>(f, "RichEdit1")->toPlainText();
    QVERIFY2(log.contains(QStringLiteral("Perto de ")), qPrintable(log));
    if (tab == 0 && count == 2)
        QVERIFY2(log.endsWith(QStringLiteral("new1 17,7 km; poli 79,8 km")), qPrintable(log));
    for (const QString &text : checked)
        QVERIFY2(itemOf(list, text)->toolTip().contains(QStringLiteral(" km do ponto")), qPrintable(text));
    QCOMPARE(s.catalog().size(), 151);
}

void TestStationWindow::badPointIsExplained()
{
    TForm1 &f = *m_form;
    f.findChild<QLineEdit *>(QStringLiteral("DailyPointEdit"))->setText(QStringLiteral("Campinas"));
    AnswerMessageBox(QMessageBox::Ok, &m_message);
    QTest::mouseClick(f.findChild<QPushButton *>(QStringLiteral("DailyNearestButton")), Qt::LeftButton);
    QTRY_VERIFY(!m_message.isEmpty());
    QVERIFY2(m_message.startsWith(QStringLiteral("Ponto inválido: ")), qPrintable(m_message));
    QVERIFY(checkedTexts(Control<QListWidget>(f, "CheckListBox1")).isEmpty());
}

// A point far from every station (the mid-Atlantic) is questioned: "Não"
// checks nothing, "Sim" checks the nearest as asked; the log warns either way.
void TestStationWindow::farPointChecksNothingUntilConfirmed_data()
{
    QTest::addColumn<bool>("confirmed");
    QTest::newRow("declined") << false;
    QTest::newRow("confirmed") << true;
}

void TestStationWindow::farPointChecksNothingUntilConfirmed()
{
    QFETCH(bool, confirmed);
    TForm1 &f = *m_form;
    f.findChild<QSpinBox *>(QStringLiteral("DailyNearestCountSpin"))->setValue(1);
    f.findChild<QLineEdit *>(QStringLiteral("DailyPointEdit"))->setText(QStringLiteral("-20,-20"));
    AnswerMessageBox(confirmed ? QMessageBox::Yes : QMessageBox::No, &m_message);
    QTest::mouseClick(f.findChild<QPushButton *>(QStringLiteral("DailyNearestButton")), Qt::LeftButton);
    QTRY_VERIFY(!m_message.isEmpty());
    QVERIFY2(m_message.contains(QStringLiteral("confira o ponto, latitude primeiro")), qPrintable(m_message));
    const QString log = Control<QPlainTextEdit>(f, "RichEdit1")->toPlainText();
    QVERIFY2(log.contains(QStringLiteral("Atenção: a estação mais próxima")), qPrintable(log));
    QCOMPARE(checkedTexts(Control<QListWidget>(f, "CheckListBox1")).size(), confirmed ? 1 : 0);
}

void TestStationWindow::stationsWithoutFileAreGreyed()
{
    TForm1 &f = *m_form;
    QSignalSpy marked(f.stations(), &StationTools::dayMarked);
    Control<RadioGroup>(f, "RadioGroup1")->setItemIndex(0);   // days typed
    Control<QLineEdit>(f, "MaskEdit2")->setText(QStringLiteral("2016"));
    Control<QLineEdit>(f, "MaskEdit1")->setText(QStringLiteral("245"));
    // A new day at once: the listing of 245 gives way to that of 246.
    Control<QLineEdit>(f, "MaskEdit1")->setText(QStringLiteral("246"));
    QTRY_COMPARE_WITH_TIMEOUT(marked.size(), 1, 10000);
    QCOMPARE(marked.first().first().toDate(), QDate(2016, 9, 2));
    const auto greyed = [&f](const char *code) {
        QListWidgetItem *item = itemOf(Control<QListWidget>(f, "CheckListBox1"), QLatin1String(code));
        return item->foreground().color() == QColor(128, 128, 128)
               && item->toolTip().contains(QStringLiteral("sem arquivo neste dia"));
    };
    QVERIFY(!greyed("ufpr"));
    QVERIFY(greyed("poli"));
    QVERIFY(greyed("alar"));
    QVERIFY(greyed("new1"));
    // The other tab's list says nothing of the day.
    QVERIFY(!itemOf(Control<QListWidget>(f, "CheckListBox2"), QStringLiteral("POLI"))->toolTip().contains(QStringLiteral("sem arquivo")));

    // Day 245: poli and new1 have their files. "Perto de…" passes over the others.
    Control<QLineEdit>(f, "MaskEdit1")->setText(QStringLiteral("245"));
    QTRY_COMPARE_WITH_TIMEOUT(marked.size(), 2, 10000);
    QVERIFY(!greyed("poli"));
    QVERIFY(greyed("ufpr"));
    f.findChild<QLineEdit *>(QStringLiteral("DailyPointEdit"))->setText(kCampinas);
    QTest::mouseClick(f.findChild<QPushButton *>(QStringLiteral("DailyNearestButton")), Qt::LeftButton);
    QCOMPARE(checkedTexts(Control<QListWidget>(f, "CheckListBox1")), texts({"poli", "new1"}));
    // Three asked: the positioned ones past poli and new1 have no file.
    QVERIFY2(Control<QPlainTextEdit>(f, "RichEdit1")->toPlainText().endsWith(QStringLiteral("(sem arquivo neste dia: ufpr, riod, braz)")),
             qPrintable(Control<QPlainTextEdit>(f, "RichEdit1")->toPlainText()));

    // With "RINEX 3" the day's RINEX 3 files decide: only ufpr has one.
    Control<QCheckBox>(f, "Rinex3CheckBox")->setChecked(true);
    QTRY_COMPARE_WITH_TIMEOUT(marked.size(), 3, 10000);
    QVERIFY(!greyed("ufpr"));
    QVERIFY(greyed("poli"));
    QVERIFY(greyed("new1"));
    Control<QCheckBox>(f, "Rinex3CheckBox")->setChecked(false);
    QTRY_COMPARE_WITH_TIMEOUT(marked.size(), 4, 10000);
    QVERIFY(greyed("ufpr"));

    // A day that is not complete greys nothing.
    Control<QLineEdit>(f, "MaskEdit1")->setText(QStringLiteral("24"));
    QTRY_VERIFY(!greyed("ufpr"));

    // Today's files are not out yet: nothing is greyed, nothing asked of
    // the server, and the log says why once.
    const QDate today = QDateTime::currentDateTimeUtc().date();
    QTest::qWait(400);   // the check of the day before has run
    const qsizetype markedBefore = marked.size();
    Control<QLineEdit>(f, "MaskEdit2")->setText(QString::number(today.year()));
    Control<QLineEdit>(f, "MaskEdit1")->setText(QStringLiteral("%1").arg(today.dayOfYear(), 3, 10, QLatin1Char('0')));
    const QString notYet = QStringLiteral("Os arquivos de %1 ainda não existem: cada dia é publicado depois que "
                                          "termina (UTC).")
                               .arg(today.toString(QStringLiteral("dd/MM/yyyy")));
    QTRY_VERIFY(Control<QPlainTextEdit>(f, "RichEdit1")->toPlainText().endsWith(notYet));
    QVERIFY(!greyed("ufpr") && !greyed("poli"));
    QCOMPARE(marked.size(), markedBefore);
    Control<QLineEdit>(f, "MaskEdit2")->setText(QStringLiteral("2016"));

    // A server gone: which stations have a file is unknown, not "none".
    m_server->stop();
    Control<QLineEdit>(f, "MaskEdit2")->setText(QStringLiteral("2016"));
    Control<QLineEdit>(f, "MaskEdit1")->setText(QStringLiteral("247"));
    QTRY_VERIFY_WITH_TIMEOUT(Control<QPlainTextEdit>(f, "RichEdit1")->toPlainText().contains(
                                 QStringLiteral("Não foi possível saber quais estações têm arquivo em 03/09/2016: ")),
                             15000);
    QVERIFY(!greyed("ufpr") && !greyed("poli"));
}

// The window opens on today, whose files are not out yet: no listing, no
// station greyed, and the log as the layout has it.
void TestStationWindow::todayAtStartUpAsksNothing()
{
    TForm1 &f = *m_form;
    QSignalSpy marked(f.stations(), &StationTools::dayMarked);
    QTest::qWait(600);
    QCOMPARE(Control<QPlainTextEdit>(f, "RichEdit1")->toPlainText(), QStringLiteral("Processamento:"));
    QCOMPARE(marked.size(), 0);
    for (int i = 0; i < Control<QListWidget>(f, "CheckListBox1")->count(); ++i)
        QVERIFY(!Control<QListWidget>(f, "CheckListBox1")->item(i)->toolTip().contains(QStringLiteral("sem arquivo neste dia")));
}

// Typed once, the point and the count serve both tabs; a tab given its own
// keeps it.
void TestStationWindow::pointAndCountServeBothTabs()
{
    TForm1 &f = *m_form;
    auto *dailyPoint = f.findChild<QLineEdit *>(QStringLiteral("DailyPointEdit"));
    auto *sheetsPoint = f.findChild<QLineEdit *>(QStringLiteral("SheetsPointEdit"));
    auto *dailyCount = f.findChild<QSpinBox *>(QStringLiteral("DailyNearestCountSpin"));
    auto *sheetsCount = f.findChild<QSpinBox *>(QStringLiteral("SheetsNearestCountSpin"));
    QTest::keyClicks(dailyPoint, kCampinas);
    QCOMPARE(sheetsPoint->text(), kCampinas);
    dailyCount->setValue(2);
    QCOMPARE(sheetsCount->value(), 2);
    // Its own point on the second tab: neither tab's typing touches the other's.
    sheetsPoint->selectAll();
    QTest::keyClicks(sheetsPoint, QStringLiteral("-15.9,-47.9"));
    QCOMPARE(dailyPoint->text(), kCampinas);
    QTest::keyClicks(dailyPoint, QStringLiteral("0"));
    QCOMPARE(sheetsPoint->text(), QStringLiteral("-15.9,-47.9"));
}

void TestStationWindow::mapHoldsEveryStationAndClicksCheck()
{
    TForm1 &f = *m_form;
    QTRY_VERIFY_WITH_TIMEOUT(f.hasPane(), 20000);
    auto *map = f.findChild<StationMapWidget *>(QStringLiteral("StationMap"));
    QVERIFY(map);
    f.findChild<QLineEdit *>(QStringLiteral("DailyPointEdit"))->setText(kCampinas);
    f.findChild<QSpinBox *>(QStringLiteral("DailyNearestCountSpin"))->setValue(2);
    QTest::mouseClick(f.findChild<QPushButton *>(QStringLiteral("DailyNearestButton")), Qt::LeftButton);
    QTest::mouseClick(f.findChild<QPushButton *>(QStringLiteral("DailyMapButton")), Qt::LeftButton);
    QCOMPARE(Control<QLineEdit>(f, "Edit2")->text(), QStringLiteral("vantolo-mapa:/dados-rbmc"));
    const QUrl dailyMap(QStringLiteral("vantolo-mapa:/dados-rbmc"));
    QTRY_VERIFY_WITH_TIMEOUT(map->isVisible() && map->view().address == dailyMap, 20000);
    // Every station with a position is drawn, once; those without are named under the map.
    QStringList drawn;
    QStringList withoutPosition;
    for (const StationInfo &info : map->view().stations) {
        if (info.hasPosition()) {
            drawn << info.code;
            QVERIFY2(map->stationPoint(info.code), qPrintable(info.code));
        } else {
            withoutPosition << info.code;
            QVERIFY2(!map->stationPoint(info.code), qPrintable(info.code));
        }
    }
    QCOMPARE(drawn, texts({"braz", "poli", "riod", "ufpr", "new1"}));   // catalog order
    QVERIFY(withoutPosition.join(u", ").startsWith(QStringLiteral("alar, ambc")));
    // The two nearest, checked; the survey point.
    QCOMPARE(map->view().nearest.size(), 2);
    for (auto it = map->view().nearest.cbegin(); it != map->view().nearest.cend(); ++it)
        QVERIFY2(map->view().checked.contains(it.key()), qPrintable(it.key()));
    QVERIFY(map->view().surveyPoint);

    // A click on RIOD checks it in the list; a second one unchecks it.
    const std::optional<QPointF> riodAt = map->stationPoint(QStringLiteral("riod"));
    QVERIFY(riodAt);
    QCOMPARE(map->stationAt(*riodAt), QStringLiteral("riod"));
    QListWidgetItem *riod = itemOf(Control<QListWidget>(f, "CheckListBox1"), QStringLiteral("riod"));
    QCOMPARE(riod->checkState(), Qt::Unchecked);
    QTest::mouseClick(map, Qt::LeftButton, {}, riodAt->toPoint());
    QTRY_COMPARE_WITH_TIMEOUT(riod->checkState(), Qt::Checked, 10000);
    QCOMPARE(Control<QLineEdit>(f, "Edit2")->text(), QStringLiteral("vantolo-mapa:/dados-rbmc"));   // the page stays
    QTRY_VERIFY(map->view().checked.contains(QStringLiteral("riod")));
    QVERIFY(map->isVisible());
    QTest::mouseClick(map, Qt::LeftButton, {}, map->stationPoint(QStringLiteral("riod"))->toPoint());
    QTRY_COMPARE_WITH_TIMEOUT(riod->checkState(), Qt::Unchecked, 10000);
    QCOMPARE(checkedTexts(Control<QListWidget>(f, "CheckListBox1")), texts({"poli", "new1"}));

    // The second tab's map acts on its own list. (The first map must be in
    // the history for "Voltar" below: the engine takes it once it shows it.)
    QTRY_COMPARE_WITH_TIMEOUT(PaneProbe::currentEntry(f), dailyMap, 10000);
    Control<QTabWidget>(f, "PageControl1")->setCurrentIndex(1);
    QTest::mouseClick(f.findChild<QPushButton *>(QStringLiteral("SheetsMapButton")), Qt::LeftButton);
    QCOMPARE(Control<QLineEdit>(f, "Edit2")->text(), QStringLiteral("vantolo-mapa:/descritivos-rbmc"));
    // The first tab's map, drawn again as its list changed, may come first:
    // the second tab's is waited for by its address.
    QTRY_COMPARE_WITH_TIMEOUT(map->view().address, QUrl(QStringLiteral("vantolo-mapa:/descritivos-rbmc")), 10000);
    QVERIFY(map->view().checked.isEmpty());
    QTest::mouseClick(map, Qt::LeftButton, {}, map->stationPoint(QStringLiteral("braz"))->toPoint());
    QTRY_COMPARE_WITH_TIMEOUT(checkedTexts(Control<QListWidget>(f, "CheckListBox2")), texts({"BRAZ"}), 10000);
    QCOMPARE(checkedTexts(Control<QListWidget>(f, "CheckListBox1")), texts({"poli", "new1"}));

    // The map follows its list: a station checked there is filled on it.
    itemOf(Control<QListWidget>(f, "CheckListBox2"), QStringLiteral("POLI"))->setCheckState(Qt::Checked);
    QTRY_VERIFY_WITH_TIMEOUT(map->view().checked.contains(QStringLiteral("poli")), 10000);
    // A click beside a marker takes the station nearest to it.
    const QPointF poli = *map->stationPoint(QStringLiteral("poli"));
    QTest::mouseClick(map, Qt::LeftButton, {}, (poli + QPointF(6, 4)).toPoint());
    QTRY_COMPARE_WITH_TIMEOUT(itemOf(Control<QListWidget>(f, "CheckListBox2"), QStringLiteral("POLI"))->checkState(), Qt::Unchecked, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!map->view().checked.contains(QStringLiteral("poli")), 10000);

    // "Atualizar" draws it anew: a point typed since shows.
    const QUrl sheetsMap(QStringLiteral("vantolo-mapa:/descritivos-rbmc"));
    QTRY_COMPARE_WITH_TIMEOUT(PaneProbe::currentEntry(f), sheetsMap, 10000);
    QVERIFY(!map->view().surveyPoint);
    f.findChild<QLineEdit *>(QStringLiteral("SheetsPointEdit"))->setText(QStringLiteral("-10.5, -40.5"));
    QTest::mouseClick(Control<QToolButton>(f, "SpeedButton3"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(map->view().surveyPoint && map->view().surveyPoint->latitude == -10.5, 10000);
    QCOMPARE(map->view().address, sheetsMap);

    // Back to the first tab's map, drawn as its list is now.
    QVERIFY(!f.pane().goBack());
    QTRY_COMPARE_WITH_TIMEOUT(map->view().address, dailyMap, 10000);
    QCOMPARE(map->view().checked, (QSet<QString>{QStringLiteral("poli"), QStringLiteral("new1")}));
    QVERIFY(map->isVisible());

}

void TestStationWindow::withoutCatalogTheListsStayAsLaidOut()
{
    AppSettings settings;
    settings.rbmcHost = m_server->host();
    TForm1 form(settings);
    QCOMPARE(Control<QListWidget>(form, "CheckListBox1")->count(), 150);
    QCOMPARE(Control<QListWidget>(form, "CheckListBox2")->count(), 150);
    QCOMPARE(Control<QListWidget>(form, "CheckListBox1")->item(0)->toolTip(), QString());
    // "Perto de…" says why it cannot help.
    form.findChild<QLineEdit *>(QStringLiteral("DailyPointEdit"))->setText(kCampinas);
    AnswerMessageBox(QMessageBox::Ok, &m_message);
    QTest::mouseClick(form.findChild<QPushButton *>(QStringLiteral("DailyNearestButton")), Qt::LeftButton);
    QTRY_VERIFY(!m_message.isEmpty());
    QVERIFY2(m_message.startsWith(QStringLiteral("As coordenadas das estações ainda não são conhecidas")),
             qPrintable(m_message));
}

VANTOLO_GUI_TEST_MAIN(TestStationWindow)
#include "tst_stationwindow.moc"
