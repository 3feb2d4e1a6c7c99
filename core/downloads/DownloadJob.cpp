#include "core/downloads/DownloadJob.h"

#include "core/calendar/GnssCalendar.h"

#include <QRegularExpression>

namespace {

const QString RbmcRoot = QStringLiteral("/informacoes_sobre_posicionamento_geodesico/rbmc/");

QString ftpUrl(const QString &host, const QString &path)
{
    return QStringLiteral("ftp://") + host + path;
}

QString IgsWeekFolder(const AppSettings &settings, const QString &weekText)
{
    return ftpUrl(settings.igsHost, QStringLiteral("/igscb/product/") + weekText + u'/');
}

// The names the layout gives the three maps, in list order.
QString MapFileName(int index)
{
    static const QString names[] = {
        QStringLiteral("RBMC_2016.kmz"),
        QStringLiteral("RBMC_2016.pdf"),
        QStringLiteral("RBMC_2016.png"),
    };
    return index >= 0 && index < 3 ? names[index] : QString();
}

} // namespace

const QStringList &MapItems()
{
    static const QStringList items{QStringLiteral("Localização (KMZ)"), QStringLiteral("Localização (PDF)"),
                                   QStringLiteral("Localização (PNG)")};
    return items;
}

const QStringList &Sp3Products()
{
    static const QStringList products{QStringLiteral("igs"), QStringLiteral("igr"), QStringLiteral("igu"),
                                      QStringLiteral("igl")};
    return products;
}

QString DownloadJob::urlFor(int index, const QString &name) const
{
    if (urlOverride) {
        const QString other = urlOverride(index, name);
        if (!other.isEmpty())
            return other;
    }
    return folderUrl + name;
}

QString DownloadJob::folderFor(int index) const
{
    const QString below = itemFolder ? itemFolder(index) : QString();
    return below.isEmpty() ? destinationFolder : destinationFolder + u'/' + below;
}

QString DownloadJob::localPathFor(int index, const QString &name) const
{
    return folderFor(index) + u'/' + name;
}

QString PadDayOfYear(const QString &dayFieldText)
{
    // The field may hold blanks or a mask's fill characters around the digits.
    QString digits;
    for (const QChar c : dayFieldText) {
        if (c >= u'0' && c <= u'9')
            digits += c;
    }
    if (digits.size() == 1 || digits.size() == 2)
        return digits.rightJustified(3, u'0');
    return digits;
}

DownloadJob DailyFilesJob(const AppSettings &settings, const QString &yearText, const QString &dayText)
{
    const QString day = PadDayOfYear(dayText);
    DownloadJob job;
    job.folderUrl = ftpUrl(settings.rbmcHost, RbmcRoot + QStringLiteral("dados/") + yearText + u'/' + day + u'/');
    job.fileName = [day](int, const QString &itemText) -> QString {
        return itemText + day + QStringLiteral("1.zip");
    };
    return job;
}

QString Rinex3DailyName(const QString &station, const QString &yearText, const QString &paddedDay)
{
    return station.toUpper() + QStringLiteral("00BRA_R_") + yearText + paddedDay
        + QStringLiteral("0000_01D_15S_MO.crx.gz");
}

DownloadJob DailyRinex3Job(const AppSettings &settings, const QString &yearText, const QString &dayText)
{
    const QString day = PadDayOfYear(dayText);
    DownloadJob job;
    job.folderUrl =
        ftpUrl(settings.rbmcHost, RbmcRoot + QStringLiteral("dados_RINEX3/") + yearText + u'/' + day + u'/');
    job.fileName = [yearText, day](int, const QString &itemText) { return Rinex3DailyName(itemText, yearText, day); };
    job.missingReason = QStringLiteral("sem arquivo RINEX 3 neste dia");
    return job;
}

DownloadJob DescriptionsJob(const AppSettings &settings)
{
    DownloadJob job;
    job.folderUrl = ftpUrl(settings.rbmcHost, RbmcRoot + QStringLiteral("relatorio/"));
    job.fileName = [](int, const QString &itemText) -> QString {
        return QStringLiteral("Descritivo_") + itemText + QStringLiteral(".pdf");
    };
    return job;
}

namespace {

// The newest "RBMC_YYYY.<extension>" of a listing, by the year in its name,
// whatever the case of the name.
QString NewestMap(const QString &extension, const QList<FtpEntry> &entries)
{
    const QRegularExpression pattern(QStringLiteral("^rbmc_(\\d{4})\\.") + QRegularExpression::escape(extension) + u'$',
                                     QRegularExpression::CaseInsensitiveOption);
    QString newest;
    int newestYear = -1;
    for (const FtpEntry &entry : entries) {
        if (entry.isDirectory)
            continue;
        const QRegularExpressionMatch match = pattern.match(entry.name);
        if (match.hasMatch() && match.captured(1).toInt() > newestYear) {
            newestYear = match.captured(1).toInt();
            newest = entry.name;
        }
    }
    return newest;
}

} // namespace

DownloadJob MapsJob(const AppSettings &settings)
{
    DownloadJob job;
    job.folderUrl = ftpUrl(settings.rbmcHost, RbmcRoot + QStringLiteral("cartogramas/"));
    // The 2016 maps are superseded; newer editions sit in the same folder.
    job.editionsFolderUrl = job.folderUrl;
    job.newestEdition = [](int index, const QList<FtpEntry> &entries) -> QString {
        const QString name = MapFileName(index);
        return name.isEmpty() ? QString() : NewestMap(name.section(u'.', -1), entries);
    };
    job.fileName = [](int index, const QString &) { return MapFileName(index); };
    return job;
}

DownloadJob Sp3Job(const AppSettings &settings, const QString &gpsWeekText,
                   const QString &gpsWeekDayNumberText)
{
    DownloadJob job;
    job.folderUrl = IgsWeekFolder(settings, gpsWeekText);
    job.fileName = [gpsWeekDayNumberText](int, const QString &itemText) -> QString {
        return itemText + gpsWeekDayNumberText + QStringLiteral(".sp3.Z");
    };
    // The GLONASS product (fourth item) lives on another server.
    const QString glonassFolder = ftpUrl(settings.glonassHost, QStringLiteral("/glonass/products/") + gpsWeekText + u'/');
    job.urlOverride = [glonassFolder](int index, const QString &fileName) -> QString {
        return index == 3 ? glonassFolder + fileName : QString();
    };
    // The week day number is the week followed by the day.
    bool weekOk = false;
    bool dayOk = false;
    const int week = gpsWeekText.toInt(&weekOk);
    const int day = gpsWeekDayNumberText.right(1).toInt(&dayOk);
    if (weekOk && dayOk && week >= 0 && day >= 0 && day <= 6 && gpsWeekDayNumberText == gpsWeekText + QString::number(day)) {
        // igs, igr and igu; igl keeps its own server.
        job.otherSources = [settings, week, day](int index, const QString &) -> QList<FileSource> {
            return index >= 0 && index < 3 ? Sp3OtherSources(settings, Sp3Products().at(index), week, day)
                                           : QList<FileSource>();
        };
    }
    return job;
}

QList<FileSource> Sp3OtherSources(const AppSettings &settings, const QString &product, int week, int day)
{
    // Long product names start with GPS week 2238 (27 November 2022).
    constexpr int FirstLongNameWeek = 2238;
    static const QStringList UltraRapidHours{QStringLiteral("18"), QStringLiteral("12"), QStringLiteral("06"),
                                             QStringLiteral("00")};
    const QString weekText = QString::number(week);
    const QString weekDay = weekText + QString::number(day);
    const bool ultraRapid = product == u"igu";

    QList<FileSource> sources;
    const auto add = [&sources](const QString &folder, const QString &name) { sources.append({folder + name, name}); };
    // The ultra-rapid product is published four times a day, each issue with its hour.
    const auto addShortUltraRapid = [&](const QString &folder) {
        for (const QString &hour : UltraRapidHours)
            add(folder, product + weekDay + u'_' + hour + QStringLiteral(".sp3.Z"));
    };
    if (ultraRapid)
        addShortUltraRapid(IgsWeekFolder(settings, weekText));
    const QDate date = DateOfGpsWeekDay(GpsWeekDay{week, day});
    const QString yearDay = QString::number(date.year()) + QString::number(date.dayOfYear()).rightJustified(3, u'0');
    const QString longKind = product == u"igs" ? QStringLiteral("FIN") : product == u"igr" ? QStringLiteral("RAP")
                                                                                           : QStringLiteral("ULT");
    for (const QString &mirror : settings.sp3Mirrors) {
        const QString folder = mirror + weekText + u'/';
        if (week < FirstLongNameWeek) {
            if (ultraRapid)
                addShortUltraRapid(folder);
            else
                add(folder, product + weekDay + QStringLiteral(".sp3.Z"));
        } else if (ultraRapid) {
            for (const QString &hour : UltraRapidHours)
                add(folder, QStringLiteral("IGS0OPSULT_") + yearDay + hour + QStringLiteral("00_02D_15M_ORB.SP3.gz"));
        } else {
            add(folder, QStringLiteral("IGS0OPS") + longKind + u'_' + yearDay + QStringLiteral("0000_01D_15M_ORB.SP3.gz"));
        }
    }
    return sources;
}
