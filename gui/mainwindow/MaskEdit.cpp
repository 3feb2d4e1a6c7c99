#include "gui/mainwindow/MaskEdit.h"

#include <QFocusEvent>
#include <QMouseEvent>

MaskEdit::MaskEdit(const QString &mask, QWidget *parent)
    : QLineEdit(parent)
{
    setInputMask(mask);
}

void MaskEdit::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    if (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason)
        selectAll();
}

void MaskEdit::mousePressEvent(QMouseEvent *event)
{
    QLineEdit::mousePressEvent(event);
    if (event->button() != Qt::LeftButton || hasSelectedText())
        return;
    // Every position holds a digit or is empty; only digits can be typed.
    const QString shown = displayText();
    qsizetype lastFilled = -1;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        if (shown.at(i).isDigit())
            lastFilled = i;
    }
    if (cursorPosition() <= lastFilled)
        return;   // on or before a digit: the user means that place
    for (qsizetype i = 0; i < shown.size(); ++i) {
        if (!shown.at(i).isDigit()) {
            setCursorPosition(int(i));
            return;
        }
    }
}
