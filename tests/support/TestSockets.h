#pragma once

#include <QtGlobal>

// The few blocking loopback TCP calls the tests' support makes, over each
// system's socket API (TestSocketsPosix.cpp, TestSocketsWindows.cpp).
namespace TestSockets {

using Socket = qintptr;
inline constexpr Socket kNoSocket = -1;

Socket connectLoopback(quint16 port);   // kNoSocket when refused
bool sendAll(Socket socket, const char *data, qint64 size);
// Bytes read (> 0), 0 when the peer closed, -1 when nothing came within
// timeoutMs, -2 on an error.
qint64 receive(Socket socket, char *buffer, qint64 size, int timeoutMs);
void close(Socket socket);

} // namespace TestSockets
