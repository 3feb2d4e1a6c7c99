// HTTPS servers that answer as some do in the wild: a body shorter than the
// file, a gzip encoding nobody asked for, a body without end, a refusal
// that asks to be asked again later, redirects that go nowhere. Each is
// the tests' own server (tests/support/https_server.py) with the option
// that misbehaves; the download path must neither keep a wrong file as
// whole nor lose a good copy.
#include "RunLog.h"
#include "FtpTestServer.h"
#include "HttpsTestServer.h"
#include "TestJobs.h"
#include "core/downloads/DownloadRun.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QLocale>
#include <QTest>
#include <QTimeZone>
#include <QDir>
#include <QFileInfo>

#include <future>

using namespace Qt::StringLiterals;

namespace {

// Relative to an archive's root and ending in a slash, so the same text serves to write a file on
// disk and, after base() and a slash, to build its URL.
const QString Day = u"informacoes_sobre_posicionamento_geodesico/rbmc/dados/2016/245/"_s;

// A file that cannot be opened reads as empty, so a missing file fails a comparison with real
// content instead of stopping the test here.
QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Counts in the server's own request log, so retries inside the transfer code show up too. The
// folder's index page is not counted when the path is a file name, since its URL ends at the
// folder.
int CountRequests(const QString &logPath, const QString &path)
{
    int count = 0;
    for (const QString &line : QString::fromUtf8(ReadAll(logPath)).split(u'\n', Qt::SkipEmptyParts)) {
        if (line.startsWith(u"GET "_s) && line.contains(path))
            ++count;
    }
    return count;
}

RunLog Run(const AppSettings &settings, const DownloadJob &job)
{
    return RunJob(settings, job);
}

// Turns the asynchronous download into a blocking call: the callback fulfils the promise and get()
// waits for it. There is no time limit here, so the wait ends when the service reports a result.
TransferResult Download(TransferService &service, const QString &url, const QString &path, ExpectedBody expected)
{
    // std::promise cannot be copied; the shared pointer lets the lambda be copied and keeps the
    // promise alive until the callback has run.
    auto promise = std::make_shared<std::promise<TransferResult>>();
    std::future<TransferResult> future = promise->get_future();
    service.download(url, path, nullptr, [promise](const TransferResult &result) { promise->set_value(result); }, {},
                     {}, expected);
    return future.get();
}

} // namespace

// The certificates and the archive are made once and shared, while the tests start their own
// servers with the misbehaviour they need. A test that changes served files must bring its own
// archive, as serverTimeAndRepublishedFiles does.
class TestHostileHttp : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void hostileBodies_data();
    void hostileBodies();
    void sizeAgainstTheListing_data();
    void sizeAgainstTheListing();
    void retryAfter_data();
    void retryAfter();
    void redirectsSayWhatWentWrong_data();
    void redirectsSayWhatWentWrong();
    void serverTimeAndRepublishedFiles_data();
    void serverTimeAndRepublishedFiles();
    void silentHttpsServerIsNamedAsSuch();
    void certificateOfAnEarlierSourceIsNamed();

private:
    AppSettings settingsFor(const QString &rbmc) const;
    HttpsTestServer::Options serverOptions(const QString &log) const;

    // Holds the files that the paths in m_tls point to; the directory is deleted with this object,
    // so it has to live as long as the servers that use them.
    QTemporaryDir m_certificates;
    FtpFixture::TestCertificates m_tls;
    QTemporaryDir m_archive;
    // Takes the request logs, and lends its path to a netrc name that no test here creates.
    QTemporaryDir m_logs;
    // The exact bytes of alar2451.zip in m_archive, for comparing content and for working out
    // sizes in the data tables.
    QByteArray m_served;
};

// Runs before the data functions, so those can already use m_served.size(). If a check fails here,
// Qt Test runs none of the test functions.
void TestHostileHttp::initTestCase()
{
    QVERIFY(FtpFixture::makeTestCertificateAuthority(m_certificates.path(), &m_tls));
    m_served = FtpFixture::zipBytes(FtpFixture::patternBytes(150000, 1));
    QVERIFY(FtpFixture::writeFile(m_archive.path(), Day + u"alar2451.zip"_s, m_served));
}

// The argument may be one base or a comma-separated list of them, since it goes unchanged into
// rbmcHost.
AppSettings TestHostileHttp::settingsFor(const QString &rbmc) const
{
    AppSettings settings;
    settings.rbmcHost = rbmc;
    settings.fetch.caBundlePath = m_tls.authority;
    settings.fetch.connectTimeoutSeconds = 5;
    settings.fetch.stallTimeoutSeconds = 10;
    // Retries after a tenth of a second keep the rows with repeated tries short. They also make a
    // wait asked for by the server easy to tell from an ordinary retry delay.
    settings.fetch.firstRetryDelayMs = 100;
    settings.fetch.secondRetryDelayMs = 100;
    // The named file does not exist, so no credentials from the machine running the tests come
    // into play.
    settings.fetch.netrcFile = m_logs.filePath(u"no-netrc"_s);
    return settings;
}

HttpsTestServer::Options TestHostileHttp::serverOptions(const QString &log) const
{
    HttpsTestServer::Options options;
    options.cert = m_tls.serverCert;
    options.key = m_tls.serverKey;
    options.logFile = m_logs.filePath(log);
    return options;
}

// The index column picks how the listing shows sizes, and with it how tightly the body can be
// bounded. The reason column is the full text expected in the summary, empty where the file is
// stored.
void TestHostileHttp::hostileBodies_data()
{
    QTest::addColumn<QString>("hostile");
    QTest::addColumn<QString>("index");
    QTest::addColumn<bool>("stored");
    QTest::addColumn<QString>("reason");
    // Apache rounds the size (147K): only the zip's own structure tells.
    QTest::newRow("short Content-Length, rounded listing") << u"short"_s << u"apache"_s << false
                                                           << u"arquivo incompleto"_s;
    QTest::newRow("short Content-Length, exact listing") << u"short"_s << u"nginx"_s << false
                                                         << u"arquivo incompleto"_s;
    // The client decodes the encoding, so what lands on disk must equal the plain zip and the row
    // counts as a success.
    QTest::newRow("gzip-encoded anyway: decoded") << u"gzip"_s << u"apache"_s << true << QString();
    // A rounded size gives a loose bound: twice the listed size plus 64 KiB. For 147K that is
    // 150528 * 2 + 65536 = 366592 bytes, the number expected in the message.
    QTest::newRow("endless body, rounded listing") << u"endless"_s << u"apache"_s << false
                                                   << u"o servidor enviou mais do que o arquivo pode ter (mais de "_s
                                                          + QString::number(147 * 1024 * 2 + 64 * 1024) + u" bytes)"_s;
    // With an exact listing the bound is the file's own size, so the first byte beyond it is
    // already too much.
    QTest::newRow("endless body, exact listing") << u"endless"_s << u"nginx"_s << false
                                                 << u"o servidor enviou mais do que o arquivo pode ter (mais de "_s
                                                        + QString::number(m_served.size()) + u" bytes)"_s;
}

// An older good copy is in the destination, so the listing is read first
// and the file is fetched again: a hostile body never replaces it.
void TestHostileHttp::hostileBodies()
{
    QFETCH(QString, hostile);
    QFETCH(QString, index);
    QFETCH(bool, stored);
    QFETCH(QString, reason);
    // Both columns go into the name because m_logs outlives the rows: with a shared log the
    // request count at the end would include other rows.
    HttpsTestServer::Options options = serverOptions(u"bodies-"_s + hostile + index + u".log"_s);
    options.hostile = hostile;
    options.index = index;
    HttpsTestServer server(m_archive.path(), options);
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    const AppSettings settings = settingsFor(server.base());

    QTemporaryDir destination;
    // A valid zip that differs from the served one in length and content, so the final comparison
    // shows which of the two is in the folder.
    const QByteArray older = FtpFixture::zipBytes(FtpFixture::patternBytes(20000, 7));
    QVERIFY(FtpFixture::writeFile(destination.path(), u"alar2451.zip"_s, older));
    TestJob job = TestJob::daily(settings, u"2016"_s, u"245"_s);
    job.destinationFolder = destination.path();
    job.items = TestJob::itemsFrom({u"alar"_s});
    const RunLog log = Run(settings, job);
    const QString name = u"alar2451.zip"_s;
    // The two sides must agree: a stored file means no failures, a refused body means at least
    // one. The log lines are printed if they do not.
    QVERIFY2(log.summary.failures.isEmpty() == stored, qPrintable(log.lines.join(u'\n')));
    QCOMPARE(log.lines, (QStringList{StartLogLine(name), stored ? DoneLogLine(name) : ErrorLogLine(name)}));
    QCOMPARE(ReadAll(destination.filePath(name)), stored ? m_served : older);
    // value(0) gives a default entry when there are no failures, so its empty reason matches the
    // empty column of the stored row.
    QCOMPARE(log.summary.failures.value(0).reason, reason);
    // One name in the folder means that no partial download was left beside the good copy.
    QCOMPARE(QDir(destination.path()).entryList(QDir::Files), QStringList{name});
    if (hostile == u"endless"_s)   // no second try of a body past its bound
        QCOMPARE(CountRequests(options.logFile, name), 1);
}

// The failure travels as an int, and the test casts the result the same way to compare them. An
// exactSize of -1 stands for a listing that gave no exact size.
void TestHostileHttp::sizeAgainstTheListing_data()
{
    QTest::addColumn<qint64>("exactSize");
    QTest::addColumn<qint64>("maxBytes");
    QTest::addColumn<int>("failure");
    const qint64 size = m_served.size();
    // The body fills maxBytes to the last byte and still passes, so the bound itself is an allowed
    // size.
    QTest::newRow("as listed") << size << size << int(TransferFailure::None);
    // The body is one byte longer than listed but well under maxBytes, so the exact size is what
    // fails it. The next row is one byte short and counts as incomplete instead.
    QTest::newRow("longer than listed") << size - 1 << size * 2 << int(TransferFailure::WrongSize);
    QTest::newRow("shorter than listed") << size + 1 << size * 2 << int(TransferFailure::Incomplete);
    // No exact size to compare with: the transfer has to stop on the bound of 1000 bytes, far
    // below the size of the file.
    QTest::newRow("past the bound") << qint64(-1) << qint64(1000) << int(TransferFailure::TooLarge);
}

// A body that disagrees with the listing is no whole file, whatever
// Content-Length said.
void TestHostileHttp::sizeAgainstTheListing()
{
    QFETCH(qint64, exactSize);
    QFETCH(qint64, maxBytes);
    QFETCH(int, failure);
    HttpsTestServer server(m_archive.path(), serverOptions(u"sizes.log"_s));
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    TransferService service(settingsFor(server.base()).fetch);
    QTemporaryDir destination;
    const QString path = destination.filePath(u"alar2451.zip"_s);
    // Calls the service directly, without a job, so the expected sizes come from the row and not
    // from an index page.
    const TransferResult result =
        Download(service, server.base() + u'/' + Day + u"alar2451.zip"_s, path, ExpectedBody{exactSize, maxBytes});
    QCOMPARE(int(result.failure), failure);
    // A path exists after success and not after failure: a rejected body must not stay under the
    // final name.
    QCOMPARE(QFileInfo::exists(path), failure == int(TransferFailure::None));
    // This message carries numbers, received first and listed second; in its row they are the
    // file's size and one byte less.
    if (result.failure == TransferFailure::WrongSize)
        QCOMPARE(FailureReason(result), u"tamanho diferente do que a listagem do servidor dá (%1 bytes recebidos, %2 listados)"_s
                                            .arg(m_served.size())
                                            .arg(exactSize));
}

// The requests column counts GETs for the file: 2 is the refusal plus the try that succeeds, 1
// means no second try was made. leastMs is the shortest run that proves the wait took place.
void TestHostileHttp::retryAfter_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("retryAfter");
    QTest::addColumn<int>("requests");
    QTest::addColumn<int>("leastMs");
    QTest::addColumn<QString>("reason");   // empty: stored
    QTest::newRow("429, asked for 2 s: waited") << 429 << u"2"_s << 2 << 2000 << QString();
    // "+3 s" becomes the HTTP date 3 s after the row starts.
    QTest::newRow("503, asked for an HTTP date 3 s on: waited") << 503 << u"+3 s"_s << 2 << 1000 << QString();
    // 120 s is beyond the 5 s limit that the test sets, so a single request is expected and the
    // reason repeats both the status and the wait.
    QTest::newRow("503, asked for 120 s: past the bound") << 503 << u"120"_s << 1 << 0
                                                          << u"o servidor recusou (503) e pediu nova tentativa em 120 s"_s;
}

// The server's Retry-After is the wait, within a bound; past it the file
// fails at once and says what the server asked.
void TestHostileHttp::retryAfter()
{
    QFETCH(int, status);
    QFETCH(QString, retryAfter);
    QFETCH(int, requests);
    QFETCH(int, leastMs);
    QFETCH(QString, reason);
    // The row names hold spaces, commas and colons, which do not all suit a file name, so their
    // hash makes the log's name.
    HttpsTestServer::Options options =
        serverOptions(u"retry-"_s + QString::number(qHash(QString::fromUtf8(QTest::currentDataTag()))) + u".log"_s);
    // One refusal, then the server answers normally, so a single retry is enough to store the
    // file.
    options.refusals = 1;
    options.refusalStatus = status;
    options.retryAfter = retryAfter;
    // The date is made here and not in the data function, which builds the whole table before the
    // first row runs. The row before this one waits 2 s, which would leave a date made there
    // almost expired.
    if (retryAfter == u"+3 s"_s)
        options.retryAfter = QLocale::c().toString(QDateTime::currentDateTimeUtc().addSecs(3),
                                                   u"ddd, dd MMM yyyy HH:mm:ss 'GMT'"_s);
    HttpsTestServer server(m_archive.path(), options);
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    AppSettings settings = settingsFor(server.base());
    // Lies between the waits that should be honoured (2 s and 3 s) and the one that should not
    // (120 s).
    settings.fetch.longestRetryAfterSeconds = 5;

    QTemporaryDir destination;
    TestJob job = TestJob::daily(settings, u"2016"_s, u"245"_s);
    job.destinationFolder = destination.path();
    job.items = TestJob::itemsFrom({u"alar"_s});
    // Started after the server is up. The HTTP date was fixed before that and has whole seconds,
    // so the wait left can be well under 3 s; the row therefore asks for just 1000 ms.
    QElapsedTimer clock;
    clock.start();
    const RunLog log = Run(settings, job);
    const qint64 elapsed = clock.elapsed();
    const QString name = u"alar2451.zip"_s;
    QCOMPARE(CountRequests(options.logFile, name), requests);
    // The configured retry delays add up to 200 ms, so reaching 2000 or 1000 ms takes the server's
    // own wait.
    QVERIFY2(elapsed >= leastMs, qPrintable(QString::number(elapsed)));
    if (reason.isEmpty()) {
        QCOMPARE(log.lines, (QStringList{StartLogLine(name), DoneLogLine(name)}));
        // A file that was stored after waiting still leaves a note, so the user can see why the
        // run took long.
        QVERIFY2(log.summary.notes.join(u'\n').contains(u"Retry-After"_s), qPrintable(log.summary.notes.join(u'\n')));
    } else {
        QCOMPARE(log.lines, (QStringList{StartLogLine(name), ErrorLogLine(name)}));
        QCOMPARE(log.summary.failures.value(0).reason, reason);
        // Ending in less than the 5 s limit shows that the run neither slept for the 120 s nor for
        // the limit itself.
        QVERIFY2(elapsed < 5000, qPrintable(QString::number(elapsed)));
    }
}

// Three kinds of unusable redirect that share one failure code, so the text of the reason is what
// tells them apart.
void TestHostileHttp::redirectsSayWhatWentWrong_data()
{
    QTest::addColumn<QString>("hostile");
    QTest::addColumn<QString>("reason");
    QTest::newRow("to itself") << u"redirect-loop"_s
                               << u"redirecionamentos demais (mais de 10; o servidor redireciona em círculo?)"_s;
    QTest::newRow("to plain http") << u"redirect-plain"_s
                                   << u"redirecionamento recusado: de https:// para http://, sem TLS"_s;
    QTest::newRow("to no address") << u"redirect-bad"_s
                                   << u"o servidor redirecionou (302) sem um endereço válido (Location)"_s;
}

void TestHostileHttp::redirectsSayWhatWentWrong()
{
    QFETCH(QString, hostile);
    QFETCH(QString, reason);
    HttpsTestServer::Options options = serverOptions(hostile + u".log"_s);
    options.hostile = hostile;
    HttpsTestServer server(m_archive.path(), options);
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    TransferService service(settingsFor(server.base()).fetch);
    QTemporaryDir destination;
    const QString path = destination.filePath(u"alar2451.zip"_s);
    // Fetches the URL directly, so no listing or second source takes part and the result is the
    // redirect's own.
    const TransferResult result = FetchFile(service, server.base() + u'/' + Day + u"alar2451.zip"_s, path);
    QCOMPARE(result.failure, TransferFailure::BadRedirect);
    // Compares the beginning, since the message may go on after the part given in the table.
    QVERIFY2(FailureReason(result).startsWith(reason), qPrintable(FailureReason(result)));
    QVERIFY(!QFileInfo::exists(path));
}

// The index column varies what a listing tells, down to names with no size or time; clockHours
// shifts the server's clock against UTC. The stored time must come out the same in all the rows.
void TestHostileHttp::serverTimeAndRepublishedFiles_data()
{
    QTest::addColumn<QString>("index");
    QTest::addColumn<int>("clockHours");
    QTest::newRow("Apache, rounded sizes") << u"apache"_s << 0;
    QTest::newRow("Apache, its clock 3 hours behind UTC") << u"apache"_s << -3;
    QTest::newRow("nginx, exact sizes") << u"nginx"_s << 0;
    QTest::newRow("nginx, autoindex_localtime 3 hours behind") << u"nginx"_s << -3;
    QTest::newRow("nginx json, in GMT") << u"nginx-json"_s << 0;
    QTest::newRow("Python's http.server: names alone") << u"python"_s << 0;
}

// A stored file takes the server's own time of it (Last-Modified), however
// the listing shows times; a rerun finds it whole, and fetches it again
// once the server publishes another, even where the listing cannot tell.
void TestHostileHttp::serverTimeAndRepublishedFiles()
{
    QFETCH(QString, index);
    QFETCH(int, clockHours);
    // This test rewrites the served file and its time, so it works on its own archive and leaves
    // m_archive as the other tests expect it.
    QTemporaryDir archive;
    const QString served = archive.filePath(Day + u"alar2451.zip"_s);
    QVERIFY(FtpFixture::writeFile(archive.path(), Day + u"alar2451.zip"_s, m_served));
    // The 17 seconds matter: Apache's and nginx's HTML index pages show times to the minute, so an
    // exact match later must come from Last-Modified.
    const QDateTime published = QDateTime(QDate(2016, 9, 2), QTime(4, 0, 17), QTimeZone::utc());
    {
        // setFileTime needs an open file, and ReadWrite opens it without truncating, which
        // WriteOnly alone would do. The block closes the file before the server reads it.
        QFile file(served);
        QVERIFY(file.open(QIODevice::ReadWrite) && file.setFileTime(published, QFileDevice::FileModificationTime));
    }
    HttpsTestServer::Options options = serverOptions(u"time-"_s + index + QString::number(clockHours) + u".log"_s);
    options.index = index;
    options.clockHours = clockHours;
    HttpsTestServer server(archive.path(), options);
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    const AppSettings settings = settingsFor(server.base());

    QTemporaryDir destination;
    TestJob job = TestJob::daily(settings, u"2016"_s, u"245"_s);
    job.destinationFolder = destination.path();
    job.items = TestJob::itemsFrom({u"alar"_s});
    const QString name = u"alar2451.zip"_s;
    QCOMPARE(Run(settings, job).lines, (QStringList{StartLogLine(name), DoneLogLine(name)}));
    QCOMPARE(QFileInfo(destination.filePath(name)).lastModified().toUTC(), published);
    // The same job over the same folder: the copy is recognised as whole and there is no start
    // line, even where the listing's clock is three hours off.
    QCOMPARE(Run(settings, job).lines, QStringList{PresentLogLine(name)});
    // Finding a file present must not touch its time, because later runs compare against it.
    QCOMPARE(QFileInfo(destination.filePath(name)).lastModified().toUTC(), published);

    // Republished a day later, a few bytes longer: the same rounded size.
    const QByteArray newer = FtpFixture::zipBytes(FtpFixture::patternBytes(150010, 9));
    // Writing sets the current time on the file, so the new publication time is set after the
    // content.
    QVERIFY(FtpFixture::writeFile(archive.path(), Day + u"alar2451.zip"_s, newer));
    {
        QFile file(served);
        QVERIFY(file.open(QIODevice::ReadWrite)
                && file.setFileTime(published.addDays(1), QFileDevice::FileModificationTime));
    }
    // With Apache the size still reads 147K, and Python's listing has no size or time at all; the
    // new edition must be fetched in those rows too.
    QCOMPARE(Run(settings, job).lines, (QStringList{StartLogLine(name), DoneLogLine(name)}));
    QCOMPARE(ReadAll(destination.filePath(name)), newer);
    QCOMPARE(QFileInfo(destination.filePath(name)).lastModified().toUTC(), published.addDays(1));
}

// A server that takes the connection and never starts TLS: no FTP hint.
void TestHostileHttp::silentHttpsServerIsNamedAsSuch()
{
    // The FTP test server stands in for the silent one: it accepts the connection and says
    // nothing, so the client's TLS handshake gets no answer.
    FtpTestServer::Options mute;
    mute.mute = true;
    FtpTestServer server(m_archive.path(), mute);
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    AppSettings settings = settingsFor(server.host());
    // The wait always runs to its end here, so one second keeps the test short.
    settings.fetch.connectTimeoutSeconds = 1;
    TransferService service(settings.fetch);
    QTemporaryDir destination;
    const TransferResult result =
        FetchFile(service, u"https://"_s + server.host() + u"/alar2451.zip"_s, destination.filePath(u"a.zip"_s));
    // The whole text is compared, so a hint added to the end of it would fail the test.
    QCOMPARE(FailureReason(result),
             u"tempo esgotado: o servidor aceitou a conexão, mas não iniciou a conexão segura (TLS)"_s);
}

// The first source's certificate is not trusted, the next serves the file:
// the summary names the first.
void TestHostileHttp::certificateOfAnEarlierSourceIsNamed()
{
    // Holds the self-signed certificate and key while the first server uses them.
    QTemporaryDir other;
    QString cert;
    QString key;
    QVERIFY(FtpFixture::makeSelfSignedCertificate(other.path(), &cert, &key));
    HttpsTestServer::Options untrusted = serverOptions(u"untrusted.log"_s);
    untrusted.cert = cert;
    untrusted.key = key;
    // Both servers offer the same archive and differ in their certificate, so the trust check
    // alone decides which one serves the file.
    HttpsTestServer first(m_archive.path(), untrusted);
    HttpsTestServer second(m_archive.path(), serverOptions(u"trusted.log"_s));
    QVERIFY(first.isRunning() && second.isRunning());
    // The order of the list is the order of the tries, so the untrusted source has to come first.
    const AppSettings settings = settingsFor(first.base() + u", "_s + second.base());
    QTemporaryDir destination;
    TestJob job = TestJob::daily(settings, u"2016"_s, u"245"_s);
    job.destinationFolder = destination.path();
    job.items = TestJob::itemsFrom({u"alar"_s});
    const RunLog log = Run(settings, job);
    const QString name = u"alar2451.zip"_s;
    // Moving on to the next source shows no error line; the summary's note is the trace that
    // remains.
    QCOMPARE(log.lines, (QStringList{StartLogLine(name), DoneLogLine(name)}));
    // Both servers are called localhost, so the ports tell them apart. The note must match as a
    // whole, not as part of a longer one.
    QVERIFY2(log.summary.notes.contains(u"localhost:%1: certificado não verificado; os arquivos vieram de localhost:%2"_s
                                            .arg(first.port())
                                            .arg(second.port())),
             qPrintable(log.summary.notes.join(u'\n')));
}

// Makes a main() with a QCoreApplication, so no display is needed. The moc file is included below
// because the class with Q_OBJECT is defined in this .cpp file.
QTEST_GUILESS_MAIN(TestHostileHttp)
#include "tst_hostilehttp.moc"
