#pragma once

#include <QString>
#include <QUrl>

// Chromium has no FTP, so the browser pane shows ftp:// folders under a
// scheme of its own, served by FtpSchemeHandler.
inline constexpr char kFtpPaneScheme[] = "vantolo-ftp";

// ftp://host:port/path becomes vantolo-ftp://host:port/path; any other URL
// is returned as it is.
QUrl ToPaneUrl(const QUrl &url);

// The reverse: the ftp:// URL a pane URL stands for (other URLs unchanged).
QUrl FromPaneUrl(const QUrl &url);

// A folder address: the path is empty or ends in "/".
bool IsFolderUrl(const QUrl &url);

// The local name offered for saving the file at url: its last segment,
// read as UTF-8 or else Latin-1, never "." or ".." nor with a "/".
QString ProposedSaveName(const QUrl &url);
