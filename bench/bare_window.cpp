// The yardstick of the start-up benchmark: an empty Qt Widgets main window of
// Vantolo's size, nothing else.
#include <QApplication>
#include <QMainWindow>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Bare window"));
    window.resize(825, 539);
    window.show();
    return QApplication::exec();
}
