#pragma once

#include <QString>
#include <QTemporaryDir>

// What a few tests need of the system they run on (TestSystemPosix.cpp,
// TestSystemWindows.cpp); where a system has no such thing the call says
// no, and the test skips.
namespace TestSystem {

bool RunningAsRoot();
// A file system of `bytes` mounted on folder (tmpfs), for a disk that fills up.
bool MountSmallDisk(const QString &folder, qint64 bytes);
void UnmountSmallDisk(const QString &folder);
// Such a disk for the object's lifetime; gap() says why there is none.
class SmallDisk {
public:
    explicit SmallDisk(qint64 bytes)
    {
        if (!RunningAsRoot())
            m_gap = QStringLiteral("mounting a small file system needs root");
        else if (!MountSmallDisk(m_mountPoint.path(), bytes))
            m_gap = QStringLiteral("this system does not allow mounting a tmpfs");
    }
    ~SmallDisk()
    {
        if (m_gap.isEmpty())
            UnmountSmallDisk(m_mountPoint.path());
    }
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;
    QString gap() const { return m_gap; }
    QString path() const { return m_mountPoint.path(); }
    QString filePath(const QString &name) const { return m_mountPoint.filePath(name); }

private:
    QTemporaryDir m_mountPoint;
    QString m_gap;
};
// The program of that id (a server the test started) ends once this
// process has ended, however it ends: SIGKILL, a sanitizer's abort,
// CTest's time-out. On Linux end_with_test.py kills it when its pipe from
// this process closes; on Windows a job object that closes with this
// process (under Wine host_launcher.py kills what it started when the
// test's connection closes). False if that cannot be arranged.
bool EndWithThisProcess(qint64 processId);
// Sends a POSIX signal (SIGINT, SIGTERM) to a process.
bool SendSignal(qint64 processId, int signalNumber);

// A symbolic link at link to target (QFile::link makes a shortcut on
// Windows, which is a plain file to every other program), and why none can
// be made here, or an empty text.
bool MakeSymbolicLink(const QString &target, const QString &link);
QString SymbolicLinkGap();

// A file or folder may be named "dados " or "   " (Windows drops the
// trailing blanks of a name).
bool TakesNamesEndingInBlanks();

// Why TLS cannot be tried here as a test needs it, or an empty text. Under
// Wine, whose Schannel does not pass on the server's close_notify, libcurl
// fails every TLS transfer it reads to its end (FTPS files and listings);
// nor does that Schannel check a certificate against the system's store,
// so that an untrusted one is taken. Linux and Windows itself do both.
QString TlsToTheEndGap();
QString UntrustedCertificateGap();

// The environment variables that move the user's folders of this process,
// or of a program a test starts, into a test's own folder: the cache's
// (XDG_CACHE_HOME; LOCALAPPDATA on Windows) and the settings'
// (XDG_CONFIG_HOME; APPDATA on Windows).
QString UserCacheVariable();
QString UserSettingsVariable();
// The cache folder of the user once UserCacheVariable() names folder:
// folder itself; its "cache" folder on Windows.
QString UserCacheFolderIn(const QString &folder);
// The program's numbers follow LC_ALL (a Windows program's follow the
// user's regional settings).
bool LocaleFollowsEnvironment();

} // namespace TestSystem
