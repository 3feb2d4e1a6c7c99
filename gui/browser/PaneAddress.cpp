/*
 * Decides whether a typed text is an address the pane can load, and words the refusal when it is
 * not. The same parser serves the check here and the callers that navigate, so both judge the same
 * address. The checks run from the general to the particular, and the first that fails gives the
 * message.
 */
#include "gui/browser/PaneAddress.h"

#include "core/stations/StationMapPage.h"

#include <QStringList>

namespace {

const QStringList &loadableSchemes()
{
    static const QStringList schemes{QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("ftp"),
                                     QStringLiteral("file"), QStringLiteral("about"),
                                     QString::fromLatin1(kStationMapScheme)};
    return schemes;
}

} // namespace

QUrl ParsePaneAddress(const QString &text)
{
    return QUrl(text.trimmed(), QUrl::TolerantMode);
}

PaneAnswer PaneRefusalFor(const QString &text)
{
    const auto refused = [&text](const QString &why) {
        // The two-argument arg() fills both places in one pass, so a "%2" inside the typed text
        // stays as typed.
        return PaneRefusal{QStringLiteral("O navegador recusou o endereço \"%1\": %2").arg(text, why)};
    };
    if (text.trimmed().isEmpty())
        return PaneRefusal{QStringLiteral("O navegador recusou o endereço: o endereço está vazio.")};
    const QUrl url = ParsePaneAddress(text);
    if (!url.isValid())
        return refused(QStringLiteral("não é um endereço válido."));
    // A text such as "servidor/pub" parses as a valid relative URL, so the missing protocol needs
    // a check of its own.
    if (url.scheme().isEmpty())
        return refused(QStringLiteral("falta o protocolo (por exemplo http:// ou ftp://)."));
    if (!loadableSchemes().contains(url.scheme()))
        return refused(QStringLiteral("o protocolo \"%1\" não é suportado.").arg(url.scheme()));
    const bool needsHost = url.scheme() != QLatin1String("file") && url.scheme() != QLatin1String("about")
                           && url.scheme() != QLatin1String(kStationMapScheme);
    if (needsHost && url.host().isEmpty())
        return refused(QStringLiteral("falta o nome do servidor."));
    return std::nullopt;
}

PaneRefusal NoPreviousPage()
{
    return PaneRefusal{QStringLiteral("O navegador recusou voltar: não há página anterior no histórico.")};
}
