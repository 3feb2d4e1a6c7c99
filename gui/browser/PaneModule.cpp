#include "gui/browser/PaneModule.h"

#include "core/listing/FtpPaneUrl.h"
#include "gui/browser/BrowserPane.h"
#include "gui/browser/FtpBrowsing.h"
#include "gui/browser/FtpSchemeHandler.h"
#include "gui/browser/PaneCertificates.h"
#include "gui/browser/PaneAddress.h"
#include "gui/browser/ProgramPageStack.h"
#include "gui/browser/StationMapScheme.h"

#include <QCoreApplication>
#include <QLocale>
#include <QLoggingCategory>
#include <QQuickWindow>
#include <QTimer>
#include <QWebEngineCertificateError>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace {

// Qt WebEngine ships no Portuguese catalog: the actions of the pane's
// context menu get their texts here.
void UsePortugueseActionTexts(QWebEnginePage *page)
{
    if (QLocale().language() != QLocale::Portuguese)
        return;
    const struct {
        QWebEnginePage::WebAction action;
        const char *text;
    } texts[] = {
        {QWebEnginePage::Back, "Voltar"},
        {QWebEnginePage::Forward, "Avançar"},
        {QWebEnginePage::Reload, "Recarregar"},
        {QWebEnginePage::Stop, "Parar"},
        {QWebEnginePage::Cut, "Recortar"},
        {QWebEnginePage::Copy, "Copiar"},
        {QWebEnginePage::Paste, "Colar"},
        {QWebEnginePage::PasteAndMatchStyle, "Colar sem formatação"},
        {QWebEnginePage::Undo, "Desfazer"},
        {QWebEnginePage::Redo, "Refazer"},
        {QWebEnginePage::SelectAll, "Selecionar tudo"},
        {QWebEnginePage::Unselect, "Desmarcar"},
        {QWebEnginePage::OpenLinkInThisWindow, "Abrir link nesta janela"},
        {QWebEnginePage::OpenLinkInNewWindow, "Abrir link em nova janela"},
        {QWebEnginePage::OpenLinkInNewTab, "Abrir link em nova aba"},
        {QWebEnginePage::OpenLinkInNewBackgroundTab, "Abrir link em nova aba ao fundo"},
        {QWebEnginePage::CopyLinkToClipboard, "Copiar endereço do link"},
        {QWebEnginePage::DownloadLinkToDisk, "Salvar link como..."},
        {QWebEnginePage::CopyImageToClipboard, "Copiar imagem"},
        {QWebEnginePage::CopyImageUrlToClipboard, "Copiar endereço da imagem"},
        {QWebEnginePage::DownloadImageToDisk, "Salvar imagem como..."},
        {QWebEnginePage::ViewSource, "Ver código-fonte da página"},
        {QWebEnginePage::SavePage, "Salvar página"},
        {QWebEnginePage::InspectElement, "Inspecionar"},
        {QWebEnginePage::ExitFullScreen, "Sair da tela cheia"},
    };
    for (const auto &entry : texts)
        page->action(entry.action)->setText(QString::fromUtf8(entry.text));
}

class Pane : public LoadedPane {
public:
    Pane(QWidget *parent, TransferService &ftp)
        : m_view(new QWebEngineView)
        , m_stack(new ProgramPageStack(m_view, parent))
        , m_pane(m_view)
    {
        // ftp:// folders show as listings served by our own scheme.
        m_browsing = new FtpBrowsing(m_view, ftp, m_view);
        m_pane.setUrlMapper(&ToPaneUrl);
        // The program's pages, under a scheme of their own, are in the
        // engine's history; the map widget shows them.
        m_mapHandler = new StationMapSchemeHandler(m_view->page()->profile(), m_browsing);
        ProgramPageStack *stack = m_stack;
        m_mapHandler->setPageSource([stack](const QUrl &address) { return stack->programPage(address); },
                                    [stack](const QUrl &address, StationMapView view) {
                                        stack->showMap(address, std::move(view));
                                    });
        // Back and forward may show a program page without asking for it again.
        QObject::connect(m_view, &QWebEngineView::urlChanged, stack, [stack](const QUrl &url) {
            if (url.scheme() != QLatin1String(kStationMapScheme))
                stack->showPage();
            else if (stack->mapAddress() != url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment))
                stack->showMap(url);
        });
        UsePortugueseActionTexts(m_view->page());
        // What the downloads' store trusts the pane accepts; nothing else.
        TrustDownloadsBundle(ftp.options().caBundlePath);
        QObject::connect(m_view->page(), &QWebEnginePage::certificateError, m_view,
                         [view = m_view](const QWebEngineCertificateError &error) {
                             // Deferred and answered from the event loop, as Qt's own examples do.
                             QWebEngineCertificateError answer = error;
                             answer.defer();
                             QTimer::singleShot(0, view, [answer]() mutable {
                                 if (answer.isOverridable()
                                     && answer.type() == QWebEngineCertificateError::CertificateAuthorityInvalid
                                     && DownloadsTrustChain(answer.certificateChain(), answer.url().host()))
                                     answer.acceptCertificate();
                                 else
                                     answer.rejectCertificate();
                             });
                         });
    }

    QWebEngineView *view() const override { return m_view; }
    QWidget *widget() const override { return m_stack; }

    PaneAnswer navigate(const QString &text) override
    {
        // The map shown, asked again (its list changed): drawn again by the
        // widget alone. An engine's navigation to the same address would
        // only redraw it too, and could take the place of a navigation
        // under way in the history.
        const QUrl address = ParsePaneAddress(text);
        if (!BrowserPane::refusalFor(text) && !m_stack->mapAddress().isEmpty()
            && m_stack->mapAddress() == address && m_view->url() == address && m_stack->showMap(address))
            return std::nullopt;
        return m_pane.navigate(text);
    }
    PaneAnswer goBack() override { return m_pane.goBack(); }
    void reload() override { m_pane.reload(); }
    void stop() override { m_pane.stop(); }

    void setProgramPages(ProgramPage page, std::function<void(const QUrl &)> linkClicked) override
    {
        m_stack->setProgramPages(std::move(page), linkClicked);
        QObject::disconnect(m_linkConnection);
        // A program link typed or followed in the engine. Queued: the
        // window's reaction must not run inside Chromium's navigation callback.
        m_linkConnection = QObject::connect(m_browsing->page(), &FtpPage::programLinkClicked, m_browsing,
                                            std::move(linkClicked), Qt::QueuedConnection);
    }

private:
    QWebEngineView *m_view;   // owned by the stack
    ProgramPageStack *m_stack;   // owned by its parent
    FtpBrowsing *m_browsing = nullptr;   // a child of the view
    StationMapSchemeHandler *m_mapHandler = nullptr;
    QMetaObject::Connection m_linkConnection;
    BrowserPane m_pane;
};

} // namespace

extern "C" Q_DECL_EXPORT LoadedPane *VantoloCreateBrowserPane(QWidget *parent, TransferService *ftp)
{
    // Before the engine's first object. The scheme must be known to it. The
    // pane's pages are simple: drawn in software, without Chromium's GPU
    // compositing, the idle process needs some 30 MB less.
    RegisterFtpListingScheme();
    QQuickWindow::setSceneGraphBackend(QStringLiteral("software"));
    // The engine reports its GL set-up at every start; nothing to act on.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));
    return new Pane(parent, *ftp);
}

void PrepareBrowserPane()
{
    // The schemes must be known before the engine's first object, and the
    // engine wants shared GL contexts before the application object exists.
    RegisterFtpListingScheme();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}
