/*
 * Builds the Portuguese help text, for the whole program or for one command, out of the tables of
 * commands and options. GetHelpText looks the topic up: a known command gets a page assembled from
 * its row and option groups, and any other topic gets the general text with the list of commands
 * put in. Both then pass through one last step that swaps the Linux paths written in the texts for
 * those of the running system.
 */
#include "cli/GetCommand.h"
#include "cli/GetOptionTable.h"
#include "core/platform/Platform.h"

#include <QDir>

using namespace Qt::StringLiterals;

namespace {

const char ProgramHelp[] = R"(Uso: vantolo-get COMANDO [OPÇÕES]

Baixa dados GNSS dos arquivos FTP públicos, como a janela do Vantolo, para
uso em scripts e no cron.

Comandos:
%1
Opções:
  -h, --help   mostra esta ajuda; "vantolo-get COMANDO --help" mostra a do comando
  --version    mostra a versão

Servidores, espelhos SP3, conexões por servidor e tempos de espera vêm da
seção [servidores] de /etc/xdg/Vantolo/Vantolo.conf e depois de
~/.config/Vantolo/Vantolo.conf (o do usuário prevalece); nos comandos de
download, --config ARQUIVO lê só esse arquivo.

Um arquivo que já está inteiro na pasta de destino não é baixado de novo;
--sobrescrever baixa mesmo assim. Fora de um terminal cada evento é uma
linha, como no registro da janela; o resumo vai para a saída de erro.

Uma segunda execução na mesma pasta de destino espera a primeira terminar
(com --nao-esperar, termina com status 1).

Código de saída: 0 todos os arquivos salvos ou já existentes; 1 algum
arquivo falhou, ou outra execução gravava na pasta; 2 erro de uso (nada é
baixado); 130 interrompido (Ctrl-C); 143 terminado (SIGTERM).

Veja também: man vantolo-get
)";

// The texts name Linux's places, as the manual page does; another system's
// help names its own.
QString WithThisSystemsPlaces(QString text)
{
    // Each replacement looks for the exact spelling used in the texts. A path reworded there stops
    // matching and stays as the Linux one, so both places change together.
    const QString separator(QDir::separator());
    const QString settingsFile = separator + u"Vantolo"_s + separator + u"Vantolo.conf"_s;
    text.replace(u"/etc/xdg/Vantolo/Vantolo.conf"_s, Platform::ShownSystemSettingsFolder() + settingsFile);
    text.replace(u"~/.config/Vantolo/Vantolo.conf"_s, Platform::ShownUserSettingsFolder() + settingsFile);
    text.replace(u"~/.cache/Vantolo"_s, Platform::ShownCacheFolder() + separator + u"Vantolo"_s);
    text.replace(u"~/.netrc"_s, Platform::ShownNetrcFile());
    text.replace(u"(SIGTERM)"_s, u'(' + Platform::ShownTermination() + u')');
    // The leading line break takes the blank line before the sentence too, so the text still ends
    // with one line break after the exit codes.
    if (!Platform::HasManualPages())
        text.remove(u"\nVeja também: man vantolo-get\n"_s);
    return text;
}

// "  name   text", the texts lined up in one column.
QString Column(const QString &left, const QString &text, int width)
{
    return QStringLiteral("  ") + left.leftJustified(width) + u' ' + text + u'\n';
}

QString CommandHelp(const CommandRow &command)
{
    QString text = QStringLiteral("Uso: vantolo-get %1\n\n%2\n").arg(QString::fromUtf8(command.usage),
                                                                   QString::fromUtf8(command.description));
    for (const OptionGroup &group : command.groups) {
        text += u'\n' + QString::fromUtf8(group.heading) + QStringLiteral(":\n");
        for (const QString &name : group.options) {
            // The result is used unchecked: every name in a group must have its row in
            // GetOptions().
            const OptionRow *option = FindOption(name);
            const QString left = option->argument ? name + u' ' + QLatin1String(option->argument) : name;
            // 18 holds the longest left side, "--data AAAA-MM-DD" with its 17 characters; a longer
            // one is not cut but pushes its own text out of line.
            text += Column(left, QString::fromUtf8(option->help), 18);
        }
    }
    return text + QStringLiteral("\nExemplo:\n  %1\n").arg(QString::fromUtf8(command.example));
}

} // namespace

QString GetHelpText(const QString &topic)
{
    if (const CommandRow *command = FindCommand(topic))
        return WithThisSystemsPlaces(CommandHelp(*command));
    QString commands;
    for (const CommandRow &command : GetCommands())
        commands += Column(QString::fromLatin1(command.name), QString::fromUtf8(command.summary), 13);
    return WithThisSystemsPlaces(QString::fromUtf8(ProgramHelp).arg(commands));
}
