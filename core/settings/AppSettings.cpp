#include "core/settings/AppSettings.h"

#include "BuildSettings.h"

AppSettings AppSettings::fromBuild()
{
    AppSettings settings;
    settings.rbmcHost = QStringLiteral(VANTOLO_RBMC_HOST);
    settings.igsHost = QStringLiteral(VANTOLO_IGS_HOST);
    settings.glonassHost = QStringLiteral(VANTOLO_GLONASS_HOST);
    settings.siteUrl = QStringLiteral(VANTOLO_SITE_URL);
    return settings;
}
