/*
 * Builds the HTML pages of the FTP pane: a folder listing, an error, and an offer to save one
 * file. Each builder assembles a body of HTML and hands it to Page, which adds the fixed head and
 * the title and encodes the whole as UTF-8. The listing gets the entries of one page along with a
 * ListingPageInfo; it sorts and shows those entries and uses the info for the navigation and the
 * note on skipped lines. ComesFirstOnPage sets the order, and ListingPageNumber reads back the
 * page number that PageHref wrote.
 */
#include "core/listing/RemoteListing.h"
#include "core/listing/FtpPaneUrl.h"

#include <QLocale>
#include <QStringBuilder>
#include <QUrlQuery>

#include <algorithm>

namespace {

// No script, no plug-in, no outside resource, no form: the pages only link.
const char kPageHead[] =
    "<!DOCTYPE html>\n<html lang=\"pt-BR\">\n<head>\n<meta charset=\"utf-8\">\n"
    "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
    "style-src 'unsafe-inline'; base-uri 'none'; form-action 'none'\">\n"
    "<meta name=\"referrer\" content=\"no-referrer\">\n"
    "<style>\n"
    "body { font-family: sans-serif; font-size: 13px; margin: 0.8em 1em; }\n"
    "h1 { font-size: 15px; font-weight: normal; word-break: break-all; }\n"
    "table { border-collapse: collapse; }\n"
    "th, td { padding: 0.15em 1em 0.15em 0; text-align: left; white-space: pre; }\n"
    "td.size { text-align: right; }\n"
    "tr:hover td { background: #eef3fa; }\n"
    "p.reason { color: #a00000; white-space: pre-wrap; }\n"
    "</style>\n";

// toHtmlEscaped replaces angle brackets, ampersands and double quotes but not single quotes, so
// attributes on these pages must stay in double quotes.
QString Escaped(const QString &text)
{
    return text.toHtmlEscaped();
}

// How the user sees the address: decoded, never with a password.
QString DisplayUrl(const QUrl &url)
{
    return url.toDisplayString(QUrl::RemovePassword);
}

// A relative link that cannot be mistaken for a scheme or a path.
QString EntryHref(const RemoteEntry &entry)
{
    // The server's own bytes: a name that is not UTF-8 must reach it unchanged.
    const QByteArray bytes = entry.rawName.isEmpty() ? entry.name.toUtf8() : entry.rawName;
    // Percent-encoding the bytes also covers /, :, ? and #, so a name stays one path segment; a
    // Latin-1 é goes out as %E9, not as the UTF-8 %C3%A9.
    QString href = u"./"_qs + QString::fromLatin1(bytes.toPercentEncoding());
    if (entry.isDirectory)
        href += u'/';
    else if (entry.isLink)
        href += u"/?link"_qs;   // entered as a folder if it is one, else offered for saving
    return href;
}

QString FormatSize(qint64 size)
{
    return size < 0 ? QString() : QString::number(size);
}

// Listings carry the server's clock without a zone: shown as listed.
QString FormatDate(const RemoteEntry &entry)
{
    if (!entry.modified.isValid())
        return {};
    return entry.modified.toString(entry.dateOnly ? u"yyyy-MM-dd"_qs : u"yyyy-MM-dd HH:mm"_qs);
}

bool IsRootPath(const QUrl &url)
{
    const QString path = url.path();
    return path.isEmpty() || path == u"/";
}

QByteArray Page(const QString &title, const QString &body)
{
    // title is plain text and is escaped here; body must already be finished HTML, since it is
    // inserted as it is.
    QString html = QString::fromLatin1(kPageHead) % u"<title>"_qs % Escaped(title)
                   % u"</title>\n</head>\n<body>\n"_qs % body % u"</body>\n</html>\n"_qs;
    return html.toUtf8();
}

} // namespace

// Folders lead, and a link not marked as a folder sorts among the files. README and readme tie
// without case, then README wins by character code. The last test separates names whose different
// bytes decode to the same text, such as é sent in Latin-1 and in UTF-8, so their order does not
// depend on the server's.
bool ComesFirstOnPage(const RemoteEntry &a, const RemoteEntry &b)
{
    if (a.isDirectory != b.isDirectory)
        return a.isDirectory;
    const int folded = a.name.compare(b.name, Qt::CaseInsensitive);
    if (folded != 0)
        return folded < 0;
    const int exact = a.name.compare(b.name, Qt::CaseSensitive);
    if (exact != 0)
        return exact < 0;
    return a.rawName < b.rawName;
}

void SortEntries(QList<RemoteEntry> &entries)
{
    std::stable_sort(entries.begin(), entries.end(), &ComesFirstOnPage);
}

int ListingPageNumber(const QUrl &url)
{
    bool ok = false;
    const int page = QUrlQuery(url).queryItemValue(u"pagina"_qs).toInt(&ok);
    // A missing, unreadable, zero or negative number means page 1; there is no upper limit here.
    return ok && page > 0 ? page : 1;
}

namespace {

QString PageHref(int page)
{
    return page <= 1 ? u"./"_qs : u"./?pagina="_qs + QString::number(page);
}

// "Itens 5.001 a 10.000 de 205.604" and the links to the pages around.
QString PageNavigation(const ListingPageInfo &info, int shown)
{
    const QLocale locale(QLocale::Portuguese, QLocale::Brazil);
    // With 5000 entries to a page and 205604 in all, page 2 starts at 1 * 5000 + 1 = 5001, and
    // rounding up gives (205604 + 4999) / 5000 = 42 pages.
    const int first = (info.page - 1) * kListingPageSize + 1;
    const int pages = (info.totalEntries + kListingPageSize - 1) / kListingPageSize;
    QString text = u"<p id=\"page-info\">Itens "_qs % locale.toString(first) % u" a "_qs
                   % locale.toString(first + shown - 1) % u" de "_qs % locale.toString(info.totalEntries)
                   % u" (página "_qs % QString::number(info.page) % u" de "_qs % QString::number(pages) % u")."_qs;
    if (info.page > 1)
        text += u" <a id=\"previous-page\" href=\""_qs % PageHref(info.page - 1) % u"\">&#8592; Página anterior</a>"_qs;
    if (info.page < pages)
        text += u" <a id=\"next-page\" href=\""_qs % PageHref(info.page + 1) % u"\">Próxima página &#8594;</a>"_qs;
    return text + u"</p>\n"_qs;
}

} // namespace

// Expects entries to be cut to one page already. Sorting covers only these, so names run on from
// page to page only if the full list was in ComesFirstOnPage order before the cut.
QByteArray BuildListingPage(const QUrl &ftpFolderUrl, QList<RemoteEntry> entries, const ListingPageInfo &info)
{
    // The page has its own parent link; "." and an empty name lead nowhere.
    entries.removeIf([](const RemoteEntry &entry) {
        return entry.name.isEmpty() || entry.name == u"." || entry.name == u"..";
    });
    SortEntries(entries);
    const QString shownUrl = DisplayUrl(ftpFolderUrl);

    QString body;
    body.reserve(256 + entries.size() * 160);
    body += u"<h1>Índice de <span id=\"folder-url\">"_qs % Escaped(shownUrl) % u"</span></h1>\n"_qs;
    if (!IsRootPath(ftpFolderUrl))
        body += u"<p><a id=\"parent-link\" href=\"../\">&#8593; Pasta acima</a></p>\n"_qs;
    // A page number above 1 keeps the navigation even when the total fits on one page, so the way
    // back stays.
    const bool paged = info.totalEntries > kListingPageSize || info.page > 1;
    if (paged)
        body += PageNavigation(info, int(entries.size()));
    if (entries.isEmpty()) {
        body += u"<p id=\"empty\">Esta pasta está vazia.</p>\n"_qs;
    } else {
        // MLSD's times are UTC; LIST's are on the server's clock, of no known zone.
        const auto timed = [](const RemoteEntry &entry) { return entry.modified.isValid(); };
        // all_of alone would be true for a list without dates, hence any_of first. A single dated
        // entry not in UTC switches the heading to server time.
        const bool inUtc = std::any_of(entries.cbegin(), entries.cend(), timed)
            && std::all_of(entries.cbegin(), entries.cend(),
                           [&timed](const RemoteEntry &entry) { return !timed(entry) || entry.modifiedInUtc; });
        body += u"<table id=\"entries\">\n<thead><tr><th>Nome</th><th>Tamanho (bytes)</th><th>Modificado em ("_qs
                % (inUtc ? u"UTC"_qs : u"hora do servidor"_qs) % u")</th></tr></thead>\n<tbody>\n"_qs;
        for (const RemoteEntry &entry : entries) {
            const QString kind = entry.isDirectory ? u"folder"_qs : u"file"_qs;
            QString shownName = entry.isDirectory ? entry.name + u'/' : entry.name;
            if (entry.isLink && !entry.linkTarget.isEmpty())
                shownName += u" \u2192 "_qs + entry.linkTarget;
            // EntryHref yields only percent-encoded characters and its own separators, so it goes
            // in unescaped; the shown name does not.
            body += u"<tr class=\""_qs % kind % u"\"><td class=\"name\"><a href=\""_qs % EntryHref(entry)
                    % u"\">"_qs % Escaped(shownName) % u"</a></td><td class=\"size\">"_qs
                    % FormatSize(entry.isDirectory ? -1 : entry.size) % u"</td><td class=\"date\">"_qs
                    % FormatDate(entry) % u"</td></tr>\n"_qs;
        }
        body += u"</tbody>\n</table>\n"_qs;
    }
    if (paged && !entries.isEmpty())
        body += PageNavigation(info, int(entries.size()));
    if (info.skippedLines > 0) {
        body += u"<p id=\"skipped\">"_qs
                % (info.skippedLines == 1
                       ? u"1 linha da listagem não pôde ser lida e foi omitida."_qs
                       : u"%1 linhas da listagem não puderam ser lidas e foram omitidas."_qs.arg(info.skippedLines))
                % u"</p>\n"_qs;
    }
    return Page(u"Índice de "_qs + shownUrl, body);
}

QByteArray BuildErrorPage(const QUrl &ftpUrl, const QString &reason)
{
    const QString shownUrl = DisplayUrl(ftpUrl);
    // reason is plain text; the pre-wrap style keeps its line breaks.
    const QString body = u"<h1>Não foi possível abrir <span id=\"folder-url\">"_qs % Escaped(shownUrl)
                         % u"</span></h1>\n<p class=\"reason\" id=\"reason\">"_qs % Escaped(reason)
                         % u"</p>\n"_qs;
    return Page(u"Erro: "_qs + shownUrl, body);
}

QByteArray BuildFilePage(const QUrl &ftpFileUrl)
{
    const QString shownUrl = DisplayUrl(ftpFileUrl);
    const QString name = ProposedSaveName(ftpFileUrl);
    // Paths from the root: the page may stand at the file's address or, for
    // a link, one folder below it.
    const QString path = ftpFileUrl.path(QUrl::FullyEncoded);
    // /pub/a%20b.zip gives /pub/ here; without any slash the left part is empty and the link falls
    // back to the root.
    const QString folder = path.left(path.lastIndexOf(u'/') + 1);
    // An encoded path may still hold an ampersand, so it is escaped for the attribute as well.
    const QString body = u"<h1><span id=\"folder-url\">"_qs % Escaped(shownUrl)
                         % u"</span> é um arquivo, não uma pasta.</h1>\n<p><a id=\"save-link\" href=\""_qs
                         % Escaped(path) % u"\">Salvar "_qs % Escaped(name) % u"</a></p>\n"_qs
                         % u"<p><a id=\"parent-link\" href=\""_qs % Escaped(folder.isEmpty() ? u"/"_qs : folder)
                         % u"\">Abrir a pasta onde ele está</a></p>\n"_qs;
    return Page(u"Arquivo: "_qs + shownUrl, body);
}
