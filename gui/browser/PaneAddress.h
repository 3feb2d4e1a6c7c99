#pragma once

#include "gui/browser/PaneModule.h"

#include <QString>
#include <QUrl>

// The address a text typed into the address field stands for, as a
// browser's address bar reads it: blanks around it are not part of it, and
// characters a URL cannot hold (a blank inside) are encoded.
QUrl ParsePaneAddress(const QString &text);

// Why the pane refuses a text; none when it takes it. Both panes refuse the
// same texts with the same words.
PaneAnswer PaneRefusalFor(const QString &text);

// The pane's refusal to go back with nothing behind.
PaneRefusal NoPreviousPage();
