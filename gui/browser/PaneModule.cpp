#include "gui/browser/PaneModule.h"

#include "core/listing/FtpPaneUrl.h"
#include "gui/browser/BrowserPane.h"
#include "gui/browser/FtpBrowsing.h"
#include "gui/browser/FtpSchemeHandler.h"
#include "gui/browser/StationMapScheme.h"

#include <QLocale>
#include <QLoggingCategory>
#include <QQuickWindow>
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
        : m_view(new QWebEngineView(parent))
        , m_pane(m_view)
    {
        // ftp:// folders show as listings served by our own scheme.
        m_browsing = new FtpBrowsing(m_view, ftp, m_view);
        m_pane.setUrlMapper(&ToPaneUrl);
        // The pages the program draws, under a scheme of their own.
        m_mapHandler = new StationMapSchemeHandler(m_view->page()->profile(), m_browsing);
        UsePortugueseActionTexts(m_view->page());
    }

    QWebEngineView *view() const override { return m_view; }
    QWidget *widget() const override { return m_view; }

    PaneAnswer navigate(const QString &text) override { return m_pane.navigate(text); }
    PaneAnswer goBack() override { return m_pane.goBack(); }
    void reload() override { m_pane.reload(); }
    void stop() override { m_pane.stop(); }

    void setProgramPages(ProgramPage page, std::function<void(const QUrl &)> linkClicked) override
    {
        m_mapHandler->setPageSource(std::move(page));
        QObject::disconnect(m_linkConnection);
        // Queued: the window's reaction must not run inside Chromium's navigation callback.
        m_linkConnection = QObject::connect(m_browsing->page(), &FtpPage::programLinkClicked, m_browsing,
                                            std::move(linkClicked), Qt::QueuedConnection);
    }

private:
    QWebEngineView *m_view;   // owned by its parent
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
