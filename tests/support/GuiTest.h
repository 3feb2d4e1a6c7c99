#pragma once

#include "gui/browser/PaneModule.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <functional>

// Runs `action` on the next modal widget of type Modal as soon as one opens
// (the queued-timer way of answering a dialog that exec() is waiting on).
template<typename Modal>
void WhenModal(std::function<void(Modal *)> action, int timeoutMs = 10000)
{
    auto *timer = new QTimer;
    auto *clock = new QElapsedTimer;
    clock->start();
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, clock, action, timeoutMs] {
        if (auto *modal = qobject_cast<Modal *>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            delete clock;
            action(modal);
        } else if (clock->elapsed() > timeoutMs) {
            timer->stop();
            timer->deleteLater();
            delete clock;
        }
    });
    timer->start();
}

// Answers the next message box with `button`, recording its text.
inline void AnswerMessageBox(QMessageBox::StandardButton button, QString *text = nullptr, QString *caption = nullptr)
{
    WhenModal<QMessageBox>([button, text, caption](QMessageBox *box) {
        if (text)
            *text = box->text();
        if (caption)
            *caption = box->windowTitle();
        box->button(button)->click();
    });
}

// Shows a window and makes it the active one; Xvfb has no window manager to
// activate it.
inline bool ShowActive(QWidget *window)
{
    window->show();
    if (!QTest::qWaitForWindowExposed(window))
        return false;
    QApplication::setActiveWindow(window);
    QCoreApplication::processEvents();
    return QApplication::activeWindow() == window;
}

// Main for widget tests; the browser pane may want its set-up before the
// application object exists (Qt WebEngine does).
#define VANTOLO_GUI_TEST_MAIN(TestObject)                               \
    int main(int argc, char *argv[])                                    \
    {                                                                   \
        PrepareBrowserPane();                                           \
        QApplication app(argc, argv);                                   \
        app.setAttribute(Qt::AA_Use96Dpi, true);                        \
        TestObject test;                                                \
        return QTest::qExec(&test, argc, argv);                         \
    }
