#pragma once

#include <QString>

// How long a transfer may wait before it gives up. The defaults suit a slow
// archive reached from Brazil; tests shorten them.
struct FetchOptions {
    int connectTimeoutSeconds = 30;   // TCP connect plus the server's greeting
    int stallTimeoutSeconds = 60;     // abort when no byte arrives for this long
    QString caBundlePath;             // extra trusted certificates (PEM); empty: system store
};
