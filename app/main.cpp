#include "gui/mainwindow/Startup.h"
#include "gui/mainwindow/TForm1.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QGuiApplication::setDesktopFileName(QStringLiteral("org.vantolo.Vantolo"));
    QApplication::setApplicationName(QStringLiteral("Vantolo"));
    QApplication::setApplicationDisplayName(QStringLiteral("Vantolo"));

    const std::unique_ptr<TForm1> form = CreateMainWindow();
    form->show();
    return QApplication::exec();
}
