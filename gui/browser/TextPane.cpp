/*
 * Shows folders, the station map and short notes in a text browser, with a history of its own.
 * Typed addresses and clicked links go through go(), which updates the history, and then load(),
 * which picks how the current entry is shown; back and reload call load() directly. Listings
 * arrive later: listed() sorts out the result, a pool thread builds the page, and finish()
 * displays it on the GUI thread. m_load numbers the loads, and a result that carries an old number
 * is dropped. m_base and m_showsListing describe the page shown and decide what a clicked link
 * means.
 */
#include "gui/browser/TextPane.h"

#include "core/listing/FtpPaneUrl.h"
#include "core/listing/RemoteListing.h"
#include "core/stations/StationMapPage.h"
#include "gui/browser/FolderPages.h"
#include "gui/browser/PaneAddress.h"

#include <QDesktopServices>
#include <QStringBuilder>
#include <QTextBrowser>
#include <QUrlQuery>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

QString Shown(const QUrl &url)
{
    // Without the password and escaped, as the text goes straight into a page's HTML.
    return url.toDisplayString(QUrl::RemovePassword).toHtmlEscaped();
}

// A page of the pane's own, in the look of the listing pages.
QByteArray NotePage(const QString &title, const QString &body)
{
    const QString html = u"<!DOCTYPE html>\n<html lang=\"pt-BR\">\n<head>\n<meta charset=\"utf-8\">\n<title>"_s
                         % title.toHtmlEscaped()
                         % u"</title>\n<style>\nbody { font-family: sans-serif; font-size: 13px; }\n"
                           "h1 { font-size: 15px; font-weight: normal; }\n</style>\n</head>\n<body>\n"_s
                         % body % u"</body>\n</html>\n"_s;
    return html.toUtf8();
}

QByteArray LoadingPage(const QUrl &address)
{
    return NotePage(u"Carregando "_s + address.toDisplayString(QUrl::RemovePassword),
                    u"<h1 id=\"loading\">Carregando <span id=\"folder-url\">"_s % Shown(address)
                        % u"</span>…</h1>\n"_s);
}

QByteArray FileNotePage(const QUrl &file)
{
    const QString path = file.path(QUrl::FullyEncoded);
    // "/pub/a.txt" gives "/pub/". A path without any "/" gives an empty folder, and the link below
    // then falls back to "/".
    const QString folder = path.left(path.lastIndexOf(u'/') + 1);
    return NotePage(u"Arquivo: "_s + file.toDisplayString(QUrl::RemovePassword),
                    u"<h1><span id=\"folder-url\">"_s % Shown(file)
                        % u"</span> é um arquivo, não uma pasta.</h1>\n<p>Arquivo: <b id=\"file-name\">"_s
                        % ProposedSaveName(file).toHtmlEscaped()
                        % u"</b></p>\n<p id=\"file-note\">Este painel mostra pastas e não baixa arquivos: os arquivos são "
                          "baixados pelos botões das abas.</p>\n<p><a id=\"parent-link\" href=\""_s
                        % (folder.isEmpty() ? u"/"_s : folder).toHtmlEscaped()
                        % u"\">Abrir a pasta onde ele está</a></p>\n"_s);
}

QByteArray OutsidePage(const QUrl &address, bool opened)
{
    const QString shown = address.toDisplayString(QUrl::RemovePassword);
    const QString heading = opened ? u"Aberto no navegador padrão: "_s : u"Não foi possível abrir no navegador padrão: "_s;
    return NotePage(heading + shown,
                    u"<h1 id=\"outside\">"_s % heading.toHtmlEscaped() % u"<span id=\"folder-url\">"_s % Shown(address)
                        % u"</span></h1>\n<p>Este painel mostra pastas de FTP e HTTP e o mapa das estações; "
                          "as outras páginas abrem no navegador do sistema.</p>\n"_s);
}

bool IsWebScheme(const QString &scheme)
{
    return scheme == u"http" || scheme == u"https";
}

// A server's index page lists each entry with its time; a web page's own
// relative links carry none. A page of no such entry is no folder shown.
bool ReadsAsIndexPage(const ListingResult &result)
{
    // all_of is true for an empty list, so emptiness is tested on its own.
    return !result.entries.isEmpty()
           && std::all_of(result.entries.cbegin(), result.entries.cend(),
                          [](const RemoteEntry &entry) { return entry.modified.isValid(); });
}

bool IsLinkEntry(const QUrl &address)
{
    return QUrlQuery(address).hasQueryItem(u"link"_s);
}

} // namespace

// The base class adds the new QTextBrowser before the map, so widget(0) is that browser.
TextPane::TextPane(TransferService &service, QWidget *parent)
    : ProgramPageStack(new QTextBrowser, parent)
    , m_service(service)
    , m_browser(qobject_cast<QTextBrowser *>(widget(0)))
{
    m_browser->setObjectName(u"PaneText"_s);
    // Links are the pane's to follow: the browser itself loads nothing.
    m_browser->setOpenLinks(false);
    m_browser->setOpenExternalLinks(false);
    connect(m_browser, &QTextBrowser::anchorClicked, this, &TextPane::followLink);
    // One thread, so pages are built one after another.
    m_pool.setMaxThreadCount(1);
}

TextPane::~TextPane()
{
    // Order matters: results still on their way become outdated, the transfers asked for by this
    // pane are cancelled, and then the page being built is waited for, because its task still uses
    // this object.
    ++m_load;
    m_service.cancelAll(this);
    m_pool.waitForDone();
}

QUrl TextPane::address() const
{
    return m_current >= 0 ? m_history.at(m_current).address : QUrl();
}

PaneAnswer TextPane::navigate(const QString &text)
{
    if (PaneAnswer refusal = PaneRefusalFor(text))
        return refusal;
    // Success means only that the address was taken; a listing appears later, and its failure
    // shows as a page, not as a refusal.
    go({ParsePaneAddress(text)}, Step::Push);
    return std::nullopt;
}

PaneAnswer TextPane::goBack()
{
    if (m_current <= 0)
        return NoPreviousPage();
    // The entries ahead stay in the list until the next push cuts them off.
    --m_current;
    load();
    return std::nullopt;
}

void TextPane::reload()
{
    if (m_current >= 0)
        load();
}

void TextPane::stop()
{
    if (!isLoading())
        return;
    // First, so that a listing or page still under way cannot replace the note shown next.
    cancelLoad();
    finish(address(), BuildErrorPage(address(), u"O carregamento foi interrompido."_s), false);
}

void TextPane::go(const Entry &wanted, Step step)
{
    Entry entry = wanted;
    // "ftp://host" is the server's root folder, which its links start from.
    if (entry.address.path().isEmpty() && !entry.address.host().isEmpty())
        entry.address.setPath(u"/"_s);
    // The address shown asked again (the map redrawn) takes no new entry.
    if (step == Step::Push && m_current >= 0 && m_history.at(m_current).address == entry.address)
        step = Step::Replace;
    if (step == Step::Push || m_current < 0) {
        // Drops what lay ahead after going back: with A, B, C in the list and B shown, opening D
        // leaves A, B, D.
        m_history.resize(m_current + 1);
        m_history.append(entry);
        m_current = m_history.size() - 1;
    } else {
        // Overwritten even though the address is equal, because the fileOfListing mark may differ.
        m_history[m_current] = entry;
    }
    load();
}

// Shows the history's current entry, so m_current must be valid. Whatever was loading is given up
// first.
void TextPane::load()
{
    cancelLoad();
    const Entry entry = m_history.at(m_current);
    const QUrl address = entry.address;
    const QString scheme = address.scheme().toLower();
    // Tested before the scheme, or a file's ftp address would be listed as a folder.
    if (entry.fileOfListing) {
        finish(address, FileNotePage(address), false);
    } else if (scheme == QLatin1String(kStationMapScheme)) {
        // The map does not pass through display(), so the link base and the listing mark are set
        // here. When there is no map, showMap has already brought the text page back.
        if (showMap(address)) {
            m_base = address;
            m_showsListing = false;
            emit pageShown(address);
        }
        else
            finish(address, BuildErrorPage(address, u"O programa não tem página neste endereço."_s), false);
    } else if (scheme == u"ftp" || (IsWebScheme(scheme) && IsFolderUrl(address))) {
        // An ftp address is listed even if it does not look like a folder, since listed() can
        // complete or reclassify it; a web address that is no folder goes to the system's browser.
        startListing(address);
    } else if (scheme == u"about") {
        finish(address, {}, false);
    } else {
        openOutside(address);
    }
}

void TextPane::startListing(const QUrl &address)
{
    // display() and not finish(): the load is still running, so pageShown is not emitted for this
    // page.
    display(address, LoadingPage(address), false);
    // The callback keeps this number. If load 7 answers when m_load is already 9, listed() ignores
    // it.
    const quint64 load = ++m_load;
    m_loading = true;
    m_listing = ListFolder(
        m_service, address, this,
        [this, load, address](ListingResult result) { listed(load, address, std::move(result)); },
        EntriesToKeep(address));
}

void TextPane::listed(quint64 load, QUrl address, ListingResult result)
{
    // Each new load raises the number, so past this test m_current is still the entry that asked,
    // and the writes to m_history below reach the right one.
    if (load != m_load)
        return;   // an earlier load, given up
    // The request has ended; cancelLoad() must not cancel it later.
    m_listing = 0;
    if (result.ok() && !IsFolderUrl(address)) {
        // "ftp://host/pub" typed without the final "/": the folder it names.
        address.setPath(address.path() + u'/');
        // The history takes the completed address too, so a reload asks for the folder directly.
        m_history[m_current].address = address;
    }
    // A web address ending like a folder may still be an ordinary page; without a time on every
    // entry it is opened outside.
    if (result.ok() && IsWebScheme(address.scheme().toLower()) && !ReadsAsIndexPage(result)) {
        openOutside(address);
        return;
    }
    if (ListingFoundAFile(address, result)) {
        const QUrl file = FileAddress(address);
        // Marked as a file, so going back to it or reloading draws the note without asking the
        // server again.
        m_history[m_current] = {file, true};
        finish(file, FileNotePage(file), false);
        return;
    }
    // A large folder's page takes a while to build: off the GUI thread.
    const bool ok = result.ok();
    // The task works on its own copies and touches no member; the page returns through a queued
    // call to the GUI thread. ok is read beforehand because result is moved into the task.
    m_pool.start([this, load, address, ok, result = std::move(result)] {
        const QByteArray page = ok ? FolderListingPage(address, result) : ListingFailurePage(address, result);
        QMetaObject::invokeMethod(
            this,
            [this, load, address, ok, page] {
                // Tested again, since the user may have moved on while the page was built. Only
                // the link base loses the query; the history entry keeps it for a reload.
                if (load == m_load)
                    finish(address.adjusted(QUrl::RemoveQuery), page, ok);
            },
            Qt::QueuedConnection);
    });
}

void TextPane::openOutside(const QUrl &address)
{
    // This runs at every load of such an entry, so reloading it or going back to it hands the
    // address over again.
    const bool opened = QDesktopServices::openUrl(address);
    finish(address, OutsidePage(address, opened), false);
}

void TextPane::display(const QUrl &base, const QByteArray &html, bool isListing)
{
    // Base and listing mark change together with the text, because followLink() reads both to
    // interpret a click on it.
    m_base = base;
    m_showsListing = isListing;
    m_browser->setHtml(QString::fromUtf8(html));
    showPage();
}

void TextPane::finish(const QUrl &base, const QByteArray &html, bool isListing)
{
    // Cleared before the signal, so that its receivers find the load ended. The signal carries the
    // history's address, which can differ from base by its query.
    m_loading = false;
    display(base, html, isListing);
    emit pageShown(address());
}

void TextPane::followLink(const QUrl &link)
{
    const QUrl target = m_base.resolved(link);
    // A file of the folder listed: the tabs' buttons save files, the pane fetches none.
    const bool inListing = m_showsListing && target.scheme() == m_base.scheme() && target.host() == m_base.host()
                           && target.port() == m_base.port();
    // In a listing "a.txt" leads to the file note and "docs/" to a new listing. An entry with a
    // "link" query item is loaded normally, and so is a target on another server or port.
    if (inListing && !IsFolderUrl(target) && !IsLinkEntry(target)) {
        go({target.adjusted(QUrl::RemoveFragment), true}, Step::Push);
        return;
    }
    go({target}, Step::Push);
}

void TextPane::cancelLoad()
{
    // Raised even when no request is open: a page being built in the pool cannot be cancelled,
    // only ignored when it arrives.
    ++m_load;
    // 0 stands for no open request.
    if (m_listing != 0)
        m_service.cancel(m_listing);
    m_listing = 0;
    m_loading = false;
}
