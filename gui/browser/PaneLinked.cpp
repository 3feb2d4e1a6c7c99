#include "gui/browser/PaneModule.h"

// The pane without a web engine is linked into the program: it costs no
// more to make than the window's other widgets.
std::unique_ptr<LoadedPane> CreateBrowserPane(QWidget *parent, TransferService &ftp, QString *)
{
    return std::unique_ptr<LoadedPane>(VantoloCreateBrowserPane(parent, &ftp));
}
