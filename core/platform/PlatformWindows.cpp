// The platform layer on Windows: wide (UTF-16) names everywhere, handles
// of CreateFileW, errors turned into errno values.
#include "core/platform/Platform.h"
#include "core/platform/PlatformSockets.h"   // curl.h brings winsock2.h before windows.h

#include <QDir>
#include <QFileInfo>
#include <QMetaObject>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <archive.h>

#include <winsock2.h>
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cxxabi.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <string>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// Qt keeps the JIT stack of its regular expressions in a thread_local
// object, and MinGW's run time frees a thread's thread_local storage before
// it runs their destructors as the thread ends: that destructor freed a
// stale pointer, so that a thread which had matched a pattern crashed as it
// ended, or spoilt the heap (the process hung at its exit). Without the JIT
// Qt never touches that object. Set before main, for every program and test.
const bool g_patternJitOff = qputenv("QT_ENABLE_REGEXP_JIT", "0");

} // namespace

namespace Platform {

namespace {

// Past MAX_PATH a name needs the \\?\ form, which takes absolute names
// only and skips Windows's own clean-up of names: used only when needed.
std::wstring WidePath(const QString &path)
{
    QString native = QDir::toNativeSeparators(path);
    if (native.size() >= MAX_PATH - 12 && !native.startsWith(u"\\\\?\\")) {
        native = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
        native = native.startsWith(u"\\\\") ? u"\\\\?\\UNC\\"_s + native.mid(2) : u"\\\\?\\"_s + native;
    }
    return native.toStdWString();
}

int ErrnoFromWindows(DWORD error)
{
    switch (error) {
    case ERROR_SUCCESS:
        return 0;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_BAD_UNIT:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_NETWORK_ACCESS_DENIED:
    case ERROR_CANNOT_MAKE:
    case ERROR_PRIVILEGE_NOT_HELD:
    case ERROR_DELETE_PENDING:
        return EACCES;
    case ERROR_WRITE_PROTECT:
        return EROFS;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_DIRECTORY:
        return ENOTDIR;
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_BUFFER_OVERFLOW:
        return ENAMETOOLONG;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_PARAMETER:
    case ERROR_NEGATIVE_SEEK:
        return EINVAL;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_BUSY:
        return EBUSY;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return ENOMEM;
    case ERROR_TOO_MANY_OPEN_FILES:
        return EMFILE;
    case ERROR_NOT_SAME_DEVICE:
        return EXDEV;
    case ERROR_DIR_NOT_EMPTY:
        return ENOTEMPTY;
    default:
        return EIO;
    }
}

int LastErrno()
{
    return ErrnoFromWindows(GetLastError());
}

HANDLE Handle(std::intptr_t handle)
{
    return reinterpret_cast<HANDLE>(handle);
}

std::intptr_t Stored(HANDLE handle)
{
    return reinterpret_cast<std::intptr_t>(handle);
}

// Deleted when the last handle closes, the process's own death included;
// false undoes it. Set through the file's disposition rather than
// FILE_FLAG_DELETE_ON_CLOSE, which nothing can undo.
bool SetDeleteWhenClosed(HANDLE handle, bool deleted)
{
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = deleted ? TRUE : FALSE;
    return SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

// Nanoseconds since the epoch of a FILETIME (100 ns since 1601).
qint64 Nanoseconds(const LARGE_INTEGER &time)
{
    return (time.QuadPart - 116444736000000000LL) * 100;
}

qint64 Nanoseconds(const FILETIME &time)
{
    LARGE_INTEGER value;
    value.LowPart = time.dwLowDateTime;
    value.HighPart = LONG(time.dwHighDateTime);
    return Nanoseconds(value);
}

// The stamp of an open handle: regular files on a disk only.
std::optional<FileStamp> StampOfHandle(HANDLE handle)
{
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &info)
        || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return std::nullopt;
    FileStamp stamp;
    stamp.volume = info.dwVolumeSerialNumber;
    stamp.index = (quint64(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    stamp.size = qint64((quint64(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
    stamp.modifiedNs = Nanoseconds(info.ftLastWriteTime);
    FILE_BASIC_INFO basic{};
    // FAT keeps no change time: a stamp there never stands for an unchanged file.
    if (GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic) && basic.ChangeTime.QuadPart != 0) {
        stamp.changedNs = Nanoseconds(basic.ChangeTime);
    } else {
        stamp.changedNs = stamp.modifiedNs;
        stamp.changeTracked = false;
    }
    return stamp;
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
        close();
        m_handle = std::exchange(other.m_handle, -1);
        m_error = other.m_error;
    }
    return *this;
}

bool NativeFile::fail(int error)
{
    m_error = error ? error : EIO;
    return false;
}

bool NativeFile::openForReading(const QString &path)
{
    close();
    m_error = 0;
    const HANDLE handle = CreateFileW(WidePath(path).c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return fail(LastErrno());
    m_handle = Stored(handle);
    return true;
}

bool NativeFile::createUnique(const QString &prefix, const QString &suffix, QString *path)
{
    close();
    m_error = 0;
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        QString name = prefix;
        for (int i = 0; i < 6; ++i)
            name += QLatin1Char(letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))]);
        name += suffix;
        const HANDLE handle = CreateFileW(WidePath(name).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                                          FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS)
                continue;
            return fail(ErrnoFromWindows(error));
        }
        // Where that is refused, the sweep of left-over temporaries remains.
        SetDeleteWhenClosed(handle, true);
        m_handle = Stored(handle);
        *path = name;
        return true;
    }
    return fail(EEXIST);
}

qint64 NativeFile::read(char *buffer, qint64 capacity)
{
    DWORD got = 0;
    const DWORD asked = DWORD(qMin<qint64>(capacity, 1 << 30));
    if (!ReadFile(Handle(m_handle), buffer, asked, &got, nullptr)) {
        const DWORD error = GetLastError();
        if (error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE)
            return 0;
        fail(ErrnoFromWindows(error));
        return -1;
    }
    return qint64(got);
}

bool NativeFile::writeAll(const char *data, qint64 size)
{
    while (size > 0) {
        DWORD done = 0;
        if (!WriteFile(Handle(m_handle), data, DWORD(qMin<qint64>(size, 1 << 30)), &done, nullptr))
            return fail(LastErrno());
        if (done == 0)
            return fail(ENOSPC);
        data += done;
        size -= done;
    }
    return true;
}

bool NativeFile::truncate()
{
    LARGE_INTEGER start{};
    if (!SetFilePointerEx(Handle(m_handle), start, nullptr, FILE_BEGIN) || !SetEndOfFile(Handle(m_handle)))
        return fail(LastErrno());
    return true;
}

void NativeFile::startWriteBack(qint64, qint64)
{
    // Windows has no such hint; FlushFileBuffers does it all at the end.
}

bool NativeFile::syncData()
{
    if (!FlushFileBuffers(Handle(m_handle)))
        return fail(LastErrno());
    return true;
}

bool NativeFile::keep()
{
    if (!SetDeleteWhenClosed(Handle(m_handle), false))
        return fail(LastErrno());
    return true;
}

bool NativeFile::close()
{
    if (m_handle == -1)
        return true;
    if (!CloseHandle(Handle(std::exchange(m_handle, -1))))
        return fail(LastErrno());
    return true;
}

// ---- Files

int RenameOver(const QString &from, const QString &to)
{
    // One step on NTFS; WRITE_THROUGH returns once the move is on the disk.
    if (!MoveFileExW(WidePath(from).c_str(), WidePath(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return LastErrno();
    return 0;
}

int RemoveFile(const QString &path)
{
    return DeleteFileW(WidePath(path).c_str()) ? 0 : LastErrno();
}

bool IsDiskFull(int systemError)
{
    return systemError == ENOSPC;
}

std::filesystem::path FileSystemPath(const QString &path)
{
    return std::filesystem::path(WidePath(path));
}

int ErrnoOf(const std::error_code &error)
{
    return error.category() == std::system_category() ? ErrnoFromWindows(DWORD(error.value())) : error.value();
}

QByteArray CurlFileName(const QString &path)
{
    return QDir::toNativeSeparators(path).toUtf8();
}

int OpenArchiveFile(archive *reader, const QString &path, std::size_t blockSize)
{
    return archive_read_open_filename_w(reader, WidePath(path).c_str(), blockSize);
}

std::optional<FileStamp> StampOf(const QString &path)
{
    // Without FILE_FLAG_BACKUP_SEMANTICS no folder opens.
    const HANDLE handle = CreateFileW(WidePath(path).c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return std::nullopt;
    const std::optional<FileStamp> stamp = StampOfHandle(handle);
    CloseHandle(handle);
    return stamp;
}

// ---- FileLock

FileLock::~FileLock()
{
    release();
}

FileLock::Outcome FileLock::lock(const QString &path, Wait wait, int)
{
    release();
    m_error = 0;
    for (int attempt = 0;; ++attempt) {
        // FILE_FLAG_OPEN_REPARSE_POINT: a link is opened as itself, never followed.
        const HANDLE handle = CreateFileW(WidePath(path).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                          FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            // A file its holder removed stays until every handle on it is
            // closed, and cannot be opened meanwhile: a moment later it is gone.
            if ((error == ERROR_ACCESS_DENIED || error == ERROR_DELETE_PENDING) && attempt < 20) {
                Sleep(10);
                continue;
            }
            m_error = ErrnoFromWindows(error);
            return Outcome::Failed;
        }
        BY_HANDLE_FILE_INFORMATION info{};
        if (!GetFileInformationByHandle(handle, &info)) {
            m_error = LastErrno();
            CloseHandle(handle);
            return Outcome::Failed;
        }
        if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            CloseHandle(handle);
            return Outcome::IsLink;
        }
        OVERLAPPED whole{};
        const DWORD flags = LOCKFILE_EXCLUSIVE_LOCK | (wait == Wait::No ? LOCKFILE_FAIL_IMMEDIATELY : 0);
        if (!LockFileEx(handle, flags, 0, MAXDWORD, MAXDWORD, &whole)) {
            m_error = LastErrno();
            CloseHandle(handle);
            return wait == Wait::No ? Outcome::Busy : Outcome::Failed;
        }
        m_handle = Stored(handle);
        m_path = path;
        return Outcome::Locked;
    }
}

bool FileLock::stillNamed() const
{
    if (m_handle == -1)
        return false;
    BY_HANDLE_FILE_INFORMATION held{};
    if (!GetFileInformationByHandle(Handle(m_handle), &held))
        return false;
    const HANDLE named = CreateFileW(WidePath(m_path).c_str(), FILE_READ_ATTRIBUTES,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (named == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION there{};
    const bool same = GetFileInformationByHandle(named, &there) && there.dwVolumeSerialNumber == held.dwVolumeSerialNumber
        && there.nFileIndexHigh == held.nFileIndexHigh && there.nFileIndexLow == held.nFileIndexLow;
    CloseHandle(named);
    return same;
}

void FileLock::release()
{
    if (m_handle != -1)
        CloseHandle(Handle(std::exchange(m_handle, -1)));
}

void FileLock::removeAndRelease()
{
    if (m_handle == -1)
        return;
    // The name goes at once where the system can (POSIX semantics);
    // elsewhere when the last handle on the file closes.
    FILE_DISPOSITION_INFO_EX disposition{};
    disposition.Flags = FILE_DISPOSITION_FLAG_DELETE | FILE_DISPOSITION_FLAG_POSIX_SEMANTICS;
    // FileDispositionInfoEx (Windows 10 1607 and later), which MinGW's
    // headers declare only for a Windows version no build names.
    const auto dispositionInfoEx = FILE_INFO_BY_HANDLE_CLASS(21);
    if (!SetFileInformationByHandle(Handle(m_handle), dispositionInfoEx, &disposition, sizeof disposition))
        SetDeleteWhenClosed(Handle(m_handle), true);
    release();
}

// ---- File names

QString FileNameProblem(const QString &name)
{
    return WindowsFileNameProblem(name);
}

QString FileNameKey(const QString &name)
{
    return name.toCaseFolded();
}

// ---- Places

namespace {

QString EnvironmentFolder(const char *variable)
{
    return QDir::fromNativeSeparators(qEnvironmentVariable(variable));
}

} // namespace

QString UserSettingsFolder()
{
    const QString roaming = EnvironmentFolder("APPDATA");
    return roaming.isEmpty() ? QDir::homePath() + u"/AppData/Roaming"_s : roaming;
}

QStringList SystemSettingsFolders()
{
    const QString programData = EnvironmentFolder("PROGRAMDATA");
    return programData.isEmpty() ? QStringList() : QStringList{programData};
}

QString UserCacheFolder()
{
    // Where Qt puts it, but read from the environment, as the settings'
    // %APPDATA% is.
    const QString local = EnvironmentFolder("LOCALAPPDATA");
    return local.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) : local + u"/cache"_s;
}

QString DefaultNetrcFile()
{
    // As libcurl looks for it on Windows.
    QString home = EnvironmentFolder("HOME");
    if (home.isEmpty())
        home = EnvironmentFolder("USERPROFILE");
    if (home.isEmpty())
        home = QDir::homePath();
    const QString dotted = home + u"/.netrc"_s;
    const QString underscored = home + u"/_netrc"_s;
    return !QFileInfo::exists(dotted) && QFileInfo::exists(underscored) ? underscored : dotted;
}

bool OthersMayRead(const QString &)
{
    return false;
}

QString ShownUserSettingsFolder()
{
    return u"%APPDATA%"_s;
}

QString ShownSystemSettingsFolder()
{
    return u"%PROGRAMDATA%"_s;
}

QString ShownCacheFolder()
{
    return u"%LOCALAPPDATA%\\cache"_s;
}

QString ShownNetrcFile()
{
    return u"%USERPROFILE%\\.netrc (ou _netrc)"_s;
}

QString ShownTermination()
{
    return u"janela do console fechada"_s;
}

bool HasManualPages()
{
    return false;
}

// ---- Console

namespace {

HANDLE StreamHandle(std::FILE *stream)
{
    return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
}

} // namespace

void PrepareConsole()
{
    SetConsoleOutputCP(CP_UTF8);
    // "\n" alone, as on Linux: the console starts a line with it all the same.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    for (const DWORD which : {STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
        const HANDLE handle = GetStdHandle(which);
        DWORD mode = 0;
        if (handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode))
            SetConsoleMode(handle, mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
    }
}

bool IsTerminal(std::FILE *stream)
{
    // A console that does not take the escapes (before Windows 10) gets plain lines.
    DWORD mode = 0;
    return GetConsoleMode(StreamHandle(stream), &mode) && (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}

int TerminalWidth(std::FILE *stream)
{
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (GetConsoleScreenBufferInfo(StreamHandle(stream), &info) && info.srWindow.Right > info.srWindow.Left)
        return info.srWindow.Right - info.srWindow.Left + 1;
    return 80;
}

// ---- Interruptions

namespace {

std::atomic<int> g_caught{0};
std::mutex g_watchMutex;
InterruptionWatch *g_watch = nullptr;   // under g_watchMutex
HANDLE g_readyToEnd = nullptr;
bool g_catching = false;

void DeliverCaught(InterruptionWatch *watch, int signalNumber);

// Runs on a thread of its own, which Windows starts for each event.
BOOL WINAPI OnConsoleEvent(DWORD event)
{
    int signalNumber = 0;
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        signalNumber = SIGINT;
        break;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        signalNumber = SIGTERM;
        break;
    default:
        return FALSE;
    }
    int none = 0;
    if (!g_caught.compare_exchange_strong(none, signalNumber))
        return FALSE;   // the second: Windows's own handler ends the process
    {
        std::lock_guard<std::mutex> lock(g_watchMutex);
        if (g_watch)
            DeliverCaught(g_watch, signalNumber);
    }
    // Windows ends the process as soon as this returns (or after some
    // seconds): the run gets that time to cancel and clean up.
    if (signalNumber == SIGTERM && g_readyToEnd)
        WaitForSingleObject(g_readyToEnd, 4500);
    return TRUE;
}

} // namespace

bool CatchInterruptions()
{
    if (g_catching)
        return true;
    g_readyToEnd = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!g_readyToEnd || !SetConsoleCtrlHandler(OnConsoleEvent, TRUE))
        return false;
    g_catching = true;
    return true;
}

int CaughtInterruption()
{
    return g_caught.load();
}

int EndProcess(int status)
{
    std::fflush(nullptr);
    if (g_readyToEnd)
        SetEvent(g_readyToEnd);
    TerminateProcess(GetCurrentProcess(), UINT(status));
    return status;   // not reached
}

namespace {

void DeliverCaught(InterruptionWatch *watch, int signalNumber)
{
    QMetaObject::invokeMethod(watch, [watch, signalNumber] { watch->deliver(signalNumber); },
                              Qt::QueuedConnection);
}

} // namespace

InterruptionWatch::InterruptionWatch(std::function<void(int)> handler)
    : m_handler(std::move(handler))
{
    std::lock_guard<std::mutex> lock(g_watchMutex);
    g_watch = this;
    // Caught before: handed over now, as the pipe keeps it on Linux.
    if (const int caught = g_caught.load())
        DeliverCaught(this, caught);
}

InterruptionWatch::~InterruptionWatch()
{
    std::lock_guard<std::mutex> lock(g_watchMutex);
    if (g_watch == this)
        g_watch = nullptr;
}

void InterruptionWatch::deliver(int signalNumber)
{
    if (m_delivered)
        return;
    m_delivered = true;
    m_handler(signalNumber);
}

// ---- Threads

namespace {

void KeepNothing(void *)
{
}

// MinGW-w64's GCC keeps thread_local variables in emulated TLS. When a
// thread ends, winpthreads runs its key destructors in the order the keys
// were made: first the one that frees the thread's TLS block (made at the
// first use of a thread_local), then the C++ runtime's, which destroys the
// thread_local objects, in freed memory. Qt's regular expressions keep one:
// on the unpacking pool's threads its destructor crashed inside
// DLL_THREAD_DETACH, left winpthreads' key lock held, and the program hung
// at exit. The runtime's key made first, before any thread_local is used,
// turns the order round (for the main thread it keeps a no-op).
[[gnu::constructor(101)]] void DestroyThreadLocalsBeforeTheirStorage()
{
    static char nothing;
    abi::__cxa_thread_atexit(KeepNothing, &nothing, nullptr);
}

} // namespace

// ---- Sockets

curl_socket_t OpenSocket(int family, int type, int protocol)
{
    // Overlapped, as socket() makes them and libcurl expects.
    SOCKET socket = WSASocketW(family, type, protocol, nullptr, 0, WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    if (socket == INVALID_SOCKET && WSAGetLastError() == WSAEINVAL)
        socket = WSASocketW(family, type, protocol, nullptr, 0, WSA_FLAG_OVERLAPPED);   // before Windows 7 SP1
    return socket;
}

void ShutDownSocket(curl_socket_t socket)
{
    ::shutdown(socket, SD_BOTH);
}

} // namespace Platform
