#include "GuiTest.h"

#include "gui/mainwindow/RadioGroup.h"
#include "gui/mainwindow/TForm1.h"

#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QRadioButton>

class TestDatePanels : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void startsInPickerModeWithEmptyFields();
    void pickingFillsFirstTab_data();
    void pickingFillsFirstTab();
    void pickingFillsThirdTab();
    void julianDateFollowsLocale();
    void switchingModesKeepsContents();
    void settingTheSameIndexRunsNothing();
    void maskedFieldsTyping_data();
    void maskedFieldsTyping();

private:
    std::unique_ptr<TForm1> m_form;
};

void TestDatePanels::init()
{
    m_form = std::make_unique<TForm1>(AppSettings::fromBuild());
    QVERIFY(ShowActive(m_form.get()));
}

void TestDatePanels::cleanup()
{
    m_form.reset();
}

void TestDatePanels::startsInPickerModeWithEmptyFields()
{
    TForm1 &f = *m_form;
    for (RadioGroup *group : {f.RadioGroup1, f.RadioGroup2})
        QCOMPARE(group->itemIndex(), 1);
    for (QWidget *disabled : std::initializer_list<QWidget *>{f.Label1, f.Label2, f.MaskEdit1, f.MaskEdit2,
                                                              f.Label9, f.Label10, f.MaskEdit3, f.MaskEdit4})
        QVERIFY2(!disabled->isEnabled(), qPrintable(disabled->objectName()));
    for (QWidget *enabled : std::initializer_list<QWidget *>{f.Label3, f.DateTimePicker1, f.Label11, f.DateTimePicker2,
                                                             f.Edit5, f.Edit6, f.Edit7, f.Label13, f.Label14, f.Label15})
        QVERIFY2(enabled->isEnabled(), qPrintable(enabled->objectName()));
    for (QLineEdit *field : {f.MaskEdit1, f.MaskEdit2, f.MaskEdit3, f.MaskEdit4, f.Edit5, f.Edit6, f.Edit7})
        QVERIFY2(field->text().isEmpty(), qPrintable(field->objectName()));
    QCOMPARE(f.MaskEdit1->displayText(), QStringLiteral("___"));
    QCOMPARE(f.MaskEdit2->displayText(), QStringLiteral("____"));
    for (QDateTimeEdit *picker : {f.DateTimePicker1, f.DateTimePicker2})
        QCOMPARE(picker->date(), QDate(2016, 9, 22));
}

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
    f.DateTimePicker1->setDate(date);
    QCOMPARE(f.MaskEdit1->text(), day);
    QCOMPARE(f.MaskEdit2->text(), QStringLiteral("2016"));
    // The third tab is untouched.
    for (QLineEdit *field : {f.MaskEdit3, f.MaskEdit4, f.Edit5, f.Edit6, f.Edit7})
        QVERIFY(field->text().isEmpty());
}

void TestDatePanels::pickingFillsThirdTab()
{
    TForm1 &f = *m_form;
    QLocale::setDefault(QLocale::c());
    f.DateTimePicker2->setDate(QDate(2016, 2, 29));
    QCOMPARE(f.MaskEdit3->text(), QStringLiteral("060"));
    QCOMPARE(f.MaskEdit4->text(), QStringLiteral("2016"));
    QCOMPARE(f.Edit5->text(), QStringLiteral("2457447.5"));
    QCOMPARE(f.Edit6->text(), QStringLiteral("1886"));
    QCOMPARE(f.Edit7->text(), QStringLiteral("18861"));
    QVERIFY(f.MaskEdit1->text().isEmpty());

    // A week typed over the field is not touched until the next pick.
    f.Edit6->setText(QStringLiteral("1890"));
    QCOMPARE(f.Edit7->text(), QStringLiteral("18861"));
    f.DateTimePicker2->setDate(QDate(1980, 1, 5));
    QCOMPARE(f.Edit6->text(), QStringLiteral("0"));
    QCOMPARE(f.Edit7->text(), QStringLiteral("0-1"));
}

void TestDatePanels::julianDateFollowsLocale()
{
    TForm1 &f = *m_form;
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    f.DateTimePicker2->setDate(QDate(2016, 1, 1));
    QLocale::setDefault(QLocale::c());
    QCOMPARE(f.Edit5->text(), QStringLiteral("2457388,5"));
    QCOMPARE(f.Edit6->text(), QStringLiteral("1877"));
    QCOMPARE(f.Edit7->text(), QStringLiteral("18775"));
}

void TestDatePanels::switchingModesKeepsContents()
{
    TForm1 &f = *m_form;
    f.DateTimePicker1->setDate(QDate(2016, 9, 1));
    QTest::mouseClick(f.RadioGroup1->item(0), Qt::LeftButton);
    QCOMPARE(f.RadioGroup1->itemIndex(), 0);
    QVERIFY(f.MaskEdit1->isEnabled() && f.MaskEdit2->isEnabled() && f.Label1->isEnabled() && f.Label2->isEnabled());
    QVERIFY(!f.DateTimePicker1->isEnabled() && !f.Label3->isEnabled());
    QCOMPARE(f.MaskEdit1->text(), QStringLiteral("245"));
    QCOMPARE(f.DateTimePicker1->date(), QDate(2016, 9, 1));

    f.RadioGroup1->setItemIndex(1);   // by the program: the switch runs at once
    QVERIFY(!f.MaskEdit1->isEnabled() && f.DateTimePicker1->isEnabled());
    QCOMPARE(f.MaskEdit1->text(), QStringLiteral("245"));

    // The third tab's derived fields stay enabled in both modes.
    f.RadioGroup2->setItemIndex(0);
    QVERIFY(f.MaskEdit3->isEnabled() && !f.DateTimePicker2->isEnabled());
    QVERIFY(f.Edit5->isEnabled() && f.Edit6->isEnabled() && f.Edit7->isEnabled());
}

void TestDatePanels::settingTheSameIndexRunsNothing()
{
    TForm1 &f = *m_form;
    int clicks = 0;
    connect(f.RadioGroup1, &RadioGroup::indexClicked, this, [&clicks] { ++clicks; });
    f.RadioGroup1->setItemIndex(1);
    QTest::mouseClick(f.RadioGroup1->item(1), Qt::LeftButton);
    QCOMPARE(clicks, 0);
    f.RadioGroup1->setItemIndex(0);
    QCOMPARE(clicks, 1);
    QTest::mouseClick(f.RadioGroup1->item(1), Qt::LeftButton);
    QCOMPARE(clicks, 2);
}

void TestDatePanels::maskedFieldsTyping_data()
{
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
    f.RadioGroup1->setItemIndex(0);
    f.MaskEdit1->setText(before);
    f.MaskEdit1->setFocus(Qt::TabFocusReason);   // entered with Tab: all selected
    QCOMPARE(QApplication::focusWidget(), f.MaskEdit1);
    for (const QChar key : keys) {
        if (key == QLatin1Char('B'))
            QTest::keyClick(f.MaskEdit1, Qt::Key_Backspace);
        else
            QTest::keyClicks(f.MaskEdit1, QString(key));
    }
    QCOMPARE(f.MaskEdit1->text(), text);
    QCOMPARE(f.MaskEdit1->displayText(), shown);
}

VANTOLO_GUI_TEST_MAIN(TestDatePanels)
#include "tst_datepanels.moc"
