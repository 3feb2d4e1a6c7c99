#include "gui/mainwindow/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

bool InstallQtTranslations(const QLocale &locale)
{
    if (locale.language() != QLocale::Portuguese)
        return false;
    auto *translator = new QTranslator(QCoreApplication::instance());
    // "qt" names the catalogs of every Qt module installed (qt_pt_BR.qm);
    // the locale's other forms (pt_PT, pt) are tried when one is missing.
    if (!translator->load(locale, QStringLiteral("qt"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}
