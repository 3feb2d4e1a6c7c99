#pragma once

#include <QString>

class QTextDocument;

// The listing pages are written for a browser; the pane without an engine
// draws them with QTextDocument, which knows a part of HTML and CSS only,
// and lays out a table whole before it draws any of it.

// The page as QTextDocument should read it: the table of entries cut into
// tables of rowsPerTable rows with columns of fixed widths, so that the
// first rows show at once while the rest are laid out (5,000 rows in one
// table keep the window still for seconds); without the colour of the row
// under the mouse, which QTextDocument, knowing no :hover, would give every
// row. Runs on any thread.
QString ForTextDocument(const QString &html, int rowsPerTable);

// Headings in the size the pages' style gives them (QTextDocument keeps its
// own), on a document that has read a page.
void SizeHeadings(QTextDocument &document);
