/*
 * Runs a program either as a QProcess or through a launcher reached over a loopback connection.
 * start() chooses by an environment variable and fills m_local or m_relay; the other methods
 * branch on which one is set, and before start() neither is. Nothing reads the relay's connection
 * in the background: output and exit status come in only while a wait method runs. So state(),
 * canReadLine() and the read methods report what the last wait saw, and a caller that polls them
 * must wait in between.
 */
#include "HostProcess.h"
#include "TestSockets.h"
#include "TestSystem.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

// The launcher's side of a program: one connection, frames of a kind byte,
// a 4-byte big-endian length and the data (see host_launcher.py).
struct HostProcess::Relay {
    // Set back to kNoSocket wherever a method closes it, so a closed handle is not used again.
    TestSockets::Socket socket = TestSockets::kNoSocket;
    QByteArray pending;   // received, not yet framed
    QByteArray out;
    QByteArray err;
    QString error;
    // Stays true after the program has ended, so finished must be asked first to learn whether it
    // still runs.
    bool started = false;
    bool finished = false;
    // Keeps -1 until an 'X' frame arrives, also when the connection ends without one.
    int exitCode = -1;
    bool crashed = false;

    ~Relay() { TestSockets::close(socket); }

    // Reads what arrives within the time left; false once the connection ended.
    bool receive(const QDeadlineTimer &deadline)
    {
        if (socket == TestSockets::kNoSocket)
            return false;
        char buffer[65536];
        const qint64 got = TestSockets::receive(socket, buffer, sizeof buffer,
                                                int(qMax<qint64>(0, deadline.remainingTime())));
        // A result of -1 is not an end: it falls through and returns true, and waitUntil then
        // checks its deadline. A connection that ends before the 'X' frame counts as a crash;
        // after it, the reported status stands.
        if (got == 0 || got < -1) {   // closed, or failed
            TestSockets::close(socket);
            socket = TestSockets::kNoSocket;
            if (!finished) {
                finished = true;
                crashed = true;
            }
            return false;
        }
        if (got > 0)
            pending.append(buffer, got);
        // One read may bring several frames or a part of one; an incomplete frame stays in pending
        // for the next read. 'O' 0 0 0 3 "abc" has length 3 and is taken once 8 bytes are there.
        while (pending.size() >= 5) {
            const auto *bytes = reinterpret_cast<const uchar *>(pending.constData());
            // Unsigned bytes keep values from 0x80 up from turning negative, and the top byte is
            // widened first so that its shift cannot overflow an int.
            const qint64 length = (qint64(bytes[1]) << 24) | (bytes[2] << 16) | (bytes[3] << 8) | bytes[4];
            if (pending.size() < 5 + length)
                break;
            const char kind = pending.at(0);
            const QByteArray data = pending.mid(5, length);
            pending.remove(0, 5 + length);
            // The answer to the order: no error text means the program runs. With one, the program
            // is finished without having started, and crashed stays false.
            if (kind == 'S') {
                error = QJsonDocument::fromJson(data).object().value(QStringLiteral("error")).toString();
                started = error.isEmpty();
                finished = !started;
            } else if (kind == 'O') {
                out += data;
            } else if (kind == 'E') {
                err += data;
            } else if (kind == 'X') {
                const QJsonObject status = QJsonDocument::fromJson(data).object();
                exitCode = status.value(QStringLiteral("exitCode")).toInt();
                crashed = status.value(QStringLiteral("crashed")).toBool();
                finished = true;
            }
        }
        return true;
    }

    // Reads frames until done() holds, the time is up or the connection ends; negative msecs set
    // no limit. done() is asked before any read, so a condition already met returns at once, and 0
    // msecs reads nothing.
    template<typename Done>
    bool waitUntil(int msecs, Done done)
    {
        const QDeadlineTimer deadline(msecs < 0 ? QDeadlineTimer::Forever : QDeadlineTimer(msecs));
        while (!done()) {
            // Asks once more because the last read may have met the condition while ending the
            // connection, as when it sets finished.
            if (deadline.hasExpired() || !receive(deadline))
                return done();
        }
        return true;
    }
};

// Defined here, where Relay is a complete type, as the unique_ptr to it requires.
HostProcess::HostProcess() = default;

// QProcess needs the wait, since its kill() returns before the process has ended. A killed relay
// is already marked finished, so there the wait returns at once.
HostProcess::~HostProcess()
{
    kill();
    waitForFinished(5000);
}

// Returns no result: a failed start shows in waitForStarted() and errorString().
void HostProcess::start(const QString &program, const QStringList &arguments)
{
    const QString launcher = qEnvironmentVariable("VANTOLO_TEST_HOST_LAUNCHER");
    if (launcher.isEmpty()) {
        m_local = std::make_unique<QProcess>();
        m_local->start(program, arguments);
        return;
    }
    m_relay = std::make_unique<Relay>();
    m_relay->socket = TestSockets::connectLoopback(quint16(launcher.section(u':', -1).toUInt()));
    if (m_relay->socket == TestSockets::kNoSocket) {
        m_relay->error = QStringLiteral("no launcher at ") + launcher;
        // Finished without started makes waitForStarted() return false at once instead of using up
        // its time.
        m_relay->finished = true;
        return;
    }
    const QJsonObject order{{QStringLiteral("program"), program},
                            {QStringLiteral("arguments"), QJsonArray::fromStringList(arguments)}};
    // The newline ends the order. Compact JSON has none of its own, as those inside strings are
    // escaped.
    const QByteArray line = QJsonDocument(order).toJson(QJsonDocument::Compact) + '\n';
    if (!TestSockets::sendAll(m_relay->socket, line.constData(), line.size())) {
        m_relay->error = QStringLiteral("the launcher took no order");
        m_relay->finished = true;
    }
}

bool HostProcess::waitForStarted(int msecs)
{
    if (m_local) {
        if (!m_local->waitForStarted(msecs))
            return false;
        // A test that dies leaves no server behind.
        TestSystem::EndWithThisProcess(m_local->processId());
        return true;
    }
    // Waiting for finished as well cuts a failed start short. A program that started and ended
    // within one read still counts as started.
    return m_relay && m_relay->waitUntil(msecs, [this] { return m_relay->started || m_relay->finished; })
        && m_relay->started;
}

bool HostProcess::waitForReadyRead(int msecs)
{
    if (m_local)
        return m_local->waitForReadyRead(msecs);
    if (!m_relay)
        return false;
    // Only output that arrives during this call counts, not what was already waiting unread.
    // Standard error is stored meanwhile but does not end the wait.
    const qsizetype before = m_relay->out.size();
    return m_relay->waitUntil(msecs, [this, before] { return m_relay->out.size() > before || m_relay->finished; })
        && m_relay->out.size() > before;
}

bool HostProcess::waitForFinished(int msecs)
{
    // QProcess::waitForFinished returns false for a process that has already ended, so the state
    // is asked first.
    if (m_local)
        return m_local->state() == QProcess::NotRunning || m_local->waitForFinished(msecs);
    return !m_relay || m_relay->waitUntil(msecs, [this] { return m_relay->finished; });
}

bool HostProcess::canReadLine() const
{
    if (m_local)
        return m_local->canReadLine();
    return m_relay && m_relay->out.contains('\n');
}

QByteArray HostProcess::readLine()
{
    if (m_local)
        return m_local->readLine();
    if (!m_relay)
        return {};
    // Takes the line with its newline, or whatever is there when none has come: "4021\nab" gives
    // "4021\n" and leaves "ab".
    const qsizetype end = m_relay->out.indexOf('\n');
    const qsizetype length = end < 0 ? m_relay->out.size() : end + 1;
    const QByteArray line = m_relay->out.left(length);
    m_relay->out.remove(0, length);
    return line;
}

QByteArray HostProcess::readAllStandardOutput()
{
    if (m_local)
        return m_local->readAllStandardOutput();
    // Hands over the buffer and leaves it empty, so the next call gives only later output.
    return m_relay ? std::exchange(m_relay->out, {}) : QByteArray();
}

QByteArray HostProcess::readAllStandardError()
{
    if (m_local)
        return m_local->readAllStandardError();
    return m_relay ? std::exchange(m_relay->err, {}) : QByteArray();
}

QProcess::ProcessState HostProcess::state() const
{
    if (m_local)
        return m_local->state();
    if (!m_relay || m_relay->finished)
        return QProcess::NotRunning;
    return m_relay->started ? QProcess::Running : QProcess::Starting;
}

QProcess::ExitStatus HostProcess::exitStatus() const
{
    if (m_local)
        return m_local->exitStatus();
    // A process that was not started reports CrashExit, so callers that ask for NormalExit treat
    // it as failed.
    return m_relay && !m_relay->crashed ? QProcess::NormalExit : QProcess::CrashExit;
}

int HostProcess::exitCode() const
{
    if (m_local)
        return m_local->exitCode();
    return m_relay ? m_relay->exitCode : -1;
}

qint64 HostProcess::processId() const
{
    return m_local ? m_local->processId() : 0;
}

QString HostProcess::errorString() const
{
    if (m_local)
        return m_local->errorString();
    return m_relay ? m_relay->error : QString();
}

void HostProcess::kill()
{
    if (m_local) {
        if (m_local->state() != QProcess::NotRunning)
            m_local->kill();
        return;
    }
    // The launcher kills the program when its connection closes.
    if (m_relay && !m_relay->finished) {
        // No 'X' frame can arrive after the close, so the end is recorded here. exitCode stays -1,
        // and output not yet received is lost.
        TestSockets::close(m_relay->socket);
        m_relay->socket = TestSockets::kNoSocket;
        m_relay->finished = true;
        m_relay->crashed = true;
    }
}
