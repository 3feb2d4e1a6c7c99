/*
 * Rewrites a listing page's HTML for QTextDocument and, once a document has read it, sets the size
 * of its headings. ForTextDocument works on strings alone and finds the table by its exact markup,
 * so the tags and line breaks of the pages must match the patterns here. SizeHeadings changes the
 * document itself, so it has to run after the page is set.
 */
#include "gui/browser/TextPages.h"

#include <QStringBuilder>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

using namespace Qt::StringLiterals;

namespace {

// The widths of the name, size and time columns, the same in every table.
const QString kColumnWidths[][2] = {
    {u"<td class=\"name\">"_s, u"<td class=\"name\" width=\"60%\">"_s},
    {u"<td class=\"size\">"_s, u"<td class=\"size\" width=\"15%\">"_s},
    {u"<td class=\"date\">"_s, u"<td class=\"date\" width=\"25%\">"_s},
};

QString SplitEntries(const QString &html, int rowsPerTable)
{
    const QString tableStart = u"<table id=\"entries\">"_s;
    const qsizetype table = html.indexOf(tableStart);
    const qsizetype bodyStart = table < 0 ? -1 : html.indexOf(u"<tbody>\n"_s, table);
    const qsizetype bodyEnd = bodyStart < 0 ? -1 : html.indexOf(u"</tbody>\n</table>"_s, bodyStart);
    // A page without the expected table markup goes on with no table cut.
    if (bodyEnd < 0)
        return html;
    // 8 is the length of "<tbody>\n", so this is where the first row starts.
    const qsizetype rowsStart = bodyStart + 8;
    const QString continuation = u"</tbody>\n</table>\n<table class=\"entries\" width=\"100%\"><tbody>\n"_s;
    QString rows;
    rows.reserve(bodyEnd - rowsStart + (bodyEnd - rowsStart) / 50);
    int count = 0;
    for (qsizetype at = rowsStart; at < bodyEnd; ++count) {
        qsizetype end = html.indexOf(u'\n', at);
        // Each line counts as one row. A last line without its newline is taken up to bodyEnd,
        // which also ends the loop.
        if (end < 0 || end >= bodyEnd)
            end = bodyEnd - 1;
        // With 5 rows and rowsPerTable 2, breaks come before rows 2 and 4 (counted from 0), giving
        // tables of 2, 2 and 1 rows. The page's own closing tags end the last one. rowsPerTable is
        // a divisor and must not be 0.
        if (count > 0 && count % rowsPerTable == 0)
            rows += continuation;
        QString row = html.mid(at, end + 1 - at);
        if (count % rowsPerTable == 0) {
            // The first row of each table sets its columns.
            for (const auto &[plain, sized] : kColumnWidths)
                row.replace(plain, sized);
        }
        rows += row;
        at = end + 1;
    }
    return html.left(table) % u"<table id=\"entries\" width=\"100%\">"_s
           % QStringView(html).mid(table + tableStart.size(), rowsStart - table - tableStart.size()) % rows
           % QStringView(html).mid(bodyEnd);
}

} // namespace

QString ForTextDocument(const QString &html, int rowsPerTable)
{
    QString page = SplitEntries(html, rowsPerTable);
    page.replace(u"tr:hover td { background: #eef3fa; }\n"_s, QString());
    return page;
}

void SizeHeadings(QTextDocument &document)
{
    QTextCursor cursor(&document);
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block.blockFormat().headingLevel() == 0)
            continue;
        // The pages' style: "h1 { font-size: 15px }".
        QTextCharFormat size;
        // Clears the relative size a heading gets from its level, so that the pixel size decides.
        size.setProperty(QTextFormat::FontSizeAdjustment, 0);
        size.setProperty(QTextFormat::FontPixelSize, 15);
        cursor.setPosition(block.position());
        // length() counts the block's separator too; one less keeps the selection inside the
        // heading.
        cursor.setPosition(block.position() + block.length() - 1, QTextCursor::KeepAnchor);
        cursor.mergeCharFormat(size);
    }
}
