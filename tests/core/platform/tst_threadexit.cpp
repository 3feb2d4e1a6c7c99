// A thread that ends before the program, as the transfer service's and the
// unpacking pool's do: its thread_local objects are destroyed while the rest
// of its thread-local storage still exists. MinGW-w64's emulated TLS freed
// that storage first; Qt's regular expressions, which unpacking uses, keep a
// thread_local object, whose destructor then crashed inside the thread's
// exit and left the program hanging when it ended.
#include "FtpTestServer.h"

#include "core/unpack/UnpackFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <functional>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

constexpr int Mark = 42;

thread_local int t_mark = 0;
std::atomic<int> g_markAtDestruction{-1};

// Destroyed when its thread ends; notes what the thread's other storage holds then.
struct ExitWitness {
    bool used = false;
    ~ExitWitness()
    {
        if (used)
            g_markAtDestruction = t_mark;
    }
};
thread_local ExitWitness t_witness;

// Runs work on a new thread and returns once that thread has ended.
using ThreadRunner = std::function<bool(const std::function<void()> &work)>;

} // namespace

Q_DECLARE_METATYPE(ThreadRunner)

class TestThreadExit : public QObject {
    Q_OBJECT

private slots:
    void threadLocalsGoBeforeTheirStorage_data()
    {
        QTest::addColumn<ThreadRunner>("runOnThread");
        QTest::newRow("std::thread (the transfer service's)") << ThreadRunner([](const std::function<void()> &work) {
            std::thread thread(work);
            thread.join();
            return true;
        });
        QTest::newRow("QThread (the unpacking pool's)") << ThreadRunner([](const std::function<void()> &work) {
            std::unique_ptr<QThread> thread(QThread::create(work));
            thread->start();
            return thread->wait(30000);
        });
    }

    void threadLocalsGoBeforeTheirStorage()
    {
        QFETCH(ThreadRunner, runOnThread);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString zip = folder.filePath(u"alar2451.zip"_s);
        QFile file(zip);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(FtpFixture::zipBytes("observations\n"));
        file.close();

        g_markAtDestruction = -1;
        UnpackResult unpacked;
        const bool ended = runOnThread([&] {
            unpacked = UnpackFile(zip);
            t_mark = Mark;
            // Made last, destroyed first of the thread's thread_local objects.
            t_witness.used = true;
        });
        QVERIFY(ended);
        QCOMPARE(unpacked.status, UnpackStatus::Ok);
        QCOMPARE(g_markAtDestruction.load(), Mark);
    }
};

QTEST_GUILESS_MAIN(TestThreadExit)

#include "tst_threadexit.moc"
