// The Sessão tab's "Arquivo do rover…" in the real window: the rover's
// own file fills the point, the start and end in the tab's zone, the data
// and the interval, and names the rover; a file that makes no session is
// explained and leaves the controls as they were.
#include "GuiTest.h"
#include "WindowControl.h"

#include "gui/mainwindow/SessionTab.h"
#include "gui/mainwindow/TForm1.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

QString Fixture(const QString &name)
{
    // The directory is a string literal set by the build, so the fixtures are found whatever the
    // working directory is.
    return QStringLiteral(VANTOLO_ROVER_FIXTURES) + u'/' + name;
}

} // namespace

// Calls loadRoverFile() directly with a fixture's path; of the button, only its visibility and
// text are checked.
class TestSessionRover : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void roverFileFillsTheSession_data();
    void roverFileFillsTheSession();
    void fileThatMakesNoSessionChangesNothing();

private:
    SessionTab &tab() { return *m_form->session(); }
    std::unique_ptr<TForm1> m_form;
};

void TestSessionRover::init()
{
    m_form = std::make_unique<TForm1>(AppSettings{});
    QVERIFY(ShowActive(m_form.get()));
    // Widgets on a page that is not current count as hidden, so the isVisible() checks need this
    // page in front.
    Control<QTabWidget>(*m_form, "PageControl1")->setCurrentWidget(Control<QWidget>(*m_form, "SessionTabSheet"));
}

void TestSessionRover::cleanup()
{
    // Gone before the next init() builds its window, so two never exist together.
    m_form.reset();
}

void TestSessionRover::roverFileFillsTheSession_data()
{
    QTest::addColumn<QString>("zone");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    // 00:00:00 to 00:59:30.005 GPS on 2005-04-02 is 23:59:47 to 00:59:17
    // UTC (13 leap seconds then), shown in whole minutes outwards.
    QTest::newRow("UTC") << u"UTC"_s << u"01/04/2005 23:59"_s << u"02/04/2005 01:00"_s;
    // The same instants three hours earlier: 23:59 becomes 20:59 and 01:00 becomes 22:00, so here
    // the end falls on 1 April too.
    QTest::newRow("Brasília") << u"BRT"_s << u"01/04/2005 20:59"_s << u"01/04/2005 22:00"_s;
}

void TestSessionRover::roverFileFillsTheSession()
{
    QFETCH(QString, zone);
    QFETCH(QString, start);
    QFETCH(QString, end);
    TForm1 &f = *m_form;
    auto *button = Control<QPushButton>(f, "SessionRoverButton");
    QVERIFY(button->isVisible());
    QCOMPARE(button->text(), u"Arquivo do rover…"_s);
    // Chosen before the file is loaded, because the start and end are written in the zone the tab
    // has at that moment.
    Control<QComboBox>(f, "SessionZoneCombo")->setCurrentText(zone);
    // Starting from another entry than the expected 0 makes the later comparison prove that the
    // file changed it.
    Control<QComboBox>(f, "SessionRateCombo")->setCurrentIndex(2);   // 1 s: a 30 s rover takes the day files
    const QString error = tab().loadRoverFile(Fixture(u"07590920.05o"_s));
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // Compared to two decimals only, so the test does not depend on how many digits the tab
    // writes.
    QVERIFY2(Control<QLineEdit>(f, "SessionPointEdit")->text().startsWith(u"35.16"_s),
             qPrintable(Control<QLineEdit>(f, "SessionPointEdit")->text()));
    QVERIFY(Control<QLineEdit>(f, "SessionPointEdit")->text().contains(u"139.61"_s));
    QCOMPARE(Control<QLineEdit>(f, "SessionStartEdit")->text(), start);
    QCOMPARE(Control<QLineEdit>(f, "SessionEndEdit")->text(), end);
    QCOMPARE(Control<QComboBox>(f, "SessionRateCombo")->currentIndex(), 0);
    QCOMPARE(Control<QSpinBox>(f, "SessionIntervalSpin")->value(), 30);
    auto *label = Control<QLabel>(f, "SessionRoverLabel");
    // From 00:00:00 to 00:59:30 are 3570 s, which is 119 steps of 30 s and so 120 epochs, counting
    // both ends.
    QCOMPARE(label->text(), u"Rover 07590920.05o (0759), 120 épocas a 30 s"_s);
    QVERIFY2(label->toolTip().contains(u"Épocas: 2005-04-02 00:00:00 a 2005-04-02 00:59:30 GPS"_s), qPrintable(label->toolTip()));
    QVERIFY2(label->toolTip().contains(u"Sessão: "_s) && label->toolTip().contains(u"TRIMBLE 5700"_s), qPrintable(label->toolTip()));
    // A label narrower than its size hint would cut the text off.
    QVERIFY(label->sizeHint().width() <= label->width());
    QVERIFY(label->isVisible());
    // On failure the page's size is printed, since fonts and styles can move the layout.
    QVERIFY2(Control<QWidget>(f, "SessionTabSheet")->rect().contains(label->geometry()),
             qPrintable(u"%1 x %2"_s.arg(Control<QWidget>(f, "SessionTabSheet")->width()).arg(Control<QWidget>(f, "SessionTabSheet")->height())));
    QVERIFY(!label->geometry().intersects(Control<QWidget>(f, "SessionCoverageList")->geometry()));
}

void TestSessionRover::fileThatMakesNoSessionChangesNothing()
{
    TForm1 &f = *m_form;
    // A point set beforehand would show any overwriting; an empty field could hide a partial fill.
    Control<QLineEdit>(f, "SessionPointEdit")->setText(u"-15.9, -47.9"_s);
    const QString before = Control<QLineEdit>(f, "SessionStartEdit")->text();
    // A navigation file holds orbits and no epochs of a receiver, so no session can come from it.
    const QString error = tab().loadRoverFile(Fixture(u"07590920.05n"_s));
    QVERIFY2(error.contains(u"07590920.05n: é um arquivo de navegação"_s), qPrintable(error));
    QCOMPARE(Control<QLineEdit>(f, "SessionPointEdit")->text(), u"-15.9, -47.9"_s);
    QCOMPARE(Control<QLineEdit>(f, "SessionStartEdit")->text(), before);
    // No rover may be named when its file was not taken.
    QVERIFY(Control<QLabel>(f, "SessionRoverLabel")->text().isEmpty());
}

QTEST_MAIN(TestSessionRover)
#include "tst_sessionrover.moc"
