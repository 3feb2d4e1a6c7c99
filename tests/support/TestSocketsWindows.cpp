#include "TestSockets.h"

#include <winsock2.h>
#include <ws2tcpip.h>

namespace TestSockets {

namespace {

bool started()
{
    // The initialiser of a local static runs once, even when threads arrive together. A failed
    // start is remembered as well, and every later connection is then refused without a new
    // attempt.
    static const bool ok = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return ok;
}

} // namespace

Socket connectLoopback(quint16 port)
{
    if (!started())
        return kNoSocket;
    const SOCKET handle = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (handle == INVALID_SOCKET)
        return kNoSocket;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (::connect(handle, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::closesocket(handle);
        return kNoSocket;
    }
    return Socket(handle);
}

bool sendAll(Socket socket, const char *data, qint64 size)
{
    while (size > 0) {
        // Winsock takes the length as an int, so one call offers at most 1 << 30 bytes and the
        // loop sends the rest: 3 GiB needs at least three calls.
        const int sent = ::send(SOCKET(socket), data, int(qMin<qint64>(size, 1 << 30)), 0);
        if (sent <= 0)
            return false;
        data += sent;
        size -= sent;
    }
    return true;
}

qint64 receive(Socket socket, char *buffer, qint64 size, int timeoutMs)
{
    WSAPOLLFD watched{SOCKET(socket), POLLRDNORM, 0};
    const int ready = ::WSAPoll(&watched, 1, timeoutMs);
    if (ready == 0)
        return -1;
    if (ready < 0)
        return -2;
    // The same int limit caps a read; a caller with a larger buffer just gets fewer bytes.
    const int got = ::recv(SOCKET(socket), buffer, int(qMin<qint64>(size, 1 << 30)), 0);
    return got < 0 ? -2 : got;
}

void close(Socket socket)
{
    if (socket != kNoSocket)
        ::closesocket(SOCKET(socket));
}

} // namespace TestSockets
