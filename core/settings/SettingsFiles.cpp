/*
 * Lays the settings files over the build's values and collects a problem for each file or entry
 * that could not be used. Files are read from least to most important, and each entry of the
 * servers section is looked up in a table whose rows know how to parse, check and show one
 * setting. An accepted value replaces the one so far; a refused one leaves it and is reported.
 * When the refused key names a server, its problem also carries the mark that callers test before
 * starting a run.
 */
#include "core/settings/SettingsFiles.h"

#include "core/platform/Platform.h"
#include "core/settings/ConfigFile.h"

#include <QDir>
#include <QUrl>

#include <algorithm>
#include <functional>

namespace {

const QString AppFolder = QStringLiteral("Vantolo");
const QString FileName = QStringLiteral("Vantolo.conf");

// The schemes an archive may be reached by. ftps:// is FTP over implicit
// TLS, on port 990 unless the address says.
bool KnownScheme(const QString &scheme)
{
    return scheme == u"ftp" || scheme == u"ftps" || scheme == u"http" || scheme == u"https";
}

// A base address a file's path is put after: a known scheme and a host,
// perhaps a path (the archive's tree below it), and no user, query or blank.
bool IsPlainBase(const QString &base)
{
    // Looked for in the raw text, so an '@' in the path is refused too, not just one after a user
    // name.
    if (base.contains(u' ') || base.contains(u'@') || base.contains(u'?') || base.contains(u'#'))
        return false;
    const QUrl url(base.endsWith(u'/') ? base : base + u'/', QUrl::StrictMode);
    return url.isValid() && KnownScheme(url.scheme()) && !url.host().isEmpty();
}

// Reads one source or a list separated by ",": each a host or host:port
// (FTP), or scheme://host[:port][/path].
bool ReadHost(const QString &text, QString *host)
{
    const QStringList bases = SourceBases(text);
    if (bases.isEmpty() || !std::all_of(bases.cbegin(), bases.cend(), IsPlainBase))
        return false;
    *host = text.trimmed();
    return true;
}

// plainBases: each mirror must also be a plain base (IsPlainBase).
bool ReadMirrors(const QString &text, QStringList *mirrors, bool plainBases = false)
{
    // Collected apart, so a bad entry leaves the caller's list as it was. Unlike ReadHost(), an
    // empty text is accepted and gives an empty list, which is how a file turns off the mirrors
    // set before it.
    QStringList read;
    for (const QString &part : text.split(u';', Qt::SkipEmptyParts)) {
        const QString base = part.trimmed();
        if (base.isEmpty())
            continue;
        const QUrl url(base, QUrl::StrictMode);
        if (!url.isValid() || !KnownScheme(url.scheme()) || url.host().isEmpty() || !url.userInfo().isEmpty()
            || (plainBases && !IsPlainBase(base)))
            return false;
        read << (base.endsWith(u'/') ? base : base + u'/');
    }
    *mirrors = read;
    return true;
}

bool ReadNumber(const QString &text, int low, int high, int *number)
{
    bool ok = false;
    // toInt() clears ok for empty text, "2.5", "8x" and numbers too large for an int, so these are
    // refused like a number out of range.
    const int value = text.trimmed().toInt(&ok);
    if (!ok || value < low || value > high)
        return false;
    *number = value;
    return true;
}

// One row of the table of settings. LoadSettings() finds it by name, calls apply to parse a value,
// and on refusal reports expected as the reason.
struct Key {
    QString name;
    QString expected;
    // Returns false for a bad value and writes the field only when the whole text is good.
    std::function<bool(const QString &, AppSettings &)> apply;
    // The setting as text, in the form a settings file would give it, for the message that says
    // what was kept.
    std::function<QString(const AppSettings &)> current;
    bool namesServer = false;   // a value refused must not leave the default server in its place
};

// The table is built at the first call and returned by reference. LoadSettings() compares
// iterators from separate calls, which is valid only because each call gives the same list.
const QList<Key> &Keys()
{
    // Makes the row for an archive's sources from a pointer to its field, so that the three
    // archives share one check and one message. The name stays empty until add() fills it in, and
    // the final true sets namesServer.
    const auto host = [](QString AppSettings::*field) {
        return Key{{},
                   QStringLiteral("deve ser um servidor (servidor ou servidor:porta, para FTP), um endereço "
                                  "ftp://, ftps://, http:// ou https://, com ou sem caminho, ou uma lista deles "
                                  "separados por vírgula"),
                   [field](const QString &text, AppSettings &settings) { return ReadHost(text, &(settings.*field)); },
                   [field](const AppSettings &settings) { return settings.*field; }, true};
    };
    // The message and the check are built from the same low and high, so they cannot disagree. The
    // functions capture by value because they stay in the static table after this call has
    // returned.
    const auto number = [](int FetchOptions::*field, int low, int high) {
        return Key{{},
                   QStringLiteral("deve ser um número inteiro de %1 a %2").arg(low).arg(high),
                   [field, low, high](const QString &text, AppSettings &settings) {
                       return ReadNumber(text, low, high, &(settings.fetch.*field));
                   },
                   [field](const AppSettings &settings) { return QString::number(settings.fetch.*field); }};
    };
    static const QList<Key> keys = [&] {
        QList<Key> list;
        auto add = [&list](const char *name, Key key) {
            key.name = QLatin1String(name);
            list << key;
        };
        add("rbmc", host(&AppSettings::rbmcHost));
        add("igs", host(&AppSettings::igsHost));
        add("glonass", host(&AppSettings::glonassHost));
        add("sp3-mirrors",
            Key{{},
                QStringLiteral("deve ser uma lista de endereços ftp://, ftps://, http:// ou https:// separados por ;"),
                [](const QString &text, AppSettings &settings) { return ReadMirrors(text, &settings.sp3Mirrors); },
                [](const AppSettings &settings) { return settings.sp3Mirrors.join(u';'); }, true});
        // Here the mirrors must be plain bases, a stricter check than for sp3-mirrors.
        add("rbmc-mirrors",
            Key{{},
                QStringLiteral("deve ser uma lista de endereços ftp://, ftps://, http:// ou https:// separados por ;"),
                [](const QString &text, AppSettings &settings) {
                    return ReadMirrors(text, &settings.rbmcMirrors, true);
                },
                [](const AppSettings &settings) { return settings.rbmcMirrors.join(u';'); }, true});
        // Each number is checked by itself: parallel-files = 16 is accepted here even beside
        // max-connections-per-server = 2.
        add("max-connections-per-server", number(&FetchOptions::maxConnectionsPerServer, 1, 16));
        add("parallel-files", number(&FetchOptions::parallelFiles, 1, 16));
        add("anonymous-password",
            Key{{},
                QStringLiteral("não pode ser vazia nem ter caracteres de controle"),
                [](const QString &text, AppSettings &settings) {
                    // It goes to the server in a PASS command: a line break
                    // would add commands of its own.
                    if (text.isEmpty()
                        || std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c < u' ' || c == u'\x7f'; }))
                        return false;
                    // Stored without trimming, so blanks at the ends count when the file gives the
                    // value in quotes.
                    settings.fetch.anonymousPassword = text;
                    return true;
                },
                [](const AppSettings &settings) { return settings.fetch.anonymousPassword; }});
        add("netrc",
            Key{{},
                QStringLiteral("deve ser o caminho de um arquivo netrc"),
                [](const QString &text, AppSettings &settings) {
                    if (text.trimmed().isEmpty())
                        return false;
                    QString path = text.trimmed();
                    // mid(1) keeps the slash, so "~/a/netrc" becomes the home folder followed by
                    // "/a/netrc". Other forms, such as "~name/netrc", are not expanded, and
                    // whether the file exists is not checked here.
                    if (path.startsWith(QStringLiteral("~/")))
                        path = QDir::homePath() + path.mid(1);
                    settings.fetch.netrcFile = QDir::cleanPath(path);
                    return true;
                },
                [](const AppSettings &settings) { return settings.fetch.netrcFile; }});
        add("tls-obrigatorio",
            Key{{},
                QStringLiteral("deve ser uma lista de nomes de servidores separados por vírgula, ou *"),
                [](const QString &text, AppSettings &settings) {
                    // An empty value is accepted and clears the list an earlier file gave.
                    QStringList hosts;
                    for (const QString &part : text.split(u',', Qt::SkipEmptyParts)) {
                        const QString name = part.trimmed().toLower();
                        if (name.isEmpty())
                            continue;
                        // Entries are bare host names, so an address with a scheme, path or port
                        // is refused, and the whole list with it. "Ftp.Example.org, *" gives
                        // "ftp.example.org" and "*".
                        if (name != u"*" && (name.contains(u'/') || name.contains(u':') || name.contains(u' ')))
                            return false;
                        hosts << name;
                    }
                    settings.fetch.tlsRequiredHosts = hosts;
                    return true;
                },
                [](const AppSettings &settings) { return settings.fetch.tlsRequiredHosts.join(QStringLiteral(", ")); }});
        add("connect-timeout", number(&FetchOptions::connectTimeoutSeconds, 1, 600));
        add("stall-timeout", number(&FetchOptions::stallTimeoutSeconds, 1, 3600));
        return list;
    }();
    return keys;
}

} // namespace

QString UserConfigFile()
{
    return Platform::UserSettingsFolder() + u'/' + AppFolder + u'/' + FileName;
}

QStringList ConfigFiles()
{
    // Platform lists the folders most important first, while LoadSettings() lets later files win,
    // hence the walk backwards: folders A, B give B's file, A's file, then the user's.
    const QStringList systemFolders = Platform::SystemSettingsFolders();
    QStringList files;
    // The first folder is the most important one.
    std::for_each(systemFolders.crbegin(), systemFolders.crend(), [&files](const QString &folder) {
        files << QDir::cleanPath(folder) + u'/' + AppFolder + u'/' + FileName;
    });
    files << UserConfigFile();
    return files;
}

LoadedSettings LoadSettings(const QStringList &files, const AppSettings &base)
{
    LoadedSettings loaded{base, {}};
    for (const QString &path : files) {
        ConfigFile file;
        QString error;
        // A missing file reads as empty and is no problem. An unreadable one is reported and
        // skipped, and the remaining files still apply.
        if (!file.read(path, &error)) {
            loaded.problems << SettingsProblem{SettingsProblem::Kind::Unreadable, path, {}, {},
                                               QStringLiteral("não foi possível ler o arquivo (%1)").arg(error), {}};
            continue;
        }
        // section() has already merged repeated keys, so only the last value of a key in a file is
        // judged.
        for (const auto &[name, value] : file.section(ServersSection)) {
            // Names must match exactly, so "RBMC" is an unknown key.
            const auto key = std::find_if(Keys().cbegin(), Keys().cend(), [&name](const Key &k) { return k.name == name; });
            if (key == Keys().cend()) {
                loaded.problems << SettingsProblem{SettingsProblem::Kind::UnknownKey, path, name, value, {}, {}};
                continue;
            }
            // The value is tried on a copy, so a refusal cannot leave the settings half changed.
            // The kept value reported is the one so far, from the base or an earlier file. A
            // problem stays on the list even if a later file gives the same key a good value.
            AppSettings changed = loaded.settings;
            if (key->apply(value, changed))
                loaded.settings = changed;
            else
                loaded.problems << SettingsProblem{SettingsProblem::Kind::BadValue, path, name, value, key->expected,
                                                   key->current(loaded.settings), key->namesServer};
        }
    }
    return loaded;
}

QString DescribeSettingsProblem(const SettingsProblem &problem)
{
    // Handled first because this kind has no key or value to show.
    if (problem.kind == SettingsProblem::Kind::Unreadable)
        return QStringLiteral("%1: %2").arg(problem.file, problem.reason);
    // The texts go into a single arg() call, so a "%1" inside the user's path or value is not
    // taken for a placeholder.
    const QString where = QStringLiteral("%1: [%2] %3 = \"%4\"").arg(problem.file, ServersSection, problem.key, problem.value);
    if (problem.kind == SettingsProblem::Kind::UnknownKey)
        return QStringLiteral("%1: chave desconhecida, ignorada").arg(where);
    // Comes before the last message, since saying that the old value was kept would suggest that
    // runs go on with it.
    if (problem.stopsRuns)
        return QStringLiteral("%1: %2; nada é baixado até que seja corrigido").arg(where, problem.reason);
    return QStringLiteral("%1: %2; mantido \"%3\"").arg(where, problem.reason, problem.kept);
}

bool SettingsStopRuns(const QList<SettingsProblem> &problems)
{
    // One marked problem is enough. LoadSettings() sets the mark only for refused values of keys
    // with namesServer, so unreadable files, unknown keys and bad numbers do not stop runs.
    return std::any_of(problems.cbegin(), problems.cend(), [](const SettingsProblem &p) { return p.stopsRuns; });
}
