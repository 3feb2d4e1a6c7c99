#include "cli/GetPlan.h"

#include "core/calendar/GnssCalendar.h"
#include "core/ftp/WholeFileCheck.h"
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

QString PresentCopy(const DownloadJob &job, int index, const QString &name, const QList<FtpEntry> &localFiles)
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
        if (WholeFileCheck::isWholeFile(job.localPathFor(candidate)))
            return candidate;
    }
    return {};
}

QList<PlannedJob> PlanJobs(const GetCommand &command, const AppSettings &settings)
{
    QList<DownloadJob> jobs;
    const auto checkedIndex = [](const QList<int> &chosen) {
        return [chosen](int index) { return chosen.contains(index); };
    };
    switch (command.action) {
    case GetCommand::Action::Rbmc:
        for (const QDate &day : command.days) {
            const DateFields fields = FieldsOfDate(day);
            DownloadJob job = DailyFilesJob(settings, fields.year, fields.dayOfYear);
            job.items = ItemsOf(StationCodes(), [&](int i) { return command.stations.contains(StationCodes()[i]); });
            jobs << job;
        }
        break;
    case GetCommand::Action::Descriptions: {
        QStringList upperCodes;
        for (const QString &code : StationCodes())
            upperCodes << code.toUpper();
        DownloadJob job = DescriptionsJob(settings);
        job.items = ItemsOf(upperCodes, [&](int i) { return command.stations.contains(StationCodes()[i]); });
        jobs << job;
        break;
    }
    case GetCommand::Action::Maps: {
        DownloadJob job = MapsJob(settings);
        job.items = ItemsOf(MapItems(), checkedIndex(command.maps));
        jobs << job;
        break;
    }
    case GetCommand::Action::Sp3:
        for (const QDate &day : command.days) {
            const DateFields fields = FieldsOfDate(day);
            DownloadJob job = Sp3Job(settings, fields.gpsWeek, fields.gpsWeekDayNumber);
            job.items = ItemsOf(Sp3Products(), checkedIndex(command.products));
            jobs << job;
        }
        break;
    case GetCommand::Action::Help:
    case GetCommand::Action::Version:
    case GetCommand::Action::Calendar:
        break;
    }

    const QList<FtpEntry> localFiles = command.overwrite ? QList<FtpEntry>() : LocalFiles(command.destination);
    QList<PlannedJob> planned;
    for (DownloadJob &job : jobs) {
        job.destinationFolder = command.destination;
        PlannedJob plan;
        for (int i = 0; i < job.items.size(); ++i) {
            if (!job.items[i].checked)
                continue;
            JobFile file;
            file.itemIndex = i;
            file.name = job.fileName(i, job.items[i].text);
            if (!command.overwrite)
                file.presentAs = PresentCopy(job, i, file.name, localFiles);
            // The batch fetches only what is checked.
            if (!file.presentAs.isEmpty())
                job.items[i].checked = false;
            plan.files << file;
        }
        plan.job = job;
        planned << plan;
    }
    return planned;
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
