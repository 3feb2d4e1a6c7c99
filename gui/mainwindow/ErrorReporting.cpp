/*
 * Blocks the caller in a nested event loop until the box is closed.
 */
#include "gui/mainwindow/ErrorReporting.h"

#include <QMessageBox>

void ShowErrorBox(QWidget *parent, const QString &message)
{
    QMessageBox::critical(parent, QStringLiteral("Vantolo"), message);
}
