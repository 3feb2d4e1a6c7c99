// The yardstick of the start-up benchmark: a Qt Widgets main window of
// Vantolo's size with one label, nothing else.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Bare window"));
    window.setCentralWidget(new QLabel(QStringLiteral("Vantolo"), &window));
    window.resize(825, 539);
    window.show();
    return QApplication::exec();
}
