#include "core/settings/AppSettings.h"
#include "gui/mainwindow/TForm1.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QGuiApplication::setDesktopFileName(QStringLiteral("org.vantolo.Vantolo"));
    QApplication::setApplicationName(QStringLiteral("Vantolo"));
    QApplication::setApplicationDisplayName(QStringLiteral("Vantolo"));

    TForm1 form(AppSettings::fromBuild());
    form.show();
    return QApplication::exec();
}
