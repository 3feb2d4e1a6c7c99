#include "gui/mainwindow/Startup.h"
#include "gui/mainwindow/TForm1.h"
#include "core/platform/Platform.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QGuiApplication::setDesktopFileName(QStringLiteral("org.vantolo.Vantolo"));
    QApplication::setApplicationName(QStringLiteral("Vantolo"));
    QApplication::setApplicationDisplayName(QStringLiteral("Vantolo"));

    const std::unique_ptr<TForm1> form = CreateMainWindow();
    form->show();
    // Closing the window has saved the choices, stopped the transfer under
    // way and left every file either whole or gone (closeEvent). On Windows
    // the process ends here: the threads that end while the window is torn
    // down run the C++ run time's thread clean-up of MinGW, which destroys
    // Qt's per-thread regular expression stack in freed memory (a crash at
    // close, 2 runs in 5 under Wine); on Linux this returns as usual.
    return Platform::EndProcess(QApplication::exec());
}
