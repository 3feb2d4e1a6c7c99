/*
 * Formats the state of a run as two lines of text with bars, and works out the rate and the time
 * left that they show. The caller feeds running byte totals to RateMeter, copies the rate into
 * RunFigures, asks EstimateSecondsLeft for the time, then calls ProgressLines. A value of -1 means
 * unknown all along this path: without a rate there is no estimate, and the line shows "--:--".
 */
#include "cli/ProgressText.h"

#include <QLocale>

#include <cmath>

namespace {

QString Size(qint64 bytes)
{
    return QLocale().formattedDataSize(bytes);
}

QString Bar(double fraction, int width)
{
    // width includes the two brackets. At width 12 and fraction 0.5, inner is 10 and filled is 5,
    // giving five "=", one ">" and four spaces.
    const int inner = qMax(1, width - 2);
    const int filled = int(std::floor(qBound(0.0, fraction, 1.0) * inner));
    QString bar = QString(filled, u'=');
    if (filled < inner)
        bar += (filled > 0 ? QStringLiteral(">") : QStringLiteral(" ")) + QString(inner - filled - 1, u' ');
    return u'[' + bar + u']';
}

// Text left of the bar, the bar filling what the right part leaves.
QString WithBar(const QString &left, double fraction, const QString &right, int width)
{
    // The 2 stands for the spaces on either side of the bar. With fewer than 7 columns left the
    // bar is dropped, and a line still too long loses its right end.
    const int room = width - int(left.size() + right.size()) - 2;
    QString line = left;
    if (room >= 7)
        line += u' ' + Bar(fraction, qMin(room, 32)) + u' ';
    else
        line += u' ';
    line += right;
    return line.left(width);
}

} // namespace

QStringList ProgressLines(const RunFigures &f, int width)
{
    width = qMax(20, width - 1);   // the last column would wrap on some terminals

    QString fileRight;
    double fileFraction = 0;
    if (f.fileTotal > 0) {
        fileFraction = double(f.fileReceived) / double(f.fileTotal);
        fileRight = QStringLiteral("%1% %2 de %3")
                        .arg(int(qBound(0.0, fileFraction, 1.0) * 100), 3)
                        .arg(Size(f.fileReceived), Size(f.fileTotal));
    } else {
        fileRight = Size(f.fileReceived);
    }
    // Long SP3 names keep what room the figures and a short bar leave.
    const int nameRoom = qMax(width / 3, width - int(fileRight.size()) - 12);
    // With width 79 and 20 characters of figures, nameRoom is 47: a longer name keeps 46
    // characters plus "~", which leaves 10 columns for the bar.
    QString name = f.fileName;
    if (name.size() > nameRoom)
        name = name.left(nameRoom - 1) + u'~';

    // Each file weighs the same whatever its size: 3 of 10 done and half of the fourth gives 0.35.
    // A run without files shows a full bar.
    const double runFraction = f.fileCount > 0
        ? (f.filesDone + (f.fileTotal > 0 ? qBound(0.0, fileFraction, 1.0) : 0.0)) / f.fileCount
        : 1.0;
    QString runRight = Size(f.received);
    if (f.bytesPerSecond >= 0)
        runRight += QStringLiteral("  %1/s").arg(Size(qint64(f.bytesPerSecond)));
    runRight += QStringLiteral("  faltam %1").arg(f.secondsLeft >= 0 ? DurationText(f.secondsLeft) : QStringLiteral("--:--"));

    return {WithBar(name, fileFraction, fileRight, width),
            WithBar(QStringLiteral("%1 de %2 arquivos").arg(f.filesDone).arg(f.fileCount), runFraction, runRight, width)};
}

QString DurationText(qint64 seconds)
{
    seconds = qMax<qint64>(0, seconds);
    const qint64 hours = seconds / 3600;
    const qint64 minutes = seconds / 60 % 60;
    const QString tail = QStringLiteral("%1").arg(seconds % 60, 2, 10, QLatin1Char('0'));
    if (hours > 0)
        return QStringLiteral("%1:%2:%3").arg(hours).arg(minutes, 2, 10, QLatin1Char('0')).arg(tail);
    return QStringLiteral("%1:%2").arg(minutes).arg(tail);
}

RateMeter::RateMeter()
{
    m_clock.start();
}

void RateMeter::add(qint64 totalBytes)
{
    constexpr qint64 WindowMs = 5000;
    const qint64 now = m_clock.elapsed();
    m_samples.append({now, totalBytes});
    // Drops the oldest sample only when the next one is also outside the window. With samples at
    // 0, 3, 6 and 9 s, the one at 0 goes and the one at 3 stays, so the span still reaches back
    // past 5 s.
    while (m_samples.size() > 2 && now - m_samples[1].first > WindowMs)
        m_samples.removeFirst();
}

double RateMeter::bytesPerSecond() const
{
    if (m_samples.size() < 2)
        return -1;
    const qint64 ms = m_samples.last().first - m_samples.first().first;
    if (ms < 1000)
        return -1;
    return double(m_samples.last().second - m_samples.first().second) * 1000.0 / double(ms);
}

qint64 EstimateSecondsLeft(const RunFigures &f)
{
    if (f.bytesPerSecond <= 0)
        return -1;
    const int after = qMax(0, f.fileCount - f.filesDone - 1);
    double average = -1;
    if (f.filesDone > 0)
        average = double(qMax<qint64>(0, f.received - f.fileReceived)) / f.filesDone;
    else if (f.fileTotal > 0)
        average = double(f.fileTotal);
    if (average < 0)
        return -1;
    // With 4 of 10 files done, 45 MB received, 5 of them from a current file of 20 MB, the average
    // is 40 / 4 = 10. Left are 15 + 5 * 10 = 65 MB, or 13 s at 5 MB/s.
    const double current = f.fileTotal >= 0 ? double(f.fileTotal) : average;
    const double left = qMax(0.0, current - double(f.fileReceived)) + after * average;
    return qint64(std::ceil(left / f.bytesPerSecond));
}
