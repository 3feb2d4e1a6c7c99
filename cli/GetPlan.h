#pragma once

#include "cli/GetCommand.h"
#include "core/downloads/DownloadJob.h"
#include "core/settings/AppSettings.h"

#include <QList>
#include <QString>

// The jobs of a download command, one per day for rbmc and sp3, in date
// order, each built only when asked for: a range of any length costs the
// memory of one day, and the first file starts at once.
class JobPlan {
public:
    JobPlan(const GetCommand &command, const AppSettings &settings);

    int size() const;
    // Files of one job: every job of a command asks for as many.
    int filesPerJob() const;
    // The job of the index-th day (or the one job), its files in list order.
    DownloadJob job(int index) const;
    bool overwrites() const { return m_command.overwrite; }

private:
    GetCommand m_command;
    AppSettings m_settings;
    QStringList m_stations;   // the catalog's order, then stations of the map only
    QList<DownloadJob> m_sessionJobs;   // sessao: planned at once, a session's are few
};
