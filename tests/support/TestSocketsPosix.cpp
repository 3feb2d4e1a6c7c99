#include "TestSockets.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace TestSockets {

Socket connectLoopback(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return kNoSocket;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return kNoSocket;
    }
    return fd;
}

bool sendAll(Socket socket, const char *data, qint64 size)
{
    while (size > 0) {
        // MSG_NOSIGNAL makes a write to a closed peer fail with an error; otherwise SIGPIPE would
        // by default end the process. A send may take only part: after 4 of 10 bytes, data moves
        // on by 4 and size is 6.
        const ssize_t sent = ::send(int(socket), data, size_t(size), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        data += sent;
        size -= sent;
    }
    return true;
}

qint64 receive(Socket socket, char *buffer, qint64 size, int timeoutMs)
{
    pollfd watched{int(socket), POLLIN, 0};
    int ready;
    // A signal restarts the wait with the full timeoutMs, so interrupted waits can last longer in
    // total.
    do
        ready = ::poll(&watched, 1, timeoutMs);
    while (ready < 0 && errno == EINTR);
    if (ready == 0)
        return -1;
    if (ready < 0)
        return -2;
    // poll also reports a hang-up or an error as ready, so recv has to tell them apart.
    const ssize_t got = ::recv(int(socket), buffer, size_t(size), 0);
    return got < 0 ? -2 : got;
}

void close(Socket socket)
{
    if (socket != kNoSocket)
        ::close(int(socket));
}

} // namespace TestSockets
