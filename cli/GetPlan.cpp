/*
 * Turns a checked command into numbered download jobs. The constructor settles the station order
 * and, for a session, plans the whole list of jobs; after that size() gives the number of jobs and
 * job() builds the one at an index from the command and the settings, or takes it from the
 * session's list. A daily command has one job per date, while station sheets and maps make a
 * single undated job.
 */
#include "cli/GetPlan.h"

#include "cli/FolderTemplate.h"
#include "cli/SessionCommand.h"
#include "core/downloads/JobPlanner.h"
#include "core/stations/StationCatalog.h"

namespace {

bool IsDaily(GetCommand::Action action)
{
    return action == GetCommand::Action::Rbmc || action == GetCommand::Action::Sp3;
}

} // namespace

JobPlan::JobPlan(const GetCommand &command, const AppSettings &settings)
    : m_command(command)
    , m_settings(settings)
{
    // The 150 in catalog order, then the stations of the network's map that
    // a choice by distance took and the 150 lack, as the window lists them.
    for (const QString &code : StationCodes()) {
        if (command.stations.contains(code))
            m_stations << code;
    }
    // Checked against m_stations as it grows, so a code given twice is planned once.
    for (const QString &code : command.stations) {
        if (!m_stations.contains(code))
            m_stations << code;
    }
    if (command.action == GetCommand::Action::Session)
        m_sessionJobs = SessionJobs(settings, SessionOf(command));
}

int JobPlan::size() const
{
    switch (m_command.action) {
    case GetCommand::Action::Rbmc:
    case GetCommand::Action::Sp3:
        return int(m_command.days.size());
    case GetCommand::Action::Descriptions:
    case GetCommand::Action::Maps:
        return 1;
    case GetCommand::Action::Session:
        return int(m_sessionJobs.size());
    case GetCommand::Action::Help:
    case GetCommand::Action::Version:
    case GetCommand::Action::Calendar:
    case GetCommand::Action::Unpack:
    case GetCommand::Action::Stations:
        break;
    }
    return 0;
}

// rbmc counts one daily file per station and sp3 one file per product: three days of igs and igr
// are three jobs of two files. A session gets 0 here.
int JobPlan::filesPerJob() const
{
    switch (m_command.action) {
    case GetCommand::Action::Rbmc:
    case GetCommand::Action::Descriptions:
        return int(m_stations.size());
    case GetCommand::Action::Maps:
    case GetCommand::Action::Sp3:
        return int(m_command.products.size());
    default:
        return 0;
    }
}

DownloadJob JobPlan::job(int index) const
{
    if (m_command.action == GetCommand::Action::Session)
        return m_sessionJobs.value(index);
    // descritivos can carry a day too, the one --so-com-dados looks at; asking IsDaily keeps that
    // day out of its job.
    const QDate day = IsDaily(m_command.action) ? m_command.days.value(index) : QDate();
    JobRequest request;
    request.day = day.isValid() ? ProductFields::ofDate(day) : ProductFields();
    request.stations = m_stations;
    request.unpack = m_command.unpack;
    request.destination = m_command.destination;
    switch (m_command.action) {
    case GetCommand::Action::Rbmc:
        request.products = {DailyProduct(m_command.rinex3)};
        break;
    case GetCommand::Action::Descriptions:
        request.products = {ProductId::StationSheet};
        break;
    case GetCommand::Action::Maps:
        request.products = QList<ProductChoice>(m_command.products.cbegin(), m_command.products.cend());
        request.pickedFrom = ProductList::MapsCommand;
        break;
    case GetCommand::Action::Sp3:
        request.products = QList<ProductChoice>(m_command.products.cbegin(), m_command.products.cend());
        request.pickedFrom = ProductList::Sp3Command;
        break;
    default:
        break;
    }
    if (!m_command.folderTemplate.isEmpty()) {
        // Template and day are captured by value, so the function does not depend on this call's
        // variables or on the plan; only the station comes from the file.
        request.subfolder = [folderTemplate = m_command.folderTemplate, day](const ProductFields &file) {
            return ExpandFolderTemplate(folderTemplate, day, file.station);
        };
    }
    return PlanJob(m_settings, request);
}
