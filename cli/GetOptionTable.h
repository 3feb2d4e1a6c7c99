#pragma once

#include "cli/GetCommand.h"

#include <QList>
#include <QString>
#include <QStringList>

// Every command and option of vantolo-get, written once. The parser takes
// from here which options a command accepts, whether they take a value and
// which cannot go together; --help is written from here; a test holds the
// manual page to it.

struct OptionRow {
    const char *name;        // "--estacoes"
    const char *argument;    // "LISTA"; nullptr for a flag
    const char *help;        // for --help and the manual page
};

// Options of one command shown together in its help, under a heading.
struct OptionGroup {
    const char *heading;     // "Estações", "DATA, uma destas formas", "Opções", ...
    QStringList options;
};

struct CommandRow {
    const char *name;
    GetCommand::Action action;
    const char *summary;     // one line in the program's help
    const char *usage;       // after "Uso: vantolo-get "
    const char *description;
    QList<OptionGroup> groups;
    const char *example;
    bool takesDate = false;  // calendario: one positional date
    bool takesFiles = false; // descompactar: any number of files
};

// Options that cannot be given together: more than one of the sets named
// gives the message.
struct ConflictRow {
    GetCommand::Action action;
    QList<QStringList> sets;
    const char *message;
};

const QList<OptionRow> &GetOptions();
const QList<CommandRow> &GetCommands();
const QList<ConflictRow> &GetConflicts();

const OptionRow *FindOption(const QString &name);
const CommandRow *FindCommand(const QString &name);
// Every option a command accepts, in its help's order.
QStringList OptionsOf(const CommandRow &command);
