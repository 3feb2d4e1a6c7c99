#pragma once

// Starting a Debian FTP daemon (ProFTPD, vsftpd) on a free loopback port for
// a test, and stopping it again.
#include "TestSystem.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace LoopbackServer {

// A loopback port nobody listens on now.
inline quint16 freePort()
{
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    quint16 port = 0;
    if (::bind(probe, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0
        && ::getsockname(probe, reinterpret_cast<sockaddr *>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(probe);
    return port;
}

inline bool accepts(quint16 port)
{
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    const bool connected = ::connect(probe, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    ::close(probe);
    return connected;
}

// Starts the daemon in the foreground and waits until it takes connections.
inline bool start(QProcess *server, const QString &program, const QStringList &arguments, quint16 port)
{
    server->setProcessChannelMode(QProcess::MergedChannels);
    server->start(program, arguments);
    if (!server->waitForStarted())
        return false;
    TestSystem::EndWithThisProcess(server->processId());
    for (int waited = 0; waited < 10000; waited += 50) {
        if (accepts(port))
            return true;
        if (server->state() == QProcess::NotRunning)
            break;
        QTest::qWait(50);
    }
    qWarning("%s does not listen on %u: %s", qPrintable(program), unsigned(port), server->readAll().constData());
    return false;
}

inline void stop(QProcess *server)
{
    if (server->state() == QProcess::NotRunning)
        return;
    server->terminate();
    if (!server->waitForFinished(5000))
        server->kill();
}

} // namespace LoopbackServer
