#pragma once

#include <QString>
#include <QStringList>

// How every transfer of the program (FTP, FTPS, HTTP, HTTPS) behaves. The defaults suit a slow
// archive reached from Brazil; the build settings and tests change them.
struct FetchOptions {
    int connectTimeoutSeconds = 30;   // TCP connect plus the server's greeting
    // A reply that takes longer, or a transfer slower than
    // stallBytesPerSecond for this long, is abandoned.
    int stallTimeoutSeconds = 60;
    int stallBytesPerSecond = 1024;
    // Connections to one host and port at any moment: batch, listings and
    // saves together. Public archives commonly refuse more per address.
    int maxConnectionsPerServer = 2;
    // Files of one batch in flight at once (never more than the cap above).
    int parallelFiles = 2;
    // An unused logged-in connection is closed after this long.
    int idleConnectionSeconds = 5;
    // Waits before the second and third attempt of a transfer that a server
    // refused with 421 or dropped before it started.
    int firstRetryDelayMs = 1000;
    int secondRetryDelayMs = 3000;
    // A server that refuses (429, 503) and asks to be asked again later
    // (Retry-After) is waited for up to this long; asked to wait longer, the
    // file fails at once with the server's words, and so do the host's
    // next files until that time has passed.
    int longestRetryAfterSeconds = 120;
    QString anonymousPassword = QStringLiteral("ftp@example.com");
    QString caBundlePath;             // extra trusted certificates (PEM); empty: system store
    // Credentials of HTTP(S) archives by host (the netrc form); empty:
    // NetrcFile::defaultPath(). FTP logins stay anonymous.
    QString netrcFile;
    // Hosts (lower case; "*" for all) that must be reached over TLS: FTPS
    // or HTTPS, never plain, whatever the server answers to AUTH.
    QStringList tlsRequiredHosts;

    bool requiresTls(const QString &host) const
    {
        return tlsRequiredHosts.contains(QStringLiteral("*")) || tlsRequiredHosts.contains(host.toLower());
    }
};
