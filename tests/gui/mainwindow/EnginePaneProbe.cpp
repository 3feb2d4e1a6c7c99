/*
 * Answers the tests' questions from the web engine's view and its history. An address passes
 * through FromPaneUrl before a test sees it, and a missing view gives an empty result.
 */
#include "PaneProbe.h"

#include "core/listing/FtpPaneUrl.h"
#include "gui/mainwindow/TForm1.h"

#include <QWebEngineHistory>
#include <QWebEngineView>

namespace {

// The engine's view in the pane; none until the pane exists.
QWebEngineView *EngineView(TForm1 &form)
{
    return form.findChild<QWebEngineView *>();
}

} // namespace

QUrl PaneProbe::requestedAddress(TForm1 &form)
{
    return EngineView(form) ? FromPaneUrl(EngineView(form)->url()) : QUrl();
}

QUrl PaneProbe::currentEntry(TForm1 &form)
{
    // A view that has not shown a page yet has an empty history, hence no current item to ask.
    if (!EngineView(form) || EngineView(form)->history()->count() == 0)
        return {};
    return FromPaneUrl(EngineView(form)->history()->currentItem().url());
}

QString PaneProbe::title(TForm1 &form)
{
    return EngineView(form) ? EngineView(form)->title() : QString();
}
