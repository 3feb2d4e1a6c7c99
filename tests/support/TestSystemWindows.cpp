#include "TestSystem.h"

namespace TestSystem {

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

bool SendSignal(qint64, int)
{
    return false;
}

bool TakesNamesEndingInBlanks()
{
    return false;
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

} // namespace TestSystem
