#pragma once

// What differs between Linux and Windows, behind plain functions and small
// classes. PlatformPosix.cpp or PlatformWindows.cpp implements them (the
// build takes one); FileNames.cpp holds what is the same everywhere. The
// code above calls these and nothing of the system's own. Failures are
// errno values on every system, so that one wording serves
// (DiskErrorReason).

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <system_error>

struct archive;

namespace Platform {

// ---- Files: by their names in any script, every byte as it is (binary).

class NativeFile {
public:
    NativeFile() = default;
    ~NativeFile();   // closes
    NativeFile(NativeFile &&other) noexcept;
    NativeFile &operator=(NativeFile &&other) noexcept;
    NativeFile(const NativeFile &) = delete;
    NativeFile &operator=(const NativeFile &) = delete;

    bool openForReading(const QString &path);
    // A new file named prefix + six random characters + suffix, made now
    // (never one that was there), with the usual permissions; *path gets
    // its name. It is the process's own: on Windows it goes when closed,
    // or when the process dies however it dies, unless keep() was called
    // (on Linux a killed run leaves it, for RemoveStaleTemporaryFiles).
    bool createUnique(const QString &prefix, const QString &suffix, QString *path);

    bool isOpen() const { return m_handle != -1; }
    qint64 read(char *buffer, qint64 capacity);   // 0 at the end, -1 on failure
    bool writeAll(const char *data, qint64 size);
    bool truncate();                               // empty again, written from the start
    // Lets the system start writing these bytes out (a hint; the final
    // sync then has little left to do).
    void startWriteBack(qint64 offset, qint64 length);
    bool syncData();                               // every byte written is on the disk
    bool keep();                                   // a created file stays when closed
    bool close();                                  // false when the close failed
    int error() const { return m_error; }          // errno of the last failure

private:
    bool fail(int error);

    std::intptr_t m_handle = -1;
    int m_error = 0;
};

// Puts the file from in the place of to in one step, the change on the disk
// before it returns: an existing to is replaced, and stays as it was when
// the move fails. Returns 0, or the errno of the failure.
int RenameOver(const QString &from, const QString &to);
// Returns 0, or the errno of the failure.
int RemoveFile(const QString &path);

// Whether a failed write's errno says the disk (or the user's quota) is full.
bool IsDiskFull(int systemError);

// std::filesystem's path for a file or folder name in any script.
std::filesystem::path FileSystemPath(const QString &path);
// The errno of a std::filesystem failure.
int ErrnoOf(const std::error_code &error);

// A file name as libcurl takes it (CURLOPT_CAINFO): the system's bytes;
// UTF-8 on Windows, where libcurl is built for Unicode.
QByteArray CurlFileName(const QString &path);

// archive_read_open_filename() for a file name in any script.
int OpenArchiveFile(archive *reader, const QString &path, std::size_t blockSize);

// What tells a regular file from every other one, and whether it changed.
struct FileStamp {
    quint64 volume = 0;      // device; volume serial number
    quint64 index = 0;       // inode; file index
    qint64 size = 0;
    qint64 modifiedNs = 0;   // nanoseconds since the epoch
    qint64 changedNs = 0;    // status change: moves with any write, rename or new time stamp
    // The file system keeps a status change time: only then can a stamp
    // stand for an unchanged file.
    bool changeTracked = true;
};
// Empty for a missing file and for anything but a regular file.
std::optional<FileStamp> StampOf(const QString &path);

// An exclusive lock on a file, held through an open handle, so that it is
// let go when the process ends however it ends. The file is created if
// missing and never opened through a link.
class FileLock {
public:
    enum class Outcome { Locked, Busy, IsLink, Failed };
    enum class Wait { No, Yes };

    FileLock() = default;
    ~FileLock();   // release()
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;

    // Busy when another holds it and wait is No. permissions: Unix mode bits
    // of a file created (Windows has none of its own).
    Outcome lock(const QString &path, Wait wait, int permissions);
    int error() const { return m_error; }   // errno when Failed
    bool isHeld() const { return m_handle != -1; }
    // The file held is still the one its name names (another holder may
    // have removed it meanwhile, leaving a lock worth nothing).
    bool stillNamed() const;
    void release();
    // Removes the file while still holding it, then lets it go, so that no
    // folder keeps it.
    void removeAndRelease();

private:
    std::intptr_t m_handle = -1;
    QString m_path;
    int m_error = 0;
};

// ---- File names.

// Why Windows refuses name as the name of a file ("nome de arquivo que o
// Windows não aceita (...)"): a device name (CON, PRN, AUX, NUL, COM1-COM9,
// LPT1-LPT9), with or without an extension; a trailing dot or space; one of
// <>:"/\|?* or a control character. Empty when it takes it. The same
// answer on every system.
QString WindowsFileNameProblem(const QString &name);
// Why this system refuses name as a file's name: empty on Linux, which
// takes any name without '/' and NUL (the callers refuse those already);
// WindowsFileNameProblem() on Windows.
QString FileNameProblem(const QString &name);
// One text for the names that stand for one file of a folder: the name on
// Linux, its case folded on Windows ("ALAR2461.ZIP" is "alar2461.zip").
QString FileNameKey(const QString &name);

// ---- Where the user's files live.

// The folder of the user's settings (it holds Vantolo/Vantolo.conf):
// $XDG_CONFIG_HOME (~/.config); %APPDATA% on Windows.
QString UserSettingsFolder();
// The system's folders of settings, the most important first:
// $XDG_CONFIG_DIRS (/etc/xdg); %PROGRAMDATA% on Windows.
QStringList SystemSettingsFolders();
// The folder of the user's cache (it holds Vantolo/): $XDG_CACHE_HOME
// (~/.cache); %LOCALAPPDATA%\cache on Windows.
QString UserCacheFolder();
// The netrc file libcurl would read: ~/.netrc; on Windows .netrc in %HOME%
// (or else %USERPROFILE%), or _netrc there when there is no .netrc.
QString DefaultNetrcFile();
// Whether users other than its owner may read the file (group or others on
// POSIX). Windows gives the user's profile to the user alone and its ACLs
// are not read here: false there.
bool OthersMayRead(const QString &path);

// The same places as the help names them: "~/.config", "/etc/xdg",
// "~/.cache", "~/.netrc" on Linux; "%APPDATA%", "%PROGRAMDATA%",
// "%LOCALAPPDATA%\cache", "%USERPROFILE%\.netrc (ou _netrc)" on Windows.
QString ShownUserSettingsFolder();
QString ShownSystemSettingsFolder();
QString ShownCacheFolder();
QString ShownNetrcFile();
// What stands for SIGTERM: "SIGTERM"; on Windows, the console window closed.
QString ShownTermination();
// The system reads manual pages ("man vantolo-get"): not Windows.
bool HasManualPages();

// ---- The console.

// Standard output and error as this program writes them: UTF-8 (the
// messages are Portuguese), lines ending in "\n", escapes that redraw a
// line understood. Called once, first.
void PrepareConsole();
// stream is a terminal that can redraw a line.
bool IsTerminal(std::FILE *stream);
// Its width in columns; 80 when unknown.
int TerminalWidth(std::FILE *stream);

// ---- Interruptions: Ctrl+C (SIGINT) and SIGTERM; on Windows Ctrl+Break
// (as SIGINT) and the console window closed, the session ended or the
// system shut down (as SIGTERM).

// From now on the first interruption is caught (the program goes on) and a
// second one ends the process at once. A reader of standard output that
// went away no longer kills the process. False if this could not be set
// up.
bool CatchInterruptions();
// The signal (SIGINT, SIGTERM) of the interruption caught; 0 while none.
int CaughtInterruption();
// Ends the program with status, once it has cleaned up (its files closed,
// standard output flushed): a console window that is being closed may end
// it now (Windows gives it a few seconds). Returns status for main() to
// return on Linux; on Windows the process ends here, without the DLLs'
// own clean-up at exit, where a thread-exit destructor of libstdc++ can
// wait for ever (seen under Wine after the unpacking threads).
int EndProcess(int status);

// Hands the interruption caught (one caught before it was made too) to
// handler, once, on this object's thread, through its event loop, while it
// lives.
class InterruptionWatch : public QObject {
public:
    explicit InterruptionWatch(std::function<void(int)> handler);
    ~InterruptionWatch() override;

    // The layer's own: hands the signal to the handler, the first time only.
    void deliver(int signalNumber);

private:
    std::function<void(int)> m_handler;
    bool m_delivered = false;
};

} // namespace Platform
