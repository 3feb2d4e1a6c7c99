/*
 * Drives the date panels on the first and third tab of the main window by picking, typing and
 * clicking, then reads the fields back. A new form is built before a test function or data row
 * runs and destroyed after it, so modes and texts do not carry over. In a panel, index 1 of the
 * radio group turns the picker on and index 0 the day and year fields. Expected texts stand in the
 * data rows or come from FieldsOfDate. Several tests set the default locale themselves, since the
 * Julian date's decimal sign and the order of the pickers' sections depend on it.
 */
#include "GuiTest.h"
#include "WindowControl.h"

#include "gui/mainwindow/RadioGroup.h"
#include "gui/mainwindow/TForm1.h"
#include "core/calendar/GnssCalendar.h"

#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QRadioButton>
#include <QSignalSpy>
#include <QPushButton>
#include <QTabWidget>

using namespace Qt::StringLiterals;

// A slot ending in _data fills a table for the slot of the same name without that ending: Qt Test
// runs the latter once per row, and QFETCH reads the columns by the names given to addColumn, so
// both must agree in name and type.
class TestDatePanels : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void startsOnTodayInPickerMode();
    void pickingFillsFirstTab_data();
    void pickingFillsFirstTab();
    void pickingFillsThirdTab();
    void julianDateFollowsLocale();
    void switchingModesKeepsContents();
    void settingTheSameIndexRunsNothing();
    void maskedFieldsTyping_data();
    void maskedFieldsTyping();
    void maskedFieldsClickThenType_data();
    void maskedFieldsClickThenType();
    void typedDates_data();
    void typedDates();
    void typedDayAndYearFillTheGpsFields_data();
    void typedDayAndYearFillTheGpsFields();

private:
    // Replaced before each run by init(); typedDates puts in another form of its own, because the
    // pickers' format has to come from the row's locale.
    std::unique_ptr<TForm1> m_form;
};

// Qt Test calls this before each test function and each data row, and skips the test when a check
// in here fails. The window must be active, as the typing tests depend on keyboard focus.
void TestDatePanels::init()
{
    m_form = std::make_unique<TForm1>(AppSettings::fromBuild());
    QVERIFY(ShowActive(m_form.get()));
}

// Runs after a failed test as well, so the next one does not meet the old form.
void TestDatePanels::cleanup()
{
    m_form.reset();
}

void TestDatePanels::startsOnTodayInPickerMode()
{
    TForm1 &f = *m_form;
    // Index 1 is "Data Gregoriana", the picker mode, which decides the two lists of controls that
    // follow.
    for (RadioGroup *group : Controls<RadioGroup>(f, {"RadioGroup1", "RadioGroup2"}))
        QCOMPARE(group->itemIndex(), 1);
    // The loop makes one line stand for several controls, so the message has to name the one that
    // failed.
    for (QWidget *disabled : Controls<QWidget>(f, {"Label1", "Label2", "MaskEdit1", "MaskEdit2", "Label9", "Label10", "MaskEdit3", "MaskEdit4"}))
        QVERIFY2(!disabled->isEnabled(), qPrintable(disabled->objectName()));
    for (QWidget *enabled : Controls<QWidget>(f, {"Label3", "DateTimePicker1", "Label11", "DateTimePicker2", "Edit5", "Edit6", "Edit7", "Label13", "Label14", "Label15"}))
        QVERIFY2(enabled->isEnabled(), qPrintable(enabled->objectName()));
    // Both pickers show today, and their fields are filled from it as by a pick.
    const QDate today = QDate::currentDate();
    for (QDateTimeEdit *picker : Controls<QDateTimeEdit>(f, {"DateTimePicker1", "DateTimePicker2"}))
        QCOMPARE(picker->date(), today);
    // The expected texts are worked out from the current date, so the test holds on whatever day
    // it runs.
    const DateFields fields = FieldsOfDate(today);
    QCOMPARE(Control<QLineEdit>(f, "MaskEdit1")->text(), fields.dayOfYear);
    QCOMPARE(Control<QLineEdit>(f, "MaskEdit2")->text(), fields.year);
    QCOMPARE(Control<QLineEdit>(f, "MaskEdit3")->text(), fields.dayOfYear);
    QCOMPARE(Control<QLineEdit>(f, "MaskEdit4")->text(), fields.year);
    QCOMPARE(Control<QLineEdit>(f, "Edit5")->text(), fields.julianDate);
    QCOMPARE(Control<QLineEdit>(f, "Edit6")->text(), fields.gpsWeek);
    QCOMPARE(Control<QLineEdit>(f, "Edit7")->text(), fields.gpsWeekDayNumber);
}

// The day has three digits with leading zeros. The year is a leap year, so dates after February
// count one day more: 9 April 2016 is 31 + 29 + 31 + 9 = 100, where a common year would give 99,
// and 31 December is 366.
void TestDatePanels::pickingFillsFirstTab_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("day");
    QTest::newRow("5 January") << QDate(2016, 1, 5) << QStringLiteral("005");
    QTest::newRow("14 February") << QDate(2016, 2, 14) << QStringLiteral("045");
    QTest::newRow("9 April") << QDate(2016, 4, 9) << QStringLiteral("100");
    QTest::newRow("1 September") << QDate(2016, 9, 1) << QStringLiteral("245");
    QTest::newRow("31 December") << QDate(2016, 12, 31) << QStringLiteral("366");
}

void TestDatePanels::pickingFillsFirstTab()
{
    QFETCH(QDate, date);
    QFETCH(QString, day);
    TForm1 &f = *m_form;
    // These fields hold today's values, so what they must keep can only be read before the pick.
    const QList<QLineEdit *> thirdTab = Controls<QLineEdit>(f, {"MaskEdit3", "MaskEdit4", "Edit5", "Edit6", "Edit7"});
    QStringList before;
    for (QLineEdit *field : thirdTab)
        before << field->text();
    // The picker still shows today. The rows lie in 2016, so this is a real change of date,
    // without which QDateTimeEdit would send no signal and the fields would not be refilled.
    Control<QDateTimeEdit>(f, "DateTimePicker1")->setDate(date);
    QCOMPARE(Control<QLineEdit>(f, "MaskEdit1")->text(), day);
    QCOMPARE(Control<QLineEdit>(f, "MaskEdit2")->text(), QStringLiteral("2016"));
    // The third tab is untouched.
    for (qsizetype i = 0; i < thirdTab.size(); ++i)
        QCOMPARE(thirdTab[i]->text(), before[i]);
}

// 29 February 2016 is day 31 + 29 = 60. It lies 13203 days after 6 January 1980, the first day of
// GPS week 0, and 13203 = 1886 * 7 + 1: week 1886, week-day 1, a Monday. The last field joins the
// two as 18861.
void TestDatePanels::pickingFillsThirdTab()
{
    TForm1 &f = *m_form;
    // The Julian date is written with the default locale's decimal sign; the C locale makes that a
    // full stop.
    QLocale::setDefault(QLocale::c());
    const QString firstTabDay = Control<QLineEdit>(f, "MaskEdit1")->text();
    Control<QDateTimeEdit>(f, "DateTimePicker2")->setDate(QDate(2016, 2, 29));
    QCOMPARE(Control<QLineEdit>(f, "MaskEdit3")->text(), QStringLiteral("060"));
    QCOMPARE(Control<QLineEdit>(f, "MaskEdit4")->text(), QStringLiteral("2016"));
    QCOMPARE(Control<QLineEdit>(f, "Edit5")->text(), QStringLiteral("2457447.5"));
    QCOMPARE(Control<QLineEdit>(f, "Edit6")->text(), QStringLiteral("1886"));
    QCOMPARE(Control<QLineEdit>(f, "Edit7")->text(), QStringLiteral("18861"));
    QCOMPARE(Control<QLineEdit>(f, "MaskEdit1")->text(), firstTabDay);

    // A week typed over the field is not touched until the next pick.
    Control<QLineEdit>(f, "Edit6")->setText(QStringLiteral("1890"));
    QCOMPARE(Control<QLineEdit>(f, "Edit7")->text(), QStringLiteral("18861"));
    // This is the day before GPS week 0 begins, a difference of -1. Divided by 7 with C++'s
    // rounding towards zero it gives week 0 and remainder -1, and the joined text is then "0-1".
    Control<QDateTimeEdit>(f, "DateTimePicker2")->setDate(QDate(1980, 1, 5));
    QCOMPARE(Control<QLineEdit>(f, "Edit6")->text(), QStringLiteral("0"));
    QCOMPARE(Control<QLineEdit>(f, "Edit7")->text(), QStringLiteral("0-1"));
}

// The decimal sign is settled at the moment of the pick, here a Brazilian comma. 1 January 2016 is
// 13144 days after 6 January 1980, or 1877 * 7 + 5, a Friday, hence 18775.
void TestDatePanels::julianDateFollowsLocale()
{
    TForm1 &f = *m_form;
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    Control<QDateTimeEdit>(f, "DateTimePicker2")->setDate(QDate(2016, 1, 1));
    // Put back before the checks, because a failing QCOMPARE leaves the function at once and the
    // Brazilian locale would stay for the tests after it. The text in the field is already written
    // and does not change.
    QLocale::setDefault(QLocale::c());
    QCOMPARE(Control<QLineEdit>(f, "Edit5")->text(), QStringLiteral("2457388,5"));
    QCOMPARE(Control<QLineEdit>(f, "Edit6")->text(), QStringLiteral("1877"));
    QCOMPARE(Control<QLineEdit>(f, "Edit7")->text(), QStringLiteral("18775"));
}

// Walks one form through its modes, so a step starts from what the one before it left. Both ways
// of switching are used, a click on a radio button and setItemIndex, and they must have the same
// effect.
void TestDatePanels::switchingModesKeepsContents()
{
    TForm1 &f = *m_form;
    Control<QDateTimeEdit>(f, "DateTimePicker1")->setDate(QDate(2016, 9, 1));
    QTest::mouseClick(Control<RadioGroup>(f, "RadioGroup1")->item(0), Qt::LeftButton);
    QCOMPARE(Control<RadioGroup>(f, "RadioGroup1")->itemIndex(), 0);
    QVERIFY(Control<QLineEdit>(f, "MaskEdit1")->isEnabled()
            && Control<QLineEdit>(f, "MaskEdit2")->isEnabled()
            && Control<QLabel>(f, "Label1")->isEnabled()
            && Control<QLabel>(f, "Label2")->isEnabled());
    QVERIFY(!Control<QDateTimeEdit>(f, "DateTimePicker1")->isEnabled() && !Control<QLabel>(f, "Label3")->isEnabled());
    QCOMPARE(Control<QLineEdit>(f, "MaskEdit1")->text(), QStringLiteral("245"));
    // The picker is off now but keeps its date, which the way back to index 1 relies on.
    QCOMPARE(Control<QDateTimeEdit>(f, "DateTimePicker1")->date(), QDate(2016, 9, 1));

    Control<RadioGroup>(f, "RadioGroup1")->setItemIndex(1);   // by the program: the switch runs at once
    QVERIFY(!Control<QLineEdit>(f, "MaskEdit1")->isEnabled() && Control<QDateTimeEdit>(f, "DateTimePicker1")->isEnabled());
    QCOMPARE(Control<QLineEdit>(f, "MaskEdit1")->text(), QStringLiteral("245"));

    // What the picker shows is what the download takes: a day typed in
    // "Dias Corrido" is the picker's date back in "Data Gregoriana".
    Control<RadioGroup>(f, "RadioGroup1")->setItemIndex(0);
    // Day 245 is 1 September in 2016 and in 2024, both being leap years, so it is the year that
    // shows whether the typed fields reached the picker.
    Control<QLineEdit>(f, "MaskEdit1")->setText(QStringLiteral("245"));
    Control<QLineEdit>(f, "MaskEdit2")->setText(QStringLiteral("2024"));
    Control<RadioGroup>(f, "RadioGroup1")->setItemIndex(1);
    QCOMPARE(Control<QDateTimeEdit>(f, "DateTimePicker1")->date(), QDate(2024, 9, 1));
    QCOMPARE(Control<QLineEdit>(f, "MaskEdit1")->text(), QStringLiteral("245"));
    QCOMPARE(Control<QLineEdit>(f, "MaskEdit2")->text(), QStringLiteral("2024"));
    // Fields that hold no day take the picker's.
    Control<RadioGroup>(f, "RadioGroup1")->setItemIndex(0);
    // The year alone makes no date. The picker therefore keeps 1 September 2024 and writes its
    // day, 245, back into the emptied field.
    Control<QLineEdit>(f, "MaskEdit1")->clear();
    Control<RadioGroup>(f, "RadioGroup1")->setItemIndex(1);
    QCOMPARE(Control<QLineEdit>(f, "MaskEdit1")->text(), QStringLiteral("245"));
    QCOMPARE(Control<QLineEdit>(f, "MaskEdit2")->text(), QStringLiteral("2024"));

    // The third tab's derived fields stay enabled in both modes.
    Control<RadioGroup>(f, "RadioGroup2")->setItemIndex(0);
    QVERIFY(Control<QLineEdit>(f, "MaskEdit3")->isEnabled() && !Control<QDateTimeEdit>(f, "DateTimePicker2")->isEnabled());
    QVERIFY(Control<QLineEdit>(f, "Edit5")->isEnabled()
            && Control<QLineEdit>(f, "Edit6")->isEnabled()
            && Control<QLineEdit>(f, "Edit7")->isEnabled());
}

// The form starts at index 1, so the first two steps ask for the index it already has and must
// stay silent. After that a change counts once, whether it comes from the program or from a click:
// clicks goes 0, 1, 2.
void TestDatePanels::settingTheSameIndexRunsNothing()
{
    TForm1 &f = *m_form;
    int clicks = 0;
    connect(Control<RadioGroup>(f, "RadioGroup1"), &RadioGroup::indexClicked, this, [&clicks] { ++clicks; });
    Control<RadioGroup>(f, "RadioGroup1")->setItemIndex(1);
    QTest::mouseClick(Control<RadioGroup>(f, "RadioGroup1")->item(1), Qt::LeftButton);
    QCOMPARE(clicks, 0);
    Control<RadioGroup>(f, "RadioGroup1")->setItemIndex(0);
    QCOMPARE(clicks, 1);
    QTest::mouseClick(Control<RadioGroup>(f, "RadioGroup1")->item(1), Qt::LeftButton);
    QCOMPARE(clicks, 2);
}

// Digits and letters are typed as they are; 'B' is Backspace, '\n' Return,
// '\t' Tab.
static void typeKeys(QWidget *widget, const QString &keys)
{
    // Keys go out one by one, so a field handles each as if typed. A capital B cannot be typed as
    // a letter through this, and Escape is not translated, which is why typedDates sends that key
    // itself.
    for (const QChar key : keys) {
        if (key == QLatin1Char('B'))
            QTest::keyClick(widget, Qt::Key_Backspace);
        else if (key == QLatin1Char('\n'))
            QTest::keyClick(widget, Qt::Key_Return);
        else if (key == QLatin1Char('\t'))
            QTest::keyClick(widget, Qt::Key_Tab);
        else
            QTest::keyClicks(widget, QString(key));
    }
}

void TestDatePanels::maskedFieldsTyping_data()
{
    // The two results differ by design: text() leaves empty positions out, displayText() draws
    // them as underscores. With 245 selected, typing 7 replaces all of it, giving "7" and "7__". A
    // refused letter takes up no position, so a1b2 ends as "12" and "12_".
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("keys");   // digits, letters, 'B' for Backspace
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("tab then 005 in an empty field") << QString() << QStringLiteral("005") << QStringLiteral("005") << QStringLiteral("005");
    QTest::newRow("tab replaces the whole content") << QStringLiteral("245") << QStringLiteral("7") << QStringLiteral("7") << QStringLiteral("7__");
    QTest::newRow("letters are refused") << QString() << QStringLiteral("a1b2") << QStringLiteral("12") << QStringLiteral("12_");
    QTest::newRow("a fourth digit is dropped") << QString() << QStringLiteral("1234") << QStringLiteral("123") << QStringLiteral("123");
    QTest::newRow("backspace empties without shifting") << QString() << QStringLiteral("12B") << QStringLiteral("1") << QStringLiteral("1__");
}

void TestDatePanels::maskedFieldsTyping()
{
    QFETCH(QString, before);
    QFETCH(QString, keys);
    QFETCH(QString, text);
    QFETCH(QString, shown);
    TForm1 &f = *m_form;
    // The field is off in picker mode and could not take the focus.
    Control<RadioGroup>(f, "RadioGroup1")->setItemIndex(0);
    // The content has to be there before the focus arrives, since Tab selects what the field holds
    // at that moment.
    Control<QLineEdit>(f, "MaskEdit1")->setText(before);
    Control<QLineEdit>(f, "MaskEdit1")->setFocus(Qt::TabFocusReason);   // entered with Tab: all selected
    QCOMPARE(QApplication::focusWidget(), Control<QLineEdit>(f, "MaskEdit1"));
    typeKeys(Control<QLineEdit>(f, "MaskEdit1"), keys);
    QCOMPARE(Control<QLineEdit>(f, "MaskEdit1")->text(), text);
    QCOMPARE(Control<QLineEdit>(f, "MaskEdit1")->displayText(), shown);
}

// The digits are drawn in the left part of the field (about 6 pixels each);
// a click beyond the last digit must still let the typing fill the field.
void TestDatePanels::maskedFieldsClickThenType_data()
{
    // The column x is the click's distance in pixels from the field's left edge; the fields are
    // about 40 wide, so 30 and 36 are clicks at the right end. An empty field must begin at its
    // first position wherever it was clicked, and a partly filled one must go on after its last
    // digit: 20, then 16, makes 2016.
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("x");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    const QString day = QStringLiteral("MaskEdit1");
    const QString year = QStringLiteral("MaskEdit2");
    QTest::newRow("empty day, click at the right end") << day << QString() << 36 << QStringLiteral("245") << QStringLiteral("245") << QStringLiteral("245");
    QTest::newRow("empty day, click just past the positions") << day << QString() << 22 << QStringLiteral("245") << QStringLiteral("245") << QStringLiteral("245");
    QTest::newRow("empty day, click on its last position") << day << QString() << 14 << QStringLiteral("245") << QStringLiteral("245") << QStringLiteral("245");
    QTest::newRow("empty day, click on its first position") << day << QString() << 2 << QStringLiteral("245") << QStringLiteral("245") << QStringLiteral("245");
    QTest::newRow("empty year, click at the right end") << year << QString() << 36 << QStringLiteral("2016") << QStringLiteral("2016") << QStringLiteral("2016");
    QTest::newRow("SP3 tab: empty day (40 pixels), click right") << QStringLiteral("MaskEdit3") << QString() << 30 << QStringLiteral("245") << QStringLiteral("245") << QStringLiteral("245");
    QTest::newRow("SP3 tab: empty year, click right") << QStringLiteral("MaskEdit4") << QString() << 30 << QStringLiteral("2016") << QStringLiteral("2016") << QStringLiteral("2016");
    QTest::newRow("day holding 1, click right: typing goes on after it") << day << QStringLiteral("1") << 30 << QStringLiteral("23") << QStringLiteral("123") << QStringLiteral("123");
    QTest::newRow("year holding 20, click right") << year << QStringLiteral("20") << 36 << QStringLiteral("16") << QStringLiteral("2016") << QStringLiteral("2016");
    // The click puts the cursor before the first digit, and in a masked field a typed digit takes
    // the place of the one there: 245 becomes 745, not 724.
    QTest::newRow("click on the first digit overwrites it") << day << QStringLiteral("245") << 2 << QStringLiteral("7") << QStringLiteral("745") << QStringLiteral("745");
    // Here the cursor stands behind the third digit. The mask has no fourth position, so the 7 is
    // dropped, while in the next row Backspace still reaches the 5 and leaves "24_".
    QTest::newRow("full field, click right: a digit has no place") << day << QStringLiteral("245") << 30 << QStringLiteral("7") << QStringLiteral("245") << QStringLiteral("245");
    QTest::newRow("full field, click right, Backspace empties the last") << day << QStringLiteral("245") << 30 << QStringLiteral("B") << QStringLiteral("24") << QStringLiteral("24_");
}

void TestDatePanels::maskedFieldsClickThenType()
{
    QFETCH(QString, field);
    QFETCH(QString, before);
    QFETCH(int, x);
    QFETCH(QString, keys);
    QFETCH(QString, text);
    QFETCH(QString, shown);
    TForm1 &f = *m_form;
    // A row may name a field of either tab, and a disabled field takes no click, so both panels
    // leave picker mode.
    Control<RadioGroup>(f, "RadioGroup1")->setItemIndex(0);
    Control<RadioGroup>(f, "RadioGroup2")->setItemIndex(0);
    // The name comes from the data row; a misspelt one stops at the check here and not at a null
    // pointer further down.
    auto *edit = f.findChild<QLineEdit *>(field);
    QVERIFY(edit);
    // While another page is in front the third tab's fields are hidden and could not get the focus
    // checked below.
    if (edit->parentWidget() == Control<QWidget>(f, "TabSheet3"))
        Control<QTabWidget>(f, "PageControl1")->setCurrentWidget(Control<QWidget>(f, "TabSheet3"));
    edit->setText(before);
    QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(x, edit->height() / 2));
    QCOMPARE(QApplication::focusWidget(), edit);
    typeKeys(edit, keys);
    QCOMPARE(edit->text(), text);
    QCOMPARE(edit->displayText(), shown);
}

// A date typed from the first section over a shown date whose month is
// shorter than the typed day. The pickers take the locale's short format.
// Whenever the sections typed so far make a date, the picker takes it and
// the fields follow at once; an entry that ends on a date that does not
// exist, or with Esc, brings back the date it started from.
void TestDatePanels::typedDates_data()
{
    // The column shown is the picker's date before typing, date the one expected after the last
    // key. A section that is full hands over to the next: 31122016 is read as 31, 12, 2016 in the
    // Brazilian order, 12312016 as 12, 31, 2016 in the American one.
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QDate>("shown");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QDate>("date");
    const QString br = QStringLiteral("pt_BR");   // dd/MM/yyyy
    const QString us = QStringLiteral("en_US");   // M/d/yyyy
    QTest::newRow("31/12/2016 over 29/02/2016") << br << QDate(2016, 2, 29) << QStringLiteral("31122016") << QDate(2016, 12, 31);
    QTest::newRow("29/02/2016 over 31/01/2016") << br << QDate(2016, 1, 31) << QStringLiteral("29022016") << QDate(2016, 2, 29);
    QTest::newRow("29/02/2016 over 28/02/2015") << br << QDate(2015, 2, 28) << QStringLiteral("29022016") << QDate(2016, 2, 29);
    // A separator closes a section that has just one digit, so 5/1/2016 becomes 5 January and not
    // a day in the fifties.
    QTest::newRow("sections typed short with separators") << br << QDate(2016, 2, 29) << QStringLiteral("5/1/2016") << QDate(2016, 1, 5);
    // As people type a date: with or without zeros and separators.
    QTest::newRow("01/09/2024 over 15/12/2026") << br << QDate(2026, 12, 15) << QStringLiteral("01/09/2024") << QDate(2024, 9, 1);
    QTest::newRow("1/9/2024 over 15/12/2026") << br << QDate(2026, 12, 15) << QStringLiteral("1/9/2024") << QDate(2024, 9, 1);
    QTest::newRow("01092024 over 15/12/2026") << br << QDate(2026, 12, 15) << QStringLiteral("01092024") << QDate(2024, 9, 1);
    // The typing starts in the day section, yet four digits and a hyphen must be understood as a
    // year, with month and day after it.
    QTest::newRow("2024-07-27 over 15/12/2026") << br << QDate(2026, 12, 15) << QStringLiteral("2024-07-27") << QDate(2024, 7, 27);
    // A day of 5 could still get a second digit, so Return is what ends this entry.
    QTest::newRow("2024-7-5 over 15/12/2026") << br << QDate(2026, 12, 15) << QStringLiteral("2024-7-5\n") << QDate(2024, 7, 5);
    QTest::newRow("M/d: 2024-07-27 over 2/29/2016") << us << QDate(2016, 2, 29) << QStringLiteral("2024-07-27") << QDate(2024, 7, 27);
    QTest::newRow("2024-02-30 refused") << br << QDate(2026, 12, 15) << QStringLiteral("2024-02-30") << QDate(2026, 12, 15);
    // Tab leaves the picker while the year has two of its four digits. Neither the year 20 nor a
    // half-changed date may remain.
    QTest::newRow("a year typed short, then Tab: the start comes back")
        << br << QDate(2026, 12, 15) << QStringLiteral("01/09/20\t") << QDate(2026, 12, 15);
    QTest::newRow("the day alone, then Return") << br << QDate(2016, 2, 29) << QStringLiteral("15\n") << QDate(2016, 2, 15);
    QTest::newRow("the day alone, entry still open") << br << QDate(2016, 9, 22) << QStringLiteral("15") << QDate(2016, 9, 15);
    QTest::newRow("day and month, entry still open") << br << QDate(2016, 9, 22) << QStringLiteral("0112") << QDate(2016, 12, 1);
    // 30 typed over a February date names no day that exists until the month 12 follows, so the
    // sections must not be judged one at a time.
    QTest::newRow("day and month, then Tab") << br << QDate(2016, 2, 29) << QStringLiteral("3012\t") << QDate(2016, 12, 30);
    QTest::newRow("31/02 then Tab refused") << br << QDate(2016, 2, 29) << QStringLiteral("3102\t") << QDate(2016, 2, 29);
    QTest::newRow("31/02/2016 refused") << br << QDate(2016, 2, 29) << QStringLiteral("31022016") << QDate(2016, 2, 29);
    QTest::newRow("29/02/2015 refused") << br << QDate(2016, 2, 29) << QStringLiteral("29022015") << QDate(2016, 2, 29);
    QTest::newRow("day 00 refused") << br << QDate(2016, 2, 29) << QStringLiteral("00122016") << QDate(2016, 2, 29);
    QTest::newRow("Esc brings the start back") << br << QDate(2016, 2, 29) << QStringLiteral("1512\x1b") << QDate(2016, 2, 29);
    QTest::newRow("M/d: 12/31/2016 over 2/29/2016") << us << QDate(2016, 2, 29) << QStringLiteral("12312016") << QDate(2016, 12, 31);
    // 23 is no month, so the 2 stands alone and 2302016 is read as 2, 30, 2016: 30 February, which
    // does not exist.
    QTest::newRow("M/d: 2/30/2016 refused") << us << QDate(2016, 2, 29) << QStringLiteral("2302016") << QDate(2016, 2, 29);
}

void TestDatePanels::typedDates()
{
    QFETCH(QString, locale);
    QFETCH(QDate, shown);
    QFETCH(QString, keys);
    QFETCH(QDate, date);
    // A QLocale built without arguments is a copy of the current default, kept here so that it can
    // be put back.
    const QLocale previous;
    QLocale::setDefault(QLocale(locale));
    // The form from init() has pickers in another format, so it is replaced by one built under the
    // row's locale. The default returns right after, before a failing check could leave the
    // function.
    m_form = std::make_unique<TForm1>(AppSettings::fromBuild());
    QLocale::setDefault(previous);
    QVERIFY(ShowActive(m_form.get()));
    TForm1 &f = *m_form;
    QDateTimeEdit *picker = Control<QDateTimeEdit>(f, "DateTimePicker1");
    picker->setDate(shown);
    // Created after setDate(), so that it records the changes caused by typing and not the one
    // that prepared the test.
    QSignalSpy changes(picker, &QDateTimeEdit::dateChanged);
    picker->setFocus(Qt::TabFocusReason);   // entered with Tab: the first section is selected
    QCOMPARE(QApplication::focusWidget(), picker);
    // The fields match the picker after every key, not only when the entry ends.
    for (const QChar key : keys) {
        if (key == QLatin1Char('\x1b'))
            QTest::keyClick(picker, Qt::Key_Escape);
        else
            typeKeys(picker, QString(key));
        const DateFields fields = FieldsOfDate(picker->date());
        QCOMPARE(Control<QLineEdit>(f, "MaskEdit1")->text(), fields.dayOfYear);
        QCOMPARE(Control<QLineEdit>(f, "MaskEdit2")->text(), fields.year);
    }
    QCOMPARE(picker->date(), date);
    // The date alone could be right while a section still shows something half typed, so the text
    // is compared as well.
    QCOMPARE(picker->text(), date.toString(picker->displayFormat()));
    // Only dates that exist reach the handler, and the last one is the date shown.
    for (const QList<QVariant> &change : std::as_const(changes))
        QVERIFY(change.at(0).toDate().isValid());
    // A refused entry may pass without a signal, so an empty list is no failure. If there were
    // changes, the last one must carry the expected date, also when that is the return to the
    // start.
    if (!changes.isEmpty())
        QCOMPARE(changes.last().at(0).toDate(), date);
}

// On the SP3 tab in "Dias Corrido", a whole year and a day of it fill the
// Julian date, the GPS week and the week-day number as a pick would; the
// download reads those. Anything less leaves them as they were.
void TestDatePanels::typedDayAndYearFillTheGpsFields_data()
{
    // An empty list in the last column means that the typed day and year make no date. Day 366 is
    // such a case in 2015 but a valid one in 2016: 31 December is 13509 days after 6 January 1980,
    // or 1929 * 7 + 6, hence week 1929 and number 19296.
    QTest::addColumn<QString>("day");    // keys typed into the emptied fields
    QTest::addColumn<QString>("year");
    QTest::addColumn<QStringList>("fields");   // Edit5, Edit6, Edit7; empty: untouched
    QTest::newRow("29 February 2016") << u"060"_s << u"2016"_s << QStringList{u"2457447.5"_s, u"1886"_s, u"18861"_s};
    QTest::newRow("day typed short") << u"1"_s << u"2016"_s << QStringList{u"2457388.5"_s, u"1877"_s, u"18775"_s};
    QTest::newRow("last day of a leap year") << u"366"_s << u"2016"_s << QStringList{u"2457753.5"_s, u"1929"_s, u"19296"_s};
    QTest::newRow("year not whole") << u"060"_s << u"201"_s << QStringList();
    QTest::newRow("no day") << QString() << u"2016"_s << QStringList();
    QTest::newRow("day 366 of a common year") << u"366"_s << u"2015"_s << QStringList();
    QTest::newRow("day 000") << u"000"_s << u"2016"_s << QStringList();
}

void TestDatePanels::typedDayAndYearFillTheGpsFields()
{
    QFETCH(QString, day);
    QFETCH(QString, year);
    QFETCH(QStringList, fields);
    // The rows write the Julian date with a full stop, which the C locale gives.
    QLocale::setDefault(QLocale::c());
    TForm1 &f = *m_form;
    Control<QTabWidget>(f, "PageControl1")->setCurrentWidget(Control<QWidget>(f, "TabSheet3"));
    QTest::mouseClick(Control<QPushButton>(f, "BitBtn7"), Qt::LeftButton);   // "Limpar": "Dias Corrido", fields empty
    QCOMPARE(Control<RadioGroup>(f, "RadioGroup2")->itemIndex(), 0);
    // The day goes in first, so no date can be complete until the year has its fourth digit. The
    // fields are filled from the keys alone, with no button or Return after them.
    for (const auto &[field, keys] : {std::pair{Control<QLineEdit>(f, "MaskEdit3"), day}, std::pair{Control<QLineEdit>(f, "MaskEdit4"), year}}) {
        field->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(field, keys);
    }
    const QStringList shown{Control<QLineEdit>(f, "Edit5")->text(), Control<QLineEdit>(f, "Edit6")->text(), Control<QLineEdit>(f, "Edit7")->text()};
    // The button has emptied the derived fields, so untouched means three empty texts here, not
    // the values of today.
    const QStringList untouched(3, QString());
    QCOMPARE(shown, fields.isEmpty() ? untouched : fields);
    if (fields.isEmpty())
        return;
    // Typed over again, the fields follow the last complete day.
    Control<QLineEdit>(f, "MaskEdit3")->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(Control<QLineEdit>(f, "MaskEdit3"), u"061"_s);
    // Day 61 is 1 January plus 60 days. In 2016 that is 1 March, 13204 days after 6 January 1980,
    // or 1886 * 7 + 2, which makes 18862; the year field was not typed again.
    QCOMPARE(Control<QLineEdit>(f, "Edit7")->text(), FieldsOfDate(QDate(year.toInt(), 1, 1).addDays(60)).gpsWeekDayNumber);
}

VANTOLO_GUI_TEST_MAIN(TestDatePanels)
#include "tst_datepanels.moc"
