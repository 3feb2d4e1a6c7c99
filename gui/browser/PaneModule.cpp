#include "gui/browser/PaneModule.h"

#include "core/listing/FtpPaneUrl.h"
#include "gui/browser/BrowserPane.h"
#include "gui/browser/FtpBrowsing.h"
#include "gui/browser/FtpSchemeHandler.h"
#include "gui/mainwindow/AppError.h"

#include <QLoggingCategory>
#include <QQuickWindow>
#include <QWebEngineView>

namespace {

class Pane : public LoadedPane {
public:
    Pane(QWidget *parent, FtpService &ftp)
        : m_view(new QWebEngineView(parent))
        , m_pane(m_view)
    {
        // ftp:// folders show as listings served by our own scheme.
        new FtpBrowsing(m_view, ftp, m_view);
        m_pane.setUrlMapper(&ToPaneUrl);
    }

    QWebEngineView *view() const override { return m_view; }
    QWidget *widget() const override { return m_view; }

    QString navigate(const QString &text) override
    {
        return refusalOf([&] { m_pane.navigate(text); });
    }
    QString goBack() override
    {
        return refusalOf([&] { m_pane.goBack(); });
    }
    void reload() override { m_pane.reload(); }
    void stop() override { m_pane.stop(); }

private:
    template<typename Request>
    static QString refusalOf(Request request)
    {
        try {
            request();
        } catch (const AppError &refusal) {
            return refusal.message();
        }
        return {};
    }

    QWebEngineView *m_view;   // owned by its parent
    BrowserPane m_pane;
};

} // namespace

extern "C" Q_DECL_EXPORT LoadedPane *VantoloCreateBrowserPane(QWidget *parent, FtpService *ftp)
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
