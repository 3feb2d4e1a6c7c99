#pragma once

#include "gui/browser/PaneModule.h"

#include <QString>
#include <QUrl>

#include <functional>

class QWebEngineView;

// Drives the browser pane the way the window's handlers need: every request
// returns at once, with the refusal when the pane cannot take it.
class BrowserPane {
public:
    explicit BrowserPane(QWebEngineView *view);

    // How an accepted URL reaches the view (ftp folders go through our own scheme).
    void setUrlMapper(std::function<QUrl(const QUrl &)> mapper) { m_mapper = std::move(mapper); }

    PaneAnswer navigate(const QString &text);
    PaneAnswer goBack();
    void reload();
    void stop();

    // Why the pane refuses a text; none when it takes it.
    static PaneAnswer refusalFor(const QString &text);

private:
    QWebEngineView *m_view;
    std::function<QUrl(const QUrl &)> m_mapper;
};
