#include "gui/browser/PaneModule.h"

#include <QCoreApplication>
#include <QOpenGLContext>

#include <dlfcn.h>

QT_BEGIN_NAMESPACE
// Exported by Qt GUI, declared in a private header (Qt WebEngine declares them likewise).
Q_GUI_EXPORT QOpenGLContext *qt_gl_global_share_context();
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext *context);
QT_END_NAMESPACE

namespace {

// Qt WebEngine needs the application's global GL share context. Qt makes it
// while the application starts only when asked before then, and making it
// costs about as long as showing the window: so it is made here, when the
// pane is, as Qt would have made it.
void ensureGlobalShareContext()
{
    if (qt_gl_global_share_context())
        return;
    auto *context = new QOpenGLContext(QCoreApplication::instance());
    context->create();
    qt_gl_set_global_share_context(context);
}

} // namespace

std::unique_ptr<LoadedPane> CreateBrowserPane(QWidget *parent, TransferService &ftp, QString *error)
{
    // Found through the program's RUNPATH (the build folder, or the library
    // folder beside the installed program); a test program that links the
    // library gets the copy already loaded. Never unloaded: its objects live
    // as long as the window.
    static void *library = nullptr;
    if (!library) {
        ensureGlobalShareContext();
        library = dlopen("libvantolo_browser.so", RTLD_NOW | RTLD_LOCAL);
    }
    if (!library) {
        *error = QString::fromLocal8Bit(dlerror());
        return nullptr;
    }
    auto *create = reinterpret_cast<decltype(&VantoloCreateBrowserPane)>(dlsym(library, "VantoloCreateBrowserPane"));
    if (!create) {
        *error = QString::fromLocal8Bit(dlerror());
        return nullptr;
    }
    return std::unique_ptr<LoadedPane>(create(parent, &ftp));
}
