/*
 * Puts a TextPane behind the LoadedPane interface: the exported factory builds the wrapper, and
 * its calls go straight through to the pane.
 */
#include "gui/browser/PaneModule.h"

#include "gui/browser/TextPane.h"

namespace {

class Pane : public LoadedPane {
public:
    Pane(QWidget *parent, TransferService &ftp)
        : m_pane(new TextPane(ftp, parent))
    {
    }

    // Null, since no web engine stands behind this pane; widget() gives the control to show.
    QWebEngineView *view() const override { return nullptr; }
    QWidget *widget() const override { return m_pane; }

    PaneAnswer navigate(const QString &text) override { return m_pane->navigate(text); }
    PaneAnswer goBack() override { return m_pane->goBack(); }
    void reload() override { m_pane->reload(); }
    void stop() override { m_pane->stop(); }

    void setProgramPages(ProgramPage page, std::function<void(const QUrl &)> linkClicked) override
    {
        m_pane->setProgramPages(std::move(page), std::move(linkClicked));
    }

private:
    TextPane *m_pane;   // owned by its parent
};

} // namespace

extern "C" LoadedPane *VantoloCreateBrowserPane(QWidget *parent, TransferService *ftp)
{
    // Dereferences ftp, so it must not be null, and the pane keeps the reference, so the service
    // must outlive it.
    return new Pane(parent, *ftp);
}

void PrepareBrowserPane()
{
    // The text pane needs nothing before the application exists.
}
