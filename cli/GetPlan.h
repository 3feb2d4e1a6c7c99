#pragma once

#include "cli/GetCommand.h"
#include "core/downloads/DownloadJob.h"
#include "core/settings/AppSettings.h"

class WholeFileRecord;

#include <QList>
#include <QString>

// A checked item of a job.
struct JobFile {
    int itemIndex = 0;   // in the job's list
    QString name;        // as the log lines name it
    QString presentAs;   // a whole copy already in the destination; empty: to fetch
};

// One window job as the command asks for it: the job's list checked as the
// command says, minus the files already present, which stay in files.
struct PlannedJob {
    DownloadJob job;
    QList<JobFile> files;   // every checked item, in list order

    int fileCount(bool present) const;
};

// The jobs of a download command, one per day for rbmc and sp3, in date
// order, each planned only when asked for: a range of any length costs the
// memory of one day, and the first file starts at once. A job looks into
// the destination for files already there unless the command overwrites.
class JobPlan {
public:
    // record, when given, remembers the files found whole, so that a rerun
    // need not read them through again; it must outlive the plan.
    JobPlan(const GetCommand &command, const AppSettings &settings, WholeFileRecord *record = nullptr);

    int size() const;
    // Files the command asks for in all, those already there included.
    qint64 fileCount() const;
    // The job alone, before anything is looked at: its folder, say.
    DownloadJob downloadJob(int index) const;
    // The job with the files already there. remote: the server's listing
    // of the job's folder, when it could be read; a file it lists counts as
    // there only with the listed size and time.
    PlannedJob job(int index, const QList<FtpEntry> *remote = nullptr) const;
    bool looksAtDestination() const { return !m_command.overwrite; }
    WholeFileRecord *wholeFileRecord() const { return m_record; }

private:
    GetCommand m_command;
    AppSettings m_settings;
    WholeFileRecord *m_record = nullptr;
    int m_checkedPerJob = 0;
};

// Every job at once, for the tests and the benchmark.
QList<PlannedJob> PlanJobs(const GetCommand &command, const AppSettings &settings,
                           WholeFileRecord *record = nullptr);

// The name under which the file of item index is already whole in the
// job's destination: its own name, the name another archive gives it, or
// an edition among localFiles the job would take instead. Empty if none.
QString PresentCopy(const DownloadJob &job, int index, const QString &name, const QList<FtpEntry> &localFiles,
                    const QList<FtpEntry> *remote = nullptr, WholeFileRecord *record = nullptr);

// Why the destination cannot take the files (it is a file, cannot be
// created or written), or an empty text. Writes nothing.
QString CheckDestination(const QString &folder);
