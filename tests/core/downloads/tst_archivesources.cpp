// The SP3 and maps jobs against archives as they are today: a retired IGS
// host, a mirror that speaks only TLS, a plain mirror, long product names,
// the ultra-rapid issues, and maps newer than the 2016 ones.
#include "BatchRecorder.h"
#include "BatchWait.h"
#include "FtpTestServer.h"
#include "TestSystem.h"
#include "TestJobs.h"
#include "core/downloads/DownloadBatch.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Path below a server's root, without a leading slash and with a closing one, so a file name can
// be appended directly.
const QString Maps = u"informacoes_sobre_posicionamento_geodesico/rbmc/cartogramas/"_s;

QString startLine(const QString &name) { return StartLogLine(name); }
QString doneLine(const QString &name) { return DoneLogLine(name); }
QString errorLine(const QString &name) { return ErrorLogLine(name); }

// A file that cannot be opened reads as empty, the same as one of zero bytes. Comparing two
// results therefore proves delivery only when the fixture is known to have content, and a folder
// listing is checked beside it.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Keeps the order of `all` and ticks the entries also found in `texts`: {igs} against {igs, igl}
// gives igs ticked and igl unticked. A text that is not in `all` is dropped without notice.
QList<TestJob::Item> checked(const QStringList &texts, const QStringList &all)
{
    QList<TestJob::Item> items;
    for (const QString &text : all)
        items.append(TestJob::Item{texts.contains(text), text});
    return items;
}

// In the server logs read here a line opens with "> " for a command received and "< " for a reply
// sent, so the prefix picks the direction as well as the command. A missing log counts as 0.
int countLines(const QString &logFile, const QByteArray &prefix)
{
    int count = 0;
    for (const QByteArray &line : readAll(logFile).split('\n'))
        count += line.startsWith(prefix) ? 1 : 0;
    return count;
}

} // namespace

// The servers are built once in initTestCase() and shared by the tests. They are declared after
// the temporary folders, so they are destroyed first and no server outlives the folder it serves.
class TestArchiveSources : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void sp3FromMirrors_data();
    void sp3FromMirrors();
    void silentHostIsAskedOnce();
    void untrustedCertificateIsTriedOnce();
    void newestMaps();

private:
    QTemporaryDir m_tlsRoot;      // like CDDIS: TLS only, /gnss/products/WWWW/
    QTemporaryDir m_plainRoot;    // like BKG: plain FTP, /IGS/products/WWWW/
    QTemporaryDir m_certificates;
    // The logs of the shared servers grow over the whole run. A test that wants its own share has
    // to subtract what was there when it began.
    QTemporaryDir m_logs;
    // Certificate file of the shared TLS mirror. Tests hand the same file to the client as its CA
    // bundle, since a self-signed certificate can be verified only against itself.
    QString m_cert;
    std::unique_ptr<FtpTestServer> m_tlsMirror;
    std::unique_ptr<FtpTestServer> m_plainMirror;
    std::unique_ptr<FtpTestServer> m_retired;   // stopped: its port refuses
};

// Qt Test runs this before the other slots, and a failed check here keeps them from running at
// all, so they can use the servers without testing the pointers.
void TestArchiveSources::initTestCase()
{
    // Week 2400 has long names only, with two ultra-rapid issues, 06:00 and 12:00, to choose from.
    // Week 2200 has just an ultra-rapid file here, under a short name that carries its hour.
    const QStringList tlsFiles{
        u"gnss/products/2400/IGS0OPSFIN_20260070000_01D_15M_ORB.SP3.gz"_s,
        u"gnss/products/2400/IGS0OPSRAP_20260070000_01D_15M_ORB.SP3.gz"_s,
        u"gnss/products/2400/IGS0OPSULT_20260070600_02D_15M_ORB.SP3.gz"_s,
        u"gnss/products/2400/IGS0OPSULT_20260071200_02D_15M_ORB.SP3.gz"_s,
        u"gnss/products/2200/igu22001_06.sp3.Z"_s,
        u"gnss/products/2400/IGS0OPSFIN_20260070000_01D_30S_CLK.CLK.gz"_s,
    };
    // The seed enters both the size and the content, from 30000 for the first path to 30005 for
    // the sixth. A product stored under another one's name then fails the byte comparison.
    int seed = 0;
    for (const QString &path : tlsFiles) {
        QVERIFY(FtpFixture::writeFile(m_tlsRoot.path(), path, FtpFixture::servedBytes(path, 30000 + seed, seed)));
        ++seed;
    }
    // The final orbit of week 2200 lies on this mirror alone, so a batch gets it only by going on
    // after the TLS mirror has nothing. The rapid orbit of that day is written on neither.
    QVERIFY(FtpFixture::writeFile(m_plainRoot.path(), u"IGS/products/2200/igs22001.sp3.Z"_s,
                                  FtpFixture::patternBytes(25000, 50)));
    // Only the rapid clocks of that day: the final ones are not out yet.
    QVERIFY(FtpFixture::writeFile(m_plainRoot.path(), u"IGS/products/2200/igr22001.clk.Z"_s,
                                  FtpFixture::patternBytes(20000, 51)));

    QString key;
    QVERIFY(FtpFixture::makeSelfSignedCertificate(m_certificates.path(), &m_cert, &key));
    FtpTestServer::Options tls;
    tls.tlsCert = m_cert;
    tls.tlsKey = key;
    tls.tlsRequired = true;
    tls.logFile = m_logs.filePath(u"tls.log"_s);
    m_tlsMirror = std::make_unique<FtpTestServer>(m_tlsRoot.path(), tls);
    QVERIFY2(m_tlsMirror->isRunning(), qPrintable(m_tlsMirror->errorString()));
    FtpTestServer::Options plain;
    plain.logFile = m_logs.filePath(u"plain.log"_s);
    m_plainMirror = std::make_unique<FtpTestServer>(m_plainRoot.path(), plain);
    QVERIFY2(m_plainMirror->isRunning(), qPrintable(m_plainMirror->errorString()));
    // Started first so that it has a real port, then stopped so that nothing listens there. Its
    // host() is still read afterwards, as the address of the retired IGS host.
    m_retired = std::make_unique<FtpTestServer>(m_plainRoot.path());
    QVERIFY(m_retired->isRunning());
    m_retired->stop();
}

// The start line shows the classic short name the job asks for, while the done line shows the name
// under which the product was really found. The two differ wherever an archive uses another name.
void TestArchiveSources::sp3FromMirrors_data()
{
    QTest::addColumn<QString>("week");
    QTest::addColumn<QString>("weekDay");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("stored");   // "tls:" or "plain:" and the path on that mirror

    // In a long name the digits after the product are year, day of year, hour and minute. GPS week
    // 2400 begins on Sunday 4 January 2026, so day 3 is 7 January, day 007, which gives
    // 20260070000.
    const QString fin = u"IGS0OPSFIN_20260070000_01D_15M_ORB.SP3.gz"_s;
    const QString rap = u"IGS0OPSRAP_20260070000_01D_15M_ORB.SP3.gz"_s;
    const QString ult = u"IGS0OPSULT_20260071200_02D_15M_ORB.SP3.gz"_s;   // the latest of 06 and 12
    const QString clk = u"IGS0OPSFIN_20260070000_01D_30S_CLK.CLK.gz"_s;
    QTest::newRow("week 2400 day 3: long names over TLS")
        << u"2400"_s << u"24003"_s
        << QStringList{startLine(u"igs24003.sp3.Z"_s), doneLine(fin), startLine(u"igr24003.sp3.Z"_s), doneLine(rap),
                       startLine(u"igu24003.sp3.Z"_s), doneLine(ult), startLine(u"igs24003.clk_30s.Z"_s), doneLine(clk)}
        << QStringList{u"tls:gnss/products/2400/"_s + fin, u"tls:gnss/products/2400/"_s + rap,
                       u"tls:gnss/products/2400/"_s + ult, u"tls:gnss/products/2400/"_s + clk};
    // Four products are asked for and three are stored. The rapid orbit ends in an error line
    // under its classic name, and the batch still goes on to the ultra-rapid one and the clocks.
    QTest::newRow("week 2200 day 1: short names, second mirror, a product found nowhere, rapid clocks")
        << u"2200"_s << u"22001"_s
        << QStringList{startLine(u"igs22001.sp3.Z"_s), doneLine(u"igs22001.sp3.Z"_s),
                       startLine(u"igr22001.sp3.Z"_s), errorLine(u"igr22001.sp3.Z"_s),
                       startLine(u"igu22001.sp3.Z"_s), doneLine(u"igu22001_06.sp3.Z"_s),
                       startLine(u"igs22001.clk_30s.Z"_s), doneLine(u"igr22001.clk.Z"_s)}
        << QStringList{u"plain:IGS/products/2200/igs22001.sp3.Z"_s, u"tls:gnss/products/2200/igu22001_06.sp3.Z"_s,
                       u"plain:IGS/products/2200/igr22001.clk.Z"_s};
}

void TestArchiveSources::sp3FromMirrors()
{
    QFETCH(QString, week);
    QFETCH(QString, weekDay);
    QFETCH(QStringList, lines);
    QFETCH(QStringList, stored);
    // The gap text is empty where this system can carry TLS through to the end. Otherwise it
    // serves as the skip message, for rows that expect something from the TLS mirror.
    if (const QString gap = TestSystem::TlsToTheEndGap(); !gap.isEmpty() && !stored.filter(u"tls:"_s).isEmpty())
        QSKIP(qPrintable(gap));

    AppSettings s;
    s.igsHost = m_retired->host();
    s.glonassHost = m_plainMirror->host();
    // The dead IGS host comes first and the mirrors stand behind it. The week 2200 row needs both
    // of them, because its files are split between the two.
    s.sp3Mirrors = {m_tlsMirror->url(u"gnss/products/"_s), m_plainMirror->url(u"IGS/products/"_s)};
    s.fetch.caBundlePath = m_cert;
    s.fetch.connectTimeoutSeconds = 5;
    s.fetch.stallTimeoutSeconds = 10;
    TestJob job = TestJob::sp3(s, week, weekDay);
    QTemporaryDir destination;
    job.destinationFolder = destination.path();
    // igl is offered but left unticked, so it must appear neither in the log nor in the folder.
    job.items = checked({u"igs"_s, u"igr"_s, u"igu"_s, u"clk"_s}, {u"igs"_s, u"igr"_s, u"igu"_s, u"igl"_s, u"clk"_s});

    // Taken before the batch starts, because the rows share the log files and the second row would
    // otherwise count the replies of the first as well.
    const int repliesBefore = countLines(m_logs.filePath(u"tls.log"_s), "< ")
        + countLines(m_logs.filePath(u"plain.log"_s), "< ");
    BatchRecorder view;
    QElapsedTimer clock;
    clock.start();
    {
        // The batch works through the transfer service, so the service is declared first and
        // destroyed last. Both are gone before the results are compared, while the recorder
        // outlives them.
        TransferService ftp(s.fetch);
        DownloadBatch batch(ftp);
        view.watch(batch);
        QCOMPARE(batch.start(job), DownloadBatch::Start::Started);
        QVERIFY(WaitForBatch(batch, 60000));
        qInfo("batch took %lld ms with the IGS host dead", clock.elapsed());
    }
    QCOMPARE(view.lines, lines);

    QStringList names;
    for (const QString &entry : stored) {
        // Cuts off the mark before the colon: "plain:IGS/products/2200/igs22001.sp3.Z" leaves the
        // path from IGS on, and its last part, igs22001.sp3.Z, is the name expected in the
        // destination.
        const QString path = entry.section(u':', 1);
        const QString root = entry.startsWith(u"tls:") ? m_tlsRoot.path() : m_plainRoot.path();
        const QString name = path.section(u'/', -1);
        names << name;
        QCOMPARE(readAll(destination.filePath(name)), readAll(root + u'/' + path));
    }
    // The folder is listed by name, not in the order of the request. Hidden files are listed too,
    // so a temporary file left behind makes the comparison fail.
    names.sort();
    QCOMPARE(QDir(destination.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name), names);
    const int replies = countLines(m_logs.filePath(u"tls.log"_s), "< ")
        + countLines(m_logs.filePath(u"plain.log"_s), "< ") - repliesBefore;
    // Divided by 4 because four products are ticked in each row. The figure is reported for
    // information and has no limit to keep.
    qInfo("mirror replies per product, logins included: %.1f", replies / 4.0);
}

// A host that takes the connection but never greets costs one connect
// time-out for the whole batch, not one per product.
void TestArchiveSources::silentHostIsAskedOnce()
{
    if (const QString gap = TestSystem::TlsToTheEndGap(); !gap.isEmpty())
        QSKIP(qPrintable(gap));   // the products come from the TLS mirror
    FtpTestServer::Options mute;
    // The server accepts the connection and then stays silent, so the client learns nothing until
    // its own connect time-out runs out. A refused port, as in the other tests, would fail at once
    // and show nothing.
    mute.mute = true;
    FtpTestServer silent(QDir::tempPath(), mute);
    QVERIFY2(silent.isRunning(), qPrintable(silent.errorString()));
    AppSettings s;
    s.igsHost = silent.host();
    s.glonassHost = m_plainMirror->host();
    s.sp3Mirrors = {m_tlsMirror->url(u"gnss/products/"_s)};
    s.fetch.caBundlePath = m_cert;
    // Short, to keep the test quick, yet long enough to tell one time-out from three: one costs 2
    // s, three would cost 6 s, and the limit checked at the end is 5 s.
    s.fetch.connectTimeoutSeconds = 2;
    TestJob job = TestJob::sp3(s, u"2400"_s, u"24003"_s);
    QTemporaryDir destination;
    job.destinationFolder = destination.path();
    job.items = checked({u"igs"_s, u"igr"_s, u"igu"_s}, {u"igs"_s, u"igr"_s, u"igu"_s, u"igl"_s});
    BatchRecorder view;
    QElapsedTimer clock;
    clock.start();
    {
        TransferService ftp(s.fetch);
        DownloadBatch batch(ftp);
        view.watch(batch);
        batch.start(job);
        QVERIFY(WaitForBatch(batch, 60000));
    }
    // A done line built with an empty name is just the common ending, " - Download Completo".
    // Filtering by it counts the finished files whatever they are called, here the three that are
    // ticked.
    QCOMPARE(view.lines.filter(DoneLogLine(QString())).size(), 3);
    // One time-out of 2 s; asking the silent host for each product would take three.
    QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
}

// The 2016 maps are gone: the newest edition of each kind is fetched, the
// folder listed once for the whole batch.
// A mirror whose certificate is not trusted costs one handshake per file in
// flight, not one per product and candidate name.
void TestArchiveSources::untrustedCertificateIsTriedOnce()
{
    if (const QString gap = TestSystem::UntrustedCertificateGap(); !gap.isEmpty())
        QSKIP(qPrintable(gap));
    // This mirror gets a certificate of its own, and the settings below name no CA bundle for it.
    // It serves the same tree as the shared TLS mirror, so the products exist and the certificate
    // alone stands in the way.
    QTemporaryDir logs, certificates;
    QString cert, key;
    QVERIFY(FtpFixture::makeSelfSignedCertificate(certificates.path(), &cert, &key));
    FtpTestServer::Options tls;
    tls.tlsCert = cert;
    tls.tlsKey = key;
    tls.tlsRequired = true;
    tls.logFile = logs.filePath(u"tls.log"_s);
    auto mirror = std::make_unique<FtpTestServer>(m_tlsRoot.path(), tls);
    QVERIFY2(mirror->isRunning(), qPrintable(mirror->errorString()));
    AppSettings s;
    s.igsHost = m_retired->host();
    s.glonassHost = m_plainMirror->host();
    s.sp3Mirrors = {mirror->url(u"gnss/products/"_s)};
    s.fetch.connectTimeoutSeconds = 5;
    TestJob job = TestJob::sp3(s, u"2400"_s, u"24003"_s);
    QTemporaryDir destination;
    job.destinationFolder = destination.path();
    job.items = checked({u"igs"_s, u"igr"_s, u"igu"_s}, {u"igs"_s, u"igr"_s, u"igu"_s, u"igl"_s});
    BatchRecorder view;
    {
        TransferService ftp(s.fetch);
        DownloadBatch batch(ftp);
        view.watch(batch);
        batch.start(job);
        QVERIFY(WaitForBatch(batch, 60000));
    }
    mirror.reset();   // its log is complete once it is gone
    QCOMPARE(view.summaries.size(), 1);
    // One failure for each ticked product: being tried only once does not spare the remaining
    // products their own entry and reason.
    QCOMPARE(view.summaries.first().failures.size(), 3);
    for (const BatchFailure &failure : view.summaries.first().failures)
        QCOMPARE(failure.reason, u"certificado não verificado"_s);
    // Each attempt at TLS opens with an AUTH command, which the server logs before any certificate
    // is judged, so these lines count the handshakes begun.
    const int handshakes = countLines(logs.filePath(u"tls.log"_s), "> AUTH ");
    qInfo("%d handshakes", handshakes);
    // At least one shows that the mirror was really tried. The upper limit is the number of files
    // in flight, since those may each begin a handshake before the first refusal is known.
    QVERIFY2(handshakes >= 1 && handshakes <= s.fetch.parallelFiles, qPrintable(QString::number(handshakes)));
}

// The job asks for the 2016 names and has to settle for what the folder holds: the newest year of
// each kind, whatever the case of the name, and nothing that merely resembles an edition.
void TestArchiveSources::newestMaps()
{
    QTemporaryDir root, logs;
    // Two kmz editions test the choice by year, and the lower-case pdf the match by name.
    // "RBMC_2024.pdf.old" does not end in pdf and "RBMC_2016_antigo.png" has text after the year,
    // so neither may be taken.
    for (const QString &name : {u"RBMC_2023.kmz"_s, u"RBMC_2024.kmz"_s, u"rbmc_2019.pdf"_s, u"RBMC_2024.pdf.old"_s,
                                u"RBMC_2016_antigo.png"_s}) {
        QVERIFY(FtpFixture::writeFile(root.path(), Maps + name, name.toUtf8().repeated(100)));
    }
    FtpTestServer::Options options;
    options.logFile = logs.filePath(u"log"_s);
    auto server = std::make_unique<FtpTestServer>(root.path(), options);
    QVERIFY2(server->isRunning(), qPrintable(server->errorString()));

    AppSettings s;
    s.rbmcHost = server->host();
    TestJob job = TestJob::maps(s);
    QTemporaryDir destination;
    job.destinationFolder = destination.path();
    job.items = checked({u"kmz"_s, u"pdf"_s, u"png"_s}, {u"kmz"_s, u"pdf"_s, u"png"_s});
    BatchRecorder view;
    {
        TransferService ftp(s.fetch);
        DownloadBatch batch(ftp);
        view.watch(batch);
        batch.start(job);
        QVERIFY(WaitForBatch(batch, 30000));
    }
    // As with the orbits, the start line keeps the name asked for and the done line gives the
    // edition found. The png has no acceptable edition, so its error line repeats the 2016 name.
    QCOMPARE(view.lines, (QStringList{startLine(u"RBMC_2016.kmz"_s), doneLine(u"RBMC_2024.kmz"_s),
                                      startLine(u"RBMC_2016.pdf"_s), doneLine(u"rbmc_2019.pdf"_s),
                                      startLine(u"RBMC_2016.png"_s), errorLine(u"RBMC_2016.png"_s)}));
    QCOMPARE(QDir(destination.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
             (QStringList{u"RBMC_2024.kmz"_s, u"rbmc_2019.pdf"_s}));
    // Each map's content is its own name repeated, so this proves that the 2024 edition arrived
    // and not the 2023 one under another name.
    QCOMPARE(readAll(destination.filePath(u"RBMC_2024.kmz"_s)), QByteArray("RBMC_2024.kmz").repeated(100));
    // Ending the server completes its log before the commands are counted. The path is still at
    // hand in the local options.
    server.reset();
    QCOMPARE(countLines(options.logFile, "> MLSD"), 1);   // one listing
    // A LIST would mean that the folder was asked for a second time in the older form, although
    // MLSD had already answered.
    QCOMPARE(countLines(options.logFile, "> LIST"), 0);
}

// Runs on QCoreApplication, so no display is needed. The moc file included below is required
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestArchiveSources)
#include "tst_archivesources.moc"
