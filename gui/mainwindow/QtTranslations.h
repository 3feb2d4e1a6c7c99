#pragma once

class QLocale;

// Qt's own texts (standard buttons, file dialogs, the context menus of text
// fields) in Portuguese when the locale is Portuguese, from the catalogs
// installed with Qt. True when a catalog was installed.
bool InstallQtTranslations(const QLocale &locale);
