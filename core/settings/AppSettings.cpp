/*
 * Fills the settings from the build's macros and splits an archive setting into the addresses to
 * try. Mirror entries come out ending in "/" and source entries without one, so code that puts a
 * path after them must know which of the two it holds. Neither splitter checks that an entry is a
 * usable address.
 */
#include "core/settings/AppSettings.h"

#include "BuildSettings.h"

namespace {

// A build's list of mirrors, separated by ";", each ending in "/".
QStringList MirrorBases(const QString &list)
{
    QStringList bases;
    for (const QString &mirror : list.split(u';', Qt::SkipEmptyParts)) {
        const QString trimmed = mirror.trimmed();
        if (!trimmed.isEmpty())
            bases << (trimmed.endsWith(u'/') ? trimmed : trimmed + u'/');
    }
    return bases;
}

} // namespace

AppSettings AppSettings::fromBuild()
{
    AppSettings settings;
    settings.rbmcHost = QStringLiteral(VANTOLO_RBMC_HOST);
    settings.igsHost = QStringLiteral(VANTOLO_IGS_HOST);
    settings.glonassHost = QStringLiteral(VANTOLO_GLONASS_HOST);
    settings.siteUrl = QStringLiteral(VANTOLO_SITE_URL);
    settings.sp3Mirrors = MirrorBases(QStringLiteral(VANTOLO_SP3_MIRRORS));
    settings.rbmcMirrors = MirrorBases(QStringLiteral(VANTOLO_RBMC_MIRRORS));
    // A build value of 0 or below becomes 1; the upper limit of 16 is checked only when a settings
    // file sets the number.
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
