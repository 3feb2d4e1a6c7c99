// The relay of host programs through the launcher that runs beside Wine,
// run here on Linux: what the Windows tests' servers and openssl go through.
#include "FtpTestServer.h"
#include "HostProcess.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

// Qt Test runs the slots in the order declared, between initTestCase and cleanupTestCase. They
// share one launcher and the environment variables that initTestCase sets for this process.
class TestHostProcess : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void relaysOutputAndStatus();
    void killedWithItsConnection();
    void windowsDrivePathsBecomeLinuxPaths();
    void testServerStartsThroughIt();
    void serverEndsWithTheTestThatDies();

private:
    // Declared before the launcher, so it is destroyed after it: the folder holds the port file
    // and the Wine prefix for as long as the launcher lives.
    QTemporaryDir m_scratch;
    QProcess m_launcher;
};

void TestHostProcess::initTestCase()
{
    QVERIFY(m_scratch.isValid());
    // A Wine prefix whose drive Z: is the scratch folder.
    QVERIFY(QDir(m_scratch.path()).mkpath(QStringLiteral("wine/dosdevices")));
    // The link points back at the folder that contains it, so Z:\pid would be the file pid
    // directly in the scratch folder.
    QVERIFY(QFile::link(m_scratch.path(), m_scratch.path() + QStringLiteral("/wine/dosdevices/z:")));
    qputenv("WINEPREFIX", (m_scratch.path() + QStringLiteral("/wine")).toLocal8Bit());
    const QString portFile = m_scratch.path() + QStringLiteral("/port");
    m_launcher.start(FtpTestServer::pythonPath(), {SupportScript(QStringLiteral("host_launcher.py")), portFile});
    QVERIFY(m_launcher.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(portFile), 10000);
    QFile port(portFile);
    QVERIFY(port.open(QIODevice::ReadOnly));
    qputenv("VANTOLO_TEST_HOST_LAUNCHER", "127.0.0.1:" + port.readAll().trimmed());
}

void TestHostProcess::cleanupTestCase()
{
    qunsetenv("VANTOLO_TEST_HOST_LAUNCHER");
    m_launcher.terminate();
    m_launcher.waitForFinished();
}

void TestHostProcess::relaysOutputAndStatus()
{
    HostProcess program;
    // The two output streams carry different text and the status is neither 0 nor 1, so mixed
    // streams or a status reduced to success or failure would show.
    program.start(FtpTestServer::pythonPath(),
                  {QStringLiteral("-c"), QStringLiteral("import sys; print('one'); print('two', flush=True); "
                                                        "sys.stderr.write('trouble'); sys.exit(3)")});
    QVERIFY(program.waitForStarted());
    QVERIFY(program.waitForFinished());
    QCOMPARE(program.state(), QProcess::NotRunning);
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 3);
    // Output must still be readable by line after the program has ended; the rest stays in the
    // buffer for the next read.
    QVERIFY(program.canReadLine());
    QCOMPARE(program.readLine(), QByteArray("one\n"));
    QCOMPARE(program.readAllStandardOutput(), QByteArray("two\n"));
    QCOMPARE(program.readAllStandardError(), QByteArray("trouble"));

    HostProcess missing;
    // A program that cannot be started has to fail in waitForStarted, with a message, and not look
    // like one that ran and ended.
    missing.start(QStringLiteral("/nonexistent/program"), {});
    QVERIFY(!missing.waitForStarted());
    QVERIFY(!missing.errorString().isEmpty());
}

void TestHostProcess::killedWithItsConnection()
{
    const QString pidFile = m_scratch.path() + QStringLiteral("/pid");
    qint64 pid = 0;
    {
        HostProcess program;
        program.start(FtpTestServer::pythonPath(),
                      {QStringLiteral("-c"), QStringLiteral("import os, sys, time; open(sys.argv[1], 'w').write(str(os.getpid())); "
                                                            "print('ready', flush=True); time.sleep(600)"),
                       pidFile});
        QVERIFY(program.waitForStarted());
        // The program writes its process id before it prints, so once output arrives the file can
        // be read.
        QVERIFY(program.waitForReadyRead());
        QFile file(pidFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        pid = file.readAll().toLongLong();
        QVERIFY(pid > 0);
        // Signal 0 only asks whether the process exists. A zombie still does, so the check after
        // this block passes only when the killed program has been reaped too.
        QCOMPARE(::kill(pid_t(pid), 0), 0);
    }
    // Gone with the object that started it.
    QTRY_VERIFY_WITH_TIMEOUT(::kill(pid_t(pid), 0) != 0, 5000);
}

void TestHostProcess::windowsDrivePathsBecomeLinuxPaths()
{
    QVERIFY(QDir(m_scratch.path()).mkpath(QStringLiteral("sub folder")));
    // The blank and the accented letters show that an argument arrives whole, neither split nor
    // changed in encoding.
    QFile file(m_scratch.path() + QStringLiteral("/sub folder/São João.txt"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("read through Z:");
    file.close();
    HostProcess program;
    program.start(FtpTestServer::pythonPath(),
                  {QStringLiteral("-c"), QStringLiteral("import sys; print(open(sys.argv[1]).read())"),
                   QStringLiteral("Z:\\sub folder\\São João.txt")});
    QVERIFY(program.waitForFinished());
    QCOMPARE(program.exitCode(), 0);
    QCOMPARE(program.readAllStandardOutput(), QByteArray("read through Z:\n"));
}

void TestHostProcess::testServerStartsThroughIt()
{
    // Declared before the server, so the folder it serves outlives it.
    QTemporaryDir root;
    FtpTestServer server(root.path());
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    QVERIFY(server.port() > 0);
}

namespace {

// Neither running nor waiting to be reaped (a zombie's parent is gone too).
bool ProcessGone(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    // No entry under /proc means the process has ended and been reaped.
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    // The state is the letter two places after the last bracket: "42 (a) b) Z 1" gives Z. The last
    // one is sought because the program's name may itself contain brackets. An empty read gives
    // false, and the caller's retry then finds the entry missing.
    return text.mid(text.lastIndexOf(')') + 2, 1) == "Z";
}

} // namespace

// A test killed outright (as a sanitizer's abort or CTest's time-out ends
// one) takes the server it started with it.
void TestHostProcess::serverEndsWithTheTestThatDies()
{
    QProcess dying;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Only the copy handed to the child changes; this process keeps its variable.
    environment.remove(QStringLiteral("VANTOLO_TEST_HOST_LAUNCHER"));   // a server of its own, not the relay's
    dying.setProcessEnvironment(environment);
    dying.start(QStringLiteral(SERVER_LEFT_RUNNING), {});
    QVERIFY(dying.waitForStarted());
    // The child prints nothing to standard output until its server runs, so the wait covers the
    // server's start as well.
    QVERIFY2(dying.waitForReadyRead(20000), dying.readAllStandardError().constData());
    const qint64 server = dying.readLine().trimmed().toLongLong();
    QVERIFY(server > 0);
    // Without this check a server that had already ended by itself would pass the test.
    QVERIFY(!ProcessGone(server));
    dying.kill();   // SIGKILL: no destructor runs
    QVERIFY(dying.waitForFinished());
    // The orphaned server may stay a zombie until its new parent reaps it, which ProcessGone
    // accepts and a plain kill with signal 0 would not.
    QTRY_VERIFY_WITH_TIMEOUT(ProcessGone(server), 5000);
}

// Gives the tests a QCoreApplication, so they run without a display.
QTEST_GUILESS_MAIN(TestHostProcess)
#include "tst_hostprocess.moc"
