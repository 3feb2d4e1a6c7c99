#include "core/settings/AppSettings.h"

#include "BuildSettings.h"

AppSettings AppSettings::fromBuild()
{
    AppSettings settings;
    settings.rbmcHost = QStringLiteral(VANTOLO_RBMC_HOST);
    settings.igsHost = QStringLiteral(VANTOLO_IGS_HOST);
    settings.glonassHost = QStringLiteral(VANTOLO_GLONASS_HOST);
    settings.siteUrl = QStringLiteral(VANTOLO_SITE_URL);
    for (const QString &mirror : QStringLiteral(VANTOLO_SP3_MIRRORS).split(u';', Qt::SkipEmptyParts)) {
        const QString trimmed = mirror.trimmed();
        if (!trimmed.isEmpty())
            settings.sp3Mirrors << (trimmed.endsWith(u'/') ? trimmed : trimmed + u'/');
    }
    settings.fetch.maxConnectionsPerServer = qMax(1, VANTOLO_MAX_CONNECTIONS_PER_SERVER);
    settings.fetch.parallelFiles = qMax(1, VANTOLO_PARALLEL_FILES);
    settings.fetch.anonymousPassword = QStringLiteral(VANTOLO_ANONYMOUS_PASSWORD);
    return settings;
}

QStringList SourceBases(const QString &setting)
{
    QStringList bases;
    for (const QString &part : setting.split(u',', Qt::SkipEmptyParts)) {
        QString base = part.trimmed();
        if (base.isEmpty())
            continue;
        if (!base.contains(QStringLiteral("://")))
            base.prepend(QStringLiteral("ftp://"));
        while (base.endsWith(u'/'))
            base.chop(1);
        bases << base;
    }
    return bases;
}
