#include "cli/GetPlan.h"

#include "cli/FolderTemplate.h"
#include "cli/SessionCommand.h"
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
    const QDate day = IsDaily(m_command.action) ? m_command.days.value(index) : QDate();
    const ProductFields fields = day.isValid() ? ProductFields::ofDate(day) : ProductFields();
    QList<ProductId> products;
    bool perStation = false;
    switch (m_command.action) {
    case GetCommand::Action::Rbmc:
        products = {m_command.rinex3 ? ProductId::RbmcDailyRinex3 : ProductId::RbmcDaily};
        perStation = true;
        break;
    case GetCommand::Action::Descriptions:
        products = {ProductId::StationSheet};
        perStation = true;
        break;
    case GetCommand::Action::Maps:
    case GetCommand::Action::Sp3:
        products = m_command.products;
        break;
    default:
        break;
    }
    DownloadJob job;
    job.destinationFolder = m_command.destination;
    job.unpack = m_command.unpack;
    // The folder the window's tab shows: the IGS week for SP3 whatever the products.
    const ProductId shown = m_command.action == GetCommand::Action::Sp3 ? ProductId::OrbitFinal
        : m_command.action == GetCommand::Action::Maps                 ? ProductId::NetworkMapKmz
                                                                       : products.value(0);
    job.folderUrl = ProductFolderUrl(m_settings, shown, fields);
    const auto add = [&](ProductId product, const QString &station) {
        JobFile file = PlanFile(m_settings, product, station.isEmpty() ? fields : fields.forStation(station));
        if (!m_command.folderTemplate.isEmpty())
            file.subfolder = ExpandFolderTemplate(m_command.folderTemplate, day, station);
        job.files << file;
    };
    for (const ProductId product : std::as_const(products)) {
        if (!perStation) {
            add(product, QString());
            continue;
        }
        for (const QString &station : m_stations)
            add(product, station);
    }
    return job;
}
