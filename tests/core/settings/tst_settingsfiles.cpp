/*
 * Checks how settings are read from, merged out of and written back to INI-like files, using real
 * files in a fresh temporary folder wherever a test needs one. The lower layer, ConfigFile, is
 * tested on exact bytes: what a line yields and what a rewrite leaves alone. Above it,
 * LoadSettings takes a list of paths and a base AppSettings and returns the merged settings with a
 * list of problems, which the tests turn into text and into a decision on whether runs must stop.
 * The last test covers where the files are looked for, through the process environment.
 */
#include "core/settings/ConfigFile.h"
#include "core/settings/SettingsFiles.h"

#include <QDir>
#include <QFile>
#include <QOperatingSystemVersion>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Opening with WriteOnly alone truncates an older file and, without the Text flag, writes line
// ends as given on every platform. The file is closed on return, so the next reader sees all of
// it. The folder must exist already, otherwise this gives false.
bool Write(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// A file that cannot be opened gives the same empty array as an empty file, so it suits
// comparisons with expected text that is not empty.
QByteArray Read(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Qt Test runs the private slots in the order of declaration. A slot ending in _data fills the
// table for the slot of the same name, which then runs once per row.
class TestSettingsFiles : public QObject {
    Q_OBJECT

private slots:
    void readsValuesAsWritten_data();
    void readsValuesAsWritten();
    void notepadsFileReadsTheSame();
    void writingASectionKeepsEveryOtherLine();
    void quotedValuesRoundTrip();
    void userFileOverridesSystemFile();
    void basesMayCarryAPath_data();
    void basesMayCarryAPath();
    void badValuesAreNamedAndDefaultsKept_data();
    void badValuesAreNamedAndDefaultsKept();
    void unreadableFileIsNamed();
    void locationsFollowXdg();
};

void TestSettingsFiles::readsValuesAsWritten_data()
{
    // Column names and types must match the QFETCH calls of the test; a mismatch shows only when
    // it runs, not when it compiles.
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("value");
    // QSettings would cut this one at the ';' and lose the second mirror.
    QTest::newRow("unquoted list") << QByteArray("sp3-mirrors = ftp://a/x/;ftp://b/y/") << u"ftp://a/x/;ftp://b/y/"_s;
    // The outer quotes are syntax and go; the ';' between the mirrors stays in the value.
    QTest::newRow("quoted list, as QSettings writes it")
        << QByteArray("sp3-mirrors=\"ftp://a/x/;ftp://b/y/\"") << u"ftp://a/x/;ftp://b/y/"_s;
    QTest::newRow("blanks around") << QByteArray("  rbmc   =   host:21  ") << u"host:21"_s;
    QTest::newRow("escapes") << QByteArray(R"(path="a \"b\" \\ c")") << uR"(a "b" \ c)"_s;
    // A key with nothing after '=' still counts as an entry. QCOMPARE treats the null QString and
    // an empty one as equal.
    QTest::newRow("empty") << QByteArray("sp3-mirrors =") << QString();
    QTest::newRow("UTF-8") << QByteArray("pasta = /home/joão/medições") << u"/home/joão/medições"_s;
    // The test adds "\n" after the line, so the file holds "host\r\n" and the '\r' must not end up
    // in the value.
    QTest::newRow("CRLF") << QByteArray("rbmc = host\r") << u"host"_s;
}

void TestSettingsFiles::readsValuesAsWritten()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, value);
    QTemporaryDir folder;
    const QString path = folder.filePath(u"Vantolo.conf"_s);
    // The line under test sits between both kinds of comment and a second section that has an rbmc
    // key too. Getting exactly one entry back shows that comments are skipped and that a section
    // ends at the next header.
    QVERIFY(Write(path, "# comment\n[servidores]\n; other comment\n" + line + "\n[outra]\nrbmc = no\n"));
    ConfigFile file;
    QVERIFY(file.read(path));
    const ConfigFile::Entries entries = file.section(u"servidores"_s);
    // QCOMPARE leaves the test on failure, so first() below is not reached with an empty list.
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries.first().second, value);
}

// Saved by Windows's Notepad: a byte order mark first, CRLF line ends.
void TestSettingsFiles::notepadsFileReadsTheSame()
{
    QTemporaryDir folder;
    const QString path = folder.filePath(u"Vantolo.conf"_s);
    // The '[' ends the last hex escape; a hex digit straight after \xbf would be taken as part of
    // it.
    QVERIFY(Write(path, "\xef\xbb\xbf[servidores]\r\nrbmc = host.example\r\n; São João\r\n"));
    ConfigFile file;
    QVERIFY(file.read(path));
    // The mark stands directly before '[', so it has to be dropped before the header is matched,
    // or the section would not be found.
    QCOMPARE(file.value(u"servidores"_s, u"rbmc"_s), u"host.example"_s);
    file.setSection(u"janela"_s, {{u"largura"_s, u"900"_s}});
    QVERIFY(file.write(path));
    // Writing drops the mark and turns CRLF into LF. The old line keeps the blanks around its '=',
    // while the new section, not in the file before, goes to the end after a blank line and in the
    // tight key=value form.
    QCOMPARE(Read(path), QByteArray("[servidores]\nrbmc = host.example\n; São João\n\n[janela]\nlargura=900\n"));
}

// The program writes its own sections; what the user wrote elsewhere in the
// file, comments included, stays byte for byte.
void TestSettingsFiles::writingASectionKeepsEveryOtherLine()
{
    QTemporaryDir folder;
    const QString path = folder.filePath(u"sub/Vantolo.conf"_s);
    // Blanks around '=', the ';' inside a line and the closing blank line must all survive the
    // rewrite of another section.
    const QByteArray servers = "# my archive\n[servidores]\nrbmc = 10.0.0.5:2121 ; not a comment here\n"
                               "sp3-mirrors = ftp://a/x/;ftp://b/y/\n\n";
    // This comment stands after the blank line that closes [rbmc] and before the next header.
    // Replacing the entries of [rbmc] must not take it along.
    const QByteArray tail = "; notes of my own\n[zz]\nkey = 1\n";
    ConfigFile file;
    // A missing file reads successfully as an empty one, which is the normal state before the
    // first save.
    QVERIFY(file.read(path));   // no file yet: empty
    // QFile does not create folders, so without this step Write would fail.
    QVERIFY(QDir().mkpath(folder.filePath(u"sub"_s)));
    QVERIFY(Write(path, servers + "[rbmc]\npasta = /old\nestacoes = alar\n\n" + tail));
    QVERIFY(file.read(path));
    // One section that exists and one that does not: the first is replaced where it stands, the
    // second is appended. Both new [rbmc] values hold a comma, which makes the writer quote them.
    file.setSection(u"rbmc"_s, {{u"pasta"_s, u"/new, with comma"_s}, {u"estacoes"_s, u"alar,vico"_s}});
    file.setSection(u"janela"_s, {{u"largura"_s, u"900"_s}});
    QVERIFY(file.write(path));
    QCOMPARE(Read(path), servers + "[rbmc]\npasta=\"/new, with comma\"\nestacoes=\"alar,vico\"\n\n" + tail
                             + "\n[janela]\nlargura=900\n");

    ConfigFile again;
    QVERIFY(again.read(path));
    QCOMPARE(again.value(u"rbmc"_s, u"pasta"_s), u"/new, with comma"_s);
    QCOMPARE(again.value(u"rbmc"_s, u"estacoes"_s), u"alar,vico"_s);
    QCOMPARE(again.value(u"servidores"_s, u"sp3-mirrors"_s), u"ftp://a/x/;ftp://b/y/"_s);
    // altura was not written, so the third argument comes back as the default.
    QCOMPARE(again.value(u"janela"_s, u"altura"_s, u"600"_s), u"600"_s);
}

void TestSettingsFiles::quotedValuesRoundTrip()
{
    // Each value holds something a plain line could lose or misread: blanks at the ends, list
    // separators, quotes and backslashes, a line break that would split the entry, a leading '@'
    // (special to QSettings) or '#', and nothing at all.
    const QStringList values{u"plain"_s, u" blanks "_s, u"a;b,c"_s, uR"(q"uote\back)"_s, u"line\nbreak\ttab"_s,
                             u"@at"_s, u"#hash"_s, QString(), u"joão"_s};
    for (const QString &value : values)
        QCOMPARE(ConfigFile::unquote(ConfigFile::quote(value)), value);
}

// Files are applied in list order and key by key: a later file replaces only the keys it holds,
// and a key in neither file keeps the value of the base.
void TestSettingsFiles::userFileOverridesSystemFile()
{
    QTemporaryDir folder;
    const QString system = folder.filePath(u"system.conf"_s);
    const QString user = folder.filePath(u"user.conf"_s);
    // igs, parallel-files and max-connections-per-server appear only here, so they must come
    // through although the user file has the same section.
    QVERIFY(Write(system, "[servidores]\nrbmc = system.example:21\nigs = system.example\nparallel-files = 3\n"
                          "max-connections-per-server = 4\n"));
    QVERIFY(Write(user, "[servidores]\nrbmc = user.example, https://user.example\n"
                        "sp3-mirrors = ftp://m1.example/p ; https://m2.example/q/\n"
                        "anonymous-password = me@example.org\nconnect-timeout = 7\nstall-timeout = 90\n"
                        "netrc = ~/earthdata.netrc\n[rbmc]\npasta = /x\n"));
    const AppSettings base = AppSettings::fromBuild();
    // The missing file in the middle is passed over without a problem and does not stop the user
    // file after it from being read.
    const LoadedSettings loaded = LoadSettings({system, folder.filePath(u"missing.conf"_s), user}, base);
    QVERIFY(loaded.problems.isEmpty());
    const AppSettings &s = loaded.settings;
    QCOMPARE(SourceBases(s.rbmcHost), (QStringList{u"ftp://user.example"_s, u"https://user.example"_s}));
    QCOMPARE(s.igsHost, u"system.example"_s);
    QCOMPARE(s.glonassHost, base.glonassHost);
    // Mirrors end in a slash: it is added to the first and not doubled on the second.
    QCOMPARE(s.sp3Mirrors, (QStringList{u"ftp://m1.example/p/"_s, u"https://m2.example/q/"_s}));
    QCOMPARE(s.fetch.netrcFile, QDir::homePath() + u"/earthdata.netrc"_s);
    QCOMPARE(s.fetch.parallelFiles, 3);
    QCOMPARE(s.fetch.maxConnectionsPerServer, 4);
    QCOMPARE(s.fetch.anonymousPassword, u"me@example.org"_s);
    QCOMPARE(s.fetch.connectTimeoutSeconds, 7);
    QCOMPARE(s.fetch.stallTimeoutSeconds, 90);
    QCOMPARE(s.siteUrl, base.siteUrl);
}

void TestSettingsFiles::basesMayCarryAPath_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QStringList>("rbmcBases");
    QTest::addColumn<QStringList>("rbmcMirrors");
    // Bases are the reverse of mirrors: the slash at the end is dropped here, but kept in the
    // mirror rows below.
    QTest::newRow("rbmc under a path") << QByteArray("rbmc = https://mirror.example.org/pub/ibge/")
                                       << QStringList{u"https://mirror.example.org/pub/ibge"_s} << QStringList();
    QTest::newRow("a list, one with a path")
        << QByteArray("rbmc = geoftp.ibge.gov.br, ftp://mirror.example.org:2121/pub/ibge")
        << QStringList{u"ftp://geoftp.ibge.gov.br"_s, u"ftp://mirror.example.org:2121/pub/ibge"_s} << QStringList();
    // The line does not set rbmc, so the bases expected are those of the build's default.
    QTest::newRow("RBMC mirrors, in order")
        << QByteArray("rbmc-mirrors = https://a.example.org/pub/ibge ; ftp://b.example.org/")
        << SourceBases(AppSettings::fromBuild().rbmcHost)
        << QStringList{u"https://a.example.org/pub/ibge/"_s, u"ftp://b.example.org/"_s};
    // An empty mirror list is a valid choice and raises no problem, unlike an empty
    // anonymous-password.
    QTest::newRow("no RBMC mirror") << QByteArray("rbmc-mirrors =") << SourceBases(AppSettings::fromBuild().rbmcHost)
                                    << QStringList();
}

void TestSettingsFiles::basesMayCarryAPath()
{
    QFETCH(QByteArray, line);
    QFETCH(QStringList, rbmcBases);
    QFETCH(QStringList, rbmcMirrors);
    QTemporaryDir folder;
    const QString path = folder.filePath(u"Vantolo.conf"_s);
    // Each row also carries these two, so a base with a scheme and a bare host with a path are
    // checked beside the line under test.
    QVERIFY(Write(path, "[servidores]\n" + line
                            + "\nigs = https://igs.example.org/pub/igs\nglonass = glonass.example.org/pub\n"));
    const LoadedSettings loaded = LoadSettings({path});
    // value(0) gives a default problem when the list is empty, so the message can be built even if
    // nothing went wrong; first() needs an entry.
    QVERIFY2(loaded.problems.isEmpty(), qPrintable(DescribeSettingsProblem(loaded.problems.value(0))));
    QCOMPARE(SourceBases(loaded.settings.rbmcHost), rbmcBases);
    QCOMPARE(loaded.settings.rbmcMirrors, rbmcMirrors);
    QCOMPARE(SourceBases(loaded.settings.igsHost), QStringList{u"https://igs.example.org/pub/igs"_s});
    QCOMPARE(SourceBases(loaded.settings.glonassHost), QStringList{u"ftp://glonass.example.org/pub"_s});
}

void TestSettingsFiles::badValuesAreNamedAndDefaultsKept_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("stopsRuns");
    // %1 is the upper limit and %2 the value kept, so n.arg(16).arg(2) reads "... de 1 a 16;
    // mantido "2"".
    const QString n = u"deve ser um número inteiro de 1 a %1; mantido \"%2\""_s;
    QTest::newRow("word for a number") << QByteArray("parallel-files = dois")
                                       << u"parallel-files = \"dois\": "_s + n.arg(16).arg(2) << false;
    QTest::newRow("zero connections") << QByteArray("max-connections-per-server = 0")
                                      << u"max-connections-per-server = \"0\": "_s + n.arg(16).arg(2) << false;
    // The 60 is the build's own stall time-out, which the test does not set; a new default there
    // needs a new number here.
    QTest::newRow("time-out too long") << QByteArray("stall-timeout = 99999")
                                       << u"stall-timeout = \"99999\": "_s + n.arg(3600).arg(60) << false;
    QTest::newRow("a fragment after the path") << QByteArray("rbmc = https://mirror.example.org/pub/ibge#x")
                                               << u"rbmc = \"https://mirror.example.org/pub/ibge#x\": deve ser um servidor"_s
                                               << true;
    QTest::newRow("a blank in the path") << QByteArray("igs = https://mirror.example.org/pub ibge")
                                         << u"igs = \"https://mirror.example.org/pub ibge\": deve ser um servidor"_s << true;
    // One source that is not understood refuses the whole line: the good first source is not taken
    // either, and the message quotes the full value.
    QTest::newRow("a source of a list not understood")
        << QByteArray("rbmc = ftp://geoftp.ibge.gov.br, sftp://geoftp.ibge.gov.br")
        << u"rbmc = \"ftp://geoftp.ibge.gov.br, sftp://geoftp.ibge.gov.br\": deve ser um servidor"_s << true;
    QTest::newRow("host with a login") << QByteArray("igs = me@host") << u"igs = \"me@host\": deve ser"_s << true;
    // Ports end at 65535.
    QTest::newRow("port out of range") << QByteArray("glonass = host:99999") << u"glonass = \"host:99999\""_s << true;
    QTest::newRow("mirror of another scheme") << QByteArray("sp3-mirrors = sftp://example.org/a/")
                                              << u"deve ser uma lista de endereços ftp://, ftps://, http:// ou https:// "
                                                 u"separados por ;"_s << true;
    QTest::newRow("RBMC mirror of another scheme") << QByteArray("rbmc-mirrors = sftp://example.org/a/")
                                                   << u"rbmc-mirrors = \"sftp://example.org/a/\": deve ser uma lista de "
                                                      u"endereços"_s << true;
    QTest::newRow("RBMC mirror with a login") << QByteArray("rbmc-mirrors = https://me@example.org/a/")
                                              << u"rbmc-mirrors = \"https://me@example.org/a/\": deve ser"_s << true;
    QTest::newRow("RBMC mirror with a query") << QByteArray("rbmc-mirrors = https://example.org/a/?x=1")
                                              << u"rbmc-mirrors = \"https://example.org/a/?x=1\": deve ser"_s << true;
    // A bad password is reported, but it names no server, so runs go on with the default.
    QTest::newRow("empty password") << QByteArray("anonymous-password =")
                                    << u"anonymous-password = \"\": não pode ser vazia"_s << false;
    // A PASS command must not carry a line break: it would send commands of its own.
    QTest::newRow("line break in the password") << QByteArray(R"(anonymous-password = "me@x\r\nDELE x")")
                                                << u"não pode ser vazia nem ter caracteres de controle"_s << false;
    QTest::newRow("a query after the port") << QByteArray("rbmc = 127.0.0.1:2227?x=1")
                                            << u"rbmc = \"127.0.0.1:2227?x=1\": deve ser um servidor"_s << true;
    QTest::newRow("unknown key") << QByteArray("proxy = x") << u"[servidores] proxy = \"x\": chave desconhecida, ignorada"_s << false;
}

void TestSettingsFiles::badValuesAreNamedAndDefaultsKept()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, message);
    QFETCH(bool, stopsRuns);
    QTemporaryDir folder;
    const QString path = folder.filePath(u"Vantolo.conf"_s);
    QVERIFY(Write(path, "[servidores]\n" + line + "\n"));
    AppSettings base = AppSettings::fromBuild();
    // Pinned so that the "mantido "2"" in the rows holds whatever defaults the build has.
    base.fetch.parallelFiles = 2;
    base.fetch.maxConnectionsPerServer = 2;
    const LoadedSettings loaded = LoadSettings({path}, base);
    QCOMPARE(loaded.problems.size(), 1);
    const QString text = DescribeSettingsProblem(loaded.problems.first());
    QVERIFY2(text.startsWith(path + u": [servidores] "_s) && text.contains(message), qPrintable(text));
    // A server the user named and that cannot be used stops every run: the
    // default in its place is a server the user did not choose.
    QCOMPARE(SettingsStopRuns(loaded.problems), stopsRuns);
    // The text shown to the user and the decision to stop must agree: the sentence appears exactly
    // when runs are stopped.
    QCOMPARE(text.contains(u"nada é baixado até que seja corrigido"_s), stopsRuns);
    // Nothing of the bad line was taken.
    QCOMPARE(loaded.settings.rbmcHost, base.rbmcHost);
    QCOMPARE(loaded.settings.igsHost, base.igsHost);
    QCOMPARE(loaded.settings.glonassHost, base.glonassHost);
    QCOMPARE(loaded.settings.sp3Mirrors, base.sp3Mirrors);
    QCOMPARE(loaded.settings.rbmcMirrors, base.rbmcMirrors);
    QCOMPARE(loaded.settings.fetch.parallelFiles, 2);
    QCOMPARE(loaded.settings.fetch.maxConnectionsPerServer, 2);
    QCOMPARE(loaded.settings.fetch.stallTimeoutSeconds, base.fetch.stallTimeoutSeconds);
    QCOMPARE(loaded.settings.fetch.anonymousPassword, base.fetch.anonymousPassword);
}

void TestSettingsFiles::unreadableFileIsNamed()
{
    QTemporaryDir folder;
    // A folder where the file should be cannot be read as one.
    const QString path = folder.filePath(u"Vantolo.conf"_s);
    // Unlike a missing file, something exists at the path, so the loader must report it instead of
    // passing over it.
    QVERIFY(QDir().mkpath(path));
    const LoadedSettings loaded = LoadSettings({path});
    QCOMPARE(loaded.problems.size(), 1);
    QVERIFY(DescribeSettingsProblem(loaded.problems.first()).startsWith(path + u": não foi possível ler"_s));
}

void TestSettingsFiles::locationsFollowXdg()
{
    if (QOperatingSystemVersion::currentType() == QOperatingSystemVersion::Windows)
        QSKIP("Windows keeps them in %APPDATA% and %PROGRAMDATA% (tst_platform)");
    // These change the environment of the whole process. The slot is declared last, so no other
    // test runs after them.
    qputenv("XDG_CONFIG_HOME", "/tmp/vantolo-home-config");
    qputenv("XDG_CONFIG_DIRS", "/first/xdg:/second/xdg");
    QCOMPARE(UserConfigFile(), u"/tmp/vantolo-home-config/Vantolo/Vantolo.conf"_s);
    // XDG_CONFIG_DIRS lists the most important folder first, but LoadSettings lets later files
    // win. The order is therefore reversed, /second before /first, with the user's file at the
    // end.
    QCOMPARE(ConfigFiles(), (QStringList{u"/second/xdg/Vantolo/Vantolo.conf"_s, u"/first/xdg/Vantolo/Vantolo.conf"_s,
                                         u"/tmp/vantolo-home-config/Vantolo/Vantolo.conf"_s}));
    // With the variable unset, the XDG default /etc/xdg takes its place.
    qunsetenv("XDG_CONFIG_DIRS");
    QCOMPARE(ConfigFiles().first(), u"/etc/xdg/Vantolo/Vantolo.conf"_s);
}

// Starts a QCoreApplication without a GUI. The .moc include below is needed because the Q_OBJECT
// class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestSettingsFiles)
#include "tst_settingsfiles.moc"
