// A test that dies with its server running: starts one, says its process
// id and waits to be killed (tst_hostprocess kills it with SIGKILL).
#include "FtpTestServer.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    QTemporaryDir root;
    FtpTestServer server(root.path());
    if (!server.isRunning()) {
        std::fprintf(stderr, "%s\n", qPrintable(server.errorString()));
        return 1;
    }
    std::printf("%lld\n", static_cast<long long>(server.processId()));
    std::fflush(stdout);
    QThread::sleep(600);
    return 0;
}
