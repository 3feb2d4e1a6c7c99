#include "core/listing/FtpPaneUrl.h"

namespace {

QUrl WithScheme(QUrl url, const QString &from, const QString &to)
{
    if (url.scheme().compare(from, Qt::CaseInsensitive) != 0)
        return url;
    url.setScheme(to);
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
    const QString path = url.path();
    return path.isEmpty() || path.endsWith(u'/');
}
