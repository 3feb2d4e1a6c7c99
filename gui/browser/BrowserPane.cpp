#include "gui/browser/BrowserPane.h"

#include "core/stations/StationMapPage.h"

#include <QWebEngineHistory>
#include <QWebEngineView>

namespace {

const QStringList &loadableSchemes()
{
    static const QStringList schemes{QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("ftp"),
                                     QStringLiteral("file"), QStringLiteral("about"),
                                     QString::fromLatin1(kStationMapScheme)};
    return schemes;
}

QUrl parse(const QString &text)
{
    // Like a browser's address bar: blanks around the address are not part
    // of it, and characters a URL cannot hold (a blank inside) are encoded.
    return QUrl(text.trimmed(), QUrl::TolerantMode);
}

} // namespace

BrowserPane::BrowserPane(QWebEngineView *view)
    : m_view(view)
{
}

PaneAnswer BrowserPane::refusalFor(const QString &text)
{
    const auto refused = [&text](const QString &why) {
        return PaneRefusal{QStringLiteral("O navegador recusou o endereço \"%1\": %2").arg(text, why)};
    };
    if (text.trimmed().isEmpty())
        return PaneRefusal{QStringLiteral("O navegador recusou o endereço: o endereço está vazio.")};
    const QUrl url = parse(text);
    if (!url.isValid())
        return refused(QStringLiteral("não é um endereço válido."));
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

PaneAnswer BrowserPane::navigate(const QString &text)
{
    if (PaneAnswer refusal = refusalFor(text))
        return refusal;
    const QUrl url = parse(text);
    m_view->setUrl(m_mapper ? m_mapper(url) : url);
    return std::nullopt;
}

PaneAnswer BrowserPane::goBack()
{
    if (!m_view->history()->canGoBack())
        return PaneRefusal{QStringLiteral("O navegador recusou voltar: não há página anterior no histórico.")};
    m_view->back();
    return std::nullopt;
}

void BrowserPane::reload()
{
    m_view->reload();
}

void BrowserPane::stop()
{
    m_view->stop();
}
