#include "core/downloads/FtpFetcher.h"

#include "core/downloads/CurlMulti.h"
#include "core/downloads/UrlText.h"

#include <QRegularExpression>
#include <QSaveFile>

#include <curl/curl.h>

#include <atomic>
#ifdef Q_OS_LINUX
#include <fcntl.h>
#endif
#include <mutex>

namespace {

void initCurlOnce()
{
    static const bool initialised = [] {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        return true;
    }();
    (void)initialised;
}

// Upper bound of one wait in the transfer loop; cancel() wakes it earlier.
// Kept short because libcurl 7.88 sometimes neither watches the socket of a
// data connection still being opened nor sets a timer for it, so a long
// wait here would stall that file for the whole interval.
constexpr int PollMilliseconds = 50;

} // namespace

struct FtpFetcher::Private {
    FetchOptions options;
    QByteArray caPath;

    mutable std::mutex handleMutex;   // guards multi against close() while cancel() wakes it
    CURLM *multi = nullptr;
    CURL *easy = nullptr;
    std::atomic<bool> cancelled{false};

    // State of the transfer under way.
    QSaveFile *file = nullptr;
    const Progress *progress = nullptr;
    qint64 received = 0;
    qint64 announced = -1;
    bool writeFailed = false;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    QString lastError;
    CURLcode lastCode = CURLE_OK;

    static size_t onData(char *data, size_t size, size_t count, void *self);
    static size_t onReply(char *data, size_t size, size_t count, void *self);
    static int onProgress(void *self, curl_off_t, curl_off_t now, curl_off_t, curl_off_t);

    qint64 writtenBack = 0;   // bytes handed to the disk so far

    void startWriteback();
    void setUp();
};

size_t FtpFetcher::Private::onData(char *data, size_t size, size_t count, void *self)
{
    auto *d = static_cast<Private *>(self);
    const size_t bytes = size * count;
    if (d->cancelled || !d->file)
        return 0;
    if (d->file->write(data, qint64(bytes)) != qint64(bytes)) {
        d->writeFailed = true;
        return 0;
    }
    d->received += qint64(bytes);
    d->startWriteback();
    return bytes;
}

// The finished file is synced before it replaces the target. Starting the
// disk writes while the rest still arrives leaves that sync little to do.
void FtpFetcher::Private::startWriteback()
{
#ifdef Q_OS_LINUX
    constexpr qint64 Chunk = 1024 * 1024;
    if (received - writtenBack < Chunk || !file->flush())
        return;
    ::sync_file_range(file->handle(), writtenBack, received - writtenBack, SYNC_FILE_RANGE_WRITE);
    writtenBack = received;
#endif
}

// libcurl hands every FTP server reply to the header callback. The reply
// that opens a download usually announces its size ("150 ... (N bytes)");
// since SIZE is skipped, that is the only size we learn.
size_t FtpFetcher::Private::onReply(char *data, size_t size, size_t count, void *self)
{
    auto *d = static_cast<Private *>(self);
    const size_t bytes = size * count;
    const QByteArray line = QByteArray::fromRawData(data, qsizetype(bytes));
    if (line.startsWith("150") || line.startsWith("125")) {
        static const QRegularExpression sizeText(QStringLiteral("\\((\\d+) bytes\\)"));
        const auto match = sizeText.match(QString::fromLatin1(line));
        if (match.hasMatch()) {
            bool ok = false;
            const qint64 announced = match.captured(1).toLongLong(&ok);
            if (ok)
                d->announced = announced;
        }
    }
    return bytes;
}

int FtpFetcher::Private::onProgress(void *self, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto *d = static_cast<Private *>(self);
    if (d->cancelled)
        return 1;
    if (d->progress && *d->progress)
        (*d->progress)(d->received, d->announced);
    return 0;
}

void FtpFetcher::Private::setUp()
{
    initCurlOnce();
    multi = curl_multi_init();
    easy = curl_easy_init();
    if (!multi || !easy)
        return;
    const long stall = qMax(1, options.stallTimeoutSeconds);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "ftp,ftps");
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, long(qMax(1, options.connectTimeoutSeconds)));
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, stall);
    curl_easy_setopt(easy, CURLOPT_SERVER_RESPONSE_TIMEOUT, stall);
    // No CWD, no SIZE: EPSV, RETR and the closing reply are all a file costs
    // on a connection already logged in.
    curl_easy_setopt(easy, CURLOPT_FTP_FILEMETHOD, long(CURLFTPMETHOD_NOCWD));
    curl_easy_setopt(easy, CURLOPT_IGNORE_CONTENT_LENGTH, 1L);
    curl_easy_setopt(easy, CURLOPT_USE_SSL, long(CURLUSESSL_TRY));
    if (!options.caBundlePath.isEmpty()) {
        caPath = options.caBundlePath.toLocal8Bit();
        curl_easy_setopt(easy, CURLOPT_CAINFO, caPath.constData());
    }
    // Larger reads mean fewer callbacks and writes per file.
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, 128L * 1024L);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Private::onData);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Private::onReply);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &Private::onProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
}

FtpFetcher::FtpFetcher(const FetchOptions &options)
    : d(std::make_unique<Private>())
{
    d->options = options;
    d->setUp();
}

FtpFetcher::~FtpFetcher()
{
    close();
}

bool FtpFetcher::fetch(const QString &url, const QString &localPath, const Progress &progress)
{
    try {
        d->lastError.clear();
        d->lastCode = CURLE_OK;
        if (!d->multi || !d->easy) {
            d->lastError = QStringLiteral("transfer library not available");
            d->lastCode = CURLE_FAILED_INIT;
            return false;
        }
        if (d->cancelled) {
            d->lastError = QStringLiteral("cancelled");
            d->lastCode = CURLE_ABORTED_BY_CALLBACK;
            return false;
        }
        QSaveFile file(localPath);
        if (!file.open(QIODevice::WriteOnly)) {
            d->lastError = file.errorString();
            d->lastCode = CURLE_WRITE_ERROR;
            return false;
        }
        d->file = &file;
        d->progress = &progress;
        d->received = 0;
        d->writtenBack = 0;
        d->announced = -1;
        d->writeFailed = false;
        d->errorBuffer[0] = '\0';
        const QByteArray encodedUrl = PercentEncodeUrl(url).toLatin1();
        curl_easy_setopt(d->easy, CURLOPT_URL, encodedUrl.constData());

        const CURLcode code =
            RunCurlTransfer(d->multi, d->easy, [this] { return d->cancelled.load(); }, PollMilliseconds);
        d->file = nullptr;
        d->progress = nullptr;

        bool stored = code == CURLE_OK && !d->cancelled && !d->writeFailed;
        if (!stored) {
            d->lastCode = d->cancelled ? CURLE_ABORTED_BY_CALLBACK : d->writeFailed ? CURLE_WRITE_ERROR : code;
            d->lastError = d->cancelled ? QStringLiteral("cancelled")
                : d->writeFailed        ? file.errorString()
                : d->errorBuffer[0]     ? QString::fromLocal8Bit(d->errorBuffer)
                                        : QString::fromLatin1(curl_easy_strerror(code));
        } else if (d->announced >= 0 && d->announced != d->received) {
            stored = false;
            d->lastCode = CURLE_PARTIAL_FILE;
            d->lastError = QStringLiteral("incomplete file: %1 of %2 bytes").arg(d->received).arg(d->announced);
        } else if (!file.commit()) {
            stored = false;
            d->lastCode = CURLE_WRITE_ERROR;
            d->lastError = file.errorString();
        }
        if (!stored)
            file.cancelWriting();   // the temporary file goes with QSaveFile
        return stored;
    } catch (...) {
        d->file = nullptr;
        d->progress = nullptr;
        d->lastError = QStringLiteral("unexpected failure");
        d->lastCode = CURLE_FAILED_INIT;
        return false;
    }
}

void FtpFetcher::cancel()
{
    d->cancelled = true;
    std::lock_guard<std::mutex> lock(d->handleMutex);
    if (d->multi)
        curl_multi_wakeup(d->multi);
}

bool FtpFetcher::isCancelled() const
{
    return d->cancelled;
}

void FtpFetcher::close()
{
    CURLM *multi = nullptr;
    {
        std::lock_guard<std::mutex> lock(d->handleMutex);
        multi = d->multi;
        d->multi = nullptr;
    }
    CloseCurlConnections(multi, d->easy);
    d->easy = nullptr;
}

QString FtpFetcher::lastError() const
{
    return d->lastError;
}

int FtpFetcher::lastResultCode() const
{
    return int(d->lastCode);
}
