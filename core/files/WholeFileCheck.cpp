#include "core/files/WholeFileCheck.h"

#include "core/platform/Platform.h"

#include <QFile>
#include <QFileInfo>

#include <archive.h>
#include <archive_entry.h>
#include <zlib.h>

#include <cstring>
#include <memory>

namespace {

// The record is 22 bytes plus a comment of at most 65535.
constexpr qsizetype ZipTailBytes = 22 + 65535;

quint32 Le32(const char *p)
{
    const auto *u = reinterpret_cast<const unsigned char *>(p);
    return quint32(u[0]) | quint32(u[1]) << 8 | quint32(u[2]) << 16 | quint32(u[3]) << 24;
}

quint16 Le16(const char *p)
{
    const auto *u = reinterpret_cast<const unsigned char *>(p);
    return quint16(u[0] | u[1] << 8);
}

// The end of central directory record must end the file exactly (its
// comment included) and sit right after the central directory it describes.
bool ZipEndsWhole(const QByteArray &tail, qint64 total)
{
    for (qsizetype at = tail.size() - 22; at >= 0; --at) {
        const char *record = tail.constData() + at;
        if (Le32(record) != 0x06054b50u)
            continue;
        if (at + 22 + Le16(record + 20) != tail.size())
            continue;
        const quint32 directorySize = Le32(record + 12);
        const quint32 directoryOffset = Le32(record + 16);
        const qint64 recordOffset = total - (tail.size() - at);
        if (directoryOffset == 0xffffffffu || directorySize == 0xffffffffu) {
            // Zip64: a locator precedes the record.
            return at >= 20 && Le32(record - 20) == 0x07064b50u;
        }
        return qint64(directoryOffset) + qint64(directorySize) <= recordOffset;
    }
    return false;
}

// Reading every member through makes libarchive compare its CRC-32.
bool ZipMembersIntact(const QString &path)
{
    const std::unique_ptr<archive, decltype(&archive_read_free)> zip(archive_read_new(), archive_read_free);
    archive_read_support_format_zip(zip.get());
    if (Platform::OpenArchiveFile(zip.get(), path, 1 << 16) != ARCHIVE_OK)
        return false;
    static thread_local char buffer[1 << 16];
    archive_entry *entry = nullptr;
    for (;;) {
        const int status = archive_read_next_header(zip.get(), &entry);
        if (status == ARCHIVE_EOF)
            return true;
        if (status != ARCHIVE_OK)
            return false;
        la_ssize_t got = 0;
        while ((got = archive_read_data(zip.get(), buffer, sizeof buffer)) > 0) {
        }
        // A bad CRC comes back as a warning, below zero too.
        if (got < 0)
            return false;
    }
}

} // namespace

struct WholeFileCheck::Gzip {
    z_stream stream{};
    bool ready = false;
    bool failed = false;
    bool atMemberEnd = false;   // the last byte fed closed a member
    unsigned char out[16384];

    Gzip() { start(); }
    ~Gzip()
    {
        if (ready)
            inflateEnd(&stream);
    }
    void start()
    {
        std::memset(&stream, 0, sizeof stream);
        ready = inflateInit2(&stream, 16 + MAX_WBITS) == Z_OK;
        failed = !ready;
        atMemberEnd = false;
    }
    void feed(const unsigned char *data, uInt size)
    {
        while (size > 0 && !failed) {
            if (atMemberEnd) {
                // Another member follows (or trailing garbage, which fails).
                inflateReset(&stream);
                atMemberEnd = false;
            }
            stream.next_in = const_cast<unsigned char *>(data);
            stream.avail_in = size;
            int status = Z_OK;
            // Drain the output too: the member's end may wait behind it.
            do {
                stream.next_out = out;
                stream.avail_out = sizeof out;
                status = inflate(&stream, Z_NO_FLUSH);
            } while (status == Z_OK && (stream.avail_in > 0 || stream.avail_out == 0));
            if (status == Z_STREAM_END) {
                atMemberEnd = true;
            } else if (status != Z_OK && status != Z_BUF_ERROR) {
                failed = true;
                return;
            }
            const uInt used = size - stream.avail_in;
            data += used;
            size -= used;
        }
    }
};

WholeFileCheck::WholeFileCheck(const QString &fileName)
{
    const QString lower = fileName.toLower();
    if (lower.endsWith(u".zip"))
        m_kind = Kind::Zip;
    else if (lower.endsWith(u".gz"))
        m_kind = Kind::Gzip;
    reset();
}

WholeFileCheck::~WholeFileCheck() = default;

void WholeFileCheck::reset()
{
    m_tail.clear();
    m_total = 0;
    m_gzip.reset();
    if (m_kind == Kind::Gzip)
        m_gzip = std::make_unique<Gzip>();
}

void WholeFileCheck::feed(const char *data, qint64 size)
{
    m_total += size;
    switch (m_kind) {
    case Kind::None:
        return;
    case Kind::Zip:
        if (size >= ZipTailBytes) {
            m_tail = QByteArray(data + size - ZipTailBytes, ZipTailBytes);
        } else {
            // Trimmed only past twice the tail, so that each byte is moved
            // about once, not once for every small piece after it (HTTP/2
            // sends 16 KB frames). A longer tail finds the same end record.
            m_tail.append(data, qsizetype(size));
            if (m_tail.size() > 2 * ZipTailBytes)
                m_tail.remove(0, m_tail.size() - ZipTailBytes);
        }
        return;
    case Kind::Gzip:
        while (size > 0) {
            const uInt part = uInt(qMin<qint64>(size, 1 << 30));
            m_gzip->feed(reinterpret_cast<const unsigned char *>(data), part);
            data += part;
            size -= part;
        }
        return;
    }
}

bool WholeFileCheck::isWhole() const
{
    switch (m_kind) {
    case Kind::None:
        return true;
    case Kind::Zip:
        return ZipEndsWhole(m_tail, m_total);
    case Kind::Gzip:
        return m_total > 0 && !m_gzip->failed && m_gzip->atMemberEnd;
    }
    return true;
}

bool WholeFileCheck::isWholeFile(const QString &path)
{
    return endsWhole(path) && (!path.endsWith(u".zip", Qt::CaseInsensitive) || ZipMembersIntact(path));
}

bool WholeFileCheck::endsWhole(const QString &path)
{
    const QFileInfo info(path);
    QFile file(path);
    if (!info.isFile() || info.size() <= 0 || !file.open(QIODevice::ReadOnly))
        return false;
    WholeFileCheck check(info.fileName());
    if (check.m_kind == Kind::Zip && info.size() > ZipTailBytes) {
        // Only the end record counts: no need to read a large archive through.
        check.m_total = info.size() - ZipTailBytes;
        if (!file.seek(check.m_total))
            return false;
    } else if (check.m_kind == Kind::None) {
        return true;
    }
    QByteArray buffer(1 << 16, Qt::Uninitialized);
    for (;;) {
        const qint64 got = file.read(buffer.data(), buffer.size());
        if (got < 0)
            return false;
        if (got == 0)
            break;
        check.feed(buffer.constData(), got);
    }
    return check.isWhole();
}
