#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// A settings file in QSettings' INI form: "[section]" headers, "key=value"
// lines, comment lines beginning with '#' or ';', values optionally in double
// quotes with backslash escapes.
//
// Unlike QSettings, which rewrites the whole file from what it parsed (and so
// drops the user's comments, and cuts an unquoted value at its first ';'),
// this class replaces only the sections the program writes: every other line
// of the file stays as the user wrote it. An unquoted ';' or ',' inside a
// value is part of the value.
class ConfigFile {
public:
    using Entries = QList<QPair<QString, QString>>;

    // A missing file reads as empty. False, with the reason, when the file
    // exists but cannot be read.
    bool read(const QString &path, QString *error = nullptr);

    // The entries of one section, in file order; a key given twice keeps
    // its last value.
    Entries section(const QString &name) const;
    bool contains(const QString &section, const QString &key) const;
    QString value(const QString &section, const QString &key, const QString &fallback = {}) const;

    // Replaces the section's lines (in place; a new section goes at the end).
    void setSection(const QString &name, const Entries &entries);

    // Writes through a temporary file and a rename, creating the folder.
    bool write(const QString &path, QString *error = nullptr) const;

    // The value as written in the file: quoted when it needs to be.
    static QString quote(const QString &value);
    static QString unquote(const QString &raw);

private:
    QStringList m_lines;
};
