#include "gui/browser/PaneCertificates.h"

#include "FtpTestServer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// The pane accepts a certificate its engine refused only when the store of
// the downloads (the system's, and the settings' CA bundle) verifies it.
class TestPaneCertificates : public QObject {
    Q_OBJECT

private slots:
    void onlyTheDownloadsStoreDecides();
};

void TestPaneCertificates::onlyTheDownloadsStoreDecides()
{
    QTemporaryDir folder;
    QVERIFY(QDir(folder.path()).mkpath(QStringLiteral("office")) && QDir(folder.path()).mkpath(QStringLiteral("self")));
    FtpFixture::TestCertificates office;
    if (!FtpFixture::makeTestCertificateAuthority(folder.filePath(QStringLiteral("office")), &office))
        QSKIP("the openssl command could not make the test authority");
    QString selfSigned, selfSignedKey;
    QVERIFY(FtpFixture::makeSelfSignedCertificate(folder.filePath(QStringLiteral("self")), &selfSigned, &selfSignedKey));
    const QList<QSslCertificate> server = QSslCertificate::fromPath(office.serverCert, QSsl::Pem);
    const QList<QSslCertificate> other = QSslCertificate::fromPath(selfSigned, QSsl::Pem);
    QVERIFY(!server.isEmpty() && !other.isEmpty());

    // The office's authority is in no system store: refused until the settings name it.
    QVERIFY(!DownloadsTrustChain(server, QStringLiteral("localhost")));
    const QString notPem = folder.filePath(QStringLiteral("not.pem"));
    QFile file(notPem);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write("no certificate here\n") > 0);
    file.close();
    QVERIFY(!TrustDownloadsBundle(notPem));
    QVERIFY(!DownloadsTrustChain(server, QStringLiteral("localhost")));

    QVERIFY(TrustDownloadsBundle(office.authority));
    QVERIFY(DownloadsTrustChain(server, QStringLiteral("localhost")));
    // Trusted authority, but another host's name: still refused.
    QVERIFY(!DownloadsTrustChain(server, QStringLiteral("arquivo.example.org")));
    // A certificate no authority signed, and no chain at all.
    QVERIFY(!DownloadsTrustChain(other, QStringLiteral("127.0.0.1")));
    QVERIFY(!DownloadsTrustChain({}, QStringLiteral("localhost")));
    QVERIFY(!DownloadsTrustChain(server, QString()));
}

QTEST_GUILESS_MAIN(TestPaneCertificates)
#include "tst_pane_certificates.moc"
