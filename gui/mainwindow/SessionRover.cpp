// The Sessão tab's "Arquivo do rover…": the rover's own observation file
// gives the session's point, span, data and interval.
#include "gui/mainwindow/SessionTab.h"

#include "core/session/RoverFile.h"
#include "core/stations/Geodesy.h"
#include "gui/mainwindow/AppError.h"
#include "gui/mainwindow/TypedDate.h"
#include "gui/mainwindow/WidgetPlacement.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTimeZone>

#include <cmath>

// Needs SessionCoverageList to exist, since the label takes its place: a list at top 276 and
// height 52 becomes one at 296 and 32, with the label in the 18 pixels from 276.
void SessionTab::createRoverControls(QWidget *page)
{
    SessionRoverButton = placed(new QPushButton(QStringLiteral("Arquivo do rover…"), page), "SessionRoverButton", 142,
                                246, 139, 25);
    SessionRoverButton->setToolTip(QStringLiteral(
        "Lê o arquivo de observação do rover (RINEX 2, 3 ou 4, Hatanaka, .gz, .Z ou zip) e preenche\n"
        "o ponto, o início, o fim, os dados e o intervalo da sessão"));
    // The rover's name takes a line above the coverage list, which grows
    // down from its top as the window does.
    const QRect list = SessionCoverageList->geometry();
    SessionRoverLabel = placed(new QLabel(page), "SessionRoverLabel", list.left(), list.top(), list.width(), 18);
    SessionCoverageList->setGeometry(list.adjusted(0, 20, 0, 0));
}

// Cancelling the file dialog changes nothing. A refusal is thrown as AppError, for the RunHandler
// that wraps the click.
void SessionTab::SessionRoverButtonClick()
{
    const QString path = QFileDialog::getOpenFileName(
        m_host.window, QStringLiteral("Arquivo de observação do rover"), SessionFolderEdit->text(),
        QStringLiteral("Observações RINEX (*.??o *.??d *.rnx *.crx *.obs *.gz *.Z *.zip *.bz2 *.??O *.??D *.RNX *.CRX);;"
                       "Todos os arquivos (*)"));
    if (path.isEmpty())
        return;
    if (const QString error = loadRoverFile(path); !error.isEmpty())
        throw AppError(error);
}

// Returns an empty string on success, else the message to show. Both refusals come before the
// first field is changed, so a file that is refused leaves the tab as it was.
QString SessionTab::loadRoverFile(const QString &path)
{
    const RoverFile rover = ReadRoverFile(path);
    const QString name = QFileInfo(path).fileName();
    if (!rover.ok())
        return QStringLiteral("%1: %2").arg(name, rover.reason);
    // A file without a position is still accepted when a point has been typed; that point is then
    // kept.
    if (!rover.hasPosition && SessionPointEdit->text().trimmed().isEmpty())
        return QStringLiteral("%1: o arquivo não diz a posição aproximada (APPROX POSITION XYZ); digite o ponto e leia o arquivo de novo")
            .arg(name);
    // An unknown zone is replaced by UTC in the combo as well, so that the times written below are
    // in the zone the tab shows.
    QTimeZone zone = SessionZone(SessionZoneCombo->currentText());
    if (!zone.isValid()) {
        zone = QTimeZone::utc();
        SessionZoneCombo->setCurrentText(QStringLiteral("UTC"));
    }
    // The tab shows whole minutes: the span rounded outwards, in UTC.
    const QDateTime firstUtc = UtcOfGpsTime(rover.first);
    const QDateTime lastUtc = UtcOfGpsTime(rover.last);
    // Both ends are first cut to the minute, then the end is raised if that lost something:
    // 09:10:30 to 10:20:15 becomes 09:10 to 10:21, while an end at exactly 10:20:00 stays.
    QDateTime start = firstUtc.addSecs(-(firstUtc.time().second())).addMSecs(-firstUtc.time().msec());
    QDateTime end = lastUtc.addSecs(-(lastUtc.time().second())).addMSecs(-lastUtc.time().msec());
    if (end < lastUtc)
        end = end.addSecs(60);
    // A file with one epoch on a whole minute would give an empty session, so it gets one minute.
    if (end <= start)
        end = start.addSecs(60);
    const QDateTime startHere = start.toTimeZone(zone);
    const QDateTime endHere = end.toTimeZone(zone);
    // setText() does not emit textEdited, so the typed flags have to be set by hand just below.
    SessionStartEdit->setText(TypedDateTimeText(startHere.date(), startHere.time()));
    SessionEndEdit->setText(TypedDateTimeText(endHere.date(), endHere.time()));
    // The rover's times are the user's own: they no longer follow the first tab.
    m_startTyped = m_endTyped = true;
    if (rover.hasPosition)
        SessionPointEdit->setText(FormatPoint(rover.point));
    // Below 15 s the 1 s files; else the day files as chosen.
    const bool oneSecond = rover.intervalSeconds > 0 && rover.intervalSeconds < 15;
    // The 1 s files are the last entry of the rate list. A slower file moves the list only when it
    // stands on that entry, so a choice between the two 15 s entries is kept.
    if (oneSecond)
        SessionRateCombo->setCurrentIndex(SessionRateCombo->count() - 1);
    else if (SessionRateCombo->currentIndex() == SessionRateCombo->count() - 1)
        SessionRateCombo->setCurrentIndex(0);
    const int nominal = oneSecond ? 1 : 15;
    const double interval = rover.intervalSeconds;
    // Only a whole interval that is coarser than the files, falls on their epochs and divides the
    // day is used: with 15 s files 30 stays 30, while 15, 40 or 0 give 0, which the spin box shows
    // as "dos arquivos". Testing interval > nominal first also keeps zero out of the remainders.
    const bool multiple = interval > nominal && interval == std::floor(interval) && qint64(interval) % nominal == 0
        && 86400 % qint64(interval) == 0;
    SessionIntervalSpin->setValue(multiple ? int(interval) : 0);
    // One short line; its epochs in GPS time and the session in the tip.
    const QString gpsFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");
    // A whole interval is written plainly, such as 30; a fraction gets three decimals, such as
    // 0.100.
    SessionRoverLabel->setText(QStringLiteral("Rover %1%2, %3 épocas a %4 s")
                                   .arg(name, rover.marker.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(rover.marker))
                                   .arg(rover.epochs)
                                   .arg(interval == std::floor(interval) ? QString::number(qint64(interval))
                                                                         : QString::number(interval, 'f', 3)));
    SessionRoverLabel->setToolTip(QStringLiteral("%1\nÉpocas: %2 a %3 GPS\nSessão: %4\nReceptor: %5\nAntena: %6")
                                      .arg(path, rover.first.toString(gpsFormat), rover.last.toString(gpsFormat),
                                           SessionSpanText(start, end, zone),
                                           rover.receiver.isEmpty() ? QStringLiteral("?") : rover.receiver,
                                           rover.antenna.isEmpty() ? QStringLiteral("?") : rover.antenna));
    return {};
}
