/*
 * Answers the same questions from the text pane, which shows either a station map or a text
 * browser. The title is therefore taken from the one in view, the address from the pane itself.
 */
#include "PaneProbe.h"

#include "gui/browser/TextPane.h"
#include "gui/mainwindow/TForm1.h"
#include "gui/map/StationMapWidget.h"

#include <QTextBrowser>

namespace {

TextPane *paneOf(TForm1 &form)
{
    return form.findChild<TextPane *>();
}

} // namespace

QUrl PaneProbe::requestedAddress(TForm1 &form)
{
    TextPane *pane = paneOf(form);
    return pane ? pane->address() : QUrl();
}

QUrl PaneProbe::currentEntry(TForm1 &form)
{
    return requestedAddress(form);   // the text pane takes it at once
}

QString PaneProbe::title(TForm1 &form)
{
    TextPane *pane = paneOf(form);
    if (!pane)
        return {};
    return pane->showsMap() ? pane->map()->view().title : pane->browser()->documentTitle();
}
