#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <optional>

// The credentials of a netrc file (the form curl, wget and ftp read):
// "machine HOST login USER password SECRET" entries. A "default" entry
// names no host, so it is never sent anywhere. Read into memory once;
// never written or shown.
class NetrcFile {
public:
    struct Login {
        QByteArray user;
        QByteArray password;
    };

    // The user's ~/.netrc (on Windows, where libcurl would look for it).
    static QString defaultPath();

    NetrcFile() = default;
    // Reads path; a missing or unreadable file gives no credentials.
    explicit NetrcFile(const QString &path);

    // The login named for host (its name, case aside).
    std::optional<Login> loginFor(const QString &host) const;

    // Reads the text of a netrc file.
    static NetrcFile fromText(const QByteArray &text);

private:
    QHash<QString, Login> m_machines;
};
