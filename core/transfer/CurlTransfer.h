#pragma once

#include "core/files/DurableFile.h"
#include "core/transfer/FetchOptions.h"
#include "core/transfer/TransferService.h"
#include "core/transfer/NetrcFile.h"
#include "core/files/WholeFileCheck.h"

#include <QByteArray>
#include <QString>

#include <curl/curl.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// One request of the transfer service while it lives on the worker thread: what
// was asked, its libcurl handle and what the server said. Every libcurl
// option of the program is set in one place, ConfigureTransfer, and every
// failure is classified in one place, ClassifyTransfer.

using TransferClock = std::chrono::steady_clock;

// What every request may need to identify itself, read once per service.
struct TransferSecrets {
    QByteArray anonymousPassword;   // FTP's anonymous login
    QByteArray caPath;              // extra trusted certificates; empty: the system's
    NetrcFile netrc;                // HTTPS credentials by host
};

// Redirects an HTTP(S) request follows at most.
inline constexpr int MaxRedirects = 10;

// An http:// or https:// address.
bool IsHttpUrl(const QByteArray &url);
// ftps://: TLS from the first byte.
bool IsFtpsUrl(const QByteArray &url);
// The settings demand TLS of the url's host (tls-obrigatorio).
bool RequiresTls(const FetchOptions &options, const QByteArray &url);

enum class TransferKind { Download, Listing, Probe };

struct Transfer {
    TransferService::Id id = 0;
    TransferKind kind = TransferKind::Download;
    QByteArray url;
    bool http = false;          // http:// or https://; otherwise ftp:// or ftps://
    QString hostKey;
    QString localPath;
    QObject *context = nullptr;
    TransferService::Done done;
    TransferService::Progress progress;
    TransferService::DataSink sink;
    std::function<void()> released;
    // FTP listings ask MLSD, whose times are the files' own in UTC, and
    // LIST of a server that refuses it; each is asked once at most.
    bool listWithMlsd = false;
    bool mlsdRefused = false;
    bool listRefused = false;
    bool askServerTime = false;   // FTP: MDTM before the transfer
    bool keptConnection = false;    // this try ran on a connection libcurl kept from an earlier one
    // HTTP: its connection is up (its TLS handshake done) and the request
    // going out; the worker clears it once the host queue knows.
    bool connectionCameUp = false;
    bool freshConnection = false;   // a kept connection was found dead: never take one again
    // The server's certificate is not trusted: plain FTP, unless the server
    // demands TLS, in which case the certificate failure is the outcome.
    bool plainFtp = false;
    bool loggedIn = false;   // a 230 reply came
    bool greeted = false;    // a 220 reply came: a new connection, not one logged in before
    bool tlsAccepted = false;   // the control connection went over to TLS (a 234 reply, now or on a kept connection)

    CURL *easy = nullptr;
    std::unique_ptr<DurableFile> file;
    std::unique_ptr<WholeFileCheck> check;
    ExpectedBody expected;
    qint64 received = 0;
    qint64 announced = -1;
    bool encoded = false;       // HTTP: a Content-Encoding other than identity, decoded by libcurl
    bool tooLarge = false;      // the body passed expected.maxBytes
    int retryAfterSeconds = -1; // HTTP: the last response's Retry-After
    int waitedForServerSeconds = 0;   // Retry-After waits so far
    bool transferOpened = false;   // a 150/125 reply came
    bool writeFailed = false;
    bool sinkRefused = false;
    int lastReply = 0;          // FTP reply code, or the HTTP status of the last response
    QByteArray lastReplyLine;
    QByteArray effectiveUrl;    // where the last request went
    QByteArray redirectUrl;     // where a 3xx response sent it
    int redirects = 0;          // followed so far
    qint64 remoteModified = -1;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    int attempts = 0;
    // The passive data connection from the server's 227/229 reply until the
    // server's 150: libcurl 7.88 neither watches it nor sets a timer while it
    // opens, nor reads the control connection while its TLS handshake waits
    // (see CurlDriver::wait), so the service looks after it.
    enum class DataConnection { None, Replied, Opening, Connected, Open };
    DataConnection dataConnection = DataConnection::None;
    curl_socket_t openingDataSocket = CURL_SOCKET_BAD;
    TransferClock::time_point startAfter{};
    TransferClock::time_point lastProgress{};

    // A download's temporary file, made and opened (false: it could not
    // be; the first attempt then fails with its reason).
    bool openFile();
    // Ready for a fresh attempt: the file reopened (downloads) and a new
    // easy handle configured. False when either could not be had.
    bool prepareAttempt(const FetchOptions &options, const TransferSecrets &secrets, CURLSH *share);
    // What libcurl knows once the request has ended, kept before the handle goes.
    void noteEnded();
    void releaseHandle();
    // Why a finished download is not whole (Incomplete, WrongSize), or
    // None: the announced size (of a body not encoded), the expected exact
    // size, and the file's own structure (a zip's or gzip's) all agree.
    TransferFailure wholeFailure() const;

};

// A response that sends the request elsewhere, to an address it may go to
// (never from https back to plain http): the service asks there itself,
// so that each host gets only its own credentials.
bool FollowRedirect(Transfer &t, CURLcode code);

// libcurl took a connection it kept from an earlier file, and found it dead
// before a single reply: the file was never asked for.
bool StaleConnection(const Transfer &t, CURLcode code);

// A listing command the server refused as a command (500, 502): the other
// one (LIST or MLSD, RFC 3659) may list, if it was not refused already.
bool ListRefused(const Transfer &t, CURLcode code);

// What one finished attempt amounts to.
TransferResult ClassifyTransfer(const Transfer &t, CURLcode code);

// A disk write that failed with this errno.
TransferFailure WriteFailure(int systemError);
