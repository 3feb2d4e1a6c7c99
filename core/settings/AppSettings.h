#pragma once

#include "core/ftp/FetchOptions.h"

#include <QString>

// Everything the window needs to know about the outside world. The program
// uses the compiled-in values; tests point a real window at local servers.
struct AppSettings {
    QString rbmcHost;      // may carry a port: "127.0.0.1:2121"
    QString igsHost;
    QString glonassHost;
    QString siteUrl;
    FetchOptions fetch;

    static AppSettings fromBuild();
};
