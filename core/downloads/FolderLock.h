#pragma once

#include "core/platform/Platform.h"

#include <QString>
#include <QStringList>

// Keeps a second run out of a destination folder while one writes into it:
// an exclusive lock (Platform::FileLock) on a hidden file of the folder,
// held until the object goes (which removes the file) or the process ends,
// however it ends. Two runs into one folder would otherwise fetch the same
// files side by side.
class FolderLock {
public:
    explicit FolderLock(QString folder);
    ~FolderLock();
    FolderLock(const FolderLock &) = delete;
    FolderLock &operator=(const FolderLock &) = delete;

    // True when this object holds the lock (now or already). False when
    // another run holds it, or when the lock file cannot be had (problem()
    // says why: waiting would not help).
    bool tryLock();
    QString problem() const { return m_problem; }
    void unlock();

    QString folder() const { return m_folder; }
    static QString lockFileName() { return QStringLiteral(".vantolo.lock"); }

private:
    QString m_folder;
    Platform::FileLock m_lock;
    QString m_problem;
};

// Removes the temporary files (name.XXXXXX.part) that an earlier run, ended
// before it could clean up, left in folder for these names and for what
// unpacking them writes (names that start as theirs do up to the first
// dot: "alar2461.16m" for "alar2461.zip"). Only under the
// folder's lock: a running fetch has its own temporary files. Returns how
// many it removed. temporaryFiles, when given, stands for the folder's
// listing (TemporaryFilesIn) and loses what is removed: a run of many
// batches into one large folder reads it once.
int RemoveStaleTemporaryFiles(const QString &folder, const QStringList &names, QStringList *temporaryFiles = nullptr);
// The names of the temporary files in folder.
QStringList TemporaryFilesIn(const QString &folder);
