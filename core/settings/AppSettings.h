#pragma once

#include "core/transfer/FetchOptions.h"

#include <QString>
#include <QStringList>

// Everything the window needs to know about the outside world. The program
// uses the compiled-in values; tests point a real window at local servers.
struct AppSettings {
    // An archive's sources, as the setting gives them: a host ("host" or
    // "host:port", reached by FTP), an address with its scheme and perhaps
    // a path under which the archive's tree lies ("https://geoftp.ibge.gov.br",
    // "https://mirror.example.org/pub/ibge"), or a list of these separated
    // by "," tried in order (see SourceBases): one archive reached in
    // several ways.
    QString rbmcHost;
    QString igsHost;
    QString glonassHost;
    QString siteUrl;
    // Base URLs (ending in "/"; ftp, ftps, http or https) under which SP3
    // archives keep their WWWW/ folders, tried in order after the IGS host.
    QStringList sp3Mirrors;
    // Base URLs (ending in "/") of independent copies of the RBMC archive,
    // each holding its tree (informacoes_sobre_posicionamento_geodesico/rbmc/)
    // below it, tried in order after the RBMC's own sources.
    QStringList rbmcMirrors;
    FetchOptions fetch;

    static AppSettings fromBuild();
};

// The base addresses of an archive setting, in the order to try them, each
// with its scheme ("ftp://" where the setting names a host alone) and
// without a trailing "/": "a, https://b" gives "ftp://a", "https://b".
QStringList SourceBases(const QString &setting);
