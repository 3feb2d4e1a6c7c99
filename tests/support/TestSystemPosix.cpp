/*
 * Gives tests the process, mount and environment facilities of a POSIX system. The lasting state
 * is one socket to a helper script: the first EndWithThisProcess call starts the helper, and later
 * calls send further process ids over the same connection. The questions about gaps and variables
 * have fixed answers here.
 */
#include "TestSystem.h"
#include "FtpTestServer.h"

#include <QByteArray>
#include <QFile>

#include <csignal>
#include <mutex>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

extern char **environ;

namespace TestSystem {

namespace {

// Starts end_with_test.py on one end of a socket pair; the other end, kept
// from every program this process starts (close-on-exec), is returned.
int StartEnder()
{
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return -1;
    const QByteArray python = QFile::encodeName(FtpTestServer::pythonPath());
    const QByteArray script = QFile::encodeName(SupportScript(QStringLiteral("end_with_test.py")));
    char *const arguments[] = {const_cast<char *>(python.constData()), const_cast<char *>(script.constData()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copy made by dup2 does not inherit close-on-exec, so the script keeps its end as
    // standard input while both original descriptors close in it.
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDIN_FILENO);
    pid_t ender = 0;
    const int failed = posix_spawn(&ender, python.constData(), &actions, nullptr, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(ends[1]);
    if (failed != 0) {
        ::close(ends[0]);
        return -1;
    }
    // This end has to stay open: the system closes it when the process ends, in whatever way, and
    // that is the script's cue.
    return ends[0];
}

} // namespace

bool EndWithThisProcess(qint64 processId)
{
    static std::mutex mutex;
    // -2 means not tried yet and -1 that the start failed; a failure is kept, so later calls
    // return false at once.
    static int ender = -2;
    const std::lock_guard<std::mutex> lock(mutex);
    if (ender == -2)
        ender = StartEnder();
    // To kill(), ids of 0 or below stand for groups of processes, so none is passed on.
    if (ender < 0 || processId <= 0)
        return false;
    // One decimal id per line: 4711 goes out as 5 bytes with its line feed, and only a complete
    // send counts as success.
    const QByteArray line = QByteArray::number(processId) + '\n';
    return ::send(ender, line.constData(), size_t(line.size()), MSG_NOSIGNAL) == line.size();
}

bool RunningAsRoot()
{
    return ::geteuid() == 0;
}

bool MountSmallDisk(const QString &folder, qint64 bytes)
{
    const QByteArray options = "size=" + QByteArray::number(bytes);
    return ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, options.constData()) == 0;
}

// MNT_DETACH takes the folder out of the tree at once, even while files on it are open, where a
// plain unmount would fail as busy.
void UnmountSmallDisk(const QString &folder)
{
    ::umount2(QFile::encodeName(folder).constData(), MNT_DETACH);
}

// True means the signal could be sent, not that the process has ended.
bool SendSignal(qint64 processId, int signalNumber)
{
    return ::kill(pid_t(processId), signalNumber) == 0;
}

bool MakeSymbolicLink(const QString &target, const QString &link)
{
    return QFile::link(target, link);
}

QString SymbolicLinkGap()
{
    return {};
}

bool TakesNamesEndingInBlanks()
{
    return true;
}

QString TlsToTheEndGap()
{
    return {};
}

QString UntrustedCertificateGap()
{
    return {};
}

QString UserCacheVariable()
{
    return QStringLiteral("XDG_CACHE_HOME");
}

QString UserSettingsVariable()
{
    return QStringLiteral("XDG_CONFIG_HOME");
}

QString UserCacheFolderIn(const QString &folder)
{
    return folder;
}

bool LocaleFollowsEnvironment()
{
    return true;
}

} // namespace TestSystem
