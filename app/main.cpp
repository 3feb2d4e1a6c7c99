#include "app/AppSettings.h"
#include "app/TForm1.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vantolo"));
    QApplication::setApplicationDisplayName(QStringLiteral("Vantolo"));

    TForm1 form(AppSettings::fromBuild());
    form.show();
    return QApplication::exec();
}
