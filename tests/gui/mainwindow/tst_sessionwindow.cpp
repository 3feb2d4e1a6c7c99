// The "Sessão" tab in the real window, against a local server: the nearest
// station that covers an evening session (two UTC days) is chosen, its
// files fetched and unpacked, and its session spliced, with the coverage
// in the tab's list and the log; bad input is explained and starts nothing.
#include "CrinexTestEncoder.h"
#include "FtpTestServer.h"
#include "GuiTest.h"
#include "RinexTestWriter.h"
#include "WindowControl.h"

#include "core/stations/StationCache.h"
#include "gui/mainwindow/SessionTab.h"
#include "gui/mainwindow/TForm1.h"
#include "gui/map/StationMapWidget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QScrollBar>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimeZone>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Ends in a slash: the tests append year, day of the year and file name directly.
const QString kRinex3 = u"informacoes_sobre_posicionamento_geodesico/rbmc/dados_RINEX3/"_s;

// One satellite every 15 s from `from` (GPS time) while before `to`.
QByteArray ObservationFile(const char *marker, const QDateTime &from, const QDateTime &to)
{
    // RINEX wants the version record first and END OF HEADER last; a reader takes what follows as
    // epochs.
    QByteArray text = rinex::HeaderLine("     3.04           OBSERVATION DATA    M", "RINEX VERSION / TYPE");
    text += rinex::HeaderLine("vantolo             tests               20240101 000000 UTC", "PGM / RUN BY / DATE");
    text += rinex::HeaderLine(marker, "MARKER NAME");
    // Two types are declared for G, so each G01 record below must carry two fields in this order:
    // C1C, then L1C.
    text += rinex::TypesRecords({{'G', {"C1C", "L1C"}}});
    text += rinex::HeaderLine("    15.000", "INTERVAL");
    text += rinex::HeaderLine("", "END OF HEADER");
    qint64 i = 0;
    // `to` itself is left out: a file from 23:00 to 00:00 ends at 23:59:45, and the next day's
    // file starts at 00:00:00 without repeating an epoch. One hour gives 240 epochs.
    for (QDateTime t = from; t < to; t = t.addSecs(15), ++i) {
        // The seconds fill 11 columns with 7 decimals, so 15 s becomes one blank and "15.0000000";
        // RINEX is read by column, so the width matters.
        const QByteArray date = t.toString(u"yyyy MM dd HH mm"_s).toLatin1()
            + QString::asprintf("%11.7f", t.time().second() * 1.0).toLatin1();
        text += rinex::Rinex3Epoch(date.constData(), 0, 1);
        // The values grow with the epoch's number, so no two epochs of a file carry the same data.
        text += rinex::Rinex3Record("G01", {rinex::Field(QByteArray::number(20000000000 + i * 7)),
                                            rinex::Field(QByteArray::number(105000000000 + i * 37))});
    }
    return text;
}

QDateTime Utc(int y, int mo, int d, int h, int mi)
{
    // ObservationFile() writes these date and time fields as GPS time without shifting them; UTC
    // has no daylight saving, so its steps of 15 s never jump.
    return QDateTime(QDate(y, mo, d), QTime(h, mi), QTimeZone::utc());
}

StationInfo Station(const char *code, double lat, double lon)
{
    StationInfo info;
    // The code stays in lower case, as the coverage and the map report it, while the log shows it
    // in upper case.
    info.code = QString::fromLatin1(code);
    info.name = info.code.toUpper();
    info.latitude = lat;
    info.longitude = lon;
    return info;
}

} // namespace

// Every test starts with its own server directory, local server, station cache and window, built
// in that order by init(). A test fills the tab's controls, presses the prepare button and then
// waits either for sessionPrepared or for a message box. The log and the destination folder serve
// as evidence of what was started and what was not.
class TestSessionWindow : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void eveningSessionFromTheNearestStationThatCoversIt();
    void badSessionsAreExplained_data();
    void badSessionsAreExplained();
    void farPointIsAskedAboutFirst();
    void choicesAreKept();
    void typedTimesAreRead_data();
    void typedTimesAreRead();
    void unreadableTimesAreRefused_data();
    void unreadableTimesAreRefused();
    void datesFollowTheFirstTabUntilTyped();
    void shortDayFileIsReplacedByTheNextNearest();

private:
    SessionTab &tab() { return *m_form->session(); }
    void setSession(const QString &start, const QString &end, const QString &zone);
    static void typeInto(QLineEdit *field, const QString &text);

    // The tree the server offers. Members are destroyed in reverse order, so the window and the
    // server go before the directories they use.
    std::unique_ptr<QTemporaryDir> m_root;
    // Holds what the program reads and writes on this side: the station cache, the remembered
    // choices and the session folders.
    std::unique_ptr<QTemporaryDir> m_scratch;
    std::unique_ptr<FtpTestServer> m_server;
    std::unique_ptr<TForm1> m_form;
};

void TestSessionWindow::init()
{
    m_root = std::make_unique<QTemporaryDir>();
    m_scratch = std::make_unique<QTemporaryDir>();
    // poli, the nearest to São Paulo, has only day 209; ufpr has both.
    const QByteArray day209 = FtpFixture::gzipBytes(EncodeCrinex(ObservationFile("UFPR", Utc(2024, 7, 27, 23, 0), Utc(2024, 7, 28, 0, 0))));
    // The two files meet at midnight, the first ending at 23:59:45 and the second starting at
    // 00:00:00, so a session across midnight needs both.
    const QByteArray day210 = FtpFixture::gzipBytes(EncodeCrinex(ObservationFile("UFPR", Utc(2024, 7, 28, 0, 0), Utc(2024, 7, 28, 1, 0))));
    // The directory is the day of the year: 27 July 2024 is day 209. The content made for UFPR
    // will do for POLI, which is passed over for its missing day and not for what its file holds.
    QVERIFY(FtpFixture::writeFile(m_root->path(), kRinex3 + u"2024/209/POLI00BRA_R_20242090000_01D_15S_MO.crx.gz"_s, day209));
    QVERIFY(FtpFixture::writeFile(m_root->path(), kRinex3 + u"2024/209/UFPR00BRA_R_20242090000_01D_15S_MO.crx.gz"_s, day209));
    QVERIFY(FtpFixture::writeFile(m_root->path(), kRinex3 + u"2024/210/UFPR00BRA_R_20242100000_01D_15S_MO.crx.gz"_s, day210));
    // braz's two days are listed, but each holds one morning hour: nothing of an evening session.
    QVERIFY(FtpFixture::writeFile(m_root->path(), kRinex3 + u"2024/209/BRAZ00BRA_R_20242090000_01D_15S_MO.crx.gz"_s,
                                  FtpFixture::gzipBytes(EncodeCrinex(ObservationFile("BRAZ", Utc(2024, 7, 27, 10, 0), Utc(2024, 7, 27, 11, 0))))));
    QVERIFY(FtpFixture::writeFile(m_root->path(), kRinex3 + u"2024/210/BRAZ00BRA_R_20242100000_01D_15S_MO.crx.gz"_s,
                                  FtpFixture::gzipBytes(EncodeCrinex(ObservationFile("BRAZ", Utc(2024, 7, 28, 10, 0), Utc(2024, 7, 28, 11, 0))))));
    m_server = std::make_unique<FtpTestServer>(m_root->path());
    QVERIFY2(m_server->isRunning(), qPrintable(m_server->errorString()));

    StationMapCache cache;
    cache.source = u"RBMC_2024.kmz"_s;
    cache.checked = QDateTime::currentDateTimeUtc();
    // The distances decide the tests. From São Paulo the order is poli, ufpr, braz; from Brasília
    // it is braz, poli, ufpr.
    cache.stations = {Station("poli", -23.5556, -46.7303), Station("ufpr", -25.4484, -49.2310),
                      Station("braz", -15.9475, -47.8779)};
    const QString cacheFile = m_scratch->filePath(u"estacoes.json"_s);
    QVERIFY(WriteStationCache(cacheFile, cache));

    AppSettings settings;
    // All three hosts point to the local server, so the tests do not depend on the public
    // archives.
    settings.rbmcHost = m_server->host();
    settings.igsHost = m_server->host();
    settings.glonassHost = m_server->host();
    // Well below the 30 s the tests wait, so a connection that fails is reported within a test's
    // time.
    settings.fetch.connectTimeoutSeconds = 5;
    m_form = std::make_unique<TForm1>(settings);
    // Reads the cache written above, which is how the window comes to know exactly these three
    // stations.
    m_form->enableStationCatalog(cacheFile);
    QVERIFY(ShowActive(m_form.get()));
    Control<QTabWidget>(*m_form, "PageControl1")->setCurrentWidget(Control<QWidget>(*m_form, "SessionTabSheet"));
}

void TestSessionWindow::cleanup()
{
    // The window goes first, so nothing in it is still talking to a server that has been
    // destroyed.
    m_form.reset();
    m_server.reset();
}

// Typed as a user does: the whole text selected, then the keys.
void TestSessionWindow::typeInto(QLineEdit *field, const QString &text)
{
    // Key presses make QLineEdit emit textEdited(), which setText() does not. A field that must
    // know whether the user typed in it can be tested only this way.
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, text);
}

void TestSessionWindow::setSession(const QString &start, const QString &end, const QString &zone)
{
    typeInto(Control<QLineEdit>(*m_form, "SessionStartEdit"), start);
    typeInto(Control<QLineEdit>(*m_form, "SessionEndEdit"), end);
    // The rows with unknown zones need an editable combo: on a fixed list setCurrentText() ignores
    // a text the list does not hold.
    Control<QComboBox>(*m_form, "SessionZoneCombo")->setCurrentText(zone);
}

// 20:59 to 21:01 in São Paulo is 23:59 to 00:01 UTC: poli lacks the second
// day and is passed over; ufpr, farther, serves.
void TestSessionWindow::eveningSessionFromTheNearestStationThatCoversIt()
{
    TForm1 &f = *m_form;
    QCOMPARE(Control<QTabWidget>(f, "PageControl1")->tabText(3), u"Sessão"_s);
    Control<QLineEdit>(*m_form, "SessionPointEdit")->setText(u"-23.55, -46.63"_s);
    // With one station asked for, the choice has to fall on the nearest that has both days, and
    // poli is tried first.
    Control<QSpinBox>(*m_form, "SessionNearestCountSpin")->setValue(1);
    setSession(u"2024-07-27 20:59"_s, u"2024-07-27 21:01"_s, u"BRT"_s);
    Control<QComboBox>(*m_form, "SessionRateCombo")->setCurrentIndex(1);   // 15 s, RINEX 3
    const QString destination = m_scratch->filePath(u"sessao"_s);
    Control<QLineEdit>(*m_form, "SessionFolderEdit")->setText(destination);
    // Made before the click, so that no emission can be missed.
    QSignalSpy prepared(&tab(), &SessionTab::sessionPrepared);
    QTest::mouseClick(Control<QPushButton>(*m_form, "SessionPrepareButton"), Qt::LeftButton);
    // wait() runs the event loop, in which the listing, fetching, unpacking and splicing go on.
    QVERIFY(prepared.wait(30000));

    const QList<StationCoverage> coverage = prepared.first().first().value<QList<StationCoverage>>();
    QCOMPARE(coverage.size(), 1);
    QCOMPARE(coverage.first().station, u"ufpr"_s);
    QVERIFY(coverage.first().covered());
    // In 2024 GPS time is 18 s ahead of UTC, so the session runs from 23:59:18 to 00:01:18. Its
    // epochs are 23:59:30 and 23:59:45, then 00:00:00 to 00:01:15 in steps of 15 s: 2 + 6 = 8.
    QCOMPARE(coverage.first().splice.epochs, 8);
    // The name tells the session's start and length: day 209 of 2024 at 23:59, 02M for two minutes
    // and 15S for the interval.
    QCOMPARE(coverage.first().file, u"UFPR00BRA_R_20242092359_02M_15S_MO.rnx"_s);
    QVERIFY(QFile::exists(destination + u'/' + coverage.first().file));
    // The tab's list and the log say it; the log names the station passed over.
    QCOMPARE(Control<QListWidget>(*m_form, "SessionCoverageList")->count(), 1);
    QVERIFY(Control<QListWidget>(*m_form, "SessionCoverageList")->item(0)->text().contains(u"cobre a sessão"_s));
    const QString log = Control<QPlainTextEdit>(f, "RichEdit1")->toPlainText();
    // Brazil's abbreviation is São Paulo's zone, said with the session in GPS time before anything is fetched.
    QVERIFY2(log.contains(u"Fuso BRT: America/Sao_Paulo\nSessão: 2024-07-27 20:59–21:01 America/Sao_Paulo = "
                          "2024-07-27 23:59:18–2024-07-28 00:01:18 GPS; procurando"_s),
             qPrintable(log));
    // The first day's file exists, so the reason must name the second day, 28 July.
    QVERIFY2(log.contains(u"POLI ("_s) && log.contains(u"passada: sem arquivo em 2024-07-28"_s), qPrintable(log));
    QVERIFY2(log.contains(u"estações escolhidas: UFPR ("_s), qPrintable(log));
    QVERIFY2(log.contains(u"1 de 1 estações cobrem a sessão"_s), qPrintable(log));
    // The pane shows the session's map, its point and its station; the tabs are free again.
    QCOMPARE(Control<QLineEdit>(f, "Edit2")->text(), u"vantolo-mapa:/sessao"_s);
    auto *map = f.findChild<StationMapWidget *>(u"StationMap"_s);
    QVERIFY(map);
    // The map may be drawn after the signal, so both its visibility and its address are polled.
    QTRY_VERIFY_WITH_TIMEOUT(map->isVisible() && map->view().address == QUrl(u"vantolo-mapa:/sessao"_s), 10000);
    // Compared as a whole set: poli and braz must not be ticked.
    QCOMPARE(map->view().checked, QSet<QString>{u"ufpr"_s});
    QVERIFY(map->view().nearest.contains(u"ufpr"_s));
    // Checked first because the latitude is read through it next; a failed QVERIFY leaves the
    // function before that.
    QVERIFY(map->view().surveyPoint);
    QCOMPARE(map->view().surveyPoint->latitude, -23.55);
    QVERIFY(map->stationPoint(u"ufpr"_s));
    QVERIFY(Control<QTabWidget>(f, "PageControl1")->isEnabled());
    QVERIFY(Control<QPushButton>(*m_form, "SessionPrepareButton")->isEnabled());
}

void TestSessionWindow::badSessionsAreExplained_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    QTest::addColumn<QString>("zone");
    QTest::addColumn<QString>("message");
    QTest::newRow("end before start") << u"2024-07-27 21:00"_s << u"2024-07-27 20:00"_s << u"UTC"_s
                                      << u"O fim da sessão deve vir depois do início."_s;
    // A session of no length is refused like one that ends before it starts.
    QTest::newRow("end at the start") << u"2024-07-27 21:00"_s << u"2024-07-27 21:00"_s << u"UTC"_s
                                      << u"O fim da sessão deve vir depois do início."_s;
    QTest::newRow("unknown zone") << u"2024-07-27 20:00"_s << u"2024-07-27 21:00"_s << u"America/Atlantida"_s
                                  << u"Fuso desconhecido: America/Atlantida"_s;
    QTest::newRow("an abbreviation that is no zone") << u"2024-07-27 20:00"_s << u"2024-07-27 21:00"_s << u"XYZ"_s
                                                     << u"Fuso desconhecido: XYZ"_s;
    // Daylight saving began in São Paulo at midnight on that day: clocks went from 00:00 to 01:00,
    // so 00:30 never occurred.
    QTest::newRow("skipped hour") << u"2018-11-04 00:30"_s << u"2018-11-04 02:00"_s << u"America/Sao_Paulo"_s
                                  << u"não existe no fuso America/Sao_Paulo"_s;
    // Eight days, from 1 to 9 July, is past the limit.
    QTest::newRow("longer than a week") << u"2024-07-01 00:00"_s << u"2024-07-09 00:00"_s << u"UTC"_s
                                        << u"Sessão longa demais"_s;
    // Taken from the clock, since no fixed date stays unfinished: the session started an hour ago
    // and ends in an hour, which leaves ample time for the test to run.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QTest::newRow("not over yet") << now.addSecs(-3600).toString(u"yyyy-MM-dd HH:mm"_s)
                                  << now.addSecs(3600).toString(u"yyyy-MM-dd HH:mm"_s) << u"UTC"_s
                                  << u"A sessão ainda não terminou"_s;
}

void TestSessionWindow::badSessionsAreExplained()
{
    QFETCH(QString, start);
    QFETCH(QString, end);
    QFETCH(QString, zone);
    QFETCH(QString, message);
    // The point and the folder are in order, so the refusal can only come from the times or the
    // zone.
    Control<QLineEdit>(*m_form, "SessionPointEdit")->setText(u"-23.55, -46.63"_s);
    Control<QLineEdit>(*m_form, "SessionFolderEdit")->setText(m_scratch->filePath(u"nada"_s));
    setSession(start, end, zone);
    // Read after the fields are filled and just before the click, so a difference can only come
    // from the click.
    const QString logBefore = Control<QPlainTextEdit>(*m_form, "RichEdit1")->toPlainText();
    QString shown;
    // Armed before the click, as the box is modal; its text lands in `shown`, which stays empty
    // until then.
    AnswerMessageBox(QMessageBox::Ok, &shown);
    QTest::mouseClick(Control<QPushButton>(*m_form, "SessionPrepareButton"), Qt::LeftButton);
    QTRY_VERIFY2(shown.contains(message), qPrintable(shown));
    // Nothing started: no log line, no folder.
    QCOMPARE(Control<QPlainTextEdit>(*m_form, "RichEdit1")->toPlainText(), logBefore);
    QVERIFY(!QFile::exists(m_scratch->filePath(u"nada"_s)));
}

// A point in the Atlantic (latitude and longitude swapped, say) is asked
// about before anything is listed or fetched; "Não" leaves it at that.
void TestSessionWindow::farPointIsAskedAboutFirst()
{
    // São Paulo's coordinates in the wrong order: both numbers are valid on their own, so only the
    // distance to the stations gives the mistake away.
    Control<QLineEdit>(*m_form, "SessionPointEdit")->setText(u"-46.63, -23.55"_s);
    Control<QLineEdit>(*m_form, "SessionFolderEdit")->setText(m_scratch->filePath(u"longe"_s));
    setSession(u"2024-07-27 20:59"_s, u"2024-07-27 21:01"_s, u"America/Sao_Paulo"_s);
    QString asked;
    AnswerMessageBox(QMessageBox::No, &asked);
    QTest::mouseClick(Control<QPushButton>(*m_form, "SessionPrepareButton"), Qt::LeftButton);
    QTRY_VERIFY(!asked.isEmpty());
    QVERIFY2(asked.contains(u"Preparar mesmo assim"_s), qPrintable(asked));
    // The warning may be logged, but not the "Sessão: " line, which the log gets before anything
    // is fetched.
    const QString log = Control<QPlainTextEdit>(*m_form, "RichEdit1")->toPlainText();
    QVERIFY2(log.contains(u"Atenção: a estação mais próxima"_s) && !log.contains(u"Sessão: "_s), qPrintable(log));
    QVERIFY(!QFile::exists(m_scratch->filePath(u"longe"_s)));
    // After "Não" the tab must be usable again, so that the point can be corrected.
    QVERIFY(Control<QPushButton>(*m_form, "SessionPrepareButton")->isEnabled());
}

// The point, count, zone, data, interval, orbits and folder come back in the
// next run; the times do not, each survey having its own.
void TestSessionWindow::choicesAreKept()
{
    // A file in the scratch directory, so the choices of whoever runs the tests are neither read
    // nor changed.
    const QString choices = m_scratch->filePath(u"Vantolo.conf"_s);
    {
        // The block ends this window's life before the next one reads the file; with both alive,
        // the second could read it before the choices were written.
        TForm1 form{AppSettings()};
        form.rememberChoicesIn(choices);
        Control<QLineEdit>(form, "SessionPointEdit")->setText(u"-23.55, -46.63"_s);
        Control<QSpinBox>(form, "SessionNearestCountSpin")->setValue(5);
        Control<QComboBox>(form, "SessionZoneCombo")->setCurrentText(u"America/Manaus"_s);
        Control<QComboBox>(form, "SessionRateCombo")->setCurrentIndex(2);
        Control<QSpinBox>(form, "SessionIntervalSpin")->setValue(30);
        Control<QCheckBox>(form, "SessionOrbitsCheckBox")->setChecked(true);
        Control<QLineEdit>(form, "SessionFolderEdit")->setText(u"/dados/sessoes"_s);
        form.close();
    }
    TForm1 again{AppSettings()};
    again.rememberChoicesIn(choices);
    QCOMPARE(Control<QLineEdit>(again, "SessionPointEdit")->text(), u"-23.55, -46.63"_s);
    QCOMPARE(Control<QSpinBox>(again, "SessionNearestCountSpin")->value(), 5);
    QCOMPARE(Control<QComboBox>(again, "SessionZoneCombo")->currentText(), u"America/Manaus"_s);
    QCOMPARE(Control<QComboBox>(again, "SessionRateCombo")->currentIndex(), 2);
    QCOMPARE(Control<QSpinBox>(again, "SessionIntervalSpin")->value(), 30);
    QVERIFY(Control<QCheckBox>(again, "SessionOrbitsCheckBox")->isChecked());
    QCOMPARE(Control<QLineEdit>(again, "SessionFolderEdit")->text(), u"/dados/sessoes"_s);
}

// The forms the first tab reads, with the time; the stations typed are
// used as they are (ufpr's files hold nothing of the morning: it is kept
// and said not to cover).
void TestSessionWindow::typedTimesAreRead_data()
{
    // Four ways to write the same session, 09:10 to 11:40 on 27 July, so one expected log line
    // serves all rows. Start and end may differ in form: a time without its colon, a "T" between
    // date and time, or blanks around the text.
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    QTest::newRow("dd/MM/yyyy HH:mm") << u"27/07/2024 09:10"_s << u"27/07/2024 11:40"_s;
    QTest::newRow("ddMMyyyy") << u"27072024 09:10"_s << u"27072024 1140"_s;
    QTest::newRow("ISO") << u"2024-07-27 09:10"_s << u"2024-07-27T11:40"_s;
    QTest::newRow("short sections") << u"27/7/2024 9:10"_s << u" 27/7/2024 11:40 "_s;
}

void TestSessionWindow::typedTimesAreRead()
{
    QFETCH(QString, start);
    QFETCH(QString, end);
    // With a station named, the nearest is not searched for, so no point is set here.
    typeInto(Control<QLineEdit>(*m_form, "SessionStationsEdit"), u"UFPR"_s);
    setSession(start, end, u"UTC"_s);
    Control<QComboBox>(*m_form, "SessionRateCombo")->setCurrentIndex(1);
    Control<QLineEdit>(*m_form, "SessionFolderEdit")->setText(m_scratch->filePath(u"manha"_s));
    QSignalSpy prepared(&tab(), &SessionTab::sessionPrepared);
    QTest::mouseClick(Control<QPushButton>(*m_form, "SessionPrepareButton"), Qt::LeftButton);
    // The signal comes even when no station covers the session; the result is in the coverage it
    // carries.
    QVERIFY(prepared.wait(30000));
    // What was typed stays as typed; the session is the one typed.
    QCOMPARE(Control<QLineEdit>(*m_form, "SessionStartEdit")->text(), start);
    const QString log = Control<QPlainTextEdit>(*m_form, "RichEdit1")->toPlainText();
    // The 18 leap seconds again: 09:10:00 UTC is 09:10:18 GPS. "estações pedidas" shows that the
    // station was taken from the field and not chosen by distance.
    QVERIFY2(log.contains(u"Sessão: 2024-07-27 09:10–11:40 UTC = 2024-07-27 09:10:18–11:40:18 GPS; estações pedidas: UFPR"_s),
             qPrintable(log));
    const QList<StationCoverage> coverage = prepared.first().first().value<QList<StationCoverage>>();
    QCOMPARE(coverage.size(), 1);
    QCOMPARE(coverage.first().station, u"ufpr"_s);
    QVERIFY(!coverage.first().covered());
    QVERIFY2(log.contains(u"ufpr: sessão não gravada: nenhuma época dos arquivos cai na sessão"_s), qPrintable(log));
}

void TestSessionWindow::unreadableTimesAreRefused_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("message");
    // Each row fails at a different step: a date not in the calendar, a missing time, an hour out
    // of range, a text with no date at all, and a year of two digits, which is refused rather than
    // guessed.
    QTest::newRow("no such day") << u"31/02/2024 09:10"_s << u"Início da sessão não lido: a data 31/02/2024 não existe"_s;
    QTest::newRow("no time") << u"27/07/2024"_s << u"Início da sessão não lido: falta a hora"_s;
    QTest::newRow("no such hour") << u"27/07/2024 25:00"_s << u"Início da sessão não lido: a hora \"25:00\" não existe"_s;
    QTest::newRow("a word") << u"ontem 10:00"_s << u"Início da sessão não lido: \"ontem 10:00\" não é uma data e hora"_s;
    QTest::newRow("a year typed short") << u"27/07/24 09:10"_s << u"não é uma data e hora"_s;
}

// Refused with why; the field keeps what was typed, marked; nothing starts.
void TestSessionWindow::unreadableTimesAreRefused()
{
    QFETCH(QString, start);
    QFETCH(QString, message);
    Control<QLineEdit>(*m_form, "SessionPointEdit")->setText(u"-23.55, -46.63"_s);
    Control<QLineEdit>(*m_form, "SessionFolderEdit")->setText(m_scratch->filePath(u"nada"_s));
    // The end is readable in all rows, so the message has to be about the start.
    setSession(start, u"27/07/2024 11:40"_s, u"UTC"_s);
    QLineEdit *field = Control<QLineEdit>(*m_form, "SessionStartEdit");
    // Return makes the field judge its text before the button is pressed. The mark is a style
    // sheet; only its presence is checked, not its look.
    QTest::keyClick(field, Qt::Key_Return);
    QVERIFY(!field->styleSheet().isEmpty());
    // Read after Return, so whatever that key may have logged does not count against the click.
    const QString logBefore = Control<QPlainTextEdit>(*m_form, "RichEdit1")->toPlainText();
    QString shown;
    AnswerMessageBox(QMessageBox::Ok, &shown);
    QTest::mouseClick(Control<QPushButton>(*m_form, "SessionPrepareButton"), Qt::LeftButton);
    QTRY_VERIFY2(shown.contains(message), qPrintable(shown));
    QCOMPARE(field->text(), start);
    QCOMPARE(Control<QPlainTextEdit>(*m_form, "RichEdit1")->toPlainText(), logBefore);
    QVERIFY(!QFile::exists(m_scratch->filePath(u"nada"_s)));
}

// The tab's dates are the first tab's day until the user types them: then
// that field keeps what was typed and the other goes on following.
void TestSessionWindow::datesFollowTheFirstTabUntilTyped()
{
    TForm1 &f = *m_form;
    auto *tabs = Control<QTabWidget>(f, "PageControl1");
    // The day is changed with the first tab in front, as a user would do it, and the session's
    // fields are read once their own tab is back.
    tabs->setCurrentIndex(0);
    Control<QDateTimeEdit>(f, "DateTimePicker1")->setDate(QDate(2024, 7, 27));
    tabs->setCurrentWidget(Control<QWidget>(f, "SessionTabSheet"));
    QLineEdit *start = Control<QLineEdit>(f, "SessionStartEdit");
    QLineEdit *end = Control<QLineEdit>(f, "SessionEndEdit");
    // Only the date follows the first tab; 13:00 and 15:00 are the times the tab offers by itself.
    QCOMPARE(start->text(), u"27/07/2024 13:00"_s);
    QCOMPARE(end->text(), u"27/07/2024 15:00"_s);
    // Only the start is typed, which splits the two fields: from here on the end alone follows.
    typeInto(start, u"27/07/2024 09:10"_s);
    tabs->setCurrentIndex(0);
    Control<QDateTimeEdit>(f, "DateTimePicker1")->setDate(QDate(2024, 8, 2));
    tabs->setCurrentWidget(Control<QWidget>(f, "SessionTabSheet"));
    QCOMPARE(start->text(), u"27/07/2024 09:10"_s);
    // The new day is taken over and the time of 15:00 stays.
    QCOMPARE(end->text(), u"02/08/2024 15:00"_s);
}

// Near Brasília, braz's files are listed but hold nothing of the session:
// it is named with why and ufpr (poli lacks a day) is fetched in its place.
// The list wraps the long lines and grows with the page.
void TestSessionWindow::shortDayFileIsReplacedByTheNextNearest()
{
    TForm1 &f = *m_form;
    // Exactly braz's own coordinates, so its distance is zero and it is the first choice.
    Control<QLineEdit>(f, "SessionPointEdit")->setText(u"-15.9475, -47.8779"_s);
    Control<QSpinBox>(f, "SessionNearestCountSpin")->setValue(1);
    // The same two minutes as the evening session, given in UTC and with a different form in each
    // field, so the spliced file gets the same name.
    setSession(u"2024-07-27 23:59"_s, u"28/07/2024 00:01"_s, u"UTC"_s);
    Control<QComboBox>(f, "SessionRateCombo")->setCurrentIndex(1);
    const QString destination = m_scratch->filePath(u"sessao-curta"_s);
    Control<QLineEdit>(f, "SessionFolderEdit")->setText(destination);
    QSignalSpy prepared(&tab(), &SessionTab::sessionPrepared);
    QTest::mouseClick(Control<QPushButton>(f, "SessionPrepareButton"), Qt::LeftButton);
    QVERIFY(prepared.wait(30000));
    const QList<StationCoverage> coverage = prepared.first().first().value<QList<StationCoverage>>();
    QCOMPARE(coverage.size(), 1);
    QCOMPARE(coverage.first().station, u"ufpr"_s);
    QVERIFY(coverage.first().covered());
    QVERIFY(QFile::exists(destination + u"/UFPR00BRA_R_20242092359_02M_15S_MO.rnx"_s));
    const QString log = Control<QPlainTextEdit>(f, "RichEdit1")->toPlainText();
    // braz is chosen first because both its days are listed; that they hold only a morning hour
    // comes out after its files are fetched and read.
    QVERIFY2(log.contains(u"estações escolhidas: BRAZ ("_s), qPrintable(log));
    // The decimal sign follows the locale the test runs in, so both spellings pass.
    QVERIFY2(log.contains(u"Sessão: BRAZ (0,0 km) não cobre a sessão: nenhuma época dos arquivos cai na sessão; passada à seguinte"_s)
                 || log.contains(u"Sessão: BRAZ (0.0 km) não cobre a sessão: nenhuma época dos arquivos cai na sessão; passada à seguinte"_s),
             qPrintable(log));
    QVERIFY2(log.contains(u"no lugar das que não cobrem: UFPR ("_s), qPrintable(log));
    QVERIFY2(log.contains(u"1 de 1 estações cobrem a sessão"_s), qPrintable(log));

    auto *list = Control<QListWidget>(f, "SessionCoverageList");
    // Two lines against one coverage entry: the station that serves comes first, then the one
    // passed over with its reason.
    QCOMPARE(list->count(), 2);
    QVERIFY(list->item(0)->text().startsWith(u"ufpr: "_s));
    QVERIFY(list->item(1)->text().startsWith(u"braz: passada: "_s));
    // A maximum of 0 means there is nothing to scroll sideways, so the long lines must have been
    // wrapped.
    QCOMPARE(list->horizontalScrollBar()->maximum(), 0);
    // Wrapped: a line longer than the list is taller than one line of text.
    QVERIFY(list->fontMetrics().horizontalAdvance(list->item(0)->text()) > list->viewport()->width());
    // One and a half line heights lie between a single line with its padding and two lines of
    // text, so this holds only if the text took a second line.
    QVERIFY(list->item(0)->sizeHint().height() > list->fontMetrics().height() * 3 / 2);
    // Whole within the page at the window's first size, and growing with it.
    QVERIFY(list->geometry().bottom() < Control<QWidget>(f, "SessionTabSheet")->height());
    auto *tabs = Control<QTabWidget>(f, "PageControl1");
    const QSize before = list->size();
    // The page grows by 200 by 150, but the list is asked for only 150 by 100 more, leaving the
    // layout some slack. The width is polled because the layout may run later.
    tabs->resize(tabs->width() + 200, tabs->height() + 150);
    QTRY_VERIFY(list->width() >= before.width() + 150);
    QVERIFY(list->height() >= before.height() + 100);
    // The lines have to be wrapped anew for the new width, again without sideways scrolling.
    QCOMPARE(list->horizontalScrollBar()->maximum(), 0);
}

QTEST_MAIN(TestSessionWindow)
#include "tst_sessionwindow.moc"
