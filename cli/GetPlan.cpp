#include "cli/GetPlan.h"

#include "cli/FolderTemplate.h"
#include "core/calendar/GnssCalendar.h"
#include "core/ftp/WholeFileCheck.h"
#include "core/ftp/WholeFileRecord.h"
#include "core/listing/ListedFiles.h"
#include "core/settings/StationCatalog.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

namespace {

QList<JobItem> ItemsOf(const QStringList &texts, const std::function<bool(int index)> &checked)
{
    QList<JobItem> items;
    for (int i = 0; i < texts.size(); ++i)
        items.append(JobItem{checked(i), texts[i]});
    return items;
}

QList<FtpEntry> LocalFiles(const QString &folder)
{
    QList<FtpEntry> entries;
    for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden)) {
        FtpEntry entry;
        entry.name = name;
        entries.append(entry);
    }
    return entries;
}

// True when a file could be created in folder, an existing folder.
bool CanCreateFileIn(const QString &folder)
{
    QTemporaryFile probe(folder + QStringLiteral("/.vantolo-get-XXXXXX"));
    return probe.open();   // removed again when probe goes
}

} // namespace

int PlannedJob::fileCount(bool present) const
{
    int count = 0;
    for (const JobFile &file : files)
        count += file.presentAs.isEmpty() != present;
    return count;
}

QString PresentCopy(const DownloadJob &job, int index, const QString &name, const QList<FtpEntry> &localFiles,
                    const QList<FtpEntry> *remote, WholeFileRecord *record)
{
    QStringList candidates{name};
    if (job.otherSources) {
        for (const FileSource &source : job.otherSources(index, name))
            candidates << source.storedName;
    }
    if (job.newestEdition) {
        const QString edition = job.newestEdition(index, localFiles);
        if (!edition.isEmpty())
            candidates << edition;
    }
    for (const QString &candidate : std::as_const(candidates)) {
        const QString path = job.localPathFor(index, candidate);
        if (!(record ? record->isWhole(path) : WholeFileCheck::isWholeFile(path)))
            continue;
        // RBMC names carry no year: a whole file of another year has the
        // same name, so the server's listing has the last word.
        const FtpEntry *listed = remote ? FindEntry(*remote, candidate) : nullptr;
        if (listed && !MatchesListing(path, *listed))
            continue;
        return candidate;
    }
    return {};
}

namespace {

bool IsDaily(GetCommand::Action action)
{
    return action == GetCommand::Action::Rbmc || action == GetCommand::Action::Sp3;
}

// The window's job of the command for one day (ignored by the other jobs).
DownloadJob JobFor(const GetCommand &command, const AppSettings &settings, const QDate &day)
{
    // The 150, then the stations of the network's map that a choice by
    // distance took and the 150 lack, as the window lists them.
    QStringList codes = StationCodes();
    for (const QString &code : command.stations) {
        if (!codes.contains(code))
            codes << code;
    }
    const auto stationChecked = [&command, &codes](int i) { return command.stations.contains(codes[i]); };
    const auto chosen = [](const QList<int> &indexes) { return [indexes](int i) { return indexes.contains(i); }; };
    DownloadJob job;
    switch (command.action) {
    case GetCommand::Action::Rbmc: {
        const DateFields fields = FieldsOfDate(day);
        job = command.rinex3 ? DailyRinex3Job(settings, fields.year, fields.dayOfYear)
                             : DailyFilesJob(settings, fields.year, fields.dayOfYear);
        job.items = ItemsOf(codes, stationChecked);
        break;
    }
    case GetCommand::Action::Descriptions: {
        QStringList upperCodes;
        for (const QString &code : codes)
            upperCodes << code.toUpper();
        job = DescriptionsJob(settings);
        job.items = ItemsOf(upperCodes, stationChecked);
        break;
    }
    case GetCommand::Action::Maps:
        job = MapsJob(settings);
        job.items = ItemsOf(MapItems(), chosen(command.maps));
        break;
    case GetCommand::Action::Sp3: {
        const DateFields fields = FieldsOfDate(day);
        job = Sp3Job(settings, fields.gpsWeek, fields.gpsWeekDayNumber);
        job.items = ItemsOf(Sp3Products(), chosen(command.products));
        break;
    }
    case GetCommand::Action::Help:
    case GetCommand::Action::Version:
    case GetCommand::Action::Calendar:
    case GetCommand::Action::Unpack:
    case GetCommand::Action::Stations:
        break;
    }
    job.destinationFolder = command.destination;
    job.unpack = command.unpack;
    if (!command.folderTemplate.isEmpty()) {
        const bool byStation = command.action == GetCommand::Action::Rbmc
            || command.action == GetCommand::Action::Descriptions;
        job.itemFolder = [folderTemplate = command.folderTemplate, day, byStation, items = job.items](int index) {
            return ExpandFolderTemplate(folderTemplate, day, byStation ? items.value(index).text : QString());
        };
    }
    return job;
}

} // namespace

DownloadJob JobPlan::downloadJob(int index) const
{
    return JobFor(m_command, m_settings, IsDaily(m_command.action) ? m_command.days.value(index) : QDate());
}

JobPlan::JobPlan(const GetCommand &command, const AppSettings &settings, WholeFileRecord *record)
    : m_command(command)
    , m_settings(settings)
    , m_record(record)
{
    if (size() > 0) {
        for (const JobItem &item : JobFor(m_command, m_settings, m_command.days.value(0)).items)
            m_checkedPerJob += item.checked ? 1 : 0;
    }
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
    case GetCommand::Action::Help:
    case GetCommand::Action::Version:
    case GetCommand::Action::Calendar:
    case GetCommand::Action::Unpack:
    case GetCommand::Action::Stations:
        break;
    }
    return 0;
}

qint64 JobPlan::fileCount() const
{
    return qint64(size()) * m_checkedPerJob;
}

PlannedJob JobPlan::job(int index, const QList<FtpEntry> *remote) const
{
    PlannedJob plan;
    plan.job = downloadJob(index);
    DownloadJob &job = plan.job;
    // Editions are looked for among the files in the job's folder.
    const QList<FtpEntry> localFiles =
        job.newestEdition && !m_command.overwrite ? LocalFiles(job.folderFor(0)) : QList<FtpEntry>();
    for (int i = 0; i < job.items.size(); ++i) {
        if (!job.items[i].checked)
            continue;
        JobFile file;
        file.itemIndex = i;
        file.name = job.fileName(i, job.items[i].text);
        if (!m_command.overwrite)
            file.presentAs = PresentCopy(job, i, file.name, localFiles, remote, m_record);
        // The batch fetches only what is checked.
        if (!file.presentAs.isEmpty())
            job.items[i].checked = false;
        plan.files << file;
    }
    return plan;
}

QList<PlannedJob> PlanJobs(const GetCommand &command, const AppSettings &settings, WholeFileRecord *record)
{
    const JobPlan plan(command, settings, record);
    QList<PlannedJob> jobs;
    for (int i = 0; i < plan.size(); ++i)
        jobs << plan.job(i);
    return jobs;
}

QString CheckDestination(const QString &folder)
{
    if (folder.trimmed().isEmpty())
        return QStringLiteral("a pasta de destino está vazia");
    const QFileInfo info(folder);
    if (info.exists()) {
        if (!info.isDir())
            return QStringLiteral("o destino não é uma pasta: %1").arg(folder);
        if (!CanCreateFileIn(folder))
            return QStringLiteral("não é possível gravar na pasta de destino: %1").arg(folder);
        return {};
    }
    // Created at the start of the run: the nearest existing folder above must take it.
    QString above = info.absoluteFilePath();
    for (;;) {
        const QString parent = QFileInfo(above).absolutePath();
        if (parent == above)
            return QStringLiteral("não é possível criar a pasta de destino: %1").arg(folder);
        above = parent;
        const QFileInfo aboveInfo(above);
        if (!aboveInfo.exists())
            continue;
        if (!aboveInfo.isDir() || !CanCreateFileIn(above))
            return QStringLiteral("não é possível criar a pasta de destino: %1").arg(folder);
        return {};
    }
}
