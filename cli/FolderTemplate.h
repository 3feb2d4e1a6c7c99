#pragma once

#include "cli/GetCommand.h"

#include <QDate>
#include <QString>

// The folders under the destination that --pastas names, such as
// "{ano}/{dia}" or "{estacao}": {ano} the year, {dia} the day of the year
// (three digits), {semana} the GPS week, {estacao} the station code in lower
// case. Only the fields a command has may be used.

// Why the template cannot be used by the command, in Portuguese, or an
// empty text. A template stays below the destination: no absolute path,
// no "." or ".." and no empty folder names.
QString CheckFolderTemplate(const QString &folderTemplate, GetCommand::Action action);

// The template with its fields filled; station may be empty when the
// template has no {estacao}.
QString ExpandFolderTemplate(const QString &folderTemplate, const QDate &day, const QString &station);
