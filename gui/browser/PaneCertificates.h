#pragma once

#include <QList>
#include <QSslCertificate>
#include <QString>

// The pane trusts what the downloads trust. Chromium keeps a store of its
// own (NSS); the downloads read the system's certificates and the settings'
// CA bundle, so an office's own authority can serve the downloads and not
// the pane.

// Adds the settings' CA bundle (PEM), when there is one, to the system's
// certificates that DownloadsTrustChain verifies against. False when the
// bundle holds no certificate.
bool TrustDownloadsBundle(const QString &caBundlePath);

// True only when the chain verifies for host against those certificates:
// the pane may accept what its engine refused as of an unknown authority.
bool DownloadsTrustChain(const QList<QSslCertificate> &chain, const QString &host);
