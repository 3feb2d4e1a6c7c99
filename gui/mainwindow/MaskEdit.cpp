#include "gui/mainwindow/MaskEdit.h"

#include <QFocusEvent>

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
