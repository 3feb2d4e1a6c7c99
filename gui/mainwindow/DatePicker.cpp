#include "gui/mainwindow/DatePicker.h"

#include <QKeyEvent>
#include <QLineEdit>

namespace {

bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

int largestValue(QChar letter)
{
    if (letter == QLatin1Char('d'))
        return 31;   // any month's length, not the shown month's
    if (letter == QLatin1Char('M'))
        return 12;
    return 9999;
}

int mostDigits(QChar letter)
{
    return letter == QLatin1Char('y') ? 4 : 2;
}

} // namespace

DatePicker::DatePicker(QDate date, QWidget *parent)
    : QDateEdit(date, parent)
{
    // Clicks on the text reach the line edit, not the picker.
    lineEdit()->installEventFilter(this);
}

QValidator::State DatePicker::validate(QString &input, int &pos) const
{
    // While an entry runs, the text is ours: Qt must neither correct it nor
    // take a date from it.
    if (m_entering)
        return QValidator::Intermediate;
    return QDateEdit::validate(input, pos);
}

// Reads a display format made of d/dd, M/MM and yyyy (once each) and
// literals. Other formats (month names, two-digit years) keep Qt's typing.
bool DatePicker::parseFormat()
{
    m_prefix.clear();
    m_fields.clear();
    const QString format = displayFormat();
    QString literal;
    auto addLiteral = [&](const QString &text) {
        if (m_fields.isEmpty())
            m_prefix += text;
        else
            m_fields.last().literalAfter += text;
    };
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format.at(i);
        if (c == QLatin1Char('\'')) {
            QString quoted;
            qsizetype j = i + 1;
            for (; j < format.size(); ++j) {
                if (format.at(j) == QLatin1Char('\'')) {
                    if (j + 1 < format.size() && format.at(j + 1) == QLatin1Char('\'')) {
                        quoted += QLatin1Char('\'');
                        ++j;
                        continue;
                    }
                    break;
                }
                quoted += format.at(j);
            }
            addLiteral(j == i + 1 ? QStringLiteral("'") : quoted);
            i = j + 1;
            continue;
        }
        if (!c.isLetter()) {
            addLiteral(QString(c));
            ++i;
            continue;
        }
        qsizetype run = 1;
        while (i + run < format.size() && format.at(i + run) == c)
            ++run;
        const bool numeric = ((c == QLatin1Char('d') || c == QLatin1Char('M')) && run <= 2)
                             || (c == QLatin1Char('y') && run == 4);
        if (!numeric)
            return false;
        for (const Field &field : std::as_const(m_fields)) {
            if (field.letter == c)
                return false;
        }
        m_fields.append(Field{c, int(run), {}});
        i += run;
    }
    return m_fields.size() == 3;
}

DatePicker::Layout DatePicker::layout() const
{
    const QDate shown = m_entering ? m_entryStart : date();
    Layout result;
    result.text = m_prefix;
    for (qsizetype i = 0; i < m_fields.size(); ++i) {
        const Field &field = m_fields.at(i);
        QString part;
        if (m_entering && !m_typed.at(i).isEmpty()) {
            part = m_typed.at(i);
        } else {
            const int value = field.letter == QLatin1Char('d')   ? shown.day()
                              : field.letter == QLatin1Char('M') ? shown.month()
                                                                 : shown.year();
            part = QStringLiteral("%1").arg(value, field.width, 10, QLatin1Char('0'));
        }
        result.starts.append(int(result.text.size()));
        result.lengths.append(int(part.size()));
        result.text += part + field.literalAfter;
    }
    return result;
}

bool DatePicker::beginEntry()
{
    if (!parseFormat())
        return false;
    const Layout shown = layout();
    QLineEdit *edit = lineEdit();
    if (edit->text() != shown.text)
        return false;   // shown in a way we do not write (other digits, say)
    const int from = edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition();
    const int field = int(shown.starts.indexOf(from));
    if (field < 0)
        return false;   // typing inside a section keeps Qt's way
    m_typed = QStringList(m_fields.size(), QString());
    m_entryStart = date();
    m_firstField = field;
    m_field = field;
    m_digits.clear();
    m_yearFirst = false;
    m_entering = true;
    return true;
}

int DatePicker::fieldOf(QChar letter) const
{
    for (qsizetype i = 0; i < m_fields.size(); ++i) {
        if (m_fields.at(i).letter == letter)
            return int(i);
    }
    return -1;
}

// Four digits and a dash from the first section are a year: the entry
// starts again as year, month, day, whatever the display's order.
bool DatePicker::beginYearFirst()
{
    if (m_yearFirst || m_firstField != 0 || m_digits.size() != 4)
        return false;
    const int year = fieldOf(QLatin1Char('y'));
    const int month = fieldOf(QLatin1Char('M'));
    if (year < 0 || month < 0)
        return false;
    m_typed = QStringList(m_fields.size(), QString());
    m_typed[year] = m_digits;
    m_yearFirst = true;
    m_field = month;
    showEntry();
    takeTypedDate();
    return true;
}

void DatePicker::keyPressEvent(QKeyEvent *event)
{
    const QString text = event->text();
    const bool plain = !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    const bool digit = plain && text.size() == 1 && isAsciiDigit(text.at(0));
    if ((m_entering || (digit && beginEntry())) && handleEntryKey(event))
        return;
    QDateEdit::keyPressEvent(event);
}

// Keys that belong to the entry; any other key ends it and then does what
// it always does.
bool DatePicker::handleEntryKey(QKeyEvent *event)
{
    const QString text = event->text();
    const bool plain = !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    if (plain && text.size() == 1 && isAsciiDigit(text.at(0))) {
        typeDigit(text.at(0));
        return true;
    }
    if (plain && text == QStringLiteral("-") && beginYearFirst())
        return true;
    if (m_yearFirst) {
        // Year, month, day: a dash ends a section typed short; after one
        // that filled itself it is the dash already there.
        if (plain && text == QStringLiteral("-")) {
            if (!m_typed.at(m_field).isEmpty())
                advance();
            return true;
        }
        if (event->key() != Qt::Key_Backspace && event->key() != Qt::Key_Escape) {
            finishEntry();
            return false;
        }
    }
    if (event->key() == Qt::Key_Backspace) {
        if (m_typed.at(m_field).isEmpty() && m_field > m_firstField)
            --m_field;
        m_typed[m_field].chop(1);
        bool anyTyped = false;
        for (const QString &typed : std::as_const(m_typed))
            anyTyped = anyTyped || !typed.isEmpty();
        if (anyTyped) {
            showEntry();
            takeTypedDate();
        } else {
            cancelEntry();
        }
        return true;
    }
    if (event->key() == Qt::Key_Escape) {
        cancelEntry();
        return true;
    }
    // A separator typed after a section that filled itself, as the "/" of
    // "01/09/2024" after "01", belongs to the section before: nothing to do.
    if (plain && text.size() == 1 && m_typed.at(m_field).isEmpty() && m_field > m_firstField) {
        const QString before = m_fields.at(m_field - 1).literalAfter.trimmed();
        if (!before.isEmpty() && before.contains(text.at(0)))
            return true;
    }
    // The separator ends a section typed short, as "3/" for the 3rd.
    const QString separator = m_fields.at(m_field).literalAfter.trimmed();
    if (plain && text.size() == 1 && !separator.isEmpty() && separator.contains(text.at(0))) {
        if (!m_typed.at(m_field).isEmpty())
            advance();
        return true;
    }
    finishEntry();
    return false;
}

void DatePicker::typeDigit(QChar digit)
{
    m_digits += digit;
    m_typed[m_field] += digit;
    if (fieldComplete(m_field)) {
        advance();
    } else {
        showEntry();
        takeTypedDate();
    }
}

bool DatePicker::fieldComplete(int field) const
{
    const QChar letter = m_fields.at(field).letter;
    const QString &typed = m_typed.at(field);
    return typed.size() >= mostDigits(letter) || typed.toInt() * 10 > largestValue(letter);
}

void DatePicker::advance()
{
    if (m_yearFirst) {
        // Year, month, day: after the month comes the day, then the end.
        const int day = fieldOf(QLatin1Char('d'));
        if (m_field != day && day >= 0) {
            m_field = day;
            showEntry();
            takeTypedDate();
        } else {
            finishEntry();
            lineEdit()->setCursorPosition(int(lineEdit()->text().size()));
        }
        return;
    }
    if (m_field + 1 < m_fields.size()) {
        ++m_field;
        showEntry();
        takeTypedDate();
    } else {
        finishEntry();
        lineEdit()->setCursorPosition(int(lineEdit()->text().size()));
    }
}

void DatePicker::showEntry()
{
    const Layout entry = layout();
    QLineEdit *edit = lineEdit();
    // Silent: the spin box would read the text back as a date at each signal.
    const QSignalBlocker blocker(edit);
    edit->setText(entry.text);
    const int start = entry.starts.at(m_field);
    if (m_typed.at(m_field).isEmpty())
        edit->setSelection(start, entry.lengths.at(m_field));
    else
        edit->setCursorPosition(start + int(m_typed.at(m_field).size()));
}

QDate DatePicker::typedDate() const
{
    int day = m_entryStart.day();
    int month = m_entryStart.month();
    int year = m_entryStart.year();
    for (qsizetype i = 0; i < m_fields.size(); ++i) {
        if (m_typed.at(i).isEmpty())
            continue;
        const int value = m_typed.at(i).toInt();
        const QChar letter = m_fields.at(i).letter;
        if (letter == QLatin1Char('d'))
            day = value;
        else if (letter == QLatin1Char('M'))
            month = value;
        else
            year = value;
    }
    const QDate typed(year, month, day);
    return typed.isValid() && typed >= minimumDate() && typed <= maximumDate() ? typed : QDate();
}

// Takes the date the entry shows, if it exists, and goes on with the entry.
void DatePicker::takeTypedDate()
{
    const QDate typed = typedDate();
    if (!typed.isValid() || typed == date())
        return;
    m_entering = false;   // lets the spin box take the date and report it
    setDate(typed);
    m_entering = true;
    showEntry();
}

void DatePicker::finishEntry()
{
    if (!m_entering)
        return;
    const QDate typed = typedDate();
    m_entering = false;
    // Setting the shown date again only gives it back its text: no change, no signal.
    setDate(typed.isValid() ? typed : m_entryStart);
}

void DatePicker::cancelEntry()
{
    m_entering = false;
    setDate(m_entryStart);
}

void DatePicker::focusOutEvent(QFocusEvent *event)
{
    finishEntry();
    QDateEdit::focusOutEvent(event);
}

void DatePicker::mousePressEvent(QMouseEvent *event)
{
    finishEntry();
    QDateEdit::mousePressEvent(event);
}

void DatePicker::wheelEvent(QWheelEvent *event)
{
    finishEntry();
    QDateEdit::wheelEvent(event);
}

bool DatePicker::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == lineEdit()
        && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick
            || event->type() == QEvent::ContextMenu))
        finishEntry();
    return QDateEdit::eventFilter(watched, event);
}
