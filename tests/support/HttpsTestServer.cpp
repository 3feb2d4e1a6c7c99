/*
 * Builds the command line for the HTTPS script and starts it with StartScriptServer, so port, time
 * limits and errors work as for the FTP server. The constructor blocks until the port is known or
 * the start has failed.
 */
#include "HttpsTestServer.h"

#include "FtpTestServer.h"

HttpsTestServer::HttpsTestServer(const QString &root, const Options &options)
{
    QStringList arguments{root, QStringLiteral("--cert"), options.cert, QStringLiteral("--key"), options.key,
                          QStringLiteral("--index"),
                          options.index};
    // Both flags depend on login; a protectedPath alone is not passed.
    if (!options.login.isEmpty())
        arguments << QStringLiteral("--login") << options.login << QStringLiteral("--protect") << options.protectedPath;
    if (!options.logFile.isEmpty())
        arguments << QStringLiteral("--log") << options.logFile;
    // Compared with 0 so that negative hours are passed too.
    if (options.clockHours != 0)
        arguments << QStringLiteral("--clock-hours") << QString::number(options.clockHours);
    if (!options.hostile.isEmpty())
        arguments << QStringLiteral("--hostile") << options.hostile;
    // The status and retry time matter only with refusals: 2 refusals give "--refuse 2
    // --refuse-status 503 --retry-after 1" by default.
    if (options.refusals > 0)
        arguments << QStringLiteral("--refuse") << QString::number(options.refusals) << QStringLiteral("--refuse-status")
                  << QString::number(options.refusalStatus) << QStringLiteral("--retry-after") << options.retryAfter;
    m_port = StartScriptServer(m_process, SupportScript(QStringLiteral("https_server.py")), arguments, &m_error);
}

HttpsTestServer::~HttpsTestServer()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

// After a failed start this ends in port 0, so check isRunning() first.
QString HttpsTestServer::base() const
{
    return QStringLiteral("https://localhost:") + QString::number(m_port);
}
