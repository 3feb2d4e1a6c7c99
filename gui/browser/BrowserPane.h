#pragma once

#include <QString>
#include <QUrl>

#include <functional>

class QWebEngineView;

// Drives the browser pane the way the window's handlers need: every request
// returns at once, and a request the pane cannot take throws AppError.
class BrowserPane {
public:
    explicit BrowserPane(QWebEngineView *view);

    // How an accepted URL reaches the view (ftp folders go through our own scheme).
    void setUrlMapper(std::function<QUrl(const QUrl &)> mapper) { m_mapper = std::move(mapper); }

    void navigate(const QString &text);
    void goBack();
    void reload();
    void stop();

    // Why the pane refuses a text, or an empty string when it takes it.
    static QString refusalFor(const QString &text);

private:
    QWebEngineView *m_view;
    std::function<QUrl(const QUrl &)> m_mapper;
};
