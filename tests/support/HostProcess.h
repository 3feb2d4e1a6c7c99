#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>

// A program of the machine the tests run on (the tests' servers under
// Debian's Python, openssl), started by a test. Where the tests run under
// Wine, those are Linux programs that Wine starts without a process to wait
// for, read or kill: then VANTOLO_TEST_HOST_LAUNCHER names the launcher
// beside Wine (host_launcher.py) that starts them and relays their output.
// Otherwise a plain QProcess. The calls are QProcess's, blocking ones only.
class HostProcess {
public:
    HostProcess();
    ~HostProcess();   // kills the program if it still runs
    HostProcess(const HostProcess &) = delete;
    HostProcess &operator=(const HostProcess &) = delete;

    void start(const QString &program, const QStringList &arguments);
    bool waitForStarted(int msecs = 30000);
    bool waitForReadyRead(int msecs = 30000);   // standard output
    bool waitForFinished(int msecs = 30000);
    bool canReadLine() const;
    QByteArray readLine();
    QByteArray readAllStandardOutput();
    QByteArray readAllStandardError();
    QProcess::ProcessState state() const;
    QProcess::ExitStatus exitStatus() const;
    int exitCode() const;
    QString errorString() const;
    qint64 processId() const;   // 0 through the launcher
    void kill();

    struct Relay;

private:
    std::unique_ptr<QProcess> m_local;
    std::unique_ptr<Relay> m_relay;
};
