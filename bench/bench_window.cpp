// The window's "Baixar dados" against curl in one process: N files of M MB
// from the local test server, which waits before every reply and allows two
// connections per address. The pane lists the folder while the files come,
// sharing the connection cap, as it does for a user.
//
// Usage: xvfb-run -a vantolo_bench_window [--files N] [--size-mb M] [--runs R] [--delay MS]
#include "BenchSupport.h"
#include "WindowControl.h"
#include "core/stations/StationCatalog.h"
#include "gui/browser/FtpSchemeHandler.h"
#include "gui/mainwindow/TForm1.h"

#include <QApplication>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QThread>
#include <QWebEngineView>

#include <cstdio>
#include <functional>

using namespace bench;

namespace {

// Runs the event loop until `done` holds; false after the time limit.
bool waitUntil(const std::function<bool()> &done, int limitMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

Run runWindow(const QString &root, const QStringList &names, qint64 size, int delayMs)
{
    QTemporaryDir logDir, destination;
    FtpTestServer::Options options;
    options.maxPerAddress = 2;
    auto server = startServer(root, delayMs, logDir, &options);

    AppSettings settings = AppSettings::fromBuild();
    settings.rbmcHost = server->host();
    settings.igsHost = server->host();
    settings.glonassHost = server->host();
    settings.sp3Mirrors.clear();
    settings.fetch.maxConnectionsPerServer = 2;
    settings.fetch.parallelFiles = 2;
    TForm1 form(settings);
    form.show();
    // The pane loads once the window is on screen; a user clicks after that.
    if (!waitUntil([&form] { return form.findChild<QWebEngineView *>() != nullptr; }, 30000))
        qFatal("the pane did not load");
    Control<QDateTimeEdit>(form, "DateTimePicker1")->setDate(QDate(2016, 9, 1));   // day 245
    Control<QLineEdit>(form, "Edit1")->setText(destination.path());
    for (int i = 0; i < names.size(); ++i)
        Control<QListWidget>(form, "CheckListBox1")->item(i)->setCheckState(Qt::Checked);

    Run run;
    QElapsedTimer clock;
    clock.start();
    Control<QPushButton>(form, "BitBtn1")->click();
    if (!waitUntil([&form] { return !form.isBatchRunning(); }, 600000))
        qFatal("the download did not end");
    run.ms = clock.elapsed();
    if (!allStored(destination.path(), names, size))
        qFatal("the window did not store every file");
    form.close();
    server.reset();
    run.replies = CountServerReplies(options.logFile);
    return run;
}

} // namespace

int main(int argc, char *argv[])
{
    RegisterFtpListingScheme();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    int files = 20;
    int sizeMb = 2;
    int runs = 3;
    int delayMs = 50;
    const QStringList args = application.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == u"--files" && i + 1 < args.size())
            files = args[++i].toInt();
        else if (args[i] == u"--size-mb" && i + 1 < args.size())
            sizeMb = args[++i].toInt();
        else if (args[i] == u"--runs" && i + 1 < args.size())
            runs = args[++i].toInt();
        else if (args[i] == u"--delay" && i + 1 < args.size())
            delayMs = args[++i].toInt();
        else {
            std::fprintf(stderr, "usage: %s [--files N] [--size-mb M] [--runs R] [--delay MS]\n", argv[0]);
            return 2;
        }
    }
    files = qBound(1, files, int(StationCodes().size()));
    runs = qMax(1, runs);
    const qint64 size = qint64(qMax(0, sizeMb)) * 1024 * 1024;

    // The first stations of the catalog, as the window names their files.
    QTemporaryDir root;
    QStringList names;
    for (int i = 0; i < files; ++i) {
        const QString name = StationCodes().at(i) + u"2451.zip"_s;
        if (!FtpFixture::writeFile(root.path(), Folder + name, FtpFixture::patternBytes(size, i)))
            qFatal("cannot write the fixture");
        names << name;
    }

    QList<Run> windowRuns, curlRuns;
    for (int r = 0; r < runs; ++r) {
        windowRuns << runWindow(root.path(), names, size, delayMs);
        curlRuns << runCurl(root.path(), names, size, delayMs);
        std::printf("run %d: window %lld ms, curl %lld ms\n", r + 1, windowRuns.last().ms, curlRuns.last().ms);
        std::fflush(stdout);
    }
    const Run window = median(windowRuns);
    const Run curl = median(curlRuns);
    std::printf("%d files of %d MB, %d ms before every reply, 2 connections per address; medians of %d runs\n",
                files, sizeMb, delayMs, runs);
    std::printf("  window %lld ms (best %lld), curl %lld ms (best %lld): ratio %.2f (best %.2f; goal: at most 0.40)\n",
                window.ms, best(windowRuns), curl.ms, best(curlRuns), double(window.ms) / double(qMax<qint64>(1, curl.ms)),
                double(best(windowRuns)) / double(qMax<qint64>(1, best(curlRuns))));
    std::printf("  server replies per file: window %.2f (the pane's listing included), curl %.2f\n",
                double(window.replies) / files, double(curl.replies) / files);
    return double(window.ms) <= 0.40 * double(curl.ms) ? 0 : 1;
}
