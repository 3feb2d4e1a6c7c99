/*
 * Checks typed text before it reaches the web view, then hands over the parsed URL; the other
 * requests act on the view's history and loading.
 */
#include "gui/browser/BrowserPane.h"

#include "gui/browser/PaneAddress.h"

#include <QWebEngineHistory>
#include <QWebEngineView>

BrowserPane::BrowserPane(QWebEngineView *view)
    : m_view(view)
{
}

PaneAnswer BrowserPane::refusalFor(const QString &text)
{
    return PaneRefusalFor(text);
}

PaneAnswer BrowserPane::navigate(const QString &text)
{
    if (PaneAnswer refusal = refusalFor(text))
        return refusal;
    const QUrl url = ParsePaneAddress(text);
    // With no mapper set, the parsed URL goes in unchanged.
    m_view->setUrl(m_mapper ? m_mapper(url) : url);
    return std::nullopt;
}

PaneAnswer BrowserPane::goBack()
{
    if (!m_view->history()->canGoBack())
        return NoPreviousPage();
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
