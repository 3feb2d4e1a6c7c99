// Feeds arbitrary bytes to the Compact RINEX decoder, whole and in small
// reads: it must end with a result, never read or write out of bounds,
// write only whole lines and never a NUL byte, and read a DOS end-of-file
// byte after the last line as the end of the text.
#include "core/unpack/CrinexDecoder.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

class SmallReads : public ByteSource {
public:
    SmallReads(const char *data, qint64 size) : m_data(data), m_size(size) {}
    qint64 read(char *into, qint64 most) override
    {
        const qint64 n = std::min<qint64>({most, m_size - m_at, 7});
        std::copy(m_data + m_at, m_data + m_at + n, into);
        m_at += n;
        return n;
    }

private:
    const char *m_data;
    qint64 m_size;
    qint64 m_at = 0;
};

class Collect : public ByteSink {
public:
    QByteArray bytes;
    bool write(const char *data, qint64 size) override
    {
        bytes.append(data, size);
        return true;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto *text = reinterpret_cast<const char *>(data);
    QByteArray whole;
    const CrinexResult once = CrinexDecoder::decode(QByteArrayView(text, qsizetype(size)), &whole);
    SmallReads source(text, qint64(size));
    Collect sink;
    const CrinexResult piecewise = CrinexDecoder::decode(source, sink);
    // How the bytes arrive changes nothing.
    if (once.status != piecewise.status || (once.ok() && whole != sink.bytes))
        std::abort();
    if (once.ok() && !whole.isEmpty() && !whole.endsWith('\n'))
        std::abort();
    if (once.ok() && whole.contains('\0'))
        std::abort();
    if (once.ok() && size > 0 && text[size - 1] == '\n') {
        QByteArray withEof(text, qsizetype(size));
        withEof += '\x1a';
        QByteArray again;
        const CrinexResult eof = CrinexDecoder::decode(withEof, &again);
        if (!eof.ok() || again != whole)
            std::abort();
    }
    return 0;
}
