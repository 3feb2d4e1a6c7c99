#pragma once

// The sockets of libcurl's connections (curl_socket_t: a descriptor on
// Linux, a Winsock SOCKET on Windows). Apart from Platform.h because curl.h
// brings the system's socket headers in.

#include <curl/curl.h>

namespace Platform {

// A socket as libcurl would open it, not inherited by programs started
// later. CURL_SOCKET_BAD on failure.
curl_socket_t OpenSocket(int family, int type, int protocol);
// Ends both directions of a connected socket; libcurl still closes it.
void ShutDownSocket(curl_socket_t socket);

} // namespace Platform
