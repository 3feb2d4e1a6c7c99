#pragma once

#include "HostProcess.h"

#include <QString>

// A local read-only HTTPS archive (tests/support/https_server.py) for the
// lifetime of the object: a folder served behind TLS with a certificate of
// the tests' own authority, its folders shown as Apache's or nginx's index
// pages. The archive answers as localhost and as 127.0.0.1.
class HttpsTestServer {
public:
    struct Options {
        QString cert;              // PEM, for localhost and 127.0.0.1
        QString key;
        // How folders are shown: "apache" (mod_autoindex's table), "nginx"
        // (autoindex), "nginx-json" and "nginx-xml" (its autoindex_format
        // json and xml), "login" (a login page in place of every listing), "python" (Python's
        // http.server: names alone).
        QString index = QStringLiteral("apache");
        // "user:password": files under protectedPath need a login as
        // Earthdata's archives do (see the script).
        QString login;
        QString protectedPath = QStringLiteral("/");
        QString logFile;           // "METHOD host path auth|-" per request
        // Files answered as hostile servers do (see the script): "short",
        // "gzip", "endless"; empty: as they are.
        QString hostile;
        // The first refusals requests for files get refusalStatus with
        // "Retry-After: retryAfter".
        int refusals = 0;
        int refusalStatus = 503;
        QString retryAfter = QStringLiteral("1");
        // Apache's and nginx's pages give the server's clock, this many
        // hours from UTC, without a zone (nginx's autoindex_localtime).
        int clockHours = 0;
    };

    HttpsTestServer(const QString &root, const Options &options);
    ~HttpsTestServer();
    HttpsTestServer(const HttpsTestServer &) = delete;
    HttpsTestServer &operator=(const HttpsTestServer &) = delete;

    bool isRunning() const { return m_port != 0; }
    QString errorString() const { return m_error; }
    quint16 port() const { return m_port; }
    // "https://localhost:PORT", the archive's base address.
    QString base() const;

private:
    HostProcess m_process;
    quint16 m_port = 0;
    QString m_error;
};
