#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// A built program run as a script runs it: its status and both outputs.
struct ProgramResult {
    int exitCode = -1;
    QString out;
    QString err;
};

inline ProgramResult RunProgram(const QString &program, const QStringList &arguments,
                                const QProcessEnvironment &environment, int timeoutMs = 120000)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    ProgramResult result;
    if (!process.waitForFinished(timeoutMs) || process.exitStatus() != QProcess::NormalExit) {
        // What it said before, a crash report among it, tells why.
        result.err = QStringLiteral("did not end normally\n") + QString::fromUtf8(process.readAllStandardError());
        process.kill();
        process.waitForFinished();
        return result;
    }
    result.exitCode = process.exitCode();
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

// For a failed check's message.
inline QString Describe(const ProgramResult &result)
{
    return QStringLiteral("exit %1\n--- out:\n%2--- err:\n%3").arg(result.exitCode).arg(result.out, result.err);
}

// The lines of an output, without the empty one after the last line feed.
inline QStringList Lines(const QString &text)
{
    QStringList lines = text.split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}
