#pragma once

#include <QLatin1String>

// Names a control after the window's layout and puts it at its place there.
template<typename Widget>
Widget *placed(Widget *widget, const char *name, int left, int top, int width, int height)
{
    widget->setObjectName(QLatin1String(name));
    widget->setGeometry(left, top, width, height);
    return widget;
}
