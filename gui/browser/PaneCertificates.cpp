#include "gui/browser/PaneCertificates.h"

#include <QSslConfiguration>
#include <QSslError>

bool TrustDownloadsBundle(const QString &caBundlePath)
{
    if (caBundlePath.isEmpty())
        return true;
    const QList<QSslCertificate> bundle = QSslCertificate::fromPath(caBundlePath, QSsl::Pem);
    if (bundle.isEmpty())
        return false;
    // QSslCertificate::verify reads the default configuration; nothing else
    // in the pane's process makes TLS connections with it.
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.addCaCertificates(bundle);
    QSslConfiguration::setDefaultConfiguration(configuration);
    return true;
}

bool DownloadsTrustChain(const QList<QSslCertificate> &chain, const QString &host)
{
    if (chain.isEmpty() || host.isEmpty())
        return false;
    return QSslCertificate::verify(chain, host).isEmpty();
}
