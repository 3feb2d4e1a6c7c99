#pragma once

#include <curl/curl.h>

#include <functional>

// The transfer loop and the shutdown that every FTP transfer of the program
// shares. A multi handle keeps the logged-in connections between transfers.

// Runs the transfer of easy on multi until it ends or isCancelled() says so
// (checked at least every pollMilliseconds). A cancelled transfer drops its
// connection without waiting for the server.
CURLcode RunCurlTransfer(CURLM *multi, CURL *easy, const std::function<bool()> &isCancelled, int pollMilliseconds);

// Logs out of the connections multi still holds and frees both handles
// (either may be null). Each server gets at most a second to answer QUIT,
// so a hung archive cannot hold up the end of the program.
void CloseCurlConnections(CURLM *multi, CURL *easy);
