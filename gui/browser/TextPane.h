#pragma once

#include "core/transfer/TransferService.h"
#include "gui/browser/PaneModule.h"
#include "gui/browser/ProgramPageStack.h"

#include <QList>
#include <QThreadPool>
#include <QUrl>

class QTextBrowser;
struct ListingResult;

// The browser pane without a web engine: a text browser that shows the
// program's own pages. FTP folders and HTTP(S) folders (their index pages)
// are listed by the core and shown as the engine's pane shows them; their
// links lead on; a file of a listing is not fetched (the tabs' buttons
// save files) and the pane says so. The station map shows in the map
// widget. Any other address (a web page) opens in the desktop's default
// browser, and the pane says that it did. Listings load in the background;
// "Parar" ends the one under way. The pane keeps its own history for
// "Voltar" and "Atualizar".
class TextPane : public ProgramPageStack {
    Q_OBJECT
public:
    explicit TextPane(TransferService &service, QWidget *parent = nullptr);
    ~TextPane() override;

    // Each returns at once, with the refusal when the pane did not take the
    // request (the engine's pane's texts).
    PaneAnswer navigate(const QString &text);
    PaneAnswer goBack();
    void reload();
    void stop();

    QTextBrowser *browser() const { return m_browser; }
    // The address of the history's current entry: shown, or being loaded.
    QUrl address() const;
    bool isLoading() const { return m_loading; }

signals:
    // The page of address is on screen: a listing, a failure with its
    // reason, a note, or the map.
    void pageShown(const QUrl &address);

private:
    // What a history entry holds: a file of a listing is noted, not loaded.
    struct Entry {
        QUrl address;
        bool fileOfListing = false;
    };
    enum class Step { Push, Replace };

    void go(const Entry &entry, Step step);
    void load();
    void startListing(const QUrl &address);
    void listed(quint64 load, QUrl address, ListingResult result);
    void openOutside(const QUrl &address);
    void display(const QUrl &base, const QByteArray &html, bool isListing);
    void finish(const QUrl &base, const QByteArray &html, bool isListing);
    void followLink(const QUrl &link);
    void cancelLoad();

    TransferService &m_service;
    QTextBrowser *m_browser;
    QList<Entry> m_history;
    qsizetype m_current = -1;
    QUrl m_base;                 // the page's own address, for its relative links
    bool m_showsListing = false;
    TransferService::Id m_listing = 0;   // the listing under way, 0 once it has answered
    bool m_loading = false;             // until the page is shown
    quint64 m_load = 0;          // counts loads: a late answer of an earlier one is dropped
    QThreadPool m_pool;          // builds large listing pages off the GUI thread
};
