#include "gui/browser/PaneModule.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QOpenGLContext>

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

// Where the library may be, in turn: the build folder's copy for the
// program of the build folder; the library folder beside the installed
// program; or the copy a program that links the library has loaded already.
QStringList libraryCandidates()
{
    const QString programDir = QCoreApplication::applicationDirPath();
    QStringList candidates;
    if (QFileInfo(programDir) == QFileInfo(QStringLiteral(VANTOLO_PANE_BUILT_PROGRAM_DIR)))
        candidates << QStringLiteral(VANTOLO_PANE_BUILT_LIBRARY);
    const QString installed = QDir(programDir).filePath(QStringLiteral(VANTOLO_PANE_INSTALLED_DIR "/" VANTOLO_PANE_LIBRARY_FILE));
    if (QFileInfo::exists(installed))
        candidates << QDir::cleanPath(installed);
    candidates << QStringLiteral(VANTOLO_PANE_LIBRARY_FILE);
    return candidates;
}

} // namespace

std::unique_ptr<LoadedPane> CreateBrowserPane(QWidget *parent, TransferService &ftp, QString *error)
{
    // Never unloaded: its objects live as long as the window.
    static QLibrary *library = nullptr;
    if (!library) {
        ensureGlobalShareContext();
        QString reasons;
        for (const QString &candidate : libraryCandidates()) {
            auto *attempt = new QLibrary(candidate);
            attempt->setLoadHints(QLibrary::ResolveAllSymbolsHint);
            if (attempt->load()) {
                library = attempt;
                break;
            }
            if (reasons.isEmpty())
                reasons = attempt->errorString();   // the most particular place's
            delete attempt;
        }
        if (!library) {
            *error = reasons;
            return nullptr;
        }
    }
    auto *create = reinterpret_cast<decltype(&VantoloCreateBrowserPane)>(library->resolve("VantoloCreateBrowserPane"));
    if (!create) {
        *error = library->errorString();
        return nullptr;
    }
    return std::unique_ptr<LoadedPane>(create(parent, &ftp));
}
