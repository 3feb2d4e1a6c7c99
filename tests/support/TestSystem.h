#pragma once

#include <QString>

// What a few tests need of the system they run on (TestSystemPosix.cpp,
// TestSystemWindows.cpp); where a system has no such thing the call says
// no, and the test skips.
namespace TestSystem {

bool RunningAsRoot();
// A file system of `bytes` mounted on folder (tmpfs), for a disk that fills up.
bool MountSmallDisk(const QString &folder, qint64 bytes);
void UnmountSmallDisk(const QString &folder);
// Sends a POSIX signal (SIGINT, SIGTERM) to a process.
bool SendSignal(qint64 processId, int signalNumber);

} // namespace TestSystem
