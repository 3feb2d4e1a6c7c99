#pragma once

#include "core/settings/AppSettings.h"

#include <QString>

// For the tests of the program: a "key = value" file that points the servers
// at this machine, so that the real program can run against a local FTP
// server. Every host must be a loopback address; anything else is refused,
// so such a file can never send a user's downloads to another server; the
// three hosts are required and the mirrors not named are dropped.
//
//   rbmc = 127.0.0.1:2121          igs = ...     glonass = ...
//   sp3-mirrors = ftp://127.0.0.1:2121/mirror/;ftp://[::1]:2122/other/
//   parallel-files = 2             connect-timeout = 5
//
// Returns why the file cannot be used, or an empty text once settings holds it.
QString ApplyLocalSettings(const QString &path, AppSettings *settings);
