/*
 * Converts addresses between ftp and the pane's own scheme, tells folder addresses from file
 * addresses, and derives the local name under which a remote file is saved.
 */
#include "core/listing/FtpPaneUrl.h"

#include <QStringDecoder>

namespace {

QUrl WithScheme(QUrl url, const QString &from, const QString &to)
{
    if (url.scheme().compare(from, Qt::CaseInsensitive) != 0)
        return url;
    url.setScheme(to);
    // An address with a host alone gets the path /, so relative links have a root to start from.
    if (url.path().isEmpty())
        url.setPath(QStringLiteral("/"));
    return url;
}

} // namespace

QUrl ToPaneUrl(const QUrl &url)
{
    return WithScheme(url, QStringLiteral("ftp"), QString::fromLatin1(kFtpPaneScheme));
}

QUrl FromPaneUrl(const QUrl &url)
{
    return WithScheme(url, QString::fromLatin1(kFtpPaneScheme), QStringLiteral("ftp"));
}

bool IsFolderUrl(const QUrl &url)
{
    // Encoded: a name that holds "/" (sent as %2F) is not a folder.
    const QString path = url.path(QUrl::FullyEncoded);
    return path.isEmpty() || path.endsWith(u'/');
}

QString ProposedSaveName(const QUrl &url)
{
    const QByteArray path = url.path(QUrl::FullyEncoded).toLatin1();
    // Split before decoding, so an encoded slash stays in the name: a%2Fb.txt becomes a/b.txt and
    // then a_b.txt.
    const QByteArray segment = QByteArray::fromPercentEncoding(path.mid(path.lastIndexOf('/') + 1));
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString name = utf8(segment);
    if (utf8.hasError())
        name = QString::fromLatin1(segment);
    name.replace(u'/', u'_');
    if (name.isEmpty() || name == u"." || name == u"..")
        return QStringLiteral("arquivo");
    return name;
}
