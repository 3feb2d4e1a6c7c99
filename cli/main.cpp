// vantolo-get: the window's downloads from scripts and cron.
#include "cli/CalendarReport.h"
#include "cli/Console.h"
#include "cli/GetCommand.h"
#include "cli/GetPlan.h"
#include "cli/GetRun.h"
#include "cli/RoverCommand.h"
#include "cli/SessionCommand.h"
#include "cli/StationsReport.h"
#include "cli/UnpackCommand.h"
#include "core/downloads/DestinationFolder.h"
#include "core/downloads/FolderLock.h"
#include "core/files/WholeFileRecord.h"
#include "core/platform/Platform.h"
#include "core/session/SessionSplicer.h"
#include "core/settings/ConfigFile.h"
#include "core/settings/SettingsFiles.h"

#include "BuildSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QThread>
#include <QTimeZone>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

constexpr int UsageStatus = 2;

void Print(std::FILE *stream, const QString &text)
{
    std::fputs(text.toUtf8().constData(), stream);
    std::fflush(stream);
}

int UsageError(const QString &message, const QString &command)
{
    const QString help = command.isEmpty() ? QStringLiteral("vantolo-get --help")
                                           : QStringLiteral("vantolo-get %1 --help").arg(command);
    Print(stderr, QStringLiteral("vantolo-get: %1\nUse \"%2\" para ver as opções.\n").arg(message, help));
    return UsageStatus;
}

// The settings files, or the one --config names; false when that one is missing.
enum class SettingsRead { Ok, MissingFile, UnreadableFile, ServerRefused };

SettingsRead ReadSettings(const GetCommand &command, AppSettings *settings)
{
    if (!command.configFile.isEmpty() && !QFileInfo::exists(command.configFile))
        return SettingsRead::MissingFile;
    const LoadedSettings loaded =
        LoadSettings(command.configFile.isEmpty() ? ConfigFiles() : QStringList{command.configFile});
    // The file named could not be read: never the built-in servers instead.
    if (!command.configFile.isEmpty()
        && std::any_of(loaded.problems.cbegin(), loaded.problems.cend(),
                       [](const SettingsProblem &p) { return p.kind == SettingsProblem::Kind::Unreadable; }))
        return SettingsRead::UnreadableFile;
    // A value that cannot be used is named once; its default serves, but
    // never a default server in place of one the user named.
    for (const SettingsProblem &problem : loaded.problems)
        Print(stderr, QStringLiteral("vantolo-get: %1\n").arg(DescribeSettingsProblem(problem)));
    if (SettingsStopRuns(loaded.problems))
        return SettingsRead::ServerRefused;
    *settings = loaded.settings;
    return SettingsRead::Ok;
}

// The status of a command whose settings could not be read (said already
// when a value was refused).
int SettingsFailure(SettingsRead read, const GetCommand &command, const QString &commandName)
{
    if (read == SettingsRead::ServerRefused)
        return UsageStatus;
    if (read == SettingsRead::UnreadableFile) {
        QString error;
        ConfigFile().read(command.configFile, &error);
        return UsageError(QStringLiteral("não foi possível ler o arquivo de configuração %1 (%2)")
                              .arg(command.configFile, error),
                          commandName);
    }
    return UsageError(QStringLiteral("arquivo de configuração não encontrado: %1").arg(command.configFile), commandName);
}

int Stations(const GetCommand &command, const QString &commandName)
{
    AppSettings settings;
    if (const SettingsRead read = ReadSettings(command, &settings); read != SettingsRead::Ok)
        return SettingsFailure(read, command, commandName);
    return RunStationsCommand(command, settings);
}

// prepared, when given, sees the command as it will run (its stations
// confirmed) and the run, just before it starts.
int Download(const GetCommand &asked, const QString &commandName,
             const std::function<void(const GetCommand &command, GetRun &run)> &prepared = {})
{
    AppSettings settings;
    if (const SettingsRead read = ReadSettings(asked, &settings); read != SettingsRead::Ok)
        return SettingsFailure(read, asked, commandName);
    GetCommand command = asked;
    const QString destinationError = CheckDestination(command.destination);
    if (!destinationError.isEmpty())
        return UsageError(destinationError, commandName);
    // Stations of the network's map beyond the 150: the catalog of today knows them.
    {
        QString error;
        if (!ConfirmStations(&command, &error))
            return UsageError(error, commandName);
    }
    // Stations by distance or by the day's data: the catalog of today decides.
    if (command.near || command.onlyWithData) {
        QString error;
        if (!ChooseStations(&command, settings, &error)) {
            Print(stderr, QStringLiteral("vantolo-get: %1\n").arg(error));
            return 1;
        }
    }
    // The first Ctrl+C or SIGTERM asks the run to cancel its transfers, so
    // that no temporary file is left; a second one ends the program at once.
    if (!Platform::CatchInterruptions()) {
        Print(stderr, QStringLiteral("vantolo-get: não foi possível preparar o tratamento de sinais\n"));
        return 1;
    }
    if (!QDir().mkpath(command.destination))
        return UsageError(QStringLiteral("não é possível criar a pasta de destino: %1").arg(command.destination),
                          commandName);

    // One run per folder: a second one waits for the first, or ends.
    FolderLock lock(command.destination);
    const bool locked = lock.tryLock();
    if (!locked && !lock.problem().isEmpty()) {
        Print(stderr, QStringLiteral("vantolo-get: %1\n").arg(lock.problem()));
        return 1;
    }
    if (!locked) {
        const QString busy = QStringLiteral("vantolo-get: outra execução está gravando em %1").arg(command.destination);
        if (command.noWait) {
            Print(stderr, busy + QStringLiteral("\n"));
            return 1;
        }
        Print(stderr, busy + QStringLiteral("; esperando que termine\n"));
        while (!lock.tryLock()) {
            if (const int caught = Platform::CaughtInterruption())
                return 128 + caught;
            if (!lock.problem().isEmpty()) {
                Print(stderr, QStringLiteral("vantolo-get: %1\n").arg(lock.problem()));
                return 1;
            }
            QThread::msleep(200);
        }
    }

    // A session's JSON owns standard output: the download's lines go to standard error.
    std::FILE *lines = command.json ? stderr : stdout;
    const bool terminal = !command.json && Console::outputIsTerminal();
    Console console(lines, stderr, terminal, terminal ? Console::terminalWidth() : 80);
    WholeFileRecord wholeFiles(WholeFileRecord::defaultRecordFile());
    GetRun run(JobPlan(command, settings), settings.fetch, console, &wholeFiles);
    const Platform::InterruptionWatch interruption([&run](int signalNumber) { run.interrupt(signalNumber); });
    if (prepared)
        prepared(command, run);
    const int status = run.exec();
    wholeFiles.save();   // only spares the next run some reading: failing costs nothing else
    return status;
}

// Sessions from the rovers' files: every rover read and its session
// checked before anything is fetched; the base files shared by several
// rovers are fetched and unpacked once into the destination (a later run
// finds them whole), and each rover's spliced bases go to its own folder.
int RoverSessions(const GetCommand &asked, const QString &commandName)
{
    QList<RoverSession> sessions;
    QString error;
    if (!PlanRoverSessions(asked, &sessions, &error)) {
        Print(stderr, QStringLiteral("vantolo-get: %1\n").arg(error));
        return 1;
    }
    AppSettings settings;
    if (const SettingsRead read = ReadSettings(asked, &settings); read != SettingsRead::Ok)
        return SettingsFailure(read, asked, commandName);
    for (RoverSession &session : sessions) {
        Print(stderr, RoverLine(session) + QStringLiteral("\n"));
        Print(stderr, QStringLiteral("Sessão: %1\n")
                          .arg(SessionSpanText(session.command.sessionStart, session.command.sessionEnd, QTimeZone::utc())));
        // What the rover's interval asks for first, then what else serves:
        // the 1 s files, else the day files; RINEX 3 where the stations near
        // have it, else RINEX 2. Each step down is said.
        struct Form {
            SessionRate rate;
            bool rinex3;
            const char *said;
        };
        QList<Form> forms{{session.command.sessionRate, session.command.rinex3, nullptr}};
        if (session.command.near && !asked.rateGiven) {
            forms.clear();
            if (session.command.sessionRate == SessionRate::OneSecond)
                forms << Form{SessionRate::OneSecond, true, nullptr};
            forms << Form{SessionRate::Daily, true, forms.isEmpty() ? nullptr : "nenhuma estação perto tem os arquivos de 1 s da sessão; usando os arquivos diários"};
            if (!asked.rinex3)
                forms << Form{SessionRate::Daily, false, "nenhuma estação perto tem a sessão em RINEX 3; usando RINEX 2"};
        }
        bool chosen = false;
        for (const Form &form : forms) {
            if (form.said)
                Print(stderr, QStringLiteral("vantolo-get: %1: %2\n").arg(session.folderName, QString::fromUtf8(form.said)));
            session.command.sessionRate = form.rate;
            session.command.rinex3 = form.rinex3;
            const bool near = session.command.near;
            chosen = !near || ChooseSessionStations(&session.command, settings, &error, &session.candidates);
            session.byCoverage = near && chosen;
            if (chosen)
                break;
        }
        if (chosen && session.command.sessionRate == SessionRate::Daily && forms.first().rate == SessionRate::OneSecond) {
            session.notes.removeIf([](const QString &note) { return note.contains(QStringLiteral("arquivos de 1 s")); });
            session.notes << QStringLiteral("sem arquivos de 1 s perto: os diários das bases");
            // The rover's interval is kept only where it is a multiple of 15 s.
            if (asked.intervalSeconds <= 0 && session.command.intervalSeconds % 15 != 0) {
                session.command.intervalSeconds = 0;
                session.notes.removeIf([](const QString &note) { return note.contains(QStringLiteral("intervalo do rover")); });
            }
        }
        if (!chosen) {
            Print(stderr, QStringLiteral("vantolo-get: %1: %2\n").arg(session.folderName, error));
            return 1;
        }
        // Farther than this a short occupation seldom fixes its ambiguities.
        constexpr double FarKm = 100.0;
        double nearest = -1.0;
        for (const double km : session.command.stationKm)
            nearest = nearest < 0 ? km : std::min(nearest, km);
        if (nearest > FarKm)
            Print(stderr, QStringLiteral("vantolo-get: aviso: %1 está a %2 km da base mais próxima\n")
                              .arg(session.folderName, QString::number(nearest, 'f', 1)));
    }
    int fetched = 0;
    for (RoverSession &session : sessions) {
        if (!session.byCoverage) {
            const int status = Download(session.command, commandName);
            if (status == UsageStatus || status >= 128)
                return status;
            fetched = std::max(fetched, status);
            continue;
        }
        // Judged by what the spliced files hold: one that falls short gives
        // its place to the next nearest, fetched in a round of its own.
        int stopped = 0;
        const int wanted = int(session.command.stations.size());
        const CoveringChoice choice = ChooseStationsByCoverage(
            SessionOf(session.command), session.candidates, wanted,
            [&](const SurveySession &round) {
                GetCommand fetchedRound = session.command;
                fetchedRound.stations = round.stations;
                fetchedRound.stationKm = round.stationKm;
                fetchedRound.orbits = round.orbits;
                const int status = Download(fetchedRound, commandName);
                if (status == UsageStatus || status >= 128) {
                    stopped = status;
                    return false;
                }
                fetched = std::max(fetched, status != 0 ? 1 : 0);
                return true;
            });
        for (const PassedStation &passed : choice.passedOver) {
            Print(stderr, QStringLiteral("vantolo-get: %1: %2 (%3 km) não cobre a sessão: %4; passada à seguinte\n")
                              .arg(session.folderName, passed.coverage.station,
                                   QString::number(passed.coverage.km, 'f', 1), passed.why));
        }
        if (stopped)
            return stopped;
        if (choice.stopped)
            return 1;
        session.spliced = choice.chosen;
        session.command.stations.clear();
        for (const StationCoverage &coverage : choice.chosen)
            session.command.stations << coverage.station;
        if (choice.chosen.size() < wanted) {
            Print(stderr, QStringLiteral("vantolo-get: %1: só %2 de %3 estações cobrem a sessão\n")
                              .arg(session.folderName)
                              .arg(choice.chosen.size())
                              .arg(wanted));
            fetched = 1;
        }
    }
    const int spliced = SpliceRoverSessions(sessions, settings, asked.json);
    return fetched != 0 ? 1 : spliced;
}

// A survey session: the days it touches fetched and unpacked, then each
// station's observations spliced and cut to the session.
int Session(const GetCommand &asked, const QString &commandName)
{
    if (!asked.rovers.isEmpty())
        return RoverSessions(asked, commandName);
    GetCommand session = asked;
    // The times as they will be used, before anything is asked of a server:
    // a wrong zone or day shows here, not in the files.
    const QTimeZone zone = SessionZone(session.zoneName);
    if (const QString alias = SessionZoneAlias(session.zoneName); !alias.isEmpty())
        Print(stderr, QStringLiteral("Fuso %1: %2\n").arg(session.zoneName.trimmed().toUpper(), alias));
    Print(stderr, QStringLiteral("Sessão: %1\n").arg(SessionSpanText(session.sessionStart, session.sessionEnd, zone)));
    QList<SessionCandidate> candidates;
    if (session.near) {
        // The nearest stations whose files cover every day of the session.
        AppSettings settings;
        if (const SettingsRead read = ReadSettings(session, &settings); read != SettingsRead::Ok)
            return SettingsFailure(read, session, commandName);
        QString error;
        if (!ChooseSessionStations(&session, settings, &error, &candidates)) {
            Print(stderr, QStringLiteral("vantolo-get: %1\n").arg(error));
            return 1;
        }
        // Then by what their files hold: one that falls short gives its
        // place to the next nearest, fetched in a round of its own.
        int fetchedStatus = 0;
        const int spliced = SpliceCoveringSessions(session, candidates, [&](const GetCommand &round, SessionSplicer &splicer) {
            const int status = Download(round, commandName, [&splicer](const GetCommand &, GetRun &run) {
                run.onFileStored([&splicer](const QString &name) { splicer.fileStored(name); });
            });
            if (status == UsageStatus || status >= 128) {
                fetchedStatus = status;
                return false;
            }
            fetchedStatus = qMax(fetchedStatus, status != 0 ? 1 : 0);
            return true;
        });
        if (fetchedStatus == UsageStatus || fetchedStatus >= 128)
            return fetchedStatus;
        return fetchedStatus != 0 ? 1 : spliced;
    }
    // Each station is spliced while the others still download: its pieces
    // as they come, the rest once the run has ended.
    std::unique_ptr<SessionSplicer> splicer;
    GetCommand confirmed = session;
    const int fetched = Download(session, commandName, [&](const GetCommand &command, GetRun &run) {
        confirmed = command;
        splicer = std::make_unique<SessionSplicer>(SessionOf(command));
        run.onFileStored([&splicer](const QString &name) { splicer->fileStored(name); });
    });
    if (fetched == UsageStatus || fetched >= 128)
        return fetched;
    // A file that did not come (an orbit, say) fails the session even when
    // every station's observations are there.
    const int spliced = splicer ? ReportSessions(confirmed, splicer->finish()) : SpliceSessions(confirmed);
    return fetched != 0 ? 1 : spliced;
}

int Main()
{
    QCoreApplication::setApplicationName(QStringLiteral("vantolo-get"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VANTOLO_VERSION));

    const ParsedArguments parsed = ParseGetArguments(QCoreApplication::arguments().mid(1));
    if (!parsed.ok())
        return UsageError(parsed.error, parsed.commandName);
    const GetCommand &command = parsed.command;
    switch (command.action) {
    case GetCommand::Action::Help:
        Print(stdout, GetHelpText(command.helpTopic));
        return 0;
    case GetCommand::Action::Version:
        Print(stdout, QStringLiteral("vantolo-get %1\n").arg(QStringLiteral(VANTOLO_VERSION)));
        return 0;
    case GetCommand::Action::Stations:
        return Stations(command, parsed.commandName);
    case GetCommand::Action::Unpack: {
        Console console(stdout, stderr, false, 80);
        return RunUnpackCommand(command.files, console);
    }
    case GetCommand::Action::Calendar:
        if (command.json)
            Print(stdout, QString::fromUtf8(CalendarJson(command.calendarDate)));
        else
            Print(stdout, CalendarText(command.calendarDate));
        return 0;
    case GetCommand::Action::Session:
        return Session(command, parsed.commandName);
    case GetCommand::Action::Rbmc:
    case GetCommand::Action::Descriptions:
    case GetCommand::Action::Maps:
    case GetCommand::Action::Sp3:
        break;
    }
    return Download(command, parsed.commandName);
}

} // namespace

int main(int argc, char *argv[])
{
    Platform::PrepareConsole();
    int status = 0;
    {
        QCoreApplication application(argc, argv);
        status = Main();
    }
    return Platform::EndProcess(status);
}
