#include "core/downloads/DownloadJob.h"

#include <algorithm>

namespace {

// The sources of a host setting; an empty one still makes an address
// ("ftp:///…"), which the pane refuses with its reason.
QStringList HostBases(const QString &setting)
{
    const QStringList bases = SourceBases(setting);
    return bases.isEmpty() ? QStringList{QStringLiteral("ftp://") + setting.trimmed()} : bases;
}

// The base addresses of an archive, in the order to try them.
QStringList ArchiveBases(const AppSettings &settings, Archive archive)
{
    switch (archive) {
    case Archive::Rbmc:
        return HostBases(settings.rbmcHost);
    case Archive::Igs:
        return HostBases(settings.igsHost);
    case Archive::Glonass:
        return HostBases(settings.glonassHost);
    case Archive::Sp3Mirrors:
        return settings.sp3Mirrors;
    case Archive::RbmcMirrors:
        // The RBMC's patterns start at the root of its tree, with a "/".
        return SourceBases(settings.rbmcMirrors.join(u','));
    }
    return {};
}

// The mirrors are archives of their own; the bases of a host setting are
// one archive reached in several ways.
bool BasesAreOneArchive(Archive archive)
{
    return archive != Archive::Sp3Mirrors && archive != Archive::RbmcMirrors;
}

QString FileNameOf(const QString &url)
{
    return url.mid(url.lastIndexOf(u'/') + 1);
}

QString FolderOf(const QString &url)
{
    return url.left(url.lastIndexOf(u'/') + 1);
}

} // namespace

QStringList JobFile::storedNames() const
{
    QStringList names{name};
    for (const FileSource &source : sources) {
        if (!names.contains(source.storedName))
            names << source.storedName;
    }
    return names;
}

QString DownloadJob::folderFor(const JobFile &file) const
{
    return file.subfolder.isEmpty() ? destinationFolder : destinationFolder + u'/' + file.subfolder;
}

QList<FolderSource> DownloadJob::folderSources() const
{
    for (const JobFile &file : files) {
        const QList<FolderSource> folders = FolderSourcesOf(file);
        if (!folders.isEmpty() && folders.first().url == folderUrl)
            return folders;
    }
    return {FolderSource{folderUrl, 1}};
}

QString DownloadJob::localPathFor(const JobFile &file, const QString &name) const
{
    return folderFor(file) + u'/' + name;
}

qint64 LargestBody(const JobFile &file, const FileSource &source)
{
    if (source.listedSize >= 0 && !source.listedSizeRounded)
        return source.listedSize;
    if (source.listedSize >= 0)
        return source.listedSize * 2 + 64 * 1024;
    return LargestProductFile(file.product);
}

JobFile PlanFile(const AppSettings &settings, ProductId product, const ProductFields &fields)
{
    const ProductRow &row = Product(product);
    JobFile file;
    file.product = product;
    file.station = fields.station;
    file.edition = row.edition;
    file.missingReason = row.missingReason;
    int group = 0;
    for (int i = 0; i < row.sources.size(); ++i) {
        const ProductSource &source = row.sources[i];
        // The specified name is asked for everywhere it may be (a mirror
        // keeps the same path); other names need a real GPS day.
        const bool specifiedName = source.pattern == row.sources.first().pattern;
        if (i > 0 && (!SourceApplies(source, fields) || (!specifiedName && !fields.date.isValid())))
            continue;
        const QStringList issues = source.issueHours.isEmpty() ? QStringList{QString()} : source.issueHours;
        const QStringList bases = ArchiveBases(settings, source.archive);
        // Issue by issue, each on every way to reach the archive.
        for (int b = 0; b < (BasesAreOneArchive(source.archive) ? 1 : bases.size()); ++b) {
            for (const QString &issue : issues) {
                ++group;
                const QStringList &ways = BasesAreOneArchive(source.archive) ? bases : QStringList{bases[b]};
                for (const QString &base : ways) {
                    const QString url = base + ExpandPattern(source.pattern, fields, issue);
                    file.sources.append(FileSource{url, FileNameOf(url), group});
                }
            }
        }
    }
    if (!file.sources.isEmpty()) {
        file.name = file.sources.first().storedName;
        if (row.edition != Edition::None)
            file.editionsFolderUrl = FolderOf(file.sources.first().url);
    } else {
        file.name = ProductFileName(product, fields);
    }
    return file;
}

QString ProductFileName(ProductId product, const ProductFields &fields)
{
    return FileNameOf(ExpandPattern(Product(product).sources.first().pattern, fields));
}

QString ProductFolderUrl(const AppSettings &settings, ProductId product, const ProductFields &fields)
{
    const ProductSource &source = Product(product).sources.first();
    return FolderOf(ArchiveBases(settings, source.archive).value(0) + ExpandPattern(source.pattern, fields));
}

QList<FolderSource> FolderSourcesOf(const JobFile &file)
{
    QList<FolderSource> folders;
    for (const FileSource &source : file.sources) {
        const QString folder = FolderOf(source.url);
        const bool known = std::any_of(folders.cbegin(), folders.cend(),
                                       [&folder](const FolderSource &f) { return f.url == folder; });
        if (!known)
            folders << FolderSource{folder, source.group};
    }
    return folders;
}

QList<FolderSource> ProductFolderSources(const AppSettings &settings, ProductId product, const ProductFields &fields)
{
    QList<FolderSource> folders = FolderSourcesOf(PlanFile(settings, product, fields));
    // A product with no source in these fields still has its folder's address.
    if (folders.isEmpty())
        folders << FolderSource{ProductFolderUrl(settings, product, fields), 1};
    return folders;
}

int EditionYear(Edition edition, const QString &name, const QString &entryName)
{
    if (edition != Edition::NewestYear)
        return -1;
    // "RBMC_YYYY.<extension>", any case: read by hand, since a listing may
    // hold millions of names to look at.
    const QStringView extension = QStringView(name).mid(name.lastIndexOf(u'.') + 1);
    if (entryName.size() != 10 + extension.size() || !entryName.startsWith(u"rbmc_", Qt::CaseInsensitive)
        || entryName.at(9) != u'.' || QStringView(entryName).mid(10).compare(extension, Qt::CaseInsensitive) != 0)
        return -1;
    int year = 0;
    for (int i = 5; i < 9; ++i) {
        const QChar c = entryName.at(i);
        if (c < u'0' || c > u'9')
            return -1;
        year = year * 10 + (c.unicode() - u'0');
    }
    return year;
}

bool IsEditionOfAny(const QList<JobFile> &files, const QString &entryName)
{
    return std::any_of(files.cbegin(), files.cend(), [&entryName](const JobFile &file) {
        return EditionYear(file.edition, file.name, entryName) >= 0;
    });
}

QString NewestEdition(Edition edition, const QString &name, const QList<RemoteEntry> &entries)
{
    QString newest;
    int newestYear = -1;
    for (const RemoteEntry &entry : entries) {
        if (entry.isDirectory)
            continue;
        const int year = EditionYear(edition, name, entry.name);
        if (year > newestYear) {
            newestYear = year;
            newest = entry.name;
        }
    }
    return newest;
}
