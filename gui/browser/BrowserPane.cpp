#include "gui/browser/BrowserPane.h"

#include "gui/mainwindow/AppError.h"

#include <QWebEngineHistory>
#include <QWebEngineView>

namespace {

const QStringList &loadableSchemes()
{
    static const QStringList schemes{QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("ftp"),
                                     QStringLiteral("file"), QStringLiteral("about")};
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

QString BrowserPane::refusalFor(const QString &text)
{
    if (text.trimmed().isEmpty())
        return QStringLiteral("O navegador recusou o endereço: o endereço está vazio.");
    const QUrl url = parse(text);
    if (!url.isValid())
        return QStringLiteral("O navegador recusou o endereço \"%1\": não é um endereço válido.").arg(text);
    if (url.scheme().isEmpty())
        return QStringLiteral("O navegador recusou o endereço \"%1\": falta o protocolo (por exemplo http:// ou ftp://).").arg(text);
    if (!loadableSchemes().contains(url.scheme()))
        return QStringLiteral("O navegador recusou o endereço \"%1\": o protocolo \"%2\" não é suportado.").arg(text, url.scheme());
    const bool needsHost = url.scheme() != QLatin1String("file") && url.scheme() != QLatin1String("about");
    if (needsHost && url.host().isEmpty())
        return QStringLiteral("O navegador recusou o endereço \"%1\": falta o nome do servidor.").arg(text);
    return {};
}

void BrowserPane::navigate(const QString &text)
{
    const QString refusal = refusalFor(text);
    if (!refusal.isEmpty())
        throw AppError(refusal);
    const QUrl url = parse(text);
    m_view->setUrl(m_mapper ? m_mapper(url) : url);
}

void BrowserPane::goBack()
{
    if (!m_view->history()->canGoBack())
        throw AppError(QStringLiteral("O navegador recusou voltar: não há página anterior no histórico."));
    m_view->back();
}

void BrowserPane::reload()
{
    m_view->reload();
}

void BrowserPane::stop()
{
    m_view->stop();
}
