#include "core/transfer/CurlTransfer.h"

#include "core/platform/Platform.h"
#include "core/platform/PlatformSockets.h"

#include <QFileInfo>
#include <QUrl>

#include <cerrno>
#include <cstring>
#include <ctime>

namespace {

constexpr qint64 ProgressIntervalMs = 100;

// A Location that names a host (libcurl passes "http://[::1" on as it came).
bool UsableRedirect(const QByteArray &url)
{
    const QUrl parsed(QString::fromLatin1(url), QUrl::StrictMode);
    return parsed.isValid() && !parsed.host().isEmpty();
}

int ReplyCode(const QByteArray &line)
{
    if (line.size() < 3)
        return 0;
    int code = 0;
    for (int i = 0; i < 3; ++i) {
        if (line[i] < '0' || line[i] > '9')
            return 0;
        code = code * 10 + (line[i] - '0');
    }
    return code;
}

// "150 Opening BINARY mode data connection for x (1234 bytes)".
qint64 AnnouncedSize(const QByteArray &line)
{
    const qsizetype close = line.lastIndexOf(" bytes)");
    if (close < 0)
        return -1;
    const qsizetype open = line.lastIndexOf('(', close);
    if (open < 0)
        return -1;
    bool ok = false;
    const qint64 size = line.mid(open + 1, close - open - 1).trimmed().toLongLong(&ok);
    return ok && size >= 0 ? size : -1;
}

size_t OnData(char *data, size_t size, size_t count, void *self)
{
    auto *t = static_cast<Transfer *>(self);
    const size_t bytes = size * count;
    if (t->kind == TransferKind::Probe)
        return bytes;
    if (t->kind == TransferKind::Listing) {
        if (t->sink && !t->sink(data, qint64(bytes))) {
            t->sinkRefused = true;
            return 0;
        }
    } else {
        // The body of a redirect is not the file.
        if (t->http && t->lastReply >= 300 && t->lastReply < 400)
            return bytes;
        // An endless body, or one decoded without end, stops at the bound.
        if (t->expected.maxBytes >= 0 && t->received + qint64(bytes) > t->expected.maxBytes) {
            t->tooLarge = true;
            return 0;
        }
        if (!t->file->write(data, qint64(bytes))) {
            t->writeFailed = true;
            return 0;
        }
        // Over HTTP, whatever Content-Length said, the archive's structure
        // must be whole too (servers send short bodies with short lengths);
        // over FTP a zip's too. A gzip's whole inflation is left to its
        // unpacking where FTP announced its size: the server's own file's.
        if (t->http || t->announced < 0 || !t->check->inflates())
            t->check->feed(data, qint64(bytes));
    }
    t->received += qint64(bytes);
    if (t->progress) {
        const auto now = TransferClock::now();
        if (now - t->lastProgress >= std::chrono::milliseconds(ProgressIntervalMs)) {
            t->lastProgress = now;
            t->progress(t->received, t->announced);
        }
    }
    return bytes;
}

// An HTTP response's header line: the status line starts each response (a
// redirect and an authentication challenge are responses of their own).
// Retry-After: delay-seconds or an HTTP date; -1 when neither.
int RetryAfterSeconds(const QByteArray &value)
{
    bool ok = false;
    const qint64 seconds = value.toLongLong(&ok);
    if (ok)
        return seconds < 0 ? -1 : int(qMin<qint64>(seconds, qint64(86400 * 7)));
    const time_t when = curl_getdate(value.constData(), nullptr);
    if (when < 0)
        return -1;
    const qint64 left = qint64(when) - qint64(std::time(nullptr));
    return int(qBound<qint64>(qint64(0), left, qint64(86400 * 7)));
}

// False when the body may be refused already: it announces more than the bound.
bool OnHttpHeader(Transfer &t, const QByteArray &line)
{
    if (line.startsWith("HTTP/")) {
        const QList<QByteArray> parts = line.split(' ');
        t.lastReply = parts.size() > 1 ? parts[1].toInt() : 0;
        t.lastReplyLine = line;
        t.announced = -1;
        t.encoded = false;
        t.retryAfterSeconds = -1;
        t.transferOpened = t.lastReply >= 200 && t.lastReply < 300;
        return true;
    }
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0)
        return true;
    const QByteArray name = line.left(colon).trimmed().toLower();
    const QByteArray value = line.mid(colon + 1).trimmed();
    if (name == "content-length" && t.transferOpened) {
        bool ok = false;
        const qint64 size = value.toLongLong(&ok);
        t.announced = ok && size >= 0 ? size : -1;
        if (t.kind == TransferKind::Download && !t.encoded && t.expected.maxBytes >= 0
            && t.announced > t.expected.maxBytes) {
            t.tooLarge = true;
            return false;
        }
    } else if (name == "content-encoding") {
        // libcurl decodes it (gzip, deflate, br) or fails; Content-Length is the encoded size.
        const QByteArray coding = value.toLower();
        if (!coding.isEmpty() && coding != "identity")
            t.encoded = true;
    } else if (name == "retry-after") {
        t.retryAfterSeconds = RetryAfterSeconds(value);
    }
    return true;
}

// libcurl hands every server reply of the control connection (FTP), or
// every response header (HTTP), to the header callback.
size_t OnReply(char *data, size_t size, size_t count, void *self)
{
    auto *t = static_cast<Transfer *>(self);
    const size_t bytes = size * count;
    const QByteArray line = QByteArray(data, qsizetype(bytes)).trimmed();
    if (t->http)
        return OnHttpHeader(*t, line) ? bytes : 0;
    const int code = ReplyCode(line);
    if (code > 0 && (line.size() == 3 || line[3] == ' ')) {
        t->lastReply = code;
        t->lastReplyLine = line;
        if (code == 230)
            t->loggedIn = true;
        if (code == 220)
            t->greeted = true;
        if (code == 234)
            t->tlsAccepted = true;
        if (code == 227 || code == 229)
            t->dataConnection = Transfer::DataConnection::Replied;
        if (code == 150 || code == 125) {
            t->transferOpened = true;
            t->announced = AnnouncedSize(line);
            t->dataConnection = Transfer::DataConnection::Open;
        }
    }
    return bytes;
}

// Opens the sockets as libcurl would, noting a passive data connection (the
// one opened after the server's 227 or 229 reply). No close callback: a
// control connection outlives its transfer in libcurl's cache.
curl_socket_t OnOpenSocket(void *self, curlsocktype purpose, struct curl_sockaddr *address)
{
    auto *t = static_cast<Transfer *>(self);
    const curl_socket_t socket = Platform::OpenSocket(address->family, address->socktype, address->protocol);
    if (socket != CURL_SOCKET_BAD && purpose == CURLSOCKTYPE_IPCXN
        && t->dataConnection == Transfer::DataConnection::Replied) {
        t->openingDataSocket = socket;
        t->dataConnection = Transfer::DataConnection::Opening;
    }
    return socket;
}

// libcurl has a connection for the request, new (its TLS handshake done)
// or kept, and is about to send it.
int OnConnectionUp(void *self, char *, char *, int, int)
{
    static_cast<Transfer *>(self)->connectionCameUp = true;
    return CURL_PREREQFUNC_OK;
}

// The options of an HTTP(S) request: credentials from the netrc file for
// the host it names only, and only over TLS; cookies kept for the run.
// Redirects are followed by the service, one request per host (libcurl
// 7.88 sends one host's netrc password on to the next, CVE-2024-11053).
void ConfigureHttp(Transfer &t, const TransferSecrets &secrets)
{
    CURL *h = t.easy;
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    if (t.url.left(8).toLower() == "https://") {
        const QString host = QUrl::fromEncoded(t.url).host();
        if (const std::optional<NetrcFile::Login> login = secrets.netrc.loginFor(host)) {
            curl_easy_setopt(h, CURLOPT_HTTPAUTH, long(CURLAUTH_BASIC));
            curl_easy_setopt(h, CURLOPT_USERNAME, login->user.constData());
            curl_easy_setopt(h, CURLOPT_PASSWORD, login->password.constData());
        }
    }
    curl_easy_setopt(h, CURLOPT_COOKIEFILE, "");   // the cookie engine, in memory only
    curl_easy_setopt(h, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(h, CURLOPT_FILETIME, 1L);
    curl_easy_setopt(h, CURLOPT_USERAGENT, "Vantolo");
    // The file as it is stored: an archive sent gzip-encoded anyway is
    // decoded by libcurl (an encoding it cannot decode fails the transfer).
    curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "identity");
    curl_easy_setopt(h, CURLOPT_PREREQFUNCTION, &OnConnectionUp);
    curl_easy_setopt(h, CURLOPT_PREREQDATA, &t);
}

// Every transfer option of the program.
void Configure(Transfer &t, const FetchOptions &options, const TransferSecrets &secrets, CURLSH *share)
{
    CURL *h = t.easy;
    curl_easy_setopt(h, CURLOPT_URL, t.url.constData());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, t.http ? "http,https" : "ftp,ftps");
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, t.freshConnection ? 1L : 0L);
    if (t.http) {
        ConfigureHttp(t, secrets);
    } else {
        curl_easy_setopt(h, CURLOPT_USERNAME, "anonymous");
        curl_easy_setopt(h, CURLOPT_PASSWORD, secrets.anonymousPassword.constData());
        curl_easy_setopt(h, CURLOPT_FILETIME, t.askServerTime ? 1L : 0L);
    }
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, long(qMax(1, options.connectTimeoutSeconds)));
    const long stall = long(qMax(1, options.stallTimeoutSeconds));
    curl_easy_setopt(h, CURLOPT_SERVER_RESPONSE_TIMEOUT, stall);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, long(qMax(1, options.stallBytesPerSecond)));
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, stall);
    curl_easy_setopt(h, CURLOPT_MAXAGE_CONN, long(qMax(1, options.idleConnectionSeconds)));
    // TLS where the server offers it, with the certificate verified; where
    // the settings demand it, nothing without.
    const bool tlsRequired = RequiresTls(options, t.url);
    curl_easy_setopt(h, CURLOPT_USE_SSL,
                     long(tlsRequired ? CURLUSESSL_ALL : t.plainFtp ? CURLUSESSL_NONE : CURLUSESSL_TRY));
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    // Windows's TLS (Schannel) also asks whether the certificate was
    // revoked, and fails where no revocation server answers (test
    // certificates, networks that block them): a revoked one still fails.
    // Other TLS libraries ignore this.
    curl_easy_setopt(h, CURLOPT_SSL_OPTIONS, long(CURLSSLOPT_REVOKE_BEST_EFFORT));
    if (!secrets.caPath.isEmpty())
        curl_easy_setopt(h, CURLOPT_CAINFO, secrets.caPath.constData());
    // The bundle alone: with a folder of certificates beside it (Debian's
    // libcurl names /etc/ssl/certs, which holds the bundle's own) libcurl
    // loads the whole bundle again for every TLS connection, FTPS data
    // connections included, instead of keeping it for the next ones.
    curl_easy_setopt(h, CURLOPT_CAPATH, nullptr);
    // A download costs EPSV, RETR and the closing reply on a logged-in
    // connection: no CWD, no SIZE (the 150 reply announces the size).
    // MLSD names its folder ("MLSD a/b") and fails on a file or a missing
    // one (RFC 3659); LIST enters the folder first, for LIST of a path lists
    // a file as itself and a missing folder as empty on some servers.
    const bool listsByPath = t.kind == TransferKind::Listing && t.listWithMlsd;
    curl_easy_setopt(h, CURLOPT_FTP_FILEMETHOD,
                     long(t.kind != TransferKind::Listing || listsByPath ? CURLFTPMETHOD_NOCWD
                                                                         : CURLFTPMETHOD_SINGLECWD));
    // FTP: the 150 reply announces the size. HTTP: Content-Length does.
    curl_easy_setopt(h, CURLOPT_IGNORE_CONTENT_LENGTH, t.http ? 0L : 1L);
    curl_easy_setopt(h, CURLOPT_BUFFERSIZE, 128L * 1024L);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, t.errorBuffer);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &OnData);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &OnReply);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(h, CURLOPT_PRIVATE, &t);
    curl_easy_setopt(h, CURLOPT_OPENSOCKETFUNCTION, &OnOpenSocket);
    curl_easy_setopt(h, CURLOPT_OPENSOCKETDATA, &t);
    if (share)
        curl_easy_setopt(h, CURLOPT_SHARE, share);
    // A probe asks for the size alone (SIZE, or HEAD): a missing file costs one reply.
    if (t.kind == TransferKind::Probe)
        curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    if (t.kind == TransferKind::Listing && t.listWithMlsd)
        curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, "MLSD");
}

} // namespace

bool IsHttpUrl(const QByteArray &url)
{
    return url.left(7).toLower() == "http://" || url.left(8).toLower() == "https://";
}

bool IsFtpsUrl(const QByteArray &url)
{
    return url.left(7).toLower() == "ftps://";
}

bool RequiresTls(const FetchOptions &options, const QByteArray &url)
{
    return options.requiresTls(QUrl::fromEncoded(url).host());
}

bool Transfer::prepareAttempt(const FetchOptions &options, const TransferSecrets &secrets, CURLSH *share)
{
    if (kind == TransferKind::Listing && sink && (received > 0 || transferOpened))
        sink(nullptr, 0);   // a listing asked again starts from nothing
    ++attempts;
    received = 0;
    announced = -1;
    encoded = false;
    tooLarge = false;
    retryAfterSeconds = -1;
    redirectUrl.clear();
    transferOpened = false;
    writeFailed = false;
    sinkRefused = false;
    lastReply = 0;
    lastReplyLine.clear();
    effectiveUrl.clear();
    remoteModified = -1;
    keptConnection = false;
    connectionCameUp = false;
    errorBuffer[0] = '\0';
    dataConnection = DataConnection::None;
    loggedIn = false;
    greeted = false;
    openingDataSocket = CURL_SOCKET_BAD;
    if (kind == TransferKind::Download) {
        if (!file) {
            if (!openFile()) {
                writeFailed = true;
                return false;
            }
        } else {
            check->reset();
            if (!file->restart()) {
                writeFailed = true;
                return false;
            }
        }
    }
    easy = curl_easy_init();
    if (!easy)
        return false;
    Configure(*this, options, secrets, share);
    return true;
}

bool Transfer::openFile()
{
    // The worker receives every transfer's bytes: the disk writes go beside it.
    file = std::make_unique<DurableFile>(localPath, DurableFile::Writes::Behind);
    check = std::make_unique<WholeFileCheck>(QFileInfo(localPath).fileName());
    return file->open();
}

void Transfer::noteEnded()
{
    if (!easy)
        return;
    const char *where = nullptr;
    if (curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &where) == CURLE_OK && where)
        effectiveUrl = where;
    const char *next = nullptr;
    if (http && curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &next) == CURLE_OK && next)
        redirectUrl = next;
    long connects = 0;
    keptConnection = curl_easy_getinfo(easy, CURLINFO_NUM_CONNECTS, &connects) == CURLE_OK && connects == 0;
    curl_off_t time = -1;
    if (kind != TransferKind::Listing && curl_easy_getinfo(easy, CURLINFO_FILETIME_T, &time) == CURLE_OK && time >= 0)
        remoteModified = qint64(time);
}

void Transfer::releaseHandle()
{
    if (easy) {
        curl_easy_cleanup(easy);
        easy = nullptr;
    }
}

TransferFailure Transfer::wholeFailure() const
{
    if (announced >= 0 && !encoded && received != announced)
        return TransferFailure::Incomplete;
    if (expected.exactSize >= 0 && received < expected.exactSize)
        return TransferFailure::Incomplete;
    if (expected.exactSize >= 0 && received > expected.exactSize)
        return TransferFailure::WrongSize;
    // FTP's 150 reply gives the size of the server's own file.
    if (!http && announced >= 0 && check->inflates())
        return TransferFailure::None;
    return check->isWhole() ? TransferFailure::None : TransferFailure::Incomplete;
}

bool FollowRedirect(Transfer &t, CURLcode code)
{
    const bool redirected = t.http && code == CURLE_OK && t.lastReply >= 300 && t.lastReply < 400
        && !t.redirectUrl.isEmpty();
    if (!redirected || t.redirects >= MaxRedirects || !UsableRedirect(t.redirectUrl))
        return false;
    const QByteArray scheme = t.redirectUrl.left(t.redirectUrl.indexOf("://")).toLower();
    const bool fromTls = t.url.left(8).toLower() == "https://";
    if (scheme != "https" && (fromTls || scheme != "http"))
        return false;
    t.url = t.redirectUrl;
    ++t.redirects;
    --t.attempts;   // the same try, asked elsewhere
    return true;
}

// The server, or we, closed the kept connection meanwhile; a connection of
// its own will serve the file.
bool StaleConnection(const Transfer &t, CURLcode code)
{
    return !t.http && t.keptConnection && !t.freshConnection && t.lastReply == 0 && t.received == 0
        && (code == CURLE_SEND_ERROR || code == CURLE_RECV_ERROR || code == CURLE_GOT_NOTHING);
}

bool ListRefused(const Transfer &t, CURLcode code)
{
    const bool otherLeft = t.listWithMlsd ? !t.listRefused : !t.mlsdRefused;
    return t.kind == TransferKind::Listing && !t.http && otherLeft && code != CURLE_OK && t.received == 0
        && !t.transferOpened && (t.lastReply == 500 || t.lastReply == 502);
}

TransferFailure WriteFailure(int systemError)
{
    return Platform::IsDiskFull(systemError) ? TransferFailure::DiskFull : TransferFailure::WriteFailed;
}

namespace {

// A response the server answered with an error status.
TransferResult ClassifyHttpStatus(const Transfer &t, TransferResult result)
{
    using F = TransferFailure;
    switch (t.lastReply) {
    case 404:
    case 410:
        result.failure = F::NotFound;
        break;
    case 401:
    case 403:
        result.failure = F::AccessRefused;
        result.refusingHost = QUrl(QString::fromLatin1(t.effectiveUrl.isEmpty() ? t.url : t.effectiveUrl)).host();
        break;
    case 429:
    case 503:
        // The server's limit of requests or connections per address.
        result.failure = F::TooManyConnections;
        break;
    default:
        result.failure = F::Other;
        break;
    }
    return result;
}

// Why a redirect was not followed, as a user reads it.
QString RedirectProblem(const Transfer &t)
{
    if (t.redirectUrl.isEmpty() || !UsableRedirect(t.redirectUrl))
        return QStringLiteral("o servidor redirecionou (%1) sem um endereço válido (Location)").arg(t.lastReply);
    if (t.redirects >= MaxRedirects)
        return QStringLiteral("redirecionamentos demais (mais de %1; o servidor redireciona em círculo?)")
            .arg(MaxRedirects);
    const QByteArray scheme = t.redirectUrl.left(t.redirectUrl.indexOf("://")).toLower();
    if (scheme == "http")
        return QStringLiteral("redirecionamento recusado: de https:// para http://, sem TLS (%1)")
            .arg(QString::fromLatin1(t.redirectUrl));
    return QStringLiteral("redirecionamento recusado: o endereço não é http:// nem https:// (%1)")
        .arg(QString::fromLatin1(t.redirectUrl));
}

} // namespace

TransferResult ClassifyTransfer(const Transfer &t, CURLcode code)
{
    TransferResult result;
    result.curlCode = int(code);
    result.serverReply = t.lastReply;
    result.serverText = QString::fromLatin1(t.lastReplyLine);
    result.detail = t.errorBuffer[0] ? QString::fromLocal8Bit(t.errorBuffer)
                                     : QString::fromLatin1(curl_easy_strerror(code));
    result.bytes = t.received;
    result.announcedSize = t.announced;
    result.remoteModified = t.remoteModified;
    result.attempts = t.attempts;
    result.http = t.http;
    result.retryAfterSeconds = t.retryAfterSeconds;
    result.waitedForServerSeconds = t.waitedForServerSeconds;
    result.withoutTls = t.plainFtp;
    result.overTls = t.http ? t.effectiveUrl.left(8).toLower() == "https://" || t.url.left(8).toLower() == "https://"
                            : t.tlsAccepted || IsFtpsUrl(t.url);
    if (code == CURLE_OK && t.http && t.lastReply >= 300 && t.lastReply < 400) {
        result.failure = TransferFailure::BadRedirect;
        result.detail = RedirectProblem(t);
        return result;
    }
    if (code == CURLE_OK)
        return result;

    using F = TransferFailure;
    if (t.tooLarge) {
        result.failure = F::TooLarge;
        result.expectedSize = t.expected.maxBytes;
        return result;
    }
    if (code == CURLE_BAD_CONTENT_ENCODING) {
        result.failure = F::BadEncoding;
        return result;
    }
    if (t.writeFailed) {
        result.systemError = t.file ? t.file->systemError() : 0;
        result.failure = t.file && t.file->nameRefused() ? TransferFailure::NameRefused : WriteFailure(result.systemError);
        result.detail = t.file ? t.file->errorString() : result.detail;
        return result;
    }
    if (t.http && code == CURLE_HTTP_RETURNED_ERROR)
        return ClassifyHttpStatus(t, result);
    if (!t.http && t.lastReply == 421) {
        result.failure = F::TooManyConnections;
        return result;
    }
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        result.failure = F::HostNotFound;
        break;
    case CURLE_COULDNT_CONNECT:
        result.failure = F::ConnectionRefused;
        break;
    case CURLE_OPERATION_TIMEDOUT:
        if (std::strstr(t.errorBuffer, "too slow"))
            result.failure = F::Stalled;
        else if (t.lastReply == 0)
            result.failure = F::NoGreeting;
        else
            result.failure = F::TimedOut;
        break;
    case CURLE_FTP_ACCEPT_TIMEOUT:
        result.failure = F::TimedOut;
        break;
    case CURLE_REMOTE_FILE_NOT_FOUND:
        result.failure = F::NotFound;
        break;
    case CURLE_FTP_COULDNT_RETR_FILE:
        // MLSD of a path that is no folder: 550 (ProFTPD), 501 (pyftpdlib).
        if (t.kind == TransferKind::Listing && t.listWithMlsd && !t.transferOpened
            && (t.lastReply == 550 || t.lastReply == 501)) {
            result.failure = F::FolderMissing;
            break;
        }
        result.failure = t.lastReply == 550 ? F::NotFound : F::Other;
        break;
    case CURLE_REMOTE_ACCESS_DENIED:
        result.failure = t.lastReply == 530 ? F::LoginDenied : F::FolderMissing;
        break;
    case CURLE_LOGIN_DENIED:
        result.failure = F::LoginDenied;
        break;
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
        result.failure = F::ConnectionLost;
        break;
    case CURLE_FTP_WEIRD_PASV_REPLY:
        // A server that refuses RETR of a missing file and resets the data
        // connection whose TLS handshake libcurl had begun (ProFTPD with TLS)
        // makes libcurl try PASV and read the 550 of RETR as its reply.
        if (t.lastReply == 550) {
            result.failure = F::NotFound;
            break;
        }
        [[fallthrough]];
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_FTP_WEIRD_227_FORMAT:
    case CURLE_FTP_CANT_GET_HOST:
    case CURLE_FTP_PORT_FAILED:
    case CURLE_FTP_ACCEPT_FAILED:
        // A server that closes the control connection mid-reply looks the same.
        result.failure = t.lastReply == 0 ? F::ConnectionLost : F::BadReply;
        break;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
        result.failure = F::CertificateUnverified;
        break;
    case CURLE_SSL_CONNECT_ERROR:
        result.failure = F::TlsFailed;
        break;
    case CURLE_USE_SSL_FAILED:
        // Only a transfer that demands TLS fails so: the server would not.
        result.failure = F::TlsRequired;
        break;
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
        result.failure = F::BadAddress;
        break;
    case CURLE_ABORTED_BY_CALLBACK:
        result.failure = F::Cancelled;
        break;
    case CURLE_WRITE_ERROR:
        result.failure = t.sinkRefused ? F::Cancelled : F::WriteFailed;
        break;
    default:
        result.failure = t.lastReply == 550 ? F::NotFound : F::Other;
        break;
    }
    return result;
}
