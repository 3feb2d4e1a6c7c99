#pragma once

#include <QString>
#include <QStringList>

#include <cstdio>

// Standard output and error of vantolo-get. Off a terminal, standard output
// carries only event lines, one per line, flushed at once for the scripts
// that read them. On a terminal, progress bars stay under the lines and are
// redrawn in place.
class Console {
public:
    Console(std::FILE *out, std::FILE *err, bool terminal, int width = 80);

    // Standard output is a terminal that can redraw a line.
    static bool outputIsTerminal();
    static int terminalWidth();

    bool isTerminal() const { return m_terminal; }
    int width() const { return m_width; }

    void line(const QString &text);
    void progress(const QStringList &lines);   // terminal only: replaces the bars
    void endProgress();                        // terminal only: removes the bars
    void error(const QString &text);           // a line on standard error

private:
    void eraseBars();
    void drawBars();

    std::FILE *m_out;
    std::FILE *m_err;
    bool m_terminal;
    int m_width;
    QStringList m_bars;
    int m_barsShown = 0;
};
