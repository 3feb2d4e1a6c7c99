/*
 * Unpacks GNSS downloads layer by layer: a zip, a gzip, .Z or bzip2 stream, and Compact RINEX,
 * writing each result beside its source. The file name picks the layer and the first bytes confirm
 * it; each file written is then examined again one level deeper, until a plain file or RINEX
 * remains. Output bytes count toward one shared bound, and an output takes its name only when its
 * layer has decoded in full. A second path does the same in memory for files that are not zips.
 * The checks at the end tell from names and existing files whether unpacking is still needed.
 */
#include "core/unpack/UnpackFile.h"

#include "core/files/DurableFile.h"
#include "core/files/WholeFileCheck.h"
#include "core/platform/Platform.h"
#include "core/unpack/CrinexDecoder.h"
#include "core/unpack/UnpackedRinex.h"

#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>
#include <QRegularExpression>
#include <QSet>

#include <archive.h>
#include <archive_entry.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Size of the read and output buffers here. It must stay within zlib's uInt, since Gunzip casts
// buffer sizes and read counts to that type.
constexpr size_t BlockSize = 256 * 1024;
// A zip from a GNSS archive holds a handful of files; each member waits
// on an open temporary file until the whole zip has been read.
constexpr int MaxZipMembers = 256;
// zip -> .crx.gz -> .crx -> RINEX is as deep as real archives go.
constexpr int MaxDepth = 4;

// The layer a file name promises. Filter covers the compressors that hold a single nameless
// stream, so the output name comes from dropping the suffix; a zip brings its members' own names.
enum class Layer { Zip, Filter, Crinex, None };

// The comparison of sizes is strict, so a name that is nothing but the suffix (".gz") does not
// match. Code that strips a suffix after a match is therefore left with a name that is not empty.
bool EndsWith(const QString &name, QStringView suffix)
{
    return name.size() > suffix.size() && name.endsWith(suffix, Qt::CaseInsensitive);
}

// Accepts the long form, "x.crx", and the short form with a two-digit year before the d, such as
// "vico2451.16d".
bool IsCrinexName(const QString &name)
{
    static const QRegularExpression shortName(u"\\.\\d\\d[dD]$"_s);
    return EndsWith(name, u".crx") || shortName.match(name).hasMatch();
}

// The last suffix decides, because it names the outermost layer: "alar2451.16d.Z" is a Filter
// here, and becomes Crinex once ".Z" has been dropped.
Layer LayerByName(const QString &name)
{
    if (EndsWith(name, u".zip"))
        return Layer::Zip;
    if (EndsWith(name, u".gz") || EndsWith(name, u".z") || EndsWith(name, u".bz2"))
        return Layer::Filter;
    if (IsCrinexName(name))
        return Layer::Crinex;
    return Layer::None;
}

// .21d -> .21o, .21D -> .21O, .crx -> .rnx keeping each letter's case.
QString RinexName(const QString &name)
{
    if (EndsWith(name, u".crx")) {
        QString out = name;
        // Only the c and the r are replaced, and the x is kept: "A.CRX" becomes "A.RNX" and
        // "a.crx" becomes "a.rnx".
        const qsizetype at = out.size() - 3;
        out[at] = out[at].isUpper() ? u'R' : u'r';
        out[at + 1] = out[at + 1].isUpper() ? u'N' : u'n';
        return out;
    }
    if (IsCrinexName(name)) {
        QString out = name;
        out.back() = name.back() == u'D' ? u'O' : u'o';
        return out;
    }
    // Reached when the content is CRINEX but the name does not say so. Appending, as in "data.txt"
    // to "data.txt.rnx", keeps the output's name different from that of the source, which is still
    // being read.
    return name + u".rnx"_s;
}

// Only for names LayerByName has called a Filter: whatever ends in neither .gz nor .bz2 is taken
// to end in ".z" and loses two characters.
QString WithoutFilterSuffix(const QString &name)
{
    return name.left(name.size() - (EndsWith(name, u".gz") ? 3 : EndsWith(name, u".bz2") ? 4 : 2));
}

QString DamagedFilterReason(const QString &name)
{
    return EndsWith(name, u".gz")    ? u"arquivo gzip danificado"_s
        : EndsWith(name, u".bz2") ? u"arquivo bzip2 danificado"_s
                                  : u"arquivo .Z danificado"_s;
}

QString SystemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Reads up to 512 bytes, enough for the signature tests of the callers. An empty file gives an
// empty array with *error at 0, so a failed read must be told by *error and not by the size. The
// buffer starts uninitialized, hence the cut to what was really read.
QByteArray FirstBytes(const QString &path, int *error)
{
    QByteArray bytes(512, Qt::Uninitialized);
    Platform::NativeFile file;
    if (!file.openForReading(path)) {
        *error = file.error();
        return {};
    }
    const qint64 got = file.read(bytes.data(), bytes.size());
    *error = got < 0 ? file.error() : 0;
    bytes.truncate(got < 0 ? 0 : qsizetype(got));
    return bytes;
}

// Lets the decoder read from an open native file. It only borrows the file, which must outlive it.
class FileSource : public ByteSource {
public:
    explicit FileSource(Platform::NativeFile &file) : m_file(file) {}
    qint64 read(char *buffer, qint64 capacity) override { return m_file.read(buffer, capacity); }
    int error() const { return m_file.error(); }

private:
    Platform::NativeFile &m_file;
};

struct ArchiveCloser {
    void operator()(archive *a) const { archive_read_free(a); }
};
using Archive = std::unique_ptr<archive, ArchiveCloser>;

// WriteFailed means that put returned false, for whatever reason. Callers that also refuse data
// past the bound keep a flag of their own to tell that from a failed write.
enum class FilterOutcome { Ok, Damaged, ReadFailed, WriteFailed };
using Put = std::function<bool(const char *, qint64)>;

// gzip through zlib, which checks each member's CRC and length: a flipped
// bit in a .sp3.gz must not become a wrong orbit. Members one after the
// other are one file, as gzip -d makes them; zeros after the last are
// padding.
FilterOutcome Gunzip(const QString &path, const Put &put)
{
    Platform::NativeFile file;
    if (!file.openForReading(path))
        return FilterOutcome::ReadFailed;
    std::vector<unsigned char> in(BlockSize), out(BlockSize);
    z_stream zs{};
    // Adding 16 to the window bits makes zlib accept the gzip wrapper only and verify its trailer;
    // a bare zlib or deflate stream is an error.
    if (inflateInit2(&zs, 16 + MAX_WBITS) != Z_OK)
        return FilterOutcome::ReadFailed;
    FilterOutcome outcome = FilterOutcome::Ok;
    bool atEnd = false;
    bool memberEnded = false;
    bool anyMember = false;
    for (;;) {
        // New input is read only when the last block is used up. A full output buffer can leave
        // input pending, and reading over it would lose those bytes.
        if (zs.avail_in == 0 && !atEnd) {
            const qint64 got = file.read(reinterpret_cast<char *>(in.data()), qint64(in.size()));
            if (got < 0) {
                outcome = FilterOutcome::ReadFailed;
                break;
            }
            atEnd = got == 0;
            zs.next_in = in.data();
            zs.avail_in = uInt(got);
        }
        // Between members, the next byte decides: 0x1f opens another gzip member, a remainder of
        // zeros is skipped as padding, and anything else is damage. The end of the file is a good
        // end only in this state.
        if (memberEnded) {
            if (zs.avail_in == 0) {
                if (atEnd)
                    break;
                continue;
            }
            if (zs.next_in[0] == 0x1f) {
                // The reset prepares for a new header but leaves next_in and avail_in alone, so
                // the next member goes on from the bytes already in the buffer.
                inflateReset(&zs);
                memberEnded = false;
            } else if (std::all_of(zs.next_in, zs.next_in + zs.avail_in, [](unsigned char c) { return c == 0; })) {
                zs.avail_in = 0;
                continue;
            } else {
                outcome = FilterOutcome::Damaged;
                break;
            }
        }
        if (zs.avail_in == 0 && atEnd) {
            outcome = FilterOutcome::Damaged;   // cut before its trailer
            break;
        }
        zs.next_out = out.data();
        zs.avail_out = uInt(out.size());
        const int r = inflate(&zs, Z_NO_FLUSH);
        const qint64 produced = qint64(out.size() - zs.avail_out);
        // Data goes out before its checksum is known, as that comes at the member's end. A caller
        // may thus have received bytes from a stream that later proves Damaged, and must not keep
        // them.
        if (produced > 0 && !put(reinterpret_cast<const char *>(out.data()), produced)) {
            outcome = FilterOutcome::WriteFailed;
            break;
        }
        // Z_BUF_ERROR is not fatal: it says that no progress was possible with the present
        // buffers, and the next turn brings more input or finds the end of the file.
        if (r == Z_STREAM_END) {
            memberEnded = true;
            anyMember = true;
        } else if (r != Z_OK && r != Z_BUF_ERROR) {
            outcome = FilterOutcome::Damaged;
            break;
        }
    }
    inflateEnd(&zs);
    if (outcome == FilterOutcome::Ok && !anyMember)
        outcome = FilterOutcome::Damaged;
    return outcome;
}

enum class Filter { Gzip, Compress, Bzip2 };

// Unix compress (.Z) and bzip2 through libarchive. compress has no
// checksum: what decodes is taken as it is; bzip2 checks each block's CRC.
FilterOutcome Uncompress(const QString &path, const Put &put, Filter filter)
{
    Archive a(archive_read_new());
    if (filter == Filter::Bzip2)
        archive_read_support_filter_bzip2(a.get());
    else
        archive_read_support_filter_compress(a.get());
    // The raw format presents the decompressed stream as a single entry. It does not take an empty
    // stream, so the empty format is enabled too; that case arrives as ARCHIVE_EOF and ends as Ok
    // with nothing written.
    archive_read_support_format_raw(a.get());
    archive_read_support_format_empty(a.get());
    if (Platform::OpenArchiveFile(a.get(), path, BlockSize) != ARCHIVE_OK)
        return archive_errno(a.get()) == ENOENT || archive_errno(a.get()) == EACCES ? FilterOutcome::ReadFailed
                                                                                    : FilterOutcome::Damaged;
    archive_entry *entry = nullptr;
    const int r = archive_read_next_header(a.get(), &entry);
    // The filter must really have been applied. Without this test, data that the filter does not
    // recognize could pass through the raw format unchanged and be taken as decompressed.
    const int expected = filter == Filter::Bzip2 ? ARCHIVE_FILTER_BZIP2 : ARCHIVE_FILTER_COMPRESS;
    if ((r != ARCHIVE_OK && r != ARCHIVE_EOF) || archive_filter_code(a.get(), 0) != expected)
        return FilterOutcome::Damaged;
    std::vector<char> block(BlockSize);
    while (r == ARCHIVE_OK) {
        const la_ssize_t got = archive_read_data(a.get(), block.data(), block.size());
        if (got == 0)
            break;
        if (got < 0)
            return FilterOutcome::Damaged;
        if (!put(block.data(), got))
            return FilterOutcome::WriteFailed;
    }
    return FilterOutcome::Ok;
}

// Carries one unpacking through its layers. unpack() picks zip(), filter() or crinex(); the first
// two call unpack() again on what they wrote. The result and the byte count are shared by all
// depths. The options are held by reference and must outlive the object.
class Unpacker {
public:
    explicit Unpacker(const UnpackOptions &options) : m_options(options) {}

    void unpack(const QString &path, int depth);
    // Moves the result out, so it is to be called once, after unpack() has returned.
    UnpackResult result() { return std::move(m_result); }

private:
    void zip(const QString &path, int depth);
    void filter(const QString &path, int depth, Filter kind);
    void crinex(const QString &path, int depth);

    void fail(UnpackStatus status, const QString &path, int depth, const QString &reason);
    // A file beside the archive could not be written (or would pass the bound).
    void failWriting(const QString &path, int depth, const QString &name, const DurableFile &out,
                     bool pastBound = false)
    {
        if (pastBound)
            failOverBound(path, depth);
        else
            fail(UnpackStatus::IoError, path, depth, u"não foi possível gravar %1: %2"_s.arg(name, out.errorString()));
    }
    void written(const QString &path) { m_result.written << path; }
    // Counts the bytes of every layer, not just the final text: a 1 MB .crx and the 4 MB RINEX
    // made from it use 5 MB of the bound. The count is raised even when the answer is false, and
    // failOverBound reports that raised total as the room needed.
    bool withinBound(qint64 more)
    {
        m_total += more;
        return m_total <= m_options.maxOutputBytes;
    }
    // Past the bound: the disk's room when that was the tighter limit (an
    // input error, not a bomb), else the archive's own bound.
    void failOverBound(const QString &path, int depth, qint64 needed = -1)
    {
        if (!m_disk.limits) {
            fail(UnpackStatus::Damaged, path, depth,
                 u"conteúdo descompactado passa do limite de %1 MB"_s.arg(m_options.maxOutputBytes >> 20));
            return;
        }
        // The need is rounded up while the free space is rounded down, so one byte shows as 1 MB
        // and rounding does not make a shortage look like enough room. The reserve is added
        // because it has to stay free besides the output.
        const auto megabytes = [](qint64 bytes) { return QString::number((bytes + (1 << 20) - 1) >> 20); };
        fail(UnpackStatus::IoError, path, depth,
             u"pouco espaço livre em %1 (%2 MB livres; são precisos %3 MB)"_s.arg(
                 QDir::toNativeSeparators(m_disk.folder), QString::number(m_disk.available >> 20),
                 megabytes((needed < 0 ? m_total : needed) + m_disk.reserve)));
    }

public:
    // The room on the output's disk, when it bounds the output more than the archive does.
    struct DiskRoom {
        // True when the disk's room is smaller than the archive's own bound. It decides whether
        // passing the bound is reported as an IoError about space or as a Damaged archive.
        bool limits = false;
        QString folder;
        qint64 available = 0;
        qint64 reserve = 0;
    };
    void setDiskRoom(const DiskRoom &disk) { m_disk = disk; }

private:
    const UnpackOptions &m_options;
    DiskRoom m_disk;
    UnpackResult m_result;
    qint64 m_total = 0;
};

// The first failure is the one reported; a layer inside an archive is
// named, the archive itself the caller knows.
void Unpacker::fail(UnpackStatus status, const QString &path, int depth, const QString &reason)
{
    // Callers may go on after a failure, as zip() does with its remaining members, so later
    // reasons must not replace the first.
    if (m_result.status != UnpackStatus::Ok)
        return;
    m_result.status = status;
    m_result.reason = depth > 0 ? QFileInfo(path).fileName() + u": "_s + reason : reason;
}

// The name chooses the layer and the signature must agree. A plain file is an error only at depth
// 0; deeper down it is simply the finished product, such as an orbit file from a .gz.
void Unpacker::unpack(const QString &path, int depth)
{
    const QString name = QFileInfo(path).fileName();
    int error = 0;
    const QByteArray head = FirstBytes(path, &error);
    if (error) {
        fail(UnpackStatus::IoError, path, depth, u"não foi possível ler: %1"_s.arg(SystemError(error)));
        return;
    }
    // Stopping here is not a failure: the file is already written and stays as it is. A zip is at
    // depth 0, its .crx.gz at 1, the .crx at 2 and the RINEX at 3, so the usual chain fits under
    // the limit of 4.
    if (depth >= MaxDepth)
        return;
    const Layer byName = LayerByName(name);
    // versionOf gives -1 for an unknown CRINEX version, which counts as CRINEX content here, so
    // such a file goes to the decoder instead of being called something else.
    const bool crinexContent = CrinexDecoder::versionOf(head) != 0;
    switch (byName) {
    case Layer::Zip:
        // The second signature is that of the end record, with which a zip without members begins.
        if (head.startsWith("PK\x03\x04") || head.startsWith("PK\x05\x06"))
            zip(path, depth);
        else
            fail(UnpackStatus::Damaged, path, depth, u"arquivo zip danificado"_s);
        return;
    case Layer::Filter:
        // Servers sometimes give gzip data a .Z name: the content decides.
        if (head.startsWith("\x1f\x8b"))
            filter(path, depth, Filter::Gzip);
        else if (head.startsWith("\x1f\x9d"))
            filter(path, depth, Filter::Compress);
        else if (head.startsWith("BZh"))
            filter(path, depth, Filter::Bzip2);
        else
            fail(UnpackStatus::Damaged, path, depth, DamagedFilterReason(name));
        return;
    case Layer::Crinex:
        if (crinexContent)
            crinex(path, depth);
        else
            fail(UnpackStatus::Damaged, path, depth, u"não é um arquivo CRINEX"_s);
        return;
    case Layer::None:
        if (crinexContent)
            crinex(path, depth);
        else if (depth == 0)
            fail(UnpackStatus::NotAnArchive, path, depth, u"não é um arquivo compactado nem CRINEX"_s);
        return;
    }
}

// A member's name as a file beside the zip; empty for a name refused. A
// name with folder parts is refused whole (cut to its base name, a member
// "../vico2451.zip" would replace the folder's vico2451.zip). A name the
// system refuses (Windows's "CON.16o") gets its reason in *why.
QString MemberName(const char *raw, const QString &zipName, QString *why = nullptr)
{
    if (!raw)
        return {};
    // Only the system's own refusal fills *why. The other refusals leave it untouched, and the
    // caller then shows the bare name.
    const QString name = QString::fromUtf8(raw);
    if (name.contains(u'/') || name.contains(u'\\'))
        return {};
    // Hidden files too: a zip must not plant a .profile in a home folder.
    if (name.isEmpty() || name.startsWith(u'.') || Platform::FileNameKey(name) == Platform::FileNameKey(zipName)
        || QFile::encodeName(name).size() > 255)
        return {};
    // Control characters and the colon are refused on every system. On Windows a colon would name
    // a drive or an alternate stream and not a plain file.
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c == u':')
            return {};
    }
    if (const QString problem = Platform::FileNameProblem(name); !problem.isEmpty()) {
        if (why)
            *why = problem;
        return {};
    }
    return name;
}

// Works in stages: extract each member to its own open file, check that the zip is whole, commit
// the members, and only then unpack them. A zip found damaged halfway thus leaves no member under
// its final name.
void Unpacker::zip(const QString &path, int depth)
{
    const QFileInfo info(path);
    const QString folder = info.absolutePath();
    Archive a(archive_read_new());
    archive_read_support_format_zip(a.get());
    if (Platform::OpenArchiveFile(a.get(), path, BlockSize) != ARCHIVE_OK) {
        const int error = archive_errno(a.get());
        if (error == ENOENT || error == EACCES || error == EIO || error == EISDIR)
            fail(UnpackStatus::IoError, path, depth, u"não foi possível ler: %1"_s.arg(SystemError(error)));
        else
            fail(UnpackStatus::Damaged, path, depth, u"arquivo zip danificado"_s);
        return;
    }

    struct Member {
        QString path;
        std::unique_ptr<DurableFile> file;
    };
    std::vector<Member> members;
    QSet<QString> names;
    QStringList refused;
    std::vector<char> block(BlockSize);
    archive_entry *entry = nullptr;
    for (;;) {
        const int r = archive_read_next_header(a.get(), &entry);
        if (r == ARCHIVE_EOF)
            break;
        // Warnings, ARCHIVE_WARN included, are let through; only the codes below it, for a failed
        // entry or a fatal error, stop the zip.
        if (r < ARCHIVE_WARN) {
            fail(UnpackStatus::Damaged, path, depth, u"arquivo zip danificado"_s);
            return;
        }
        const mode_t type = archive_entry_filetype(entry);
        if (type == AE_IFDIR)
            continue;
        const char *raw = archive_entry_pathname_utf8(entry);
        // The UTF-8 form is null when the name cannot be converted; the name as stored is then
        // tried, and MemberName handles a null there too.
        if (!raw)
            raw = archive_entry_pathname(entry);
        QString why;
        const QString name = MemberName(raw, info.fileName(), &why);
        // Links and devices are never made, no member overwrites another
        // (on Windows, "A.16o" is "a.16o"), and none replaces a file of the
        // folder that is not this zip's own (its members are named after it:
        // alar2451.zip holds alar2451.16d).
        const bool foreign = !name.isEmpty() && QFileInfo::exists(folder + u'/' + name)
            && name.section(u'.', 0, 0).compare(info.fileName().section(u'.', 0, 0), Qt::CaseInsensitive) != 0;
        // A refused member does not stop the zip. It is noted and passed over, the others are
        // still extracted, and the refusal is reported after they are committed.
        if (type != AE_IFREG || name.isEmpty() || names.contains(Platform::FileNameKey(name)) || foreign) {
            const QString shown = QString::fromUtf8(raw ? raw : "?");
            refused << (why.isEmpty() ? shown : shown + u" - "_s + why);
            continue;
        }
        // Tested before another file is opened, so the 257th accepted member ends the work.
        // Folders and refused members do not count.
        if (int(members.size()) == MaxZipMembers) {
            fail(UnpackStatus::Damaged, path, depth, u"zip com membros demais"_s);
            return;
        }
        // A member that owns up to its size is refused before any byte.
        if (archive_entry_size_is_set(entry) && m_total + archive_entry_size(entry) > m_options.maxOutputBytes) {
            failOverBound(path, depth, m_total + archive_entry_size(entry));
            return;
        }
        names.insert(Platform::FileNameKey(name));
        Member member{folder + u'/' + name, std::make_unique<DurableFile>(folder + u'/' + name)};
        if (!member.file->open()) {
            fail(UnpackStatus::IoError, path, depth,
                 u"não foi possível gravar %1: %2"_s.arg(name, member.file->errorString()));
            return;
        }
        for (;;) {
            const la_ssize_t got = archive_read_data(a.get(), block.data(), block.size());
            if (got == 0)
                break;
            // Any negative code is damage here, even a warning that the loop over headers would
            // accept, because the member's data can no longer be relied on.
            if (got < 0) {
                fail(UnpackStatus::Damaged, path, depth, u"arquivo zip danificado (%1)"_s.arg(name));
                return;
            }
            // Counts the bytes that really come out, which covers members whose header gives no
            // size or one that is too small.
            if (!withinBound(got)) {
                failOverBound(path, depth);
                return;
            }
            if (!member.file->write(block.data(), got)) {
                fail(UnpackStatus::IoError, path, depth,
                     u"não foi possível gravar %1: %2"_s.arg(name, member.file->errorString()));
                return;
            }
        }
        members.push_back(std::move(member));
    }
    // Members are read from their local headers, which a zip cut in its
    // central directory still has: its end record must be there too.
    if (!WholeFileCheck::endsWhole(path)) {
        fail(UnpackStatus::Damaged, path, depth, u"arquivo zip danificado (falta o fim do diretório central)"_s);
        return;
    }
    // The whole zip read well: only now do its members take their names.
    for (Member &member : members) {
        // Commits are made one by one. If one fails, the members before it keep their names and
        // are already listed as written.
        if (!member.file->commit()) {
            fail(UnpackStatus::IoError, path, depth,
                 u"não foi possível gravar %1: %2"_s.arg(QFileInfo(member.path).fileName(), member.file->errorString()));
            return;
        }
        member.file.reset();
        written(member.path);
    }
    // The accepted members stay written and are still unpacked below, yet the status becomes
    // Damaged, so a caller sees both the files and the refusal. Since the first failure stays, a
    // later one in a member does not hide this.
    if (!refused.isEmpty())
        fail(UnpackStatus::Damaged, path, depth, u"membro do zip recusado: %1"_s.arg(refused.join(u", "_s)));
    for (const Member &member : members)
        unpack(member.path, depth + 1);
}

// Decodes the stream into a file named without the suffix, commits it, then hands it to unpack()
// one level deeper. The returns on failure come before the commit, so a partial output does not
// take the target name.
void Unpacker::filter(const QString &path, int depth, Filter kind)
{
    const QFileInfo info(path);
    const QString damaged = DamagedFilterReason(info.fileName());
    const QString name = WithoutFilterSuffix(info.fileName());
    const QString target = info.absolutePath() + u'/' + name;
    DurableFile out(target);
    if (!out.open()) {
        failWriting(path, depth, name, out);
        return;
    }
    bool pastBound = false;
    // Both refusals reach the decompressor as false and come back as WriteFailed; pastBound keeps
    // the reason so that failWriting can choose the right message.
    const auto put = [&](const char *data, qint64 size) {
        if (!withinBound(size)) {
            pastBound = true;
            return false;
        }
        return out.write(data, size);
    };
    const FilterOutcome outcome = kind == Filter::Gzip ? Gunzip(path, put) : Uncompress(path, put, kind);
    switch (outcome) {
    case FilterOutcome::Ok:
        break;
    case FilterOutcome::Damaged:
        fail(UnpackStatus::Damaged, path, depth, damaged);
        return;
    case FilterOutcome::ReadFailed:
        fail(UnpackStatus::IoError, path, depth, u"não foi possível ler"_s);
        return;
    case FilterOutcome::WriteFailed:
        failWriting(path, depth, name, out, pastBound);
        return;
    }
    if (!out.commit()) {
        failWriting(path, depth, name, out);
        return;
    }
    written(target);
    unpack(target, depth + 1);
}

// The last layer: its RINEX is committed and listed but not examined again. As in filter(), a
// failed decoding returns before the commit.
void Unpacker::crinex(const QString &path, int depth)
{
    const QFileInfo info(path);
    const QString name = RinexName(info.fileName());
    const QString target = info.absolutePath() + u'/' + name;

    Platform::NativeFile file;
    if (!file.openForReading(path)) {
        fail(UnpackStatus::IoError, path, depth, u"não foi possível ler: %1"_s.arg(SystemError(file.error())));
        return;
    }
    FileSource source(file);
    DurableFile out(target);
    if (!out.open()) {
        failWriting(path, depth, name, out);
        return;
    }
    // Applies the shared bound before each write and remembers a refusal, as the decoder itself
    // only reports WriteFailed.
    class Sink : public ByteSink {
    public:
        Sink(DurableFile &file, Unpacker &unpacker) : m_file(file), m_unpacker(unpacker) {}
        bool write(const char *data, qint64 size) override
        {
            if (!m_unpacker.withinBound(size)) {
                m_overBound = true;
                return false;
            }
            return m_file.write(data, size);
        }
        bool overBound() const { return m_overBound; }

    private:
        DurableFile &m_file;
        Unpacker &m_unpacker;
        bool m_overBound = false;
    } sink(out, *this);

    const CrinexResult decoded = CrinexDecoder::decode(source, sink);
    file.close();
    switch (decoded.status) {
    case CrinexStatus::Ok:
        break;
    case CrinexStatus::NotCrinex:
    case CrinexStatus::Damaged:
        fail(UnpackStatus::Damaged, path, depth, decoded.reason);
        return;
    case CrinexStatus::ReadFailed:
        fail(UnpackStatus::IoError, path, depth, u"não foi possível ler: %1"_s.arg(SystemError(source.error())));
        return;
    case CrinexStatus::WriteFailed:
        failWriting(path, depth, name, out, sink.overBound());
        return;
    }
    if (!out.commit()) {
        failWriting(path, depth, name, out);
        return;
    }
    written(target);
}

} // namespace

UnpackResult UnpackFile(const QString &path, const UnpackOptions &options)
{
    // What a GNSS archive holds is some tens of times its size (a zip of
    // Compact RINEX to RINEX); far more is a bomb. And the disk keeps room.
    UnpackOptions bounded = options;
    const QFileInfo file(path);
    // The bound grows with the archive but has a floor for small ones. With a minimumBound of 64
    // MB and a maxExpansion of 100, a 1 MB file may give 100 MB and a 100 KB file 64 MB, both
    // still capped by maxOutputBytes.
    const qint64 byRatio = std::max(options.minimumBound, file.size() * options.maxExpansion);
    bounded.maxOutputBytes = std::min(bounded.maxOutputBytes, byRatio);
    Unpacker::DiskRoom room;
    const QStorageInfo disk(file.absolutePath());
    // When the disk's room cannot be told, the archive's bound applies alone and room.limits stays
    // false.
    if (disk.isValid() && disk.bytesAvailable() >= 0) {
        room.folder = file.absolutePath();
        room.available = disk.bytesAvailable();
        // The reserve follows the archive's size between the floor and diskReserveBytes. The inner
        // min keeps the lower limit from exceeding the upper one, which std::clamp requires.
        room.reserve = std::clamp(file.size(), std::min(options.diskReserveFloor, options.diskReserveBytes),
                                  options.diskReserveBytes);
        const qint64 byDisk = std::max<qint64>(0, room.available - room.reserve);
        // Must come before the next line: once maxOutputBytes has been lowered to byDisk, this
        // comparison could no longer be true.
        room.limits = byDisk < bounded.maxOutputBytes;
        bounded.maxOutputBytes = std::min(bounded.maxOutputBytes, byDisk);
    }
    Unpacker unpacker(bounded);
    unpacker.setDiskRoom(room);
    unpacker.unpack(QFileInfo(path).absoluteFilePath(), 0);
    return unpacker.result();
}

// Gives the text without writing files: it takes off at most one filter layer, then decodes CRINEX
// if the content is that, or returns the layer as it is. The bound applies to the layer and to the
// final text separately, not to their sum. On failure *text is empty.
UnpackResult UnpackInMemory(const QString &path, QByteArray *text, const UnpackOptions &options)
{
    text->clear();
    UnpackResult result;
    const auto failed = [&](UnpackStatus status, const QString &reason) {
        text->clear();
        result.status = status;
        result.reason = reason;
        return result;
    };
    const QFileInfo info(path);
    const qint64 bound = std::min(options.maxOutputBytes, std::max(options.minimumBound, info.size() * options.maxExpansion));
    int error = 0;
    const QByteArray head = FirstBytes(path, &error);
    if (error)
        return failed(UnpackStatus::IoError, u"não foi possível ler: %1"_s.arg(SystemError(error)));
    // The filter's layer, whole: a 15-minute piece's Compact RINEX is a megabyte or so.
    QByteArray layer;
    QString layerName = info.fileName();
    const Layer byName = LayerByName(layerName);
    if (byName == Layer::Zip)
        return failed(UnpackStatus::NotAnArchive, u"um zip não se lê na memória"_s);
    bool overBound = false;
    if (byName == Layer::Filter) {
        const auto put = [&](const char *data, qint64 size) {
            if (layer.size() + size > bound) {
                overBound = true;
                return false;
            }
            layer.append(data, size);
            return true;
        };
        // Stays Damaged when none of the signatures below matches.
        FilterOutcome outcome = FilterOutcome::Damaged;
        if (head.startsWith("\x1f\x8b"))
            outcome = Gunzip(path, put);
        else if (head.startsWith("\x1f\x9d"))
            outcome = Uncompress(path, put, Filter::Compress);
        else if (head.startsWith("BZh"))
            outcome = Uncompress(path, put, Filter::Bzip2);
        if (outcome == FilterOutcome::ReadFailed)
            return failed(UnpackStatus::IoError, u"não foi possível ler"_s);
        // Must be tested before the general failure below: a refusal by put comes back as
        // WriteFailed and would otherwise be reported as a damaged file.
        if (overBound)
            return failed(UnpackStatus::Damaged, u"conteúdo descompactado passa do limite de %1 MB"_s.arg(bound >> 20));
        if (outcome != FilterOutcome::Ok)
            return failed(UnpackStatus::Damaged, DamagedFilterReason(layerName));
        layerName = WithoutFilterSuffix(layerName);
    } else {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return failed(UnpackStatus::IoError, u"não foi possível ler: %1"_s.arg(file.errorString()));
        layer = file.readAll();
    }
    if (CrinexDecoder::versionOf(QByteArrayView(layer).first(std::min<qsizetype>(layer.size(), 512))) == 0) {
        // Content that is not CRINEX is fine for a plain file such as an orbit, but not when the
        // name, with its filter suffix dropped, promised CRINEX.
        if (LayerByName(layerName) == Layer::Crinex)
            return failed(UnpackStatus::Damaged, (byName == Layer::Filter ? layerName + u": "_s : QString())
                                                     + u"não é um arquivo CRINEX"_s);
        *text = std::move(layer);
        return result;
    }
    // Serves the layer from memory and returns 0 once it is used up. It keeps a reference, so
    // layer must stay alive and unchanged until decode() returns.
    class Source : public ByteSource {
    public:
        explicit Source(const QByteArray &bytes) : m_bytes(bytes) {}
        qint64 read(char *buffer, qint64 capacity) override
        {
            const qint64 take = std::min<qint64>(capacity, m_bytes.size() - m_at);
            std::memcpy(buffer, m_bytes.constData() + m_at, size_t(take));
            m_at += take;
            return take;
        }

    private:
        const QByteArray &m_bytes;
        qint64 m_at = 0;
    } source(layer);
    class Sink : public ByteSink {
    public:
        Sink(QByteArray &out, qint64 bound) : m_out(out), m_bound(bound) {}
        bool write(const char *data, qint64 size) override
        {
            // Checked before the append, so the text does not grow past the bound even by one
            // block.
            if (m_out.size() + size > m_bound) {
                overBound = true;
                return false;
            }
            m_out.append(data, size);
            return true;
        }
        bool overBound = false;

    private:
        QByteArray &m_out;
        qint64 m_bound;
    } sink(*text, bound);
    // The RINEX is some four times its Compact form: reserved at once, not grown.
    text->reserve(std::min<qint64>(bound, layer.size() * 4 + (1 << 16)));
    const CrinexResult decoded = CrinexDecoder::decode(source, sink);
    // Looked at before the decoder's status, which would show only a failed write and not that the
    // bound was the cause.
    if (sink.overBound)
        return failed(UnpackStatus::Damaged, u"conteúdo descompactado passa do limite de %1 MB"_s.arg(bound >> 20));
    if (!decoded.ok()) {
        const QString reason = byName == Layer::Filter ? layerName + u": "_s + decoded.reason : decoded.reason;
        return failed(UnpackStatus::Damaged, reason);
    }
    return result;
}

// Judges by the name alone and opens nothing, so a CRINEX file under some other name is not
// noticed.
bool LooksPacked(const QString &fileName)
{
    return LayerByName(fileName) != Layer::None;
}

// Predicts the final name without touching the disk: "x.crx.gz" becomes "x.crx", then "x.rnx". A
// zip keeps its name, as its members cannot be known from it.
QString UnpackedName(const QString &fileName)
{
    QString name = fileName;
    for (int depth = 0; depth <= MaxDepth; ++depth) {
        switch (LayerByName(name)) {
        case Layer::Filter:
            name = WithoutFilterSuffix(name);
            // This continue goes on with the loop, while the break of the other cases only leaves
            // the switch and needs the one after it to end the loop.
            continue;
        case Layer::Crinex:
            return RinexName(name);
        case Layer::Zip:
        case Layer::None:
            break;
        }
        break;
    }
    return name;
}

namespace {

// Declared ahead because the two functions call each other: a zip checks its members, and a member
// may itself be packed.
bool LayersBesideExist(const QFileInfo &file, int depth);

// The members a zip names, as they would be written beside it; read from
// its central directory, without inflating anything.
bool ZipMembersBesideExist(const QFileInfo &zip, int depth)
{
    Archive a(archive_read_new());
    archive_read_support_format_zip(a.get());
    // A zip that cannot be opened or listed counts as not yet unpacked.
    if (Platform::OpenArchiveFile(a.get(), zip.filePath(), BlockSize) != ARCHIVE_OK)
        return false;
    archive_entry *entry = nullptr;
    for (;;) {
        const int r = archive_read_next_header(a.get(), &entry);
        if (r == ARCHIVE_EOF)
            return true;
        if (r < ARCHIVE_WARN)
            return false;
        if (archive_entry_filetype(entry) != AE_IFREG)
            continue;
        const char *raw = archive_entry_pathname_utf8(entry);
        const QString name = MemberName(raw ? raw : archive_entry_pathname(entry), zip.fileName());
        // A name that MemberName refuses is passed over, since zip() would not write it and its
        // absence proves nothing. One accepted member that is missing settles the answer.
        if (!name.isEmpty() && !LayersBesideExist(QFileInfo(zip.dir(), name), depth + 1))
            return false;
    }
}

// Follows the chain of names that unpacking would leave and asks for each file on the way. For
// "x.crx.gz" it needs that file, then "x.crx", then an "x.rnx" that looks whole; a missing
// intermediate file gives false.
bool LayersBesideExist(const QFileInfo &file, int depth)
{
    if (depth > MaxDepth)
        return true;   // UnpackFile goes no deeper either
    if (!file.isFile())
        return false;
    switch (LayerByName(file.fileName())) {
    case Layer::Zip:
        return ZipMembersBesideExist(file, depth);
    case Layer::Filter:
        return LayersBesideExist(QFileInfo(file.dir(), WithoutFilterSuffix(file.fileName())), depth + 1);
    case Layer::Crinex: {
        // An observation file left empty or cut short is unpacked again.
        const QFileInfo rinex(file.dir(), RinexName(file.fileName()));
        return rinex.isFile() && ObservationFileLooksWhole(rinex.filePath());
    }
    case Layer::None:
        break;
    }
    // A plain file has nothing further to unpack, so its existence, checked above, is enough.
    return true;
}

} // namespace

// Compares names and files on disk without decoding the packed data. A path that does not exist
// gives false, and an existing file with no packed suffix gives true.
bool LooksUnpacked(const QString &path)
{
    return LayersBesideExist(QFileInfo(path), 0);
}
