// Not a test: takes the guide's pictures of the window's download, against a
// local FTP server that answers slowly: window_pictures <during.png> <end.png>.
// Run under Xvfb with the pane's set-up, as the window tests are.
#include "FtpTestServer.h"
#include "core/downloads/DownloadBatch.h"
#include "gui/browser/PaneModule.h"
#include "gui/mainwindow/TForm1.h"

#include <QApplication>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

namespace {

template<typename Widget>
Widget *control(const TForm1 &form, const char *name)
{
    return form.findChild<Widget *>(QLatin1String(name));
}

bool save(TForm1 &form, const char *file)
{
    QCoreApplication::processEvents();
    if (form.grab().save(QString::fromLocal8Bit(file)))
        return true;
    QTextStream(stderr) << "window_pictures: cannot write " << file << '\n';
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    PrepareBrowserPane();
    QApplication app(argc, argv);
    if (argc != 3) {
        QTextStream(stderr) << "usage: window_pictures <during.png> <end.png>\n";
        return 2;
    }
    QTemporaryDir archive;
    QTemporaryDir destination;
    const QString day = QStringLiteral("informacoes_sobre_posicionamento_geodesico/rbmc/dados/2024/209/");
    const QStringList stations{QStringLiteral("braz"), QStringLiteral("goja"), QStringLiteral("mgub"),
                               QStringLiteral("poli"), QStringLiteral("ufpr"), QStringLiteral("riod")};
    int seed = 1;
    for (const QString &code : stations) {
        FtpFixture::writeFile(archive.path(), day + code + QStringLiteral("2091.zip"),
                              FtpFixture::zipBytes(FtpFixture::patternBytes(300000 + 5000 * seed, seed)));
        ++seed;
    }
    FtpTestServer::Options slow;
    slow.delayMs = 120;
    slow.trickle = 400000;
    FtpTestServer server(archive.path(), slow);
    if (!server.isRunning()) {
        QTextStream(stderr) << "window_pictures: " << server.errorString() << '\n';
        return 1;
    }
    AppSettings settings;
    settings.rbmcHost = server.host();
    settings.igsHost = server.host();
    settings.glonassHost = server.host();
    TForm1 form(settings);
    form.show();
    if (!QTest::qWaitForWindowExposed(&form))
        return 1;
    QTest::qWait(1500);   // the pane loads once the window is on screen
    control<QDateTimeEdit>(form, "DateTimePicker1")->setDate(QDate(2024, 7, 27));
    control<QLineEdit>(form, "Edit1")->setText(destination.path());
    QListWidget *list = control<QListWidget>(form, "CheckListBox1");
    for (int i = 0; i < list->count(); ++i) {
        if (stations.contains(list->item(i)->text()))
            list->item(i)->setCheckState(Qt::Checked);
    }
    QTest::mouseClick(control<QPushButton>(form, "BitBtn1"), Qt::LeftButton);
    QProgressBar *bar = control<QProgressBar>(form, "BatchProgressBar");
    // A picture once some files are in and one is on its way.
    if (!QTest::qWaitFor([bar] { return bar->isVisible() && bar->value() > bar->maximum() / 2; }, 60000))
        QTextStream(stderr) << "window_pictures: the run did not get half way\n";
    if (!save(form, argv[1]))
        return 1;
    if (!QTest::qWaitFor([&form] { return !form.isBatchRunning(); }, 120000))
        return 1;
    QTest::qWait(1500);   // the pane lists the folder again
    return save(form, argv[2]) ? 0 : 1;
}
