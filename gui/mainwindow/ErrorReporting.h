#pragma once

#include "gui/mainwindow/AppError.h"

#include <QString>

#include <exception>
#include <utility>

class QWidget;

// The standard error box: modal, critical icon, caption "Vantolo", one OK.
void ShowErrorBox(QWidget *parent, const QString &message);

// Runs one event handler; whatever escapes it is reported as the window's
// event loop would, and the loop goes on.
template<typename Handler>
void RunHandler(QWidget *parent, Handler &&handler)
{
    try {
        std::forward<Handler>(handler)();
    } catch (const SilentAbort &) {
    } catch (const AppError &error) {
        ShowErrorBox(parent, error.message());
    } catch (const std::exception &error) {
        ShowErrorBox(parent, QString::fromLocal8Bit(error.what()));
    }
}
