/*
 * Checks a folder template against the fields a command can fill, then fills it for one day and
 * station. The check works on the text alone and returns the first problem found; the expansion
 * reports nothing, so a template has to pass the check before it is expanded.
 */
#include "cli/FolderTemplate.h"

#include "core/calendar/GnssCalendar.h"

#include <QStringList>

namespace {

using Action = GetCommand::Action;

const QStringList &Fields()
{
    static const QStringList fields{QStringLiteral("ano"), QStringLiteral("dia"), QStringLiteral("semana"),
                                    QStringLiteral("estacao")};
    return fields;
}

// Sp3 has days but no station, Descriptions a station but no day of its own for folders. The
// default covers Maps too, whose template can hold only fixed names.
bool CommandHas(Action action, const QString &field)
{
    switch (action) {
    case Action::Rbmc:
        return true;
    case Action::Sp3:
        return field != u"estacao";
    case Action::Descriptions:
        return field == u"estacao";
    default:
        return false;
    }
}

QString CommandName(Action action)
{
    switch (action) {
    case Action::Rbmc:
        return QStringLiteral("rbmc");
    case Action::Sp3:
        return QStringLiteral("sp3");
    case Action::Descriptions:
        return QStringLiteral("descritivos");
    case Action::Maps:
        return QStringLiteral("mapas");
    default:
        return {};
    }
}

} // namespace

QString CheckFolderTemplate(const QString &folderTemplate, Action action)
{
    const auto invalid = [&folderTemplate](const QString &why) {
        return QStringLiteral("modelo de pastas inválido: \"%1\" (%2)").arg(folderTemplate, why);
    };
    if (folderTemplate.trimmed().isEmpty())
        return invalid(QStringLiteral("vazio"));
    if (folderTemplate.startsWith(u'/'))
        return invalid(QStringLiteral("as pastas ficam dentro do destino: tire a / do início"));
    // One final slash is allowed: "a/" is checked as "a", but "a//" still leaves an empty part and
    // is refused.
    QString rest = folderTemplate;
    if (rest.endsWith(u'/'))
        rest.chop(1);
    for (const QString &part : rest.split(u'/')) {
        if (part.isEmpty() || part == u"." || part == u"..")
            return invalid(QStringLiteral("nome de pasta vazio, . ou .."));
    }
    // Each turn consumes one field. In "{ano}/x}" the first ends at 4, the search resumes at 5,
    // finds no further { and refuses the } at 7.
    for (qsizetype at = 0; at < rest.size();) {
        const qsizetype open = rest.indexOf(u'{', at);
        const qsizetype stray = rest.indexOf(u'}', at);
        if (open < 0) {
            if (stray >= 0)
                return invalid(QStringLiteral("} sem {"));
            break;
        }
        if (stray >= 0 && stray < open)
            return invalid(QStringLiteral("} sem {"));
        const qsizetype close = rest.indexOf(u'}', open);
        if (close < 0)
            return invalid(QStringLiteral("{ sem }"));
        const QString field = rest.mid(open + 1, close - open - 1);
        if (!Fields().contains(field))
            return invalid(QStringLiteral("{%1} não existe; use {ano}, {dia}, {semana} ou {estacao}").arg(field));
        if (!CommandHas(action, field))
            return QStringLiteral("--pastas: {%1} não serve para o comando %2").arg(field, CommandName(action));
        at = close + 1;
    }
    return {};
}

QString ExpandFolderTemplate(const QString &folderTemplate, const QDate &day, const QString &station)
{
    QString folder = folderTemplate;
    if (folder.endsWith(u'/'))
        folder.chop(1);
    // Without a valid day the three date fields stay as written. For 2024-07-27, "{ano}/{dia}/"
    // becomes "2024/209".
    if (day.isValid()) {
        const DateFields fields = FieldsOfDate(day);
        folder.replace(QStringLiteral("{ano}"), fields.year);
        folder.replace(QStringLiteral("{dia}"), fields.dayOfYear);
        folder.replace(QStringLiteral("{semana}"), fields.gpsWeek);
    }
    folder.replace(QStringLiteral("{estacao}"), station.toLower());
    return folder;
}
