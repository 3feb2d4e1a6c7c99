#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <optional>

// The credentials of a netrc file (the form curl, wget and ftp read):
// "machine HOST login USER password SECRET" entries. A "default" entry
// names no host, so it is never sent anywhere; a word that starts with "#"
// comments out the rest of its line, as curl reads the file. Read into memory once;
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

    // What a user should know when the file holds passwords that other
    // users may read; empty otherwise.
    QString exposureWarning() const { return m_exposureWarning; }

private:
    QHash<QString, Login> m_machines;
    QString m_exposureWarning;
};
