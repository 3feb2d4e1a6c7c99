#pragma once
// What the transfer benchmarks share: the local server, the curl yardstick
// and the figures of a run.
#include "FtpTestServer.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>

namespace bench {

using namespace Qt::StringLiterals;

inline const QString Folder = u"informacoes_sobre_posicionamento_geodesico/rbmc/dados/2016/245/"_s;

struct Run {
    qint64 ms = 0;
    int replies = 0;
    quint64 wakeUps = 0;   // of the transfer service's worker thread
};

inline bool allStored(const QString &folder, const QStringList &names, qint64 size)
{
    for (const QString &name : names) {
        if (QFileInfo(folder + u'/' + name).size() != size)
            return false;
    }
    return true;
}

inline std::unique_ptr<FtpTestServer> startServer(const QString &root, int delayMs, const QTemporaryDir &logDir,
                                           FtpTestServer::Options *options)
{
    options->delayMs = delayMs;
    options->logFile = logDir.filePath(u"server.log"_s);
    auto server = std::make_unique<FtpTestServer>(root, *options);
    if (!server->isRunning())
        qFatal("server: %s", qPrintable(server->errorString()));
    return server;
}

inline Run runCurl(const QString &root, const QStringList &names, qint64 size, int delayMs)
{
    QTemporaryDir logDir, destination;
    FtpTestServer::Options options;
    auto server = startServer(root, delayMs, logDir, &options);

    QStringList arguments{u"-s"_s};
    for (const QString &name : names)
        arguments << u"-o"_s << destination.filePath(name) << server->url(Folder + name);
    QProcess curl;
    QElapsedTimer clock;
    clock.start();
    curl.start(u"curl"_s, arguments);
    if (!curl.waitForFinished(600000) || curl.exitCode() != 0)
        qFatal("curl failed: %s", curl.readAllStandardError().constData());
    Run run;
    run.ms = clock.elapsed();
    if (!allStored(destination.path(), names, size))
        qFatal("curl did not store every file");
    server.reset();
    run.replies = CountServerReplies(options.logFile);
    return run;
}

inline Run median(QList<Run> runs)
{
    std::sort(runs.begin(), runs.end(), [](const Run &a, const Run &b) { return a.ms < b.ms; });
    return runs[runs.size() / 2];
}

// curl 7.88 now and then stalls for seconds on a data connection against
// this server; the best run shows what each client can do.
inline qint64 best(const QList<Run> &runs)
{
    return std::min_element(runs.begin(), runs.end(), [](const Run &a, const Run &b) { return a.ms < b.ms; })->ms;
}

} // namespace bench
