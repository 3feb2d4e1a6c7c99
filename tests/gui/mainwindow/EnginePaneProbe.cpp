#include "PaneProbe.h"

#include "core/listing/FtpPaneUrl.h"
#include "gui/mainwindow/TForm1.h"

#include <QWebEngineHistory>
#include <QWebEngineView>

QUrl PaneProbe::requestedAddress(TForm1 &form)
{
    return form.WebBrowser1 ? FromPaneUrl(form.WebBrowser1->url()) : QUrl();
}

QUrl PaneProbe::currentEntry(TForm1 &form)
{
    if (!form.WebBrowser1 || form.WebBrowser1->history()->count() == 0)
        return {};
    return FromPaneUrl(form.WebBrowser1->history()->currentItem().url());
}

QString PaneProbe::title(TForm1 &form)
{
    return form.WebBrowser1 ? form.WebBrowser1->title() : QString();
}
