// The platform layer on Linux (and other POSIX systems).
#include "core/platform/Platform.h"
#include "core/platform/PlatformSockets.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QStandardPaths>

#include <archive.h>

#include <cerrno>
#include <csignal>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace Platform {

namespace {

// The bytes live only as long as the returned array: pass constData() straight into a call, never
// keep the pointer.
QByteArray Native(const QString &path)
{
    return QFile::encodeName(path);
}

// umask() both reads and sets the mask, which would race with other
// threads creating files; the kernel also reports it here.
mode_t ProcessUmask()
{
    // Read once, on first use; a later change of the mask goes unseen.
    static const mode_t mask = [] {
        QFile status(u"/proc/self/status"_s);
        if (status.open(QIODevice::ReadOnly)) {
            for (const QByteArray &line : status.readAll().split('\n')) {
                if (line.startsWith("Umask:")) {
                    bool ok = false;
                    // The value is octal: "Umask:", a tab and "0022" give 022, which is 18.
                    const uint value = line.mid(6).trimmed().toUInt(&ok, 8);
                    if (ok)
                        return mode_t(value);
                }
            }
        }
        // Without a readable Umask line, 022 is assumed, so createUnique() makes files of mode
        // 0644 (0666 & ~022).
        return mode_t(022);
    }();
    return mask;
}

// A rename is on the disk once its folder is.
void SyncFolderOf(const QString &path)
{
    // A failure here is ignored, since the rename itself has already happened.
    const int fd = ::open(Native(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

qint64 Nanoseconds(const struct timespec &time)
{
    return qint64(time.tv_sec) * 1000000000LL + time.tv_nsec;
}

int Fd(std::intptr_t handle)
{
    return int(handle);
}

} // namespace

// ---- NativeFile

NativeFile::~NativeFile()
{
    close();
}

NativeFile::NativeFile(NativeFile &&other) noexcept
    : m_handle(std::exchange(other.m_handle, -1))
    , m_error(other.m_error)
{
}

NativeFile &NativeFile::operator=(NativeFile &&other) noexcept
{
    if (this != &other) {
        // Its own file is closed first, or its descriptor would leak; the test above keeps a
        // self-move from closing the file being moved.
        close();
        m_handle = std::exchange(other.m_handle, -1);
        m_error = other.m_error;
    }
    return *this;
}

bool NativeFile::fail(int error)
{
    // An error of 0 would read as success in error(), so it becomes EIO. The false lets callers
    // write "return fail(errno)".
    m_error = error ? error : EIO;
    return false;
}

bool NativeFile::openForReading(const QString &path)
{
    close();
    // Cleared after close(), which may itself have recorded a failure of the previous file.
    m_error = 0;
    const int fd = ::open(Native(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return fail(errno);
    m_handle = fd;
    return true;
}

bool NativeFile::createUnique(const QString &prefix, const QString &suffix, QString *path)
{
    close();
    m_error = 0;
    // mkostemps() counts the suffix in bytes, not characters: ".é" is two characters but three
    // bytes in UTF-8. It writes the six characters into pattern itself, which then holds the real
    // name.
    const QByteArray end = Native(suffix);
    QByteArray pattern = Native(prefix) + "XXXXXX" + end;
    const int fd = ::mkostemps(pattern.data(), int(end.size()), O_CLOEXEC);
    if (fd < 0)
        return fail(errno);
    // mkstemp makes the file private; a downloaded file gets the usual mode.
    ::fchmod(fd, 0666 & ~ProcessUmask());
    m_handle = fd;
    *path = QFile::decodeName(pattern);
    return true;
}

qint64 NativeFile::read(char *buffer, qint64 capacity)
{
    for (;;) {
        // A count below capacity is passed on as it is and does not mean the end; only 0 does.
        const ssize_t got = ::read(Fd(m_handle), buffer, size_t(capacity));
        if (got >= 0)
            return got;
        if (errno != EINTR) {
            fail(errno);
            return -1;
        }
    }
}

bool NativeFile::writeAll(const char *data, qint64 size)
{
    while (size > 0) {
        // One write may take only part: if 10 of 16 bytes go, data moves on by 10 and the loop
        // writes the other 6.
        const ssize_t done = ::write(Fd(m_handle), data, size_t(size));
        if (done < 0) {
            if (errno == EINTR)
                continue;
            return fail(errno);
        }
        // Nothing written and no error would loop for ever, so it counts as a full disk.
        if (done == 0)
            return fail(ENOSPC);
        data += done;
        size -= done;
    }
    return true;
}

bool NativeFile::truncate()
{
    // ftruncate() leaves the file offset where it was; without the seek, the next write would
    // leave a gap of zeros at the front.
    if (::ftruncate(Fd(m_handle), 0) != 0 || ::lseek(Fd(m_handle), 0, SEEK_SET) != 0)
        return fail(errno);
    return true;
}

void NativeFile::startWriteBack(qint64 offset, qint64 length)
{
#ifdef SYNC_FILE_RANGE_WRITE
    ::sync_file_range(Fd(m_handle), offset, length, SYNC_FILE_RANGE_WRITE);
#else
    Q_UNUSED(offset);
    Q_UNUSED(length);
#endif
}

bool NativeFile::syncData()
{
    // Covers the contents and the size needed to read them back, not the file's name: RenameOver()
    // syncs the folder for that.
    if (::fdatasync(Fd(m_handle)) != 0)
        return fail(errno);
    return true;
}

bool NativeFile::keep()
{
    return true;   // a named file stays; what a killed run leaves is swept later
}

bool NativeFile::close()
{
    if (m_handle == -1)
        return true;
    // The handle is forgotten before the call, because Linux frees the descriptor even when
    // close() fails; a second try could close a file opened meanwhile.
    const int fd = Fd(std::exchange(m_handle, -1));
    if (::close(fd) != 0)
        return fail(errno);
    return true;
}

// ---- Files

int RenameOver(const QString &from, const QString &to)
{
    // Works within one file system only; across two it fails with EXDEV and nothing is copied.
    if (::rename(Native(from).constData(), Native(to).constData()) != 0)
        return errno ? errno : EIO;
    SyncFolderOf(to);
    return 0;
}

int RemoveFile(const QString &path)
{
    return ::unlink(Native(path).constData()) == 0 ? 0 : errno;
}

bool IsDiskFull(int systemError)
{
    return systemError == ENOSPC || systemError == EDQUOT;
}

std::filesystem::path FileSystemPath(const QString &path)
{
    return std::filesystem::path(Native(path).toStdString());
}

int ErrnoOf(const std::error_code &error)
{
    return error.value();
}

QByteArray CurlFileName(const QString &path)
{
    return Native(path);
}

int OpenArchiveFile(archive *reader, const QString &path, std::size_t blockSize)
{
    return archive_read_open_filename(reader, Native(path).constData(), blockSize);
}

std::optional<FileStamp> StampOf(const QString &path)
{
    struct stat status {};
    // stat() follows links, so a link to a regular file gets its target's stamp.
    if (::stat(Native(path).constData(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    FileStamp stamp;
    stamp.volume = quint64(status.st_dev);
    stamp.index = quint64(status.st_ino);
    stamp.size = qint64(status.st_size);
    stamp.modifiedNs = Nanoseconds(status.st_mtim);
    stamp.changedNs = Nanoseconds(status.st_ctim);
    return stamp;
}

// ---- FileLock

FileLock::~FileLock()
{
    release();
}

FileLock::Outcome FileLock::lock(const QString &path, Wait wait, int permissions)
{
    release();
    m_error = 0;
    // Never through a link: the lock file is the folder's own.
    const int fd = ::open(Native(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, mode_t(permissions));
    if (fd < 0) {
        m_error = errno;
        return m_error == ELOOP ? Outcome::IsLink : Outcome::Failed;
    }
    int locked = 0;
    do {
        // flock() belongs to the open file, not the process: a second FileLock on the same path in
        // this process is kept out too. A signal does not end a wait.
        locked = ::flock(fd, LOCK_EX | (wait == Wait::No ? LOCK_NB : 0));
    } while (locked != 0 && errno == EINTR && wait == Wait::Yes);
    if (locked != 0) {
        m_error = errno;
        ::close(fd);
        return wait == Wait::No ? Outcome::Busy : Outcome::Failed;
    }
    // Set only once the lock is held, so isHeld() never reports a file merely opened.
    m_handle = fd;
    m_path = path;
    return Outcome::Locked;
}

bool FileLock::stillNamed() const
{
    struct stat held {};
    struct stat named {};
    // Device and inode together identify a file. If A removes the file while B waits for it, B
    // gets the lock on a nameless file and C can lock a new one under the same name; B learns it
    // here.
    return m_handle != -1 && ::fstat(Fd(m_handle), &held) == 0 && ::stat(Native(m_path).constData(), &named) == 0
        && held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

void FileLock::release()
{
    if (m_handle != -1)
        ::close(Fd(std::exchange(m_handle, -1)));
}

void FileLock::removeAndRelease()
{
    // Unlinked before the lock goes: afterwards, the name could already belong to another holder's
    // lock.
    if (m_handle != -1)
        ::unlink(Native(m_path).constData());
    release();
}

// ---- File names

QString FileNameProblem(const QString &)
{
    return {};
}

QString FileNameKey(const QString &name)
{
    return name;
}

// ---- Places

QString UserSettingsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

QStringList SystemSettingsFolders()
{
    // Order is kept and empty parts are dropped: "/a::/b" gives /a and /b.
    QStringList folders = qEnvironmentVariable("XDG_CONFIG_DIRS").split(u':', Qt::SkipEmptyParts);
    if (folders.isEmpty())
        folders << u"/etc/xdg"_s;
    return folders;
}

QString UserCacheFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
}

QString DefaultNetrcFile()
{
    return QDir::homePath() + u"/.netrc"_s;
}

bool OthersMayRead(const QString &path)
{
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return false;
    // Looks at the file's own mode bits only: 0640 gives true, 0600 false.
    return (status.st_mode & (S_IRGRP | S_IROTH)) != 0;
}

QString ShownUserSettingsFolder()
{
    return u"~/.config"_s;
}

QString ShownSystemSettingsFolder()
{
    return u"/etc/xdg"_s;
}

QString ShownCacheFolder()
{
    return u"~/.cache"_s;
}

QString ShownNetrcFile()
{
    return u"~/.netrc"_s;
}

QString ShownTermination()
{
    return u"SIGTERM"_s;
}

bool HasManualPages()
{
    return true;
}

// ---- Console

void PrepareConsole()
{
}

bool IsTerminal(std::FILE *stream)
{
    if (!::isatty(::fileno(stream)))
        return false;
    const QByteArray term = qgetenv("TERM");
    return !term.isEmpty() && term != "dumb";
}

int TerminalWidth(std::FILE *stream)
{
    winsize size{};
    // Fails on a pipe or file, and some terminals report 0 columns; both fall back to 80.
    if (::ioctl(::fileno(stream), TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    return 80;
}

// ---- Interruptions

namespace {

// Read end, then write end. Both stay -1 until CatchInterruptions() succeeds, which also marks it
// as done.
int g_signalPipe[2] = {-1, -1};
volatile std::sig_atomic_t g_signalled = 0;

// The first signal is written to the pipe, for the event loop; a second
// one ends the program at once.
void OnSignal(int signalNumber)
{
    // The second signal need not be the same as the first. It is blocked while this handler runs,
    // so the raised one takes its default action as the handler returns.
    if (g_signalled) {
        std::signal(signalNumber, SIG_DFL);
        std::raise(signalNumber);
        return;
    }
    g_signalled = signalNumber;
    const char byte = char(signalNumber);
    [[maybe_unused]] const ssize_t written = ::write(g_signalPipe[1], &byte, 1);
}

} // namespace

bool CatchInterruptions()
{
    if (g_signalPipe[0] >= 0)
        return true;
    // Made before the handlers are installed, since OnSignal() writes to it. Non-blocking, so that
    // the handler cannot stall and the watch's read loop stops once the pipe is empty.
    if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // A reader that went away must not kill a run with its files half written.
    std::signal(SIGPIPE, SIG_IGN);
    return true;
}

int CaughtInterruption()
{
    return int(g_signalled);
}

int EndProcess(int status)
{
    return status;
}

InterruptionWatch::InterruptionWatch(std::function<void(int)> handler)
    : m_handler(std::move(handler))
{
    // CatchInterruptions() must come first: a watch made without the pipe never calls its handler.
    if (g_signalPipe[0] < 0)
        return;
    // A byte written before the watch existed still waits in the pipe and fires the notifier once
    // the event loop runs.
    auto *notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this] {
        char byte = 0;
        while (::read(g_signalPipe[0], &byte, 1) == 1)
            deliver(int(static_cast<unsigned char>(byte)));
    });
}

InterruptionWatch::~InterruptionWatch() = default;

void InterruptionWatch::deliver(int signalNumber)
{
    if (m_delivered)
        return;
    // Set before the call, so that a handler running an event loop of its own cannot be entered
    // twice.
    m_delivered = true;
    m_handler(signalNumber);
}

// ---- Sockets

curl_socket_t OpenSocket(int family, int type, int protocol)
{
    // The flag is set as the socket is made, leaving no moment in which another thread's fork and
    // exec could inherit it.
    return ::socket(family, type | SOCK_CLOEXEC, protocol);
}

void ShutDownSocket(curl_socket_t socket)
{
    ::shutdown(socket, SHUT_RDWR);
}

} // namespace Platform
