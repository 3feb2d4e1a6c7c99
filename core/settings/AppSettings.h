#pragma once

#include "core/ftp/FetchOptions.h"

#include <QString>
#include <QStringList>

// Everything the window needs to know about the outside world. The program
// uses the compiled-in values; tests point a real window at local servers.
struct AppSettings {
    QString rbmcHost;      // may carry a port: "127.0.0.1:2121"
    QString igsHost;
    QString glonassHost;
    QString siteUrl;
    // Base URLs (ending in "/") under which SP3 archives keep their WWWW/
    // folders, tried in order after the IGS host.
    QStringList sp3Mirrors;
    FetchOptions fetch;

    static AppSettings fromBuild();
};
