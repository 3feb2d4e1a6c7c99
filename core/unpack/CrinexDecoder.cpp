#include "core/unpack/CrinexDecoder.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// One digit gives the order of a difference arc.
constexpr int MaxOrder = 9;
// Values beyond 18 digits cannot come from a 14.3 field and its differences;
// the limit keeps every parse inside int64.
constexpr int MaxDigits = 18;
constexpr qint64 ReadChunk = qint64(1) << 20;
constexpr qint64 MaxLineLength = qint64(4) << 20;
constexpr qint64 WriteChunk = qint64(1) << 20;
constexpr int MaxTypes = 999;
// Real receivers track a few hundred satellites of some tens of types; a
// file asking for more arcs than this is not one, and must not take the
// memory the bound keeps it from.
constexpr qint64 MaxArcs = 100000;

enum class Failure { Damaged, Truncated, BadHeader, BadVersion, LineTooLong, ReadFailed, WriteFailed, NotCrinex };

struct Stop {
    Failure failure;
    QString detail;
};

struct Line {
    const char *begin = nullptr;
    const char *end = nullptr;
    qint64 size() const { return end - begin; }
    bool empty() const { return begin == end; }
};

class LineReader {
public:
    explicit LineReader(ByteSource &source)
        : m_source(source), m_buffer(size_t(ReadChunk))
    {
    }

    // The next line without its LF (and CR); false at the end of the input.
    // A last line without LF is a cut file: real encoders end every line.
    bool next(Line *line)
    {
        for (;;) {
            char *const data = m_buffer.data();
            if (const void *lf = std::memchr(data + m_begin, '\n', m_end - m_begin)) {
                const char *stop = static_cast<const char *>(lf);
                line->begin = data + m_begin;
                line->end = stop;
                if (line->end > line->begin && line->end[-1] == '\r')
                    --line->end;
                m_begin = size_t(stop - data) + 1;
                ++m_lineNumber;
                // No RINEX text holds a NUL: it is damage, never data to copy.
                if (std::memchr(line->begin, 0, size_t(line->size())))
                    throw Stop{Failure::Damaged, {}};
                return true;
            }
            if (m_atEnd) {
                // Old DOS archives end the text with an end-of-file byte.
                if (std::all_of(data + m_begin, data + m_end, [](char c) { return c == '\x1a'; }))
                    return false;
                ++m_lineNumber;
                throw Stop{Failure::Truncated, {}};
            }
            if (m_begin > 0) {
                std::memmove(data, data + m_begin, m_end - m_begin);
                m_end -= m_begin;
                m_begin = 0;
            }
            if (m_end == m_buffer.size()) {
                if (qint64(m_buffer.size()) >= MaxLineLength) {
                    ++m_lineNumber;
                    throw Stop{Failure::LineTooLong, {}};
                }
                m_buffer.resize(m_buffer.size() * 2);
            }
            const qint64 got = m_source.read(m_buffer.data() + m_end, qint64(m_buffer.size() - m_end));
            if (got < 0)
                throw Stop{Failure::ReadFailed, {}};
            if (got == 0)
                m_atEnd = true;
            m_end += size_t(got);
        }
    }

    qint64 lineNumber() const { return m_lineNumber; }

private:
    ByteSource &m_source;
    std::vector<char> m_buffer;
    size_t m_begin = 0;
    size_t m_end = 0;
    bool m_atEnd = false;
    qint64 m_lineNumber = 0;
};

class Writer {
public:
    explicit Writer(ByteSink &sink)
        : m_sink(sink), m_buffer(size_t(WriteChunk))
    {
    }

    // Room for size bytes at the returned pointer; done() tells how many
    // were used.
    char *reserve(size_t size)
    {
        if (m_used + size > m_buffer.size()) {
            flush();
            if (size > m_buffer.size())
                m_buffer.resize(size);
        }
        return m_buffer.data() + m_used;
    }
    void done(const char *end) { m_used = size_t(end - m_buffer.data()); }

    // A line without its trailing blanks, and its LF.
    void putLine(const char *begin, const char *end)
    {
        while (end > begin && end[-1] == ' ')
            --end;
        char *out = reserve(size_t(end - begin) + 1);
        std::memcpy(out, begin, size_t(end - begin));
        out += end - begin;
        *out++ = '\n';
        done(out);
    }

    void flush()
    {
        if (m_used == 0)
            return;
        if (!m_sink.write(m_buffer.data(), qint64(m_used)))
            throw Stop{Failure::WriteFailed, {}};
        m_written += qint64(m_used);
        m_used = 0;
    }

    qint64 written() const { return m_written + qint64(m_used); }

private:
    ByteSink &m_sink;
    std::vector<char> m_buffer;
    size_t m_used = 0;
    qint64 m_written = 0;
};

// One value's difference arc: d[0] the last value, d[k] its last k-th
// difference. The order climbs from 0 to the arc's order one epoch at a
// time after an initialization.
struct Arc {
    int64_t d[MaxOrder + 1];
    int8_t order = -1;   // -1: no arc, the next value must initialize one
    int8_t level = 0;
};

struct Satellite {
    qint64 lastEpoch = -10;
    int types = -1;
    std::vector<Arc> arcs;
    std::vector<char> flags;   // LLI and signal strength, two per value
};

constexpr char Digits2[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// A value of `decimals` implied decimals in a field of `width`, right
// aligned, as crx2rnx writes it: no zero before the point (".000",
// "-.123"). A value too wide for the field widens it rather than lose
// digits.
char *PutFixed(char *out, int64_t value, int width, int decimals)
{
    char text[32];
    char *const textEnd = text + sizeof text;
    char *p = textEnd;
    const bool negative = value < 0;
    uint64_t u = negative ? uint64_t(0) - uint64_t(value) : uint64_t(value);
    for (int i = 0; i < decimals; ++i) {
        *--p = char('0' + u % 10);
        u /= 10;
    }
    *--p = '.';
    while (u >= 100) {
        const unsigned pair = unsigned(u % 100) * 2;
        u /= 100;
        p -= 2;
        p[0] = Digits2[pair];
        p[1] = Digits2[pair + 1];
    }
    if (u >= 10) {
        const unsigned pair = unsigned(u) * 2;
        p -= 2;
        p[0] = Digits2[pair];
        p[1] = Digits2[pair + 1];
    } else if (u > 0) {
        *--p = char('0' + u);
    }
    if (negative)
        *--p = '-';
    const int length = int(textEnd - p);
    if (length < width) {
        std::memset(out, ' ', size_t(width - length));
        out += width - length;
    }
    std::memcpy(out, p, size_t(length));
    return out + length;
}

// The values a 14.3 field holds, in thousandths: 9999999999.999 and
// -999999999.999.
constexpr int64_t MaxObservation = 9999999999999LL;
constexpr int64_t MinObservation = -999999999999LL;

// The 14.3 observation field, the one written millions of times.
inline char *PutObservation(char *out, int64_t value)
{
    const bool negative = value < 0;
    uint64_t u = negative ? uint64_t(0) - uint64_t(value) : uint64_t(value);
    if (u >= 1000000000000ULL)   // 13 digits and more: the general path
        return PutFixed(out, value, 14, 3);
    uint64_t whole = u / 1000;
    const unsigned fraction = unsigned(u - whole * 1000);
    out[13] = char('0' + fraction % 10);
    out[12] = char('0' + (fraction / 10) % 10);
    out[11] = char('0' + fraction / 100);
    out[10] = '.';
    int i = 10;
    while (whole >= 100) {
        const unsigned pair = unsigned(whole % 100) * 2;
        whole /= 100;
        out[--i] = Digits2[pair + 1];
        out[--i] = Digits2[pair];
    }
    if (whole >= 10) {
        const unsigned pair = unsigned(whole) * 2;
        out[--i] = Digits2[pair + 1];
        out[--i] = Digits2[pair];
    } else if (whole > 0) {
        out[--i] = char('0' + whole);
    }
    if (negative)
        out[--i] = '-';
    std::memset(out, ' ', size_t(i));
    return out + 14;
}

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Parses "[-]digits" at p; false when there is no digit or too many.
inline bool ParseSigned(const char *&p, const char *end, int64_t *value)
{
    bool negative = false;
    if (p < end && *p == '-') {
        negative = true;
        ++p;
    }
    const char *const first = p;
    int64_t n = 0;
    while (p < end && IsDigit(*p)) {
        if (p - first == MaxDigits)
            return false;
        n = n * 10 + (*p - '0');
        ++p;
    }
    if (p == first)
        return false;
    *value = negative ? -n : n;
    return true;
}

// A number in fixed columns, blanks around it allowed; -1 when the field
// holds anything else, 0 when it is blank.
int FieldNumber(const char *line, qint64 length, int from, int width)
{
    int value = 0;
    bool seenDigit = false;
    bool afterDigits = false;
    for (int i = from; i < from + width && i < length; ++i) {
        const char c = line[i];
        if (c == ' ') {
            afterDigits = seenDigit;
            continue;
        }
        if (!IsDigit(c) || afterDigits)
            return -1;
        seenDigit = true;
        value = value * 10 + (c - '0');
    }
    return value;
}

QByteArrayView Label(const Line &line)
{
    if (line.size() <= 60)
        return {};
    const char *end = line.end;
    while (end > line.begin + 60 && end[-1] == ' ')
        --end;
    return QByteArrayView(line.begin + 60, end - (line.begin + 60));
}

class Decoder {
public:
    Decoder(ByteSource &source, ByteSink &sink)
        : m_reader(source), m_out(sink)
    {
        std::fill(std::begin(m_typesBySystem), std::end(m_typesBySystem), -1);
    }

    CrinexResult run();

private:
    void readHeader();
    void readBody();
    void readTypes(const Line &line, QByteArrayView label);
    void specialRecords(int count);
    void observationEpoch(bool initial, int count);
    void writeEpochLine(int count, bool haveClock, int64_t clock);
    void satellite(const char *id);
    Satellite &satelliteFor(const char *id);
    bool nextLine(Line *line) { return m_reader.next(line); }
    void needLine(Line *line)
    {
        if (!m_reader.next(line))
            throw Stop{Failure::Truncated, {}};
    }
    [[noreturn]] void damaged() { throw Stop{Failure::Damaged, {}}; }
    void decodeValue(const char *&p, const char *end, Arc &arc, int64_t *value);

    LineReader m_reader;
    Writer m_out;
    int m_version = 0;        // CRINEX 1 or 3
    int m_rinexVersion = 0;
    int m_types = -1;         // RINEX 2: one list for every system
    int m_typesBySystem[128]; // RINEX 3: per system letter
    int m_lastSystem = 0;     // the letter a continuation line adds to

    std::string m_epoch;      // the last observation epoch line, restored
    bool m_haveEpoch = false;
    qint64 m_epochIndex = 0;
    qint64 m_epochs = 0;
    Arc m_clock;

    std::vector<Satellite> m_satellites;
    std::unordered_map<uint32_t, int> m_satelliteIndex;
    std::vector<char> m_fields;   // RINEX 2: one satellite's fields before splitting
    qint64 m_arcs = 0;
};

CrinexResult Decoder::run()
{
    CrinexResult result;
    try {
        readHeader();
        result.crinexVersion = m_version;
        readBody();
        m_out.flush();
    } catch (const Stop &stop) {
        result.crinexVersion = m_version;
        result.line = m_reader.lineNumber();
        const QString line = QString::number(result.line);
        switch (stop.failure) {
        case Failure::NotCrinex:
            result.status = CrinexStatus::NotCrinex;
            result.reason = u"não é um arquivo CRINEX"_s;
            break;
        case Failure::ReadFailed:
            result.status = CrinexStatus::ReadFailed;
            result.reason = u"erro de leitura do arquivo CRINEX"_s;
            break;
        case Failure::WriteFailed:
            result.status = CrinexStatus::WriteFailed;
            result.reason = u"erro de gravação do RINEX"_s;
            break;
        case Failure::Truncated:
            result.status = CrinexStatus::Damaged;
            result.reason = u"arquivo CRINEX truncado (linha %1)"_s.arg(line);
            break;
        case Failure::BadHeader:
            result.status = CrinexStatus::Damaged;
            result.reason = u"cabeçalho CRINEX inválido (linha %1)"_s.arg(line);
            break;
        case Failure::BadVersion:
            result.status = CrinexStatus::Damaged;
            result.reason = stop.detail;
            break;
        case Failure::LineTooLong:
            result.status = CrinexStatus::Damaged;
            result.reason = u"arquivo CRINEX danificado (linha %1 longa demais)"_s.arg(line);
            break;
        case Failure::Damaged:
            result.status = CrinexStatus::Damaged;
            result.reason = u"arquivo CRINEX danificado (linha %1)"_s.arg(line);
            break;
        }
    }
    result.epochs = m_epochs;
    result.bytesWritten = m_out.written();
    if (result.ok())
        result.line = m_reader.lineNumber();
    return result;
}

void Decoder::readHeader()
{
    Line line;
    if (!nextLine(&line))
        throw Stop{Failure::NotCrinex, {}};
    m_version = CrinexDecoder::versionOf(QByteArrayView(line.begin, line.size()));
    if (m_version == 0)
        throw Stop{Failure::NotCrinex, {}};
    if (m_version < 0) {
        m_version = 0;
        const QByteArray field = QByteArray(line.begin, std::min<qint64>(20, line.size())).trimmed();
        throw Stop{Failure::BadVersion, u"versão de CRINEX não suportada (%1)"_s.arg(QString::fromLatin1(field))};
    }
    needLine(&line);
    if (Label(line) != "CRINEX PROG / DATE")
        throw Stop{Failure::BadHeader, {}};

    for (;;) {
        if (!nextLine(&line))
            throw Stop{Failure::Truncated, {}};
        m_out.putLine(line.begin, line.end);
        const QByteArrayView label = Label(line);
        if (label == "END OF HEADER")
            break;
        if (label == "RINEX VERSION / TYPE") {
            int i = 0;
            while (i < line.size() && line.begin[i] == ' ')
                ++i;
            m_rinexVersion = i < line.size() && IsDigit(line.begin[i]) ? line.begin[i] - '0' : -1;
            const bool fits = m_version == 1 ? m_rinexVersion == 2 : (m_rinexVersion == 3 || m_rinexVersion == 4);
            if (!fits) {
                throw Stop{Failure::BadVersion,
                           u"RINEX %1 não cabe em CRINEX %2.0 (linha %3)"_s.arg(
                               QString::fromLatin1(QByteArray(line.begin, std::min<qint64>(9, line.size())).trimmed()),
                               QString::number(m_version), QString::number(m_reader.lineNumber()))};
            }
        } else {
            readTypes(line, label);
        }
    }
    if (m_rinexVersion == 0)
        throw Stop{Failure::BadHeader, {}};
}

// The observation types: their count is how many values each satellite
// line carries. Also read from header records that follow an event.
void Decoder::readTypes(const Line &line, QByteArrayView label)
{
    if (m_version == 1 && label == "# / TYPES OF OBSERV") {
        const int count = FieldNumber(line.begin, line.size(), 0, 6);
        if (count < 0 || count > MaxTypes)
            throw Stop{Failure::BadHeader, {}};
        // A blank count continues the list of the line before.
        if (count > 0)
            m_types = count;
        else if (m_types < 0)
            throw Stop{Failure::BadHeader, {}};
    } else if (m_version == 3 && label == "SYS / # / OBS TYPES") {
        const char system = line.size() > 0 ? line.begin[0] : ' ';
        if (system == ' ') {
            if (m_lastSystem == 0)
                throw Stop{Failure::BadHeader, {}};
            return;
        }
        const int count = FieldNumber(line.begin, line.size(), 3, 3);
        if (count < 0 || count > MaxTypes || (unsigned char)system >= 128)
            throw Stop{Failure::BadHeader, {}};
        m_typesBySystem[int(system)] = count;
        m_lastSystem = system;
    }
}

void Decoder::readBody()
{
    const char marker = m_version == 1 ? '&' : '>';
    const int flagColumn = m_version == 1 ? 28 : 31;
    const int countColumn = flagColumn + 1;
    Line line;
    std::string restored;
    while (nextLine(&line)) {
        const bool initial = !line.empty() && line.begin[0] == marker;
        if (initial) {
            restored.assign(line.begin, line.end);
            if (m_version == 1)
                restored[0] = ' ';
        } else {
            if (!m_haveEpoch)
                damaged();
            // Text difference: a blank keeps the character, '&' blanks it.
            restored = m_epoch;
            if (restored.size() < size_t(line.size()))
                restored.resize(size_t(line.size()), ' ');
            for (qint64 i = 0; i < line.size(); ++i) {
                const char c = line.begin[i];
                if (c == '&')
                    restored[size_t(i)] = ' ';
                else if (c != ' ')
                    restored[size_t(i)] = c;
            }
        }
        if (restored.size() <= size_t(flagColumn))
            damaged();
        const char flag = restored[size_t(flagColumn)];
        const int count = FieldNumber(restored.data(), qint64(restored.size()), countColumn, 3);
        if (flag < '0' || flag > '6' || count < 0)
            damaged();
        if (flag >= '2') {
            // An event, or cycle slip records (6): the line and the records
            // after it as they are. The epoch the next line differs from
            // stays the last observation epoch; the encoder starts that one
            // afresh anyway.
            m_out.putLine(restored.data(), restored.data() + restored.size());
            specialRecords(count);
            continue;
        }
        // Flags 0 and 1: satellites and their values.
        m_epoch.swap(restored);
        m_haveEpoch = true;
        observationEpoch(initial, count);
    }
}

void Decoder::specialRecords(int count)
{
    Line line;
    for (int i = 0; i < count; ++i) {
        needLine(&line);
        m_out.putLine(line.begin, line.end);
        readTypes(line, Label(line));
    }
}

void Decoder::decodeValue(const char *&p, const char *end, Arc &arc, int64_t *value)
{
    int64_t n;
    if (!ParseSigned(p, end, &n))
        damaged();
    if (p < end && *p == '&') {
        // "order&value" starts an arc.
        if (n < 0 || n > MaxOrder)
            damaged();
        ++p;
        int64_t start;
        if (!ParseSigned(p, end, &start))
            damaged();
        arc.order = int8_t(n);
        arc.level = 0;
        arc.d[0] = start;
        *value = start;
        return;
    }
    if (arc.order < 0)
        damaged();   // a difference with no arc to add it to
    if (arc.level < arc.order)
        ++arc.level;
    int k = arc.level;
    arc.d[k] = n;
    while (k > 0) {
        --k;
        if (__builtin_add_overflow(arc.d[k], arc.d[k + 1], &arc.d[k]))
            damaged();
    }
    *value = arc.d[0];
}

void Decoder::observationEpoch(bool initial, int count)
{
    // An initial epoch line starts every arc and flag afresh; so does a
    // satellite missing from the epoch before.
    m_epochIndex += initial ? 2 : 1;
    if (initial)
        m_clock.order = -1;

    const size_t listStart = m_version == 1 ? 32 : 41;
    if (count > 0 && m_epoch.size() < listStart + size_t(count) * 3)
        damaged();
    m_epoch.resize(std::max(m_epoch.size(), listStart), ' ');

    Line line;
    needLine(&line);
    bool haveClock = false;
    int64_t clock = 0;
    if (line.empty()) {
        m_clock.order = -1;
    } else {
        const char *p = line.begin;
        decodeValue(p, line.end, m_clock, &clock);
        if (p != line.end)
            damaged();
        haveClock = true;
    }
    writeEpochLine(count, haveClock, clock);
    for (int i = 0; i < count; ++i)
        satellite(m_epoch.data() + listStart + size_t(i) * 3);
    ++m_epochs;
}

void Decoder::writeEpochLine(int count, bool haveClock, int64_t clock)
{
    const char *const epoch = m_epoch.data();
    if (m_version == 3) {
        // The satellites go to their own lines; the clock takes columns 42-56.
        char *out = m_out.reserve(41 + 32 + 1);
        const size_t head = std::min<size_t>(41, m_epoch.size());
        std::memcpy(out, epoch, head);
        char *end = out + head;
        if (haveClock) {
            std::memset(end, ' ', 41 - head);
            end = PutFixed(out + 41, clock, 15, 12);
        } else {
            while (end > out && end[-1] == ' ')
                --end;
        }
        *end++ = '\n';
        m_out.done(end);
        return;
    }
    // RINEX 2: twelve satellites a line, continuation lines indented by 32
    // blanks, the clock in columns 69-80 of the first line.
    const int first = std::min(count, 12);
    char *out = m_out.reserve(size_t(80 + 32) + size_t(count) * 3 + size_t(count / 12 + 1) * 33);
    char *end = out;
    std::memcpy(end, epoch, 32 + size_t(first) * 3);
    end += 32 + first * 3;
    if (haveClock) {
        std::memset(end, ' ', size_t(12 - first) * 3);
        end = PutFixed(out + 68, clock, 12, 9);
    }
    while (end > out && end[-1] == ' ')
        --end;
    *end++ = '\n';
    for (int done = 12; done < count; done += 12) {
        const int n = std::min(count - done, 12);
        char *const start = end;
        std::memset(end, ' ', 32);
        std::memcpy(end + 32, epoch + 32 + size_t(done) * 3, size_t(n) * 3);
        end += 32 + n * 3;
        while (end > start && end[-1] == ' ')
            --end;
        *end++ = '\n';
    }
    m_out.done(end);
}

Satellite &Decoder::satelliteFor(const char *id)
{
    const uint32_t key = uint32_t((unsigned char)id[0]) << 16 | uint32_t((unsigned char)id[1]) << 8
        | uint32_t((unsigned char)id[2]);
    auto [it, added] = m_satelliteIndex.try_emplace(key, int(m_satellites.size()));
    if (added)
        m_satellites.emplace_back();
    return m_satellites[size_t(it->second)];
}

void Decoder::satellite(const char *id)
{
    Line line;
    needLine(&line);
    int types = m_types;
    if (m_version == 3) {
        const unsigned char system = (unsigned char)id[0];
        types = system < 128 ? m_typesBySystem[system] : -1;
    }
    if (types <= 0)
        damaged();   // no observation types for this system

    Satellite &sat = satelliteFor(id);
    if (sat.lastEpoch != m_epochIndex - 1 || sat.types != types) {
        m_arcs += types - std::max(sat.types, 0);
        if (m_arcs > MaxArcs)
            damaged();
        sat.types = types;
        sat.arcs.assign(size_t(types), Arc());
        sat.flags.assign(size_t(types) * 2, ' ');
    }
    sat.lastEpoch = m_epochIndex;

    const char *p = line.begin;
    const char *const end = line.end;

    // Values first, into 16-column fields; the flags come at the end of
    // the line and fill the last two columns of each field after.
    const size_t width = size_t(types) * 16;
    char *fields;
    char *out = nullptr;
    if (m_version == 3) {
        out = m_out.reserve(3 + width + 1);
        out[0] = id[0];
        out[1] = id[1];
        out[2] = id[2];
        fields = out + 3;
    } else {
        if (m_fields.size() < width)
            m_fields.resize(width);
        fields = m_fields.data();
    }
    Arc *arc = sat.arcs.data();
    for (int t = 0; t < types; ++t, ++arc) {
        char *const field = fields + size_t(t) * 16;
        if (p < end && *p != ' ') {
            int64_t value;
            decodeValue(p, end, *arc, &value);
            // What F14.3 cannot hold is no RINEX value; written, it would run
            // past its field (and past the line, for the last one).
            if ((p < end && *p != ' ') || value > MaxObservation || value < MinObservation)
                damaged();
            PutObservation(field, value);
        } else {
            arc->order = -1;
            std::memset(field, ' ', 14);
        }
        if (t + 1 < types && p < end)
            ++p;   // the blank between fields
    }
    if (p < end) {
        if (*p != ' ')
            damaged();
        ++p;
        if (end - p > qint64(sat.flags.size()))
            damaged();
        char *flag = sat.flags.data();
        for (; p < end; ++p, ++flag) {
            if (*p == '&')
                *flag = ' ';
            else if (*p != ' ')
                *flag = *p;
        }
    }
    // The flags of a missing value: CRINEX 3 writes them as they are (a
    // blank value may carry them); in CRINEX 1 a missing value clears
    // them, so a value that returns without a flag shows none.
    char *flag = sat.flags.data();
    arc = sat.arcs.data();
    for (int t = 0; t < types; ++t, flag += 2, ++arc) {
        char *const field = fields + size_t(t) * 16;
        if (arc->order < 0 && m_version == 1) {
            flag[0] = ' ';
            flag[1] = ' ';
        }
        field[14] = flag[0];
        field[15] = flag[1];
    }

    if (m_version == 3) {
        char *stop = fields + width;
        while (stop > out && stop[-1] == ' ')
            --stop;
        *stop++ = '\n';
        m_out.done(stop);
        return;
    }
    // RINEX 2: five values a line; a line of blank values is an empty line.
    out = m_out.reserve(width + size_t(types + 4) / 5);
    char *o = out;
    for (int t = 0; t < types; t += 5) {
        const char *const begin = fields + size_t(t) * 16;
        const char *stop = begin + size_t(std::min(5, types - t)) * 16;
        while (stop > begin && stop[-1] == ' ')
            --stop;
        std::memcpy(o, begin, size_t(stop - begin));
        o += stop - begin;
        *o++ = '\n';
    }
    m_out.done(o);
}

} // namespace

CrinexResult CrinexDecoder::decode(ByteSource &source, ByteSink &sink)
{
    auto decoder = std::make_unique<Decoder>(source, sink);
    return decoder->run();
}

CrinexResult CrinexDecoder::decode(QByteArrayView crinex, QByteArray *rinex)
{
    class Source : public ByteSource {
    public:
        explicit Source(QByteArrayView bytes) : m_bytes(bytes) {}
        qint64 read(char *buffer, qint64 capacity) override
        {
            const qint64 n = std::min(capacity, m_bytes.size() - m_at);
            if (n <= 0)
                return 0; // an empty view may have no data pointer at all
            std::memcpy(buffer, m_bytes.data() + m_at, size_t(n));
            m_at += n;
            return n;
        }

    private:
        QByteArrayView m_bytes;
        qint64 m_at = 0;
    };
    class Sink : public ByteSink {
    public:
        explicit Sink(QByteArray *bytes) : m_bytes(bytes) {}
        bool write(const char *data, qint64 size) override
        {
            m_bytes->append(data, size);
            return true;
        }

    private:
        QByteArray *m_bytes;
    };
    rinex->clear();
    Source source(crinex);
    Sink sink(rinex);
    return decode(source, sink);
}

int CrinexDecoder::versionOf(QByteArrayView firstBytes)
{
    const qsizetype lf = firstBytes.indexOf('\n');
    const QByteArrayView line = lf >= 0 ? firstBytes.first(lf) : firstBytes;
    if (line.size() < 40 || line.sliced(20, 20) != "COMPACT RINEX FORMAT")
        return 0;
    const QByteArray version = line.first(20).toByteArray().trimmed();
    if (version == "1.0")
        return 1;
    if (version == "3.0")
        return 3;
    return -1;
}
