#pragma once

#include "core/settings/AppSettings.h"

#include <QList>
#include <QString>
#include <QStringList>

// The servers and transfer limits, read at start from the settings files
// over the build's values. Section [servidores]:
//
//   rbmc, igs, glonass            host or host:port (FTP), scheme://host[:port][/path], or a list
//                                 of these separated by ',' tried in order (one archive)
//   sp3-mirrors                   ftp://, ftps://, http:// or https:// base URLs separated by ';' (empty: none)
//   rbmc-mirrors                  the same, each an independent copy of the RBMC archive (empty: none)
//   netrc                         the file of HTTP(S) credentials (default Platform::DefaultNetrcFile())
//   max-connections-per-server    1 to 16
//   parallel-files                1 to 16 (never more than the cap above)
//   anonymous-password            any text without control characters
//   tls-obrigatorio               host names, separated by ',', (or *) reached only over TLS
//   connect-timeout               seconds, 1 to 600
//   stall-timeout                 seconds, 1 to 3600
//
// The window keeps its remembered choices in other sections of the user's
// file.

inline const QString ServersSection = QStringLiteral("servidores");

// A value that could not be used; the value before it stays (but see stopsRuns).
struct SettingsProblem {
    enum class Kind { Unreadable, UnknownKey, BadValue };
    Kind kind = Kind::BadValue;
    QString file;
    QString key;
    QString value;
    QString reason;     // what is wrong, in Portuguese
    QString kept;       // the value kept instead
    // A server the user named could not be used: nothing may be fetched
    // (from the default in its place) until the file is mended.
    bool stopsRuns = false;
};

// The problems that keep every run from starting.
bool SettingsStopRuns(const QList<SettingsProblem> &problems);

struct LoadedSettings {
    AppSettings settings;
    QList<SettingsProblem> problems;
};

// $XDG_CONFIG_HOME/Vantolo/Vantolo.conf (~/.config/Vantolo/Vantolo.conf);
// %APPDATA%\Vantolo\Vantolo.conf on Windows.
QString UserConfigFile();
// The system-wide files ($XDG_CONFIG_DIRS, /etc/xdg by default; on Windows
// %PROGRAMDATA%), least important first, then the user's: later files
// override earlier ones.
QStringList ConfigFiles();

// Reads the files in order over `base` (the build's values by default).
LoadedSettings LoadSettings(const QStringList &files, const AppSettings &base = AppSettings::fromBuild());

// One line for the user: file, key, value, what is wrong and what is kept.
QString DescribeSettingsProblem(const SettingsProblem &problem);
