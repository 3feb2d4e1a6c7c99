#include "core/downloads/DownloadJob.h"

namespace {

const QString RbmcRoot = QStringLiteral("/informacoes_sobre_posicionamento_geodesico/rbmc/");

QString ftpUrl(const QString &host, const QString &path)
{
    return QStringLiteral("ftp://") + host + path;
}

} // namespace

QString DownloadJob::urlFor(int index, const QString &name) const
{
    if (urlOverride) {
        const QString other = urlOverride(index, name);
        if (!other.isEmpty())
            return other;
    }
    return folderUrl + name;
}

QString DownloadJob::localPathFor(const QString &name) const
{
    return destinationFolder + u'/' + name;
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

DownloadJob DescriptionsJob(const AppSettings &settings)
{
    DownloadJob job;
    job.folderUrl = ftpUrl(settings.rbmcHost, RbmcRoot + QStringLiteral("relatorio/"));
    job.fileName = [](int, const QString &itemText) -> QString {
        return QStringLiteral("Descritivo_") + itemText + QStringLiteral(".pdf");
    };
    return job;
}

DownloadJob MapsJob(const AppSettings &settings)
{
    DownloadJob job;
    job.folderUrl = ftpUrl(settings.rbmcHost, RbmcRoot + QStringLiteral("cartogramas/"));
    job.fileName = [](int index, const QString &) -> QString {
        static const QString names[] = {
            QStringLiteral("RBMC_2016.kmz"),
            QStringLiteral("RBMC_2016.pdf"),
            QStringLiteral("RBMC_2016.png"),
        };
        return index >= 0 && index < 3 ? names[index] : QString();
    };
    return job;
}

DownloadJob Sp3Job(const AppSettings &settings, const QString &gpsWeekText,
                   const QString &gpsWeekDayNumberText)
{
    DownloadJob job;
    job.folderUrl = ftpUrl(settings.igsHost, QStringLiteral("/igscb/product/") + gpsWeekText + u'/');
    job.fileName = [gpsWeekDayNumberText](int, const QString &itemText) -> QString {
        return itemText + gpsWeekDayNumberText + QStringLiteral(".sp3.Z");
    };
    // The GLONASS product (fourth item) lives on another server.
    const QString glonassFolder = ftpUrl(settings.glonassHost, QStringLiteral("/glonass/products/") + gpsWeekText + u'/');
    job.urlOverride = [glonassFolder](int index, const QString &fileName) -> QString {
        return index == 3 ? glonassFolder + fileName : QString();
    };
    return job;
}
