#include "cli/SessionCommand.h"

#include "core/downloads/DownloadJob.h"
#include "core/products/ProductTable.h"
#include "core/session/RinexSplice.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <cstdio>

namespace {

QString EpochText(const QDateTime &time)
{
    return time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// The decoded observation file of a station's day, as unpacking leaves the
// product's file: "….crx.gz" gives "….rnx"; the zip "alar2451.zip" holds
// the Hatanaka file "alar2451.16d", unpacked as "alar2451.16o".
QString DayObservationFile(const GetCommand &session, const QString &station, const QDate &day)
{
    const ProductFields fields = ProductFields::ofDate(day).forStation(station);
    QString name = ProductFileName(session.rinex3 ? ProductId::RbmcDailyRinex3 : ProductId::RbmcDaily, fields);
    if (session.rinex3)
        name.replace(QStringLiteral(".crx.gz"), QStringLiteral(".rnx"));
    else
        name.replace(QStringLiteral(".zip"), u'.' + fields.year.right(2) + u'o');
    return session.destination + u'/' + name;
}

void Print(std::FILE *stream, const QString &text)
{
    std::fputs(text.toUtf8().constData(), stream);
    std::fflush(stream);
}

} // namespace

QList<QDate> SessionDays(const GetCommand &session)
{
    QList<QDate> days;
    for (QDate day = GpsTimeOf(session.sessionStart).date(); day <= GpsTimeOf(session.sessionEnd).date();
         day = day.addDays(1))
        days << day;
    return days;
}

GetCommand SessionDownload(const GetCommand &session)
{
    GetCommand download = session;
    download.action = GetCommand::Action::Rbmc;
    download.unpack = true;
    download.days = SessionDays(session);
    return download;
}

QString SessionFileName(const QString &station, const QDateTime &startUtc, const QDateTime &endUtc, bool rinex3,
                        int intervalSeconds)
{
    const QDateTime start = startUtc.toUTC();
    if (!rinex3) {
        return station.toLower() + QStringLiteral("%1").arg(start.date().dayOfYear(), 3, 10, QLatin1Char('0'))
            + QChar(u'a' + start.time().hour()) + u'.' + QString::number(start.date().year() % 100).rightJustified(2, u'0')
            + u'o';
    }
    const qint64 minutes = (start.secsTo(endUtc) + 59) / 60;
    QString length;
    if (minutes < 60)
        length = QStringLiteral("%1M").arg(minutes, 2, 10, QLatin1Char('0'));
    else if (minutes < 24 * 60)
        length = QStringLiteral("%1H").arg((minutes + 59) / 60, 2, 10, QLatin1Char('0'));
    else
        length = QStringLiteral("%1D").arg((minutes + 24 * 60 - 1) / (24 * 60), 2, 10, QLatin1Char('0'));
    const int interval = intervalSeconds > 0 ? intervalSeconds : 15;
    const QString rate = interval < 60 ? QStringLiteral("%1S").arg(interval, 2, 10, QLatin1Char('0'))
                                       : QStringLiteral("%1M").arg(interval / 60, 2, 10, QLatin1Char('0'));
    return station.toUpper() + QStringLiteral("00BRA_R_") + start.toString(QStringLiteral("yyyy"))
        + QStringLiteral("%1").arg(start.date().dayOfYear(), 3, 10, QLatin1Char('0')) + start.toString(QStringLiteral("HHmm"))
        + u'_' + length + u'_' + rate + QStringLiteral("_MO.rnx");
}

int SpliceSessions(const GetCommand &session)
{
    const QList<QDate> days = SessionDays(session);
    QJsonArray array;
    bool allCovered = true;
    for (const QString &station : session.stations) {
        SpliceRequest request;
        QStringList missing;
        for (const QDate &day : days) {
            const QString file = DayObservationFile(session, station, day);
            if (QFileInfo(file).isFile())
                request.sources << file;
            else
                missing << day.toString(Qt::ISODate);
        }
        request.start = GpsTimeOf(session.sessionStart);
        request.end = GpsTimeOf(session.sessionEnd);
        request.intervalSeconds = session.intervalSeconds;
        request.outputPath = session.destination + u'/'
            + SessionFileName(station, session.sessionStart, session.sessionEnd, session.rinex3, session.intervalSeconds);
        SpliceResult result;
        if (!missing.isEmpty())
            result.error = QStringLiteral("sem o arquivo do dia %1").arg(missing.join(QStringLiteral(", ")));
        else
            result = SpliceObservations(request);
        // The name gives the rate of the epochs written: the files' own (30 s, say)
        // when no interval was asked for.
        const int rate = int(std::lround(result.interval));
        if (result.ok() && session.rinex3 && session.intervalSeconds <= 0 && rate > 0 && rate != 15) {
            const QString named = session.destination + u'/'
                + SessionFileName(station, session.sessionStart, session.sessionEnd, true, rate);
            QFile::remove(named);
            if (QFile::rename(request.outputPath, named))
                request.outputPath = named;
        }
        const bool covered = result.coversSession();
        allCovered = allCovered && covered;
        QJsonArray gaps;
        QStringList gapTexts;
        for (const auto &[from, to] : result.gaps) {
            gaps.append(QJsonArray{EpochText(from), EpochText(to)});
            gapTexts << EpochText(from) + QStringLiteral(" a ") + EpochText(to);
        }
        const QString file = result.ok() ? QFileInfo(request.outputPath).fileName() : QString();
        if (session.json) {
            array.append(QJsonObject{
                {QStringLiteral("codigo"), station},
                {QStringLiteral("arquivo"), result.ok() ? QJsonValue(file) : QJsonValue()},
                {QStringLiteral("primeira_epoca"), result.first.isValid() ? QJsonValue(EpochText(result.first)) : QJsonValue()},
                {QStringLiteral("ultima_epoca"), result.last.isValid() ? QJsonValue(EpochText(result.last)) : QJsonValue()},
                {QStringLiteral("epocas"), result.epochs},
                {QStringLiteral("epocas_esperadas"), result.expected},
                {QStringLiteral("lacunas"), gaps},
                {QStringLiteral("cobre_sessao"), covered},
                {QStringLiteral("distancia_km"), session.stationKm.contains(station)
                                                     ? QJsonValue(std::round(session.stationKm.value(station) * 1000.0) / 1000.0)
                                                     : QJsonValue()},
                {QStringLiteral("avisos"), QJsonArray::fromStringList(result.ok() ? result.warnings
                                                                                    : QStringList{result.error})},
            });
            continue;
        }
        QString line;
        if (!result.ok()) {
            line = QStringLiteral("%1: sessão não gravada: %2").arg(station, result.error);
        } else {
            line = QStringLiteral("%1: %2 — %3 de %4 épocas, de %5 a %6 (tempo GPS); %7")
                       .arg(station, file)
                       .arg(result.epochs)
                       .arg(result.expected)
                       .arg(EpochText(result.first), EpochText(result.last),
                            covered ? QStringLiteral("cobre a sessão") : QStringLiteral("não cobre a sessão"));
            if (!gapTexts.isEmpty())
                line += QStringLiteral("; lacunas: ") + gapTexts.join(QStringLiteral(", "));
            for (const QString &warning : std::as_const(result.warnings))
                line += QStringLiteral("; atenção: ") + warning;
        }
        Print(stdout, line + u'\n');
    }
    if (session.json)
        Print(stdout, QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact)) + u'\n');
    return allCovered ? 0 : 1;
}
