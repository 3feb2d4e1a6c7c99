#pragma once

#include <QDateEdit>
#include <QStringList>

// The date pickers. Digits typed from the start of a section form one entry:
// the typed sections over the date shown when the entry began. Whenever they
// show a date that exists, the picker takes it at once (and reports the
// change), so the fields fed by the picker never lag behind what it shows.
// The entry ends when the last section is typed, or when the user leaves it
// (Enter, another key, a click, focus elsewhere); if it then shows a date that
// does not exist (a year typed short is none), or the user pressed Esc, the
// date of its start comes back. "1/9/2024", "01/09/2024" and "01092024" all
// give 1 September 2024: a separator typed after a section that filled
// itself is the one that section already has. "2024-09-01", four digits and
// a dash from the first section, is read year, month, day.
//
// Qt's own typing checks each section against the shown date, so with
// 29/02/2016 shown a typed day 31 cannot be entered: the "3" is taken as day
// 3, and the rest of 31122016 lands in the wrong sections.
class DatePicker : public QDateEdit {
    Q_OBJECT

public:
    explicit DatePicker(QDate date, QWidget *parent = nullptr);

    QValidator::State validate(QString &input, int &pos) const override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // One numeric section of the display format: 'd', 'M' or 'y'.
    struct Field {
        QChar letter;
        int width = 0;   // as written in the format: d/dd, M/MM, yyyy
        QString literalAfter;
    };
    struct Layout {
        QString text;
        QList<int> starts;
        QList<int> lengths;
    };

    bool parseFormat();
    Layout layout() const;   // the shown date, with the typed sections over it
    bool beginEntry();
    bool handleEntryKey(QKeyEvent *event);
    void typeDigit(QChar digit);
    bool fieldComplete(int field) const;
    void advance();
    void showEntry();
    QDate typedDate() const;   // invalid while the sections make no date
    void takeTypedDate();
    void finishEntry();
    void cancelEntry();
    bool beginYearFirst();
    int fieldOf(QChar letter) const;

    QString m_prefix;   // literal text before the first section
    QList<Field> m_fields;
    QStringList m_typed;
    QDate m_entryStart;   // the date shown when the entry began
    int m_firstField = 0;
    int m_field = 0;
    bool m_entering = false;
    QString m_digits;         // every digit typed in the entry, in order
    bool m_yearFirst = false; // "2024-09-01": year, then month, then day
};
