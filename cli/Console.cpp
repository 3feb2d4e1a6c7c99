/*
 * Writes event lines and errors while a block of progress bars stays below the lines. m_bars holds
 * the bars wanted and m_barsShown how many are on screen: line and progress erase, write and draw
 * again, while error drops the bars.
 */
#include "cli/Console.h"

#include "core/platform/Platform.h"

Console::Console(std::FILE *out, std::FILE *err, bool terminal, int width)
    : m_out(out)
    , m_err(err)
    , m_terminal(terminal)
    , m_width(width)
{
}

bool Console::outputIsTerminal()
{
    return Platform::IsTerminal(stdout);
}

int Console::terminalWidth()
{
    return Platform::TerminalWidth(stdout);
}

void Console::line(const QString &text)
{
    eraseBars();
    std::fputs(text.toUtf8().constData(), m_out);
    std::fputc('\n', m_out);
    drawBars();
    std::fflush(m_out);
}

void Console::progress(const QStringList &lines)
{
    if (!m_terminal)
        return;
    eraseBars();
    m_bars = lines;
    drawBars();
    std::fflush(m_out);
}

void Console::endProgress()
{
    eraseBars();
    m_bars.clear();
    std::fflush(m_out);
}

void Console::error(const QString &text)
{
    // Clears the bars and flushes them away first, so the error does not land on a bar's line.
    endProgress();
    std::fputs(text.toUtf8().constData(), m_err);
    std::fputc('\n', m_err);
    std::fflush(m_err);
}

// Leaves the cursor at the start of the first bar's line.
void Console::eraseBars()
{
    // For three bars: clear, up, clear, up, clear. A further move up would leave the block.
    for (int i = 0; i < m_barsShown; ++i) {
        std::fputs("\r\033[2K", m_out);
        if (i + 1 < m_barsShown)
            std::fputs("\033[1A", m_out);
    }
    m_barsShown = 0;
}

void Console::drawBars()
{
    if (!m_terminal || m_bars.isEmpty())
        return;
    // Without a newline after the last bar, the cursor stays on the bars.
    std::fputs(m_bars.join(u'\n').toUtf8().constData(), m_out);
    m_barsShown = int(m_bars.size());
}
