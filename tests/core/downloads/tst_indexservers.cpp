// Debian's own small HTTP servers (lighttpd, mini_httpd, webfs), unpacked
// into the project's cache by scripts/deps.sh and started here on a free
// loopback port: their folder listings give sizes and times in forms of
// their own. A stored file takes the server's time, a rerun finds it whole,
// and a file the server republished is fetched again.
#include "FtpTestServer.h"
#include "LoopbackServer.h"
#include "TestJobs.h"
#include "core/downloads/DownloadRun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

using namespace Qt::StringLiterals;

namespace {

// Day 245 of the leap year 2016 is 1 September. The path must agree with the year and day given to
// TestJob::daily below, and its closing slash lets a file name be appended directly.
const QString Day = u"informacoes_sobre_posicionamento_geodesico/rbmc/dados/2016/245/"_s;

// A file that can't be opened reads as empty, so a comparison with real content fails.
QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Each call builds a new service and run, so what a second call finds comes from the destination
// folder. A refused start returns an empty list, and after 60 s the lines gathered so far are
// returned; either way the caller's comparison fails.
QStringList Run(const AppSettings &settings, const DownloadJob &job)
{
    QStringList lines;
    TransferService service(settings.fetch);
    DownloadRun run(service);
    QObject::connect(&run, &DownloadRun::fileStarted, [&lines](const QString &name) { lines << StartLogLine(name); });
    QObject::connect(&run, &DownloadRun::filePresent, [&lines](const QString &name) { lines << PresentLogLine(name); });
    QObject::connect(&run, &DownloadRun::fileFinished, [&lines](const BatchFile &file) {
        lines << (file.result.ok() ? DoneLogLine(file.storedName) : ErrorLogLine(file.name));
    });
    if (run.start(1, [job](int) { return job; }, RunOptions()) == DownloadBatch::Start::Started)
        run.waitForFinished(60000);
    return lines;
}

// ReadWrite opens the file without truncating it, so its content survives while the handle sets
// the time.
bool SetTime(const QString &path, const QDateTime &when)
{
    QFile file(path);
    return file.open(QIODevice::ReadWrite) && file.setFileTime(when, QFileDevice::FileModificationTime);
}

} // namespace

// Each data row builds its own tree, port, server and destination, so no row depends on another.
class TestIndexServers : public QObject {
    Q_OBJECT

private slots:
    void republishedFilesAreFetchedAgain_data();
    void republishedFilesAreFetchedAgain();
};

void TestIndexServers::republishedFilesAreFetchedAgain_data()
{
    QTest::addColumn<QString>("program");   // below the cache
    QTest::addColumn<QString>("arguments");  // @PORT@, @ROOT@, @CONF@ replaced
    QTest::addColumn<QByteArray>("config");  // written as @CONF@
    // The -D here, like mini_httpd's -D and webfsd's -F, keeps the server in the foreground, so
    // the QProcess that started it can also stop it. The -m option points to the unpacked modules.
    QTest::newRow("lighttpd 1.4 (mod_dirlisting)")
        << u"usr/sbin/lighttpd"_s << u"-D -f @CONF@ -m @CACHE@/usr/lib/lighttpd"_s
        << QByteArray("server.document-root = \"@ROOT@\"\nserver.port = @PORT@\nserver.bind = \"127.0.0.1\"\n"
                      "server.modules = (\"mod_dirlisting\")\ndir-listing.activate = \"enable\"\n");
    QTest::newRow("mini_httpd 1.30") << u"usr/sbin/mini_httpd"_s << u"-D -h 127.0.0.1 -p @PORT@ -d @ROOT@"_s
                                     << QByteArray();
    QTest::newRow("webfs 1.21") << u"usr/bin/webfsd"_s << u"-F -i 127.0.0.1 -p @PORT@ -r @ROOT@/ -f index.none"_s
                                << QByteArray();
}

void TestIndexServers::republishedFilesAreFetchedAgain()
{
    QFETCH(QString, program);
    QFETCH(QString, arguments);
    QFETCH(QByteArray, config);
    const QString cache = QString::fromUtf8(VANTOLO_HTTPD_CACHE);
    // Skips this row alone; the other servers are still tested.
    if (!QFileInfo::exists(cache + u'/' + program))
        QSKIP("the server is missing: scripts/deps.sh test unpacks it into .cache/httpd");
    QTemporaryDir folder;
    const QString root = folder.filePath(u"root"_s);
    const QString served = root + u'/' + Day + u"alar2451.zip"_s;
    const QByteArray first = FtpFixture::zipBytes(FtpFixture::patternBytes(60000, 1));
    QVERIFY(FtpFixture::writeFile(root, Day + u"alar2451.zip"_s, first));
    const QDateTime published(QDate(2016, 9, 2), QTime(4, 0, 17), QTimeZone::utc());
    // Must follow the write, which stamps the file with the current time.
    QVERIFY(SetTime(served, published));
    // Servers that drop root read as another user.
    QProcess chmod;
    // QTemporaryDir is open to its owner alone. The capital X adds search permission to folders
    // without making plain files executable.
    chmod.start(u"chmod"_s, {u"-R"_s, u"go+rX"_s, folder.path()});
    QVERIFY(chmod.waitForFinished() && chmod.exitCode() == 0);

    const quint16 port = LoopbackServer::freePort();
    QVERIFY(port != 0);
    // Takes the text by value, so the fetched row stays unchanged. Arguments are split at spaces
    // after filling, so the cache and temporary paths must contain none.
    const auto fill = [&](QString text) {
        return text.replace(u"@PORT@"_s, QString::number(port))
            .replace(u"@ROOT@"_s, root)
            .replace(u"@CONF@"_s, folder.filePath(u"server.conf"_s))
            .replace(u"@CACHE@"_s, cache);
    };
    if (!config.isEmpty())
        QVERIFY(FtpFixture::writeFile(folder.path(), u"server.conf"_s, fill(QString::fromUtf8(config)).toUtf8()));
    // Declared after folder, so when a failed check returns early the process is killed before its
    // tree is removed.
    QProcess server;
    QVERIFY(LoopbackServer::start(&server, cache + u'/' + program, fill(arguments).split(u' '), port));

    AppSettings settings;
    settings.rbmcHost = u"http://127.0.0.1:%1"_s.arg(port);
    settings.fetch.connectTimeoutSeconds = 5;
    settings.fetch.stallTimeoutSeconds = 10;
    // Nothing creates this file, so no login from the user's own netrc can take part.
    settings.fetch.netrcFile = folder.filePath(u"no-netrc"_s);
    QTemporaryDir destination;
    TestJob job = TestJob::daily(settings, u"2016"_s, u"245"_s);
    job.destinationFolder = destination.path();
    job.items = TestJob::itemsFrom({u"alar"_s});
    const QString name = u"alar2451.zip"_s;
    const QString stored = destination.filePath(name);

    QCOMPARE(Run(settings, job), (QStringList{StartLogLine(name), DoneLogLine(name)}));
    // Exact to the second: a time cut to the minute would give 04:00:00 instead of 04:00:17 and
    // fail.
    QCOMPARE(QFileInfo(stored).lastModified().toUTC(), published);
    // No start line may appear: the unchanged file is recognised without a new transfer.
    QCOMPARE(Run(settings, job), QStringList{PresentLogLine(name)});

    // Republished the next day, a few bytes longer: the same rounded size.
    const QByteArray second = FtpFixture::zipBytes(FtpFixture::patternBytes(60010, 2));
    QVERIFY(FtpFixture::writeFile(root, Day + u"alar2451.zip"_s, second));
    // With 60000 and 60010 patterned bytes, both about 58.6 KiB, a rounded listing shows the
    // change only through this later time.
    QVERIFY(SetTime(served, published.addDays(1)));
    // The recursive chmod ran before this write, so read access for a server running as another
    // user is set again.
    QVERIFY(QFile::setPermissions(served, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    QCOMPARE(Run(settings, job), (QStringList{StartLogLine(name), DoneLogLine(name)}));
    QCOMPARE(ReadAll(stored), second);
    QCOMPARE(QFileInfo(stored).lastModified().toUTC(), published.addDays(1));
    LoopbackServer::stop(&server);
}

QTEST_GUILESS_MAIN(TestIndexServers)
#include "tst_indexservers.moc"
