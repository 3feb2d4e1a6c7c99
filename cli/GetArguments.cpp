/*
 * Turns the command line into a GetCommand, or into one Portuguese message saying why it cannot.
 * ParseGetArguments finds the command's row, ReadOptions sorts the arguments into Options by that
 * row, and one reader per command checks the values and fills the command. The readers share
 * helpers for stations, days and destination. An empty text means success throughout, and the
 * first error ends the reading, so a command that comes with an error may be half filled.
 */
#include "cli/FolderTemplate.h"
#include "cli/GetCommand.h"
#include "cli/GetOptionTable.h"

#include "core/downloads/DownloadJob.h"
#include "core/session/SessionRules.h"
#include "core/stations/StationCatalog.h"
#include "core/stations/Geodesy.h"

#include <QHash>
#include <QRegularExpression>
#include <QTimeZone>

#include <algorithm>

namespace {

using Action = GetCommand::Action;

// The options as given: each at most once.
struct Options {
    // A switch without a value is stored with an empty text, so presence is what counts. --rover
    // is stored here too, with its last value, which lets has() and the conflict table see it.
    QHash<QString, QString> values;
    QStringList positional;
    QStringList rovers;   // --rover, the one option given more than once

    bool has(const QString &name) const { return values.contains(name); }
    // An option not given reads as an empty text, the same as one given empty; ask has() where the
    // difference matters.
    QString value(const QString &name) const { return values.value(name); }
};

// Sorts the arguments into options and positionals, then applies the checks that need only the
// tables: unknown or repeated options, missing or surplus values, surplus positionals and
// conflicts. What a value means is left to the command's reader.
QString ReadOptions(const CommandRow &spec, const QStringList &arguments, Options *options)
{
    const QString command = QLatin1String(spec.name);
    const QStringList accepted = OptionsOf(spec);
    bool optionsEnded = false;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        // Only commands that take files know "--"; after the first one everything is positional,
        // including a second "--".
        if (spec.takesFiles && !optionsEnded && argument == u"--") {
            optionsEnded = true;   // a file may be named "-x"
            continue;
        }
        // A lone "-" counts as a positional, not as an option without a name.
        if (optionsEnded || !argument.startsWith(u'-') || argument == u"-") {
            options->positional << argument;
            continue;
        }
        // Only the first = separates, so "--pastas=a=b" gives the name "--pastas" and the value
        // "a=b".
        const qsizetype equals = argument.indexOf(u'=');
        const QString name = equals < 0 ? argument : argument.left(equals);
        QString value;
        // An option that exists but belongs to another command ends up as a null row, and so gets
        // the same message as one that does not exist at all.
        const OptionRow *row = accepted.contains(name) ? FindOption(name) : nullptr;
        if (row && row->argument) {
            // The = form takes the value as it is, even one that starts with "--" or is empty. The
            // check for a forgotten value below concerns only the form with a space.
            if (equals >= 0) {
                value = argument.mid(equals + 1);
            } else {
                // "--destino --todas" is a forgotten value, not a folder named "--todas".
                if (i + 1 >= arguments.size() || arguments[i + 1].startsWith(QStringLiteral("--")))
                    return QStringLiteral("a opção %1 precisa de um valor").arg(name);
                // Moves the loop past the value, which would otherwise be read again as an
                // argument. A single dash is accepted at the start, so "--perto -22.9,-43.2" keeps
                // its negative latitude.
                value = arguments[++i];
            }
        } else if (row) {
            if (equals >= 0)
                return QStringLiteral("a opção %1 não leva valor").arg(name);
        } else {
            return QStringLiteral("opção desconhecida para %1: %2").arg(command, name);
        }
        // --rover has to be tested before the check for repeats, since its earlier value is
        // already in the table the second time round.
        if (name == u"--rover")
            options->rovers << value;
        else if (options->values.contains(name))
            return QStringLiteral("a opção %1 foi dada mais de uma vez").arg(name);
        options->values.insert(name, value);
    }
    // A command that takes a date may have one positional and the others none. The last surplus
    // argument is the one named in the message.
    if (!spec.takesFiles && options->positional.size() > (spec.takesDate ? 1 : 0))
        return QStringLiteral("argumento inesperado: %1").arg(options->positional.last());
    for (const ConflictRow &conflict : GetConflicts()) {
        if (conflict.action != spec.action)
            continue;
        // Counts the sets that have at least one option given, not the options. With the sets {a}
        // and {b, c}, giving b and c counts one and passes, while a and b count two and are
        // refused.
        const auto given = std::count_if(conflict.sets.cbegin(), conflict.sets.cend(), [options](const QStringList &set) {
            return std::any_of(set.cbegin(), set.cend(), [options](const QString &name) { return options->has(name); });
        });
        if (given > 1)
            return QString::fromUtf8(conflict.message);
    }
    return {};
}

// The digits are fixed, so "2024-7-5" fails the pattern and leaves the date untouched.
// "2024-02-30" fits the pattern but is no day of the calendar: it returns false with an invalid
// date stored.
bool ParseIsoDate(const QString &text, QDate *date)
{
    static const QRegularExpression pattern(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return false;
    *date = QDate(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    return date->isValid();
}

QString BadDate(const QString &text)
{
    return QStringLiteral("data inválida: \"%1\" (use AAAA-MM-DD)").arg(text);
}

// A whole number of at most maxDigits digits, no sign.
bool ParseNumber(const QString &text, int maxDigits, int *number)
{
    // Built on each call because the length is part of the pattern. The callers ask for at most 5
    // digits, so toInt cannot overflow; on a mismatch the number keeps its old value.
    const QRegularExpression pattern(QStringLiteral("^\\d{1,%1}$").arg(maxDigits));
    if (!pattern.match(text).hasMatch())
        return false;
    *number = text.toInt();
    return true;
}

// Items are trimmed and put in lower case, and empty ones dropped: "A, b,," gives "a" and "b".
// Repeats stay in the list, so callers have to cope with them, and a text of only commas gives an
// empty list.
QStringList SplitList(const QString &text)
{
    QStringList items;
    for (const QString &item : text.split(u',')) {
        const QString trimmed = item.trimmed().toLower();
        if (!trimmed.isEmpty())
            items << trimmed;
    }
    return items;
}

// The part shared by the commands that write files, read last so that errors about what to fetch
// come first. It relies on the action already being set in the command, and on options that do not
// belong to the command having been refused by ReadOptions.
QString ReadDestination(const Options &options, GetCommand *command)
{
    if (!options.has(QStringLiteral("--destino")))
        return QStringLiteral("falta a pasta de destino: --destino PASTA");
    command->destination = options.value(QStringLiteral("--destino"));
    if (command->destination.trimmed().isEmpty())
        return QStringLiteral("a pasta de destino está vazia");
    if (options.has(QStringLiteral("--pastas"))) {
        command->folderTemplate = options.value(QStringLiteral("--pastas"));
        // The check depends on the command: {estacao} passes for rbmc and is refused for sp3.
        if (const QString error = CheckFolderTemplate(command->folderTemplate, command->action); !error.isEmpty())
            return error;
    }
    command->overwrite = options.has(QStringLiteral("--sobrescrever"));
    command->unpack = options.has(QStringLiteral("--descompactar"));
    command->rinex3 = options.has(QStringLiteral("--rinex3"));
    command->noWait = options.has(QStringLiteral("--nao-esperar"));
    command->configFile = options.value(QStringLiteral("--config"));
    return {};
}

// --perto with --quantas or --raio; howManyRequired: one of them must be given.
QString ReadNear(const Options &options, bool howManyRequired, GetCommand *command)
{
    const bool count = options.has(QStringLiteral("--quantas"));
    const bool radius = options.has(QStringLiteral("--raio"));
    // Without a point the companion options have nothing to apply to, so each is refused instead
    // of being silently ignored. With none of them given this is a success that leaves near unset.
    if (!options.has(QStringLiteral("--perto"))) {
        if (count || radius)
            return QStringLiteral("--quantas e --raio vão com --perto LAT,LON");
        if (options.has(QStringLiteral("--longe")))
            return QStringLiteral("--longe vai com --perto LAT,LON");
        return {};
    }
    command->farConfirmed = options.has(QStringLiteral("--longe"));
    QString why;
    if (!ParsePoint(options.value(QStringLiteral("--perto")), &command->point, &why))
        return QStringLiteral("ponto inválido em --perto: \"%1\" (%2)").arg(options.value(QStringLiteral("--perto")), why);
    command->near = true;
    if (count) {
        const QString text = options.value(QStringLiteral("--quantas"));
        // Four digits allow up to 9999. "0" fits the pattern, hence the separate lower limit.
        if (!ParseNumber(text, 4, &command->nearestCount) || command->nearestCount < 1)
            return QStringLiteral("número de estações inválido em --quantas: \"%1\" (um inteiro a partir de 1)").arg(text);
    }
    if (radius) {
        const QString text = options.value(QStringLiteral("--raio"));
        bool ok = false;
        // A decimal comma is accepted: "12,5" becomes 12.5. Only the copy is changed, so the
        // message below shows the text as typed.
        command->radiusKm = QString(text).replace(u',', u'.').toDouble(&ok);
        if (!ok || !(command->radiusKm > 0.0) || command->radiusKm > 20040.0)
            return QStringLiteral("raio inválido em --raio: \"%1\" (quilômetros, maior que zero)").arg(text);
    }
    // The stations query passes false here and may give a point alone; a download has to say how
    // many stations or how far.
    if (howManyRequired && !count && !radius)
        return QStringLiteral("com --perto, diga quantas estações (--quantas N) ou até que distância (--raio KM)");
    return {};
}

// Ends in one of three states: near with a point and no codes, every code of the catalog with
// allStations set, or the named codes divided between stations and stationsToConfirm.
QString ReadStations(const Options &options, GetCommand *command)
{
    const bool all = options.has(QStringLiteral("--todas"));
    const bool some = options.has(QStringLiteral("--estacoes"));
    // Any one of these options leads to ReadNear, even without --perto, so that a --raio on its
    // own gets the message about its missing point and not the one about choosing stations.
    if (options.has(QStringLiteral("--perto")) || options.has(QStringLiteral("--quantas"))
        || options.has(QStringLiteral("--raio")) || options.has(QStringLiteral("--longe")))
        return ReadNear(options, true, command);
    if (all) {
        command->stations = StationCodes();
        command->allStations = true;
        return {};
    }
    if (!some)
        return QStringLiteral("escolha as estações com --estacoes, --todas ou --perto");
    const QStringList asked = SplitList(options.value(QStringLiteral("--estacoes")));
    if (asked.isEmpty())
        return QStringLiteral("nenhuma estação em --estacoes");
    // A code of the form of one may be a station of the network's map,
    // which the catalog of today confirms before the run.
    static const QRegularExpression stationForm(QStringLiteral("^[a-z0-9]{4}$"));
    QStringList unknown;
    for (const QString &code : asked) {
        // Known codes are skipped here and gathered below. The second test keeps a code named
        // twice from being listed twice for confirmation.
        if (StationCodes().contains(code) || command->stationsToConfirm.contains(code))
            continue;
        // Four letters or digits are enough to wait for confirmation: "zz99", if not in the
        // catalog, is kept, while "abc" is an error at once. Unknown codes are collected so that
        // one message can name them all.
        if (stationForm.match(code).hasMatch())
            command->stationsToConfirm << code;
        else if (!unknown.contains(code))
            unknown << code;
    }
    if (unknown.size() == 1)
        return QStringLiteral("estação desconhecida: %1").arg(unknown.first());
    if (!unknown.isEmpty())
        return QStringLiteral("estações desconhecidas: %1").arg(unknown.join(QStringLiteral(", ")));
    // The window's order: catalog order, whatever order they were named in.
    for (const QString &code : StationCodes()) {
        // Going through the catalog also removes repeats: a code named twice is added once. The
        // codes waiting for confirmation are not here and keep the order in which they were typed.
        if (asked.contains(code))
            command->stations << code;
    }
    return {};
}

// names[i] selects index i; an empty list means all of them.
QString ReadChoice(const Options &options, const QString &option, const QList<ProductId> &products,
                   const QString &what, bool required, QList<ProductId> *chosen)
{
    QStringList names;
    for (const ProductId product : products)
        names << Product(product).key;
    // Left out, the option either means the whole list or, when required, an error that shows the
    // names to choose from.
    if (!options.has(option)) {
        if (required)
            return QStringLiteral("escolha %1 com %2 (%3)").arg(what, option, names.join(QStringLiteral(", ")));
        *chosen = products;
        return {};
    }
    const QStringList asked = SplitList(options.value(option));
    if (asked.isEmpty())
        return QStringLiteral("nada escolhido em %1").arg(option);
    // Every name is checked before anything is chosen, so one wrong name leaves the result empty.
    for (const QString &name : asked) {
        if (!names.contains(name))
            return QStringLiteral("valor desconhecido em %1: %2 (use %3)").arg(option, name, names.join(u','));
    }
    // names and products run in parallel, so the index of a name is that of its product. The
    // result follows the order of products, not the order typed, and holds each one once.
    for (int i = 0; i < names.size(); ++i) {
        if (asked.contains(names[i]))
            chosen->append(products[i]);
    }
    return {};
}

QString FromTo(const Options &options, QList<QDate> *days)
{
    QDate from;
    QDate to;
    const QString fromText = options.value(QStringLiteral("--de"));
    const QString toText = options.value(QStringLiteral("--ate"));
    // A missing option would read as an empty text here and be reported as a bad date; ReadDays
    // makes sure that both are given before calling.
    if (!ParseIsoDate(fromText, &from))
        return BadDate(fromText);
    if (!ParseIsoDate(toText, &to))
        return BadDate(toText);
    if (to < from)
        return QStringLiteral("o período termina antes de começar: --de %1 --ate %2").arg(fromText, toText);
    // Both ends are included: 2024-02-28 to 2024-03-01 gives three days, with the 29th between
    // them. Equal dates give one day. The list comes out in ascending order, which ReadSp3 relies
    // on.
    for (QDate day = from; day <= to; day = day.addDays(1))
        days->append(day);
    return {};
}

// One of the date forms: --data, the pair of the command, or --de with --ate
// (the option table refuses more than one).
QString ReadDays(const Options &options, const QString &first, const QString &second, GetCommand *command)
{
    const bool single = options.has(QStringLiteral("--data"));
    const bool pair = options.has(first) || options.has(second);
    const bool range = options.has(QStringLiteral("--de")) || options.has(QStringLiteral("--ate"));
    const QString forms = QStringLiteral("--data, %1 com %2, ou --de com --ate").arg(first, second);
    if (!single && !pair && !range)
        return QStringLiteral("falta a data: %1").arg(forms);
    if (single) {
        QDate date;
        if (!ParseIsoDate(options.value(QStringLiteral("--data")), &date))
            return BadDate(options.value(QStringLiteral("--data")));
        command->days << date;
        return {};
    }
    if (range) {
        if (!options.has(QStringLiteral("--de")) || !options.has(QStringLiteral("--ate")))
            return QStringLiteral("--de e --ate vão juntas");
        return FromTo(options, &command->days);
    }
    // The pair means different things to each command, so only its completeness is checked here.
    // Success with days still empty tells the caller to convert the pair itself.
    if (!options.has(first) || !options.has(second))
        return QStringLiteral("%1 e %2 vão juntas").arg(first, second);
    return {};
}

QString ReadGpsDay(const Options &options, QDate *date)
{
    int week = 0;
    int day = 0;
    const QString weekText = options.value(QStringLiteral("--semana"));
    const QString dayText = options.value(QStringLiteral("--dia-semana"));
    if (!ParseNumber(weekText, 5, &week))
        return QStringLiteral("semana GPS inválida: \"%1\"").arg(weekText);
    // One digit still allows 7 to 9, so the upper limit is tested apart.
    if (!ParseNumber(dayText, 1, &day) || day > 6)
        return QStringLiteral("dia da semana GPS inválido: \"%1\" (0 domingo a 6 sábado)").arg(dayText);
    *date = GpsEpochDate().addDays(7 * qint64(week) + day);
    return {};
}

QString ReadRbmc(const Options &options, GetCommand *command)
{
    QString error = ReadStations(options, command);
    if (error.isEmpty())
        error = ReadDays(options, QStringLiteral("--dia"), QStringLiteral("--ano"), command);
    // Empty days without an error can only mean that --dia and --ano were both given, as ReadDays
    // refuses the other cases.
    if (error.isEmpty() && command->days.isEmpty()) {
        int year = 0;
        int day = 0;
        const QString yearText = options.value(QStringLiteral("--ano"));
        const QString dayText = options.value(QStringLiteral("--dia"));
        // ParseNumber would also take "24", so the length is tested as well, and the limit of 1000
        // refuses texts such as "0024".
        if (!ParseNumber(yearText, 4, &year) || yearText.size() != 4 || year < 1000)
            return QStringLiteral("ano inválido: \"%1\" (use AAAA)").arg(yearText);
        // The upper limit follows the year: day 366 is accepted for 2024 and refused for 2023.
        const int length = QDate(year, 1, 1).daysInYear();
        if (!ParseNumber(dayText, 3, &day) || day < 1 || day > length)
            return QStringLiteral("dia do ano inválido: \"%1\" (%2 tem dias de 1 a %3)").arg(dayText).arg(year).arg(length);
        // Day 1 is January 1 itself, hence the minus one: day 60 of 2024 is February 29, and of
        // 2023 March 1.
        command->days << QDate(year, 1, 1).addDays(day - 1);
    }
    // Has to come after the pair is converted, since only then do --dia and --ano count as one
    // day. A range of a single day passes as well.
    if (error.isEmpty() && options.has(QStringLiteral("--so-com-dados"))) {
        if (command->days.size() != 1)
            return QStringLiteral("--so-com-dados pede um só dia: --data, ou --dia com --ano");
        command->onlyWithData = true;
    }
    if (error.isEmpty())
        error = ReadDestination(options, command);
    return error;
}

QString BadInterval(const QString &text)
{
    return QStringLiteral("intervalo inválido: \"%1\" (segundos que dividem o dia: 1, 5, 15, 30, 60…)").arg(text);
}

// "2024-07-27 19:00" or "2024-07-27 19:00:30": the wall time, or why not.
QString ReadWallTime(const QString &option, const QString &text, QDate *date, QTime *time)
{
    // Spaces at either end, a T between date and time, and an hour of one digit are accepted. The
    // pattern checks the form only: "25:00" fits it and is refused below, when QTime turns out
    // invalid.
    static const QRegularExpression form(
        QStringLiteral("^\\s*(\\d{4})-(\\d{2})-(\\d{2})[ T](\\d{1,2}):(\\d{2})(?::(\\d{2}))?\\s*$"));
    // Without seconds the sixth group is empty and toInt gives 0, so "19:00" is read as 19:00:00.
    const QRegularExpressionMatch m = form.match(text);
    *date = m.hasMatch() ? QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt()) : QDate();
    *time = m.hasMatch() ? QTime(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt()) : QTime();
    if (!date->isValid() || !time->isValid())
        return QStringLiteral("hora inválida em %1: \"%2\" (use 'AAAA-MM-DD HH:MM')").arg(option, text);
    return {};
}

// The session rule broken, in the command line's words.
QString SessionRuleText(const SessionCheck &check, const Options &options)
{
    // The zone is named from the check's own result, not from --fuso, so the message has the zone
    // used even when the option was not given.
    const QString zone = QString::fromUtf8(check.zone.id());
    const auto skipped = [&](const QString &option) {
        return QStringLiteral("%1 %2 não existe no fuso %3").arg(option, options.value(option), zone);
    };
    const auto twice = [&](const QString &option) {
        return QStringLiteral("%1 %2 acontece duas vezes no fuso %3").arg(option, options.value(option), zone);
    };
    // There is no default case, so a compiler can warn when a new rule has no text here. A rule
    // without one would come out as an empty text, which the caller takes for success.
    switch (check.broken) {
    case SessionRuleBreak::None:
        break;
    case SessionRuleBreak::UnknownZone:
        return QStringLiteral("fuso desconhecido: %1 (use um nome IANA, como America/Sao_Paulo, ou UTC)")
            .arg(options.value(QStringLiteral("--fuso")));
    case SessionRuleBreak::StartSkipped:
        return skipped(QStringLiteral("--inicio"));
    case SessionRuleBreak::StartTwice:
        return twice(QStringLiteral("--inicio"));
    case SessionRuleBreak::EndSkipped:
        return skipped(QStringLiteral("--fim"));
    case SessionRuleBreak::EndTwice:
        return twice(QStringLiteral("--fim"));
    case SessionRuleBreak::EndNotAfterStart:
        return QStringLiteral("o fim da sessão deve vir depois do início");
    case SessionRuleBreak::LongerThanAWeek:
        return QStringLiteral("sessão longa demais: no máximo 7 dias");
    case SessionRuleBreak::LongerThanADayAtOneSecond:
        return QStringLiteral("sessão longa demais a 1 s: no máximo 24 horas");
    case SessionRuleBreak::NotEnded:
        return QStringLiteral("a sessão ainda não terminou: seus arquivos só são publicados depois");
    case SessionRuleBreak::IntervalNotDividingDay:
        return BadInterval(options.value(QStringLiteral("--intervalo")));
    }
    return {};
}

// sessao --rover: the session comes from the rovers' files, read once the
// arguments stand; here only what the arguments themselves say.
QString ReadRoverSession(const Options &options, GetCommand *command)
{
    // The files decide when the session was, so a time typed beside them would be a second,
    // competing answer.
    for (const QString &name : {QStringLiteral("--inicio"), QStringLiteral("--fim"), QStringLiteral("--fuso")}) {
        if (options.has(name))
            return QStringLiteral("com --rover a sessão vem do arquivo do rover: tire %1").arg(name);
    }
    for (const QString &rover : options.rovers) {
        if (rover.isEmpty())
            return QStringLiteral("a opção --rover precisa de um arquivo");
        // The same path given twice is kept once, in the order of first mention. Paths are
        // compared as text, so two spellings of one file count as two.
        if (!command->rovers.contains(rover))
            command->rovers << rover;
    }
    QString error;
    if (options.has(QStringLiteral("--estacoes"))) {
        error = ReadStations(options, command);
    } else {
        // The nearest three to the rover unless told otherwise; --perto
        // stands for a file that does not say where it was.
        command->near = true;
        command->nearestCount = 3;
        // These options go through ReadNear for the same checks as elsewhere. --longe alone does
        // not need it and is read after this block.
        if (options.has(QStringLiteral("--perto")) || options.has(QStringLiteral("--quantas"))
            || options.has(QStringLiteral("--raio"))) {
            // ReadNear insists on a point and on a number or a radius, so a copy of the options is
            // completed for it. With only --raio 50 the copy also holds --perto 0,0, which
            // satisfies the check and is not where anyone was.
            Options near = options;
            if (!near.has(QStringLiteral("--perto")))
                near.values.insert(QStringLiteral("--perto"), QStringLiteral("0,0"));
            if (!near.has(QStringLiteral("--quantas")) && !near.has(QStringLiteral("--raio")))
                near.values.insert(QStringLiteral("--quantas"), QStringLiteral("3"));
            error = ReadNear(near, true, command);
            // Asks the original options, not the copy, where --perto is now always present. A
            // false value marks the 0,0 put in above as no real point.
            command->pointGiven = options.has(QStringLiteral("--perto"));
            // With only --raio 50, ReadNear leaves the count of 3 set above, which would still
            // limit the stations; 0 leaves the radius to decide.
            if (options.has(QStringLiteral("--raio")))
                command->nearestCount = 0;
        }
        // A rover far from every station is confirmed as any far point is.
        command->farConfirmed = options.has(QStringLiteral("--longe"));
    }
    if (!error.isEmpty())
        return error;
    if (options.has(QStringLiteral("--margem"))) {
        // Zero is a valid margin. Four digits are just enough for the limit of 1440 minutes, and
        // larger numbers such as 2000 fail the second test.
        if (!ParseNumber(options.value(QStringLiteral("--margem")), 4, &command->marginMinutes)
            || command->marginMinutes > 24 * 60)
            return QStringLiteral("margem inválida: \"%1\" (minutos, de 0 a 1440)").arg(options.value(QStringLiteral("--margem")));
    }
    if (options.has(QStringLiteral("--taxa"))) {
        const QString rate = options.value(QStringLiteral("--taxa"));
        if (rate != QStringLiteral("1s") && rate != QStringLiteral("15s"))
            return QStringLiteral("taxa inválida: \"%1\" (use 15s ou 1s)").arg(rate);
        command->sessionRate = rate == QStringLiteral("1s") ? SessionRate::OneSecond : SessionRate::Daily;
        // Without --taxa the command keeps its default rate, and this flag stays as it was, so
        // later code can tell a chosen rate from a default one.
        command->rateGiven = true;
    }
    if (options.has(QStringLiteral("--intervalo"))) {
        // CheckSession is not called on this path, so the rule that the interval divides the day
        // is applied here: 30 passes, 7 leaves a remainder of 6 and is refused. The test for less
        // than 1 has to come before the division, which would fail on 0.
        if (!ParseNumber(options.value(QStringLiteral("--intervalo")), 5, &command->intervalSeconds)
            || command->intervalSeconds < 1 || 86400 % command->intervalSeconds != 0)
            return BadInterval(options.value(QStringLiteral("--intervalo")));
    }
    command->orbits = options.has(QStringLiteral("--orbitas"));
    command->rinex3 = options.has(QStringLiteral("--rinex3"));
    command->json = options.has(QStringLiteral("--json"));
    return ReadDestination(options, command);
}

QString ReadSession(const Options &options, GetCommand *command)
{
    // Comes first because a rover session needs neither --inicio nor --fim, which the rest of this
    // method demands.
    if (!options.rovers.isEmpty())
        return ReadRoverSession(options, command);
    // Only the rover path reads --margem; refusing it here keeps it from being ignored without a
    // word.
    if (options.has(QStringLiteral("--margem")))
        return QStringLiteral("--margem vai com --rover");
    QString error = ReadStations(options, command);
    if (!error.isEmpty())
        return error;
    // --todas has been read without complaint by ReadStations, which other commands share, so the
    // refusal has to come after it.
    if (command->allStations)
        return QStringLiteral("sessao pede as estações por nome (--estacoes) ou perto de um ponto (--perto)");
    SessionRequest request;
    request.zoneName = options.value(QStringLiteral("--fuso"));
    // Checked before the times are read, so that a missing option is reported as missing and not
    // as a bad time with an empty text.
    if (!options.has(QStringLiteral("--inicio")) || !options.has(QStringLiteral("--fim")))
        return QStringLiteral("diga o início e o fim da sessão com --inicio e --fim");
    error = ReadWallTime(QStringLiteral("--inicio"), options.value(QStringLiteral("--inicio")), &request.startDate,
                         &request.startTime);
    if (error.isEmpty())
        error = ReadWallTime(QStringLiteral("--fim"), options.value(QStringLiteral("--fim")), &request.endDate,
                             &request.endTime);
    if (!error.isEmpty())
        return error;
    // The default is put in as text, so one comparison serves both the given and the assumed rate.
    // For "15s" the request keeps the rate it was created with.
    const QString rate = options.has(QStringLiteral("--taxa")) ? options.value(QStringLiteral("--taxa")) : QStringLiteral("15s");
    if (rate == QStringLiteral("1s"))
        request.rate = SessionRate::OneSecond;
    else if (rate != QStringLiteral("15s"))
        return QStringLiteral("taxa inválida: \"%1\" (use 15s ou 1s)").arg(rate);
    if (options.has(QStringLiteral("--intervalo"))) {
        // Without the option the files' own epochs are kept: 0 is no interval to ask for.
        if (!ParseNumber(options.value(QStringLiteral("--intervalo")), 5, &request.intervalSeconds)
            || request.intervalSeconds < 1)
            return BadInterval(options.value(QStringLiteral("--intervalo")));
    }
    // The rules depend on the present moment, since a session that has not ended is refused. The
    // clock is read here and passed in as UTC.
    const SessionCheck check = CheckSession(request, QDateTime::currentDateTimeUtc());
    if (!check.ok())
        return SessionRuleText(check, options);
    // The command is filled only once the rules hold. Its start and end come from the check, not
    // from the wall times typed, which mean nothing without their zone.
    command->zoneName = request.zoneName;
    command->sessionStart = check.start;
    command->sessionEnd = check.end;
    command->sessionRate = request.rate;
    command->intervalSeconds = request.intervalSeconds;
    command->orbits = options.has(QStringLiteral("--orbitas"));
    command->rinex3 = options.has(QStringLiteral("--rinex3"));
    command->json = options.has(QStringLiteral("--json"));
    return ReadDestination(options, command);
}

// descritivos --so-com-dados --data AAAA-MM-DD: the sheets of the stations
// with a file that day.
QString ReadDataDay(const Options &options, GetCommand *command)
{
    const bool onlyWithData = options.has(QStringLiteral("--so-com-dados"));
    const bool day = options.has(QStringLiteral("--data"));
    // Unequal means that exactly one of the two was given. Both or neither go on, and neither is a
    // success that leaves the days empty.
    if (onlyWithData != day)
        return QStringLiteral("--so-com-dados e --data vão juntas");
    if (!day)
        return {};
    QDate date;
    if (!ParseIsoDate(options.value(QStringLiteral("--data")), &date))
        return BadDate(options.value(QStringLiteral("--data")));
    command->days << date;
    command->onlyWithData = true;
    return {};
}

QString ReadStationsQuery(const Options &options, GetCommand *command)
{
    command->json = options.has(QStringLiteral("--json"));
    // This command writes no files and never reaches ReadDestination, where the others get
    // --config, so it is read here.
    command->configFile = options.value(QStringLiteral("--config"));
    QString error = ReadNear(options, false, command);
    if (!error.isEmpty())
        return error;
    if (options.has(QStringLiteral("--data"))) {
        QDate date;
        if (!ParseIsoDate(options.value(QStringLiteral("--data")), &date))
            return BadDate(options.value(QStringLiteral("--data")));
        command->days << date;
    }
    // Has to follow the reading of --data, because it looks at the days already stored and not at
    // the option.
    if (options.has(QStringLiteral("--so-com-dados"))) {
        if (command->days.isEmpty())
            return QStringLiteral("--so-com-dados vai com --data AAAA-MM-DD");
        command->onlyWithData = true;
    }
    return {};
}

QString ReadSp3(const Options &options, GetCommand *command)
{
    QString error = ReadChoice(options, QStringLiteral("--produtos"), ProductsIn(ProductList::Sp3Command),
                               QStringLiteral("os produtos"), true, &command->products);
    if (error.isEmpty())
        error = ReadDays(options, QStringLiteral("--semana"), QStringLiteral("--dia-semana"), command);
    if (!error.isEmpty())
        return error;
    // As in ReadRbmc, no days and no error mean that the pair was given, here a GPS week and a day
    // of it.
    if (command->days.isEmpty()) {
        QDate date;
        error = ReadGpsDay(options, &date);
        if (!error.isEmpty())
            return error;
        command->days << date;
    }
    // The days are in ascending order, so testing the first covers them all: a range starting on
    // 1980-01-05 is refused even if it ends later.
    if (command->days.first() < GpsEpochDate())
        return QStringLiteral("data anterior ao início do tempo GPS (1980-01-06): %1")
            .arg(command->days.first().toString(Qt::ISODate));
    return ReadDestination(options, command);
}

// Takes either one date as a positional or a GPS week with its day. Unlike ReadSp3 it sets no
// lower limit, so dates before the GPS epoch are accepted.
QString ReadCalendar(const Options &options, GetCommand *command)
{
    command->json = options.has(QStringLiteral("--json"));
    const bool byDate = !options.positional.isEmpty();
    const bool byGpsDay = options.has(QStringLiteral("--semana")) || options.has(QStringLiteral("--dia-semana"));
    if (byDate && byGpsDay)
        return QStringLiteral("use uma data ou --semana com --dia-semana, não as duas");
    if (byDate) {
        // ReadOptions has already limited the positionals to one, so the first is the only one.
        if (!ParseIsoDate(options.positional.first(), &command->calendarDate))
            return BadDate(options.positional.first());
        return {};
    }
    if (!byGpsDay)
        return QStringLiteral("falta a data: AAAA-MM-DD, ou --semana com --dia-semana");
    if (!options.has(QStringLiteral("--semana")) || !options.has(QStringLiteral("--dia-semana")))
        return QStringLiteral("--semana e --dia-semana vão juntas");
    return ReadGpsDay(options, &command->calendarDate);
}

} // namespace

// The entry point. Success is an empty error; commandName is set as soon as the command is
// recognised, so that a later error can still be tied to it.
ParsedArguments ParseGetArguments(const QStringList &arguments)
{
    ParsedArguments parsed;
    GetCommand &command = parsed.command;
    if (arguments.isEmpty()) {
        parsed.error = QStringLiteral("falta o comando");
        return parsed;
    }
    const QString &first = arguments.first();
    if (first == u"--help" || first == u"-h") {
        command.action = Action::Help;
        return parsed;
    }
    if (first == u"--version") {
        command.action = Action::Version;
        return parsed;
    }
    const CommandRow *spec = FindCommand(first);
    if (!spec) {
        parsed.error = first.startsWith(u'-') ? QStringLiteral("opção desconhecida: %1").arg(first)
                                              : QStringLiteral("comando desconhecido: %1").arg(first);
        return parsed;
    }
    parsed.commandName = first;
    const QStringList rest = arguments.mid(1);
    // Looked for before the options are read, so a request for help wins over any mistake in the
    // rest of the line.
    if (rest.contains(QStringLiteral("--help")) || rest.contains(QStringLiteral("-h"))) {
        command.action = Action::Help;
        command.helpTopic = first;
        return parsed;
    }

    Options options;
    parsed.error = ReadOptions(*spec, rest, &options);
    if (!parsed.error.isEmpty())
        return parsed;
    // Has to be set before the readers run: ReadDestination passes it on to the template check,
    // which decides by it which fields are allowed.
    command.action = spec->action;
    switch (spec->action) {
    case Action::Rbmc:
        parsed.error = ReadRbmc(options, &command);
        break;
    case Action::Descriptions:
        parsed.error = ReadStations(options, &command);
        // Each step runs only if the one before it succeeded, or its result would overwrite the
        // earlier message.
        if (parsed.error.isEmpty())
            parsed.error = ReadDataDay(options, &command);
        if (parsed.error.isEmpty())
            parsed.error = ReadDestination(options, &command);
        break;
    case Action::Maps: {
        parsed.error = ReadChoice(options, QStringLiteral("--tipos"), ProductsIn(ProductList::MapsCommand),
                                  QStringLiteral("os tipos"), false, &command.products);
        if (parsed.error.isEmpty())
            parsed.error = ReadDestination(options, &command);
        break;
    }
    case Action::Sp3:
        parsed.error = ReadSp3(options, &command);
        break;
    case Action::Calendar:
        parsed.error = ReadCalendar(options, &command);
        break;
    case Action::Unpack:
        // The files are kept as typed, in order and with repeats; whether they exist is not looked
        // at here.
        command.files = options.positional;
        if (command.files.isEmpty())
            parsed.error = QStringLiteral("falta o arquivo: descompactar ARQUIVO...");
        break;
    case Action::Stations:
        parsed.error = ReadStationsQuery(options, &command);
        break;
    case Action::Session:
        parsed.error = ReadSession(options, &command);
        break;
    // Listed so that the switch names these actions as well; there is nothing to read for them.
    case Action::Help:
    case Action::Version:
        break;
    }
    return parsed;
}
