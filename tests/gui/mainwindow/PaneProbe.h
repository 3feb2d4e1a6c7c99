#pragma once

#include <QString>
#include <QUrl>

class TForm1;

// What the window's tests ask of its browser pane, whichever pane the build
// has: the engine's (EnginePaneProbe.cpp) or the text pane
// (TextPaneProbe.cpp). Each answers "nothing" while the pane does not exist.
namespace PaneProbe {

// The address the pane was last sent to, shown or still loading.
QUrl requestedAddress(TForm1 &form);
// The address of the history's current entry: the engine takes a page into
// its history only once it starts to show it.
QUrl currentEntry(TForm1 &form);
// The title of the page shown.
QString title(TForm1 &form);

} // namespace PaneProbe
