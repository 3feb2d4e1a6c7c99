#pragma once

#include <QEventLoop>
#include <QObject>
#include <QTimer>

// Runs the event loop until sender emits signal or msecs have passed
// (msecs < 0: no limit): the blocking wait of objects that report by signals.
template<typename Sender, typename Signal>
void WaitForSignal(const Sender *sender, Signal signal, int msecs)
{
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(sender, signal, &loop, &QEventLoop::quit);
    if (msecs >= 0)
        timer.start(msecs);
    loop.exec();
}
