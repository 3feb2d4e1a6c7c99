#include "TestSystem.h"

#include <QByteArray>
#include <QFile>

#include <csignal>
#include <sys/mount.h>
#include <unistd.h>

namespace TestSystem {

bool RunningAsRoot()
{
    return ::geteuid() == 0;
}

bool MountSmallDisk(const QString &folder, qint64 bytes)
{
    const QByteArray options = "size=" + QByteArray::number(bytes);
    return ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, options.constData()) == 0;
}

void UnmountSmallDisk(const QString &folder)
{
    ::umount2(QFile::encodeName(folder).constData(), MNT_DETACH);
}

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
