#pragma once

#include <QString>

// Why a transfer did not deliver. One kind per cause a user can act on.
enum class TransferFailure {
    None,
    Cancelled,
    NotFound,              // 550 on the file
    FolderMissing,         // the server would not enter the folder
    TooManyConnections,    // 421: the server's limit per address
    LoginDenied,
    AccessRefused,         // HTTP 401 or 403: credentials missing or refused
    HostNotFound,
    ConnectionRefused,
    NoGreeting,            // connected, but the server never said hello in time
    TimedOut,              // a reply took longer than the time-out
    Stalled,               // data slower than the stall limit for too long
    ConnectionLost,
    BadReply,
    CertificateUnverified,
    TlsFailed,
    TlsRequired,           // the settings demand TLS of the host, which did not use it
    DiskFull,
    WriteFailed,
    NameRefused,           // the system refuses the local file's name (Windows: "CON", "a:b"); detail says why
    Incomplete,            // fewer bytes than announced, or a truncated archive
    WrongSize,             // another size than the folder's listing gives
    TooLarge,              // more than the file can be (its listed size, or its product's ceiling)
    BadEncoding,           // a Content-Encoding that could not be decoded
    BadRedirect,           // a redirect refused, looping, or to no address; detail says which
    BadAddress,
    ListingTooBig,         // a listing past its bounds of entries or bytes
    ListingUnreadable,     // an answer that is no folder listing (a login or error page)
    NoSource,              // no archive of the settings names the file for its date: nothing was asked
    Other,
};

// The outcome of one transfer of the transfer service.
struct TransferResult {
    TransferFailure failure = TransferFailure::None;
    int curlCode = 0;
    int serverReply = 0;     // code of the server's last reply, 0 if none came
    QString serverText;      // that reply as the server wrote it
    QString detail;          // libcurl's or the system's own words, for logs
    int systemError = 0;     // errno of a failed disk write
    qint64 bytes = 0;        // body bytes received
    qint64 announcedSize = -1;
    qint64 expectedSize = -1;     // WrongSize, TooLarge: what the listing gives, or the bound
    qint64 remoteModified = -1;   // the server's time of the file (HTTP Last-Modified, FTP MDTM), seconds since the epoch
    QString refusingHost;    // AccessRefused: the host that refused, after any redirect
    int attempts = 0;
    // A refusal's Retry-After, in seconds; -1 when none came.
    int retryAfterSeconds = -1;
    // Seconds waited in all because a server asked to (Retry-After).
    int waitedForServerSeconds = 0;
    bool http = false;       // asked over HTTP or HTTPS
    // Fetched over plain FTP: the server offered TLS with a certificate that
    // is not trusted, and did not demand it.
    bool withoutTls = false;
    // Came over TLS (FTPS, HTTPS); false for plain FTP and HTTP.
    bool overTls = false;

    bool ok() const { return failure == TransferFailure::None; }
    // The host could not be reached at all, or not over a connection it
    // would take (its certificate untrusted, its TLS failing): trying it
    // again within the same download is useless.
    bool hostUnreachable() const;
};

// Whether another source may deliver what this one did not: every failure
// but a cancel and the faults of this computer (its disk, a local name it
// refuses). One rule for files and folders alike.
bool WorthAnotherSource(const TransferResult &result);
// Whether the source said it has no such file or folder: another way to the
// same archive would say the same.
bool SaysMissing(const TransferResult &result);

// A short Portuguese reason for the user ("não existe no servidor", "disco
// cheio", ...). Empty for a success.
QString FailureReason(const TransferResult &result);

// What a user is told of a file fetched without TLS.
QString WithoutTlsNote();
// ... of a file fetched from a server that offered no TLS.
QString PlainConnectionNote();

// "host", "host:port" or "[::1]:port" as a user reads it in a message.
QString HostForDisplay(const QString &host, int port);
