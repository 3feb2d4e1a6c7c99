/*
 * Answers for Windows what the system can do, and does what it can of it; questions with no
 * counterpart here return false. The functions ending in Gap give an empty string where the
 * feature works and otherwise the reason it does not, which may depend on running under Wine.
 * Ending child processes rests on one job object that all calls share.
 */
#include "TestSystem.h"

#include <QDir>
#include <QTemporaryDir>

#include <windows.h>

#include <string>

namespace TestSystem {

namespace {

bool UnderWine()
{
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    // Wine's ntdll exports this function and the one of Windows does not.
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

} // namespace

// Mounting needs root, which Windows does not have; signals it has not.
bool RunningAsRoot()
{
    return false;
}

bool MountSmallDisk(const QString &, qint64)
{
    return false;
}

void UnmountSmallDisk(const QString &)
{
}

bool EndWithThisProcess(qint64 processId)
{
    // The job's handle is never closed: the system closes it when this
    // process ends, and the job then kills what it holds.
    static const HANDLE job = [] {
        // Null security attributes make the handle one that children cannot inherit, so none of
        // them can keep the job open after this process ends.
        const HANDLE made = CreateJobObjectW(nullptr, nullptr);
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        if (made && !SetInformationJobObject(made, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
            CloseHandle(made);
            return HANDLE(nullptr);
        }
        return made;
    }();
    // Checked before the cast: -1 would become the process id 4294967295.
    if (!job || processId <= 0)
        return false;
    const HANDLE process = OpenProcess(PROCESS_SET_QUOTA | PROCESS_TERMINATE, FALSE, DWORD(processId));
    if (!process)
        return false;
    const bool assigned = AssignProcessToJobObject(job, process);
    CloseHandle(process);
    return assigned;
}

bool SendSignal(qint64, int)
{
    return false;
}

bool MakeSymbolicLink(const QString &target, const QString &link)
{
    // Without the developer mode only an administrator may make one.
    const DWORD unprivileged = 0x2;   // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
    const std::wstring from = QDir::toNativeSeparators(link).toStdWString();
    const std::wstring to = QDir::toNativeSeparators(target).toStdWString();
    // The link comes first here, the reverse of this function's own parameters. A Windows that
    // does not know the flag refuses the call, hence the second try without it.
    if (!CreateSymbolicLinkW(from.c_str(), to.c_str(), unprivileged)
        && !CreateSymbolicLinkW(from.c_str(), to.c_str(), 0))
        return false;
    // Wine's says it made one, and makes an empty plain file.
    const DWORD attributes = GetFileAttributesW(from.c_str());
    // The attributes are those of the link itself, so one whose target is missing still counts.
    // The invalid value has all bits set and would pass the reparse test alone.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return true;
    DeleteFileW(from.c_str());
    return false;
}

QString SymbolicLinkGap()
{
    // The target is never created, since only the making of the link is tried.
    QTemporaryDir folder;
    if (MakeSymbolicLink(folder.filePath(QStringLiteral("target")), folder.filePath(QStringLiteral("link"))))
        return {};
    return UnderWine() ? QStringLiteral("Wine makes an empty plain file for a symbolic link")
                       : QStringLiteral("making a symbolic link needs the developer mode or an administrator");
}

bool TakesNamesEndingInBlanks()
{
    return false;
}

QString TlsToTheEndGap()
{
    if (!UnderWine())
        return {};
    return QStringLiteral("Wine's Schannel does not pass on the server's close_notify: libcurl fails every "
                          "TLS transfer read to its end (FTPS files and listings)");
}

QString UntrustedCertificateGap()
{
    if (!UnderWine())
        return {};
    return QStringLiteral("Wine's Schannel does not check a certificate against the system's store: "
                          "an untrusted one is taken");
}

QString UserCacheVariable()
{
    return QStringLiteral("LOCALAPPDATA");
}

QString UserSettingsVariable()
{
    return QStringLiteral("APPDATA");
}

QString UserCacheFolderIn(const QString &folder)
{
    return folder + QStringLiteral("/cache");
}

bool LocaleFollowsEnvironment()
{
    return false;
}

} // namespace TestSystem
