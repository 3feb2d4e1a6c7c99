/*
 * Turns a survey file, plain or packed, into a RoverFile: its epochs, interval, position and
 * station names, or a problem with its reason. The first bytes choose between a direct read and
 * libarchive; either way the text goes through ReadText, which decodes Compact RINEX when it sees
 * it, into an ObservationReader that takes it line by line. The rover's problem field is shared by
 * these steps: once the reader sets it, reading stops. The order is therefore text first, then
 * finish() to catch a cut end, then Fill, which derives the summary only from a rover still
 * without a problem. All epoch times leave here as GPS milliseconds since 1970.
 */
#include "core/session/RoverFile.h"

#include "core/platform/Platform.h"
#include "core/session/RinexSplice.h"
#include "core/unpack/CrinexDecoder.h"

#include <QFileInfo>
#include <QHash>
#include <QTimeZone>

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 BlockSize = 256 * 1024;
// A header is some tens of lines; thousands is not an observation file.
constexpr int MaxHeaderLines = 5000;
// Bounds the memory held while waiting for a line end: the tail carried from block to block is
// measured, so input without any LF is refused instead of growing.
constexpr qint64 MaxLineLength = 64 * 1024;
// The steps counted for the commonest interval: a real file has a few.
constexpr int MaxStepKinds = 64;

struct ArchiveCloser {
    void operator()(archive *a) const { archive_read_free(a); }
};
using Archive = std::unique_ptr<archive, ArchiveCloser>;

// A source whose first bytes can be looked at before they are read.
class PeekSource : public ByteSource {
public:
    explicit PeekSource(ByteSource &inner) : m_inner(inner) {}

    // Up to size first bytes; fewer at the end of the input.
    QByteArray peek(qint64 size)
    {
        // Loops because one read may give less than asked. The bytes stay in m_head for read() to
        // hand out later, so peeking loses nothing; a failure here is only remembered.
        while (m_head.size() - m_at < size && !m_atEnd) {
            char buffer[4096];
            const qint64 got = m_inner.read(buffer, sizeof buffer);
            if (got < 0) {
                m_failed = true;
                break;
            }
            if (got == 0)
                m_atEnd = true;
            m_head.append(buffer, got);
        }
        return m_head.mid(m_at, size);
    }
    qint64 read(char *buffer, qint64 capacity) override
    {
        // Peeked bytes go out first and are not topped up from the input, so a read can be short:
        // with 4096 bytes held, a request for 262144 returns 4096. Callers must take only 0 as the
        // end.
        if (m_at < m_head.size()) {
            const qint64 n = std::min<qint64>(capacity, m_head.size() - m_at);
            std::memcpy(buffer, m_head.constData() + m_at, size_t(n));
            m_at += n;
            return n;
        }
        // A failure met while peeking is reported only now, after the bytes that came before it
        // have been delivered.
        if (m_failed)
            return -1;
        return m_inner.read(buffer, capacity);
    }

private:
    ByteSource &m_inner;
    QByteArray m_head;
    qint64 m_at = 0;
    bool m_atEnd = false;
    bool m_failed = false;
};

class NativeSource : public ByteSource {
public:
    explicit NativeSource(Platform::NativeFile &file) : m_file(file) {}
    qint64 read(char *buffer, qint64 capacity) override { return m_file.read(buffer, capacity); }

private:
    Platform::NativeFile &m_file;
};

// The data of libarchive's current entry.
class ArchiveSource : public ByteSource {
public:
    explicit ArchiveSource(archive *a) : m_archive(a) {}
    qint64 read(char *buffer, qint64 capacity) override
    {
        // Any negative result counts as damage and stays recorded. ReadText sees only a failed
        // read; damaged() is how it tells a broken compression layer from a file that could not be
        // read.
        const la_ssize_t got = archive_read_data(m_archive, buffer, size_t(capacity));
        if (got < 0)
            m_damaged = true;
        return got < 0 ? -1 : qint64(got);
    }
    bool damaged() const { return m_damaged; }

private:
    archive *m_archive;
    bool m_damaged = false;
};

QString Field(const QByteArray &line, int from, int width)
{
    return QString::fromLatin1(line.mid(from, width)).trimmed();
}

double Number(const QByteArray &line, int from, int width, bool *ok = nullptr)
{
    // A blank or malformed field gives 0.0, which suits optional header values. A caller that must
    // tell a written zero from a missing one passes ok, which is false for both blank and
    // malformed text.
    const QByteArray text = line.mid(from, width).trimmed();
    bool parsed = false;
    const double value = text.isEmpty() ? 0.0 : text.toDouble(&parsed);
    if (ok)
        *ok = parsed;
    return parsed ? value : 0.0;
}

// Milliseconds since 1970 of a date and time taken as UTC-labelled; -1 when
// the fields are no date.
qint64 EpochMs(int year, int month, int day, int hour, int minute, double second)
{
    // Seconds up to 60.999 are accepted so that a leap second passes; they run into the next
    // minute. For 1970-01-02 00:01:30.5 the result is 1441 minutes * 60000 + 30500 = 86490500.
    const QDate date(year, month, day);
    if (!date.isValid() || hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second >= 61)
        return -1;
    const qint64 days = QDate(1970, 1, 1).daysTo(date);
    return ((days * 24 + hour) * 60 + minute) * 60000 + qint64(std::llround(second * 1000.0));
}

// The reader moves through these in order and never back. The stage reached when the input ends
// decides what finish() reports.
enum class Stage { FirstLine, Header, Body };

// RINEX observation text, line after line, as a sink: the header's fields,
// then every epoch record, the satellites' lines skipped by their count.
class ObservationReader : public ByteSink {
public:
    // The rover is borrowed and must outlive the reader. The callback, when given, gets each
    // accepted epoch in GPS milliseconds, in file order, repeats included.
    explicit ObservationReader(RoverFile *rover, std::function<void(qint64)> seen = {})
        : m_rover(rover), m_seen(std::move(seen))
    {
    }

    // Blocks may end anywhere, so a line cut by a block's end waits in m_partial and is joined to
    // the start of the next block. Returns false once the reader has stopped, and the caller
    // should then send no more.
    bool write(const char *data, qint64 size) override
    {
        const char *p = data;
        const char *const end = data + size;
        while (p < end) {
            const char *lf = static_cast<const char *>(std::memchr(p, '\n', size_t(end - p)));
            if (!lf) {
                m_partial.append(p, end - p);
                if (m_partial.size() > MaxLineLength)
                    return stop(RoverProblem::DamagedRinex, u"linha longa demais (linha %1)"_s.arg(m_lineNumber + 1));
                return true;
            }
            if (!m_partial.isEmpty()) {
                m_partial.append(p, lf - p);
                const QByteArray whole = std::move(m_partial);
                m_partial.clear();
                if (!line(whole))
                    return false;
            } else if (!line(QByteArray::fromRawData(p, lf - p))) {
                // This line is not copied: it points into the caller's block and is valid only
                // during the call. Whatever outlives the call has to be copied out, as Field does
                // by making a QString.
                return false;
            }
            p = lf + 1;
        }
        return true;
    }

    // Called after the last byte: a last line without LF counts too.
    void finish()
    {
        // Must be called once, and only when the input ended normally: after a failed read it
        // would blame the RINEX text for a cut that happened elsewhere.
        if (!m_partial.isEmpty() && !stopped())
            line(m_partial);
        if (stopped())
            return;
        // Ending outside the body means the header never closed, or never began. In the body,
        // lines still owed to the last record mean the file was cut.
        if (m_stage != Stage::Body)
            stop(m_stage == Stage::FirstLine ? RoverProblem::NotObservation : RoverProblem::DamagedRinex,
                 m_stage == Stage::FirstLine ? u"não é um arquivo de observação RINEX"_s
                                             : u"cabeçalho RINEX sem END OF HEADER"_s);
        else if (m_skip > 0)
            stop(RoverProblem::DamagedRinex, u"arquivo cortado no meio de uma época"_s);
    }

    bool stopped() const { return m_rover->problem != RoverProblem::None; }
    char systemLetter() const { return m_system; }
    qint64 lineNumber() const { return m_lineNumber; }

private:
    bool stop(RoverProblem problem, const QString &reason)
    {
        // The first problem is kept, since later ones would only follow from it. Returning false
        // lets every caller pass the stop upwards in one statement.
        if (!stopped()) {
            m_rover->problem = problem;
            m_rover->reason = reason;
        }
        return false;
    }

    bool line(QByteArray text)
    {
        ++m_lineNumber;
        if (text.endsWith('\r'))
            text.chop(1);
        switch (m_stage) {
        case Stage::FirstLine:
            return firstLine(text);
        case Stage::Header:
            return headerLine(text);
        case Stage::Body:
            return bodyLine(text);
        }
        return true;
    }

    bool firstLine(const QByteArray &text)
    {
        // The label starts at column 61. A shorter line yields an empty label, so arbitrary text
        // or an empty first line is refused here as no observation file.
        const QByteArray label = text.mid(60).trimmed();
        if (label != "RINEX VERSION / TYPE")
            return stop(RoverProblem::NotObservation, u"não é um arquivo de observação RINEX"_s);
        const char type = text.size() > 20 ? text.at(20) : ' ';
        if (type != 'O' && type != 'o') {
            const bool navigation = type == 'N' || type == 'G' || type == 'H' || type == 'L' || type == 'E'
                || text.mid(20, 20).contains("NAV");
            return stop(RoverProblem::NotObservation, navigation
                                                          ? u"é um arquivo de navegação RINEX, não de observação"_s
                                                          : u"é um arquivo RINEX, mas não de observação"_s);
        }
        bool ok = false;
        const double version = Number(text, 0, 9, &ok);
        if (!ok || version < 2.0 || version >= 5.0)
            return stop(RoverProblem::NotObservation,
                        u"versão RINEX %1 não suportada (2, 3 e 4)"_s.arg(Field(text, 0, 9)));
        // The whole part selects the record layout: 2.11 gives 2, and 3.05 gives 3. The version
        // text itself is kept as written for the rover.
        m_major = int(version);
        m_rover->version = Field(text, 0, 9);
        // The system letter matters only when the header names no time system; a blank is read as
        // GPS.
        m_system = text.size() > 40 && text.at(40) != ' ' ? text.at(40) : 'G';
        m_stage = Stage::Header;
        return true;
    }

    bool headerLine(const QByteArray &text)
    {
        // Without this limit a file lacking END OF HEADER would have its whole body read as header
        // lines.
        if (++m_headerLines > MaxHeaderLines)
            return stop(RoverProblem::DamagedRinex, u"cabeçalho RINEX sem END OF HEADER"_s);
        const QByteArray label = text.mid(60).trimmed();
        if (label == "END OF HEADER") {
            m_stage = Stage::Body;
            return true;
        }
        headerRecord(text, label);
        return true;
    }

    void headerRecord(const QByteArray &text, const QByteArray &label)
    {
        // Also reached from the body, for the header records that follow an event epoch. A later
        // record replaces the value of an earlier one, so marker, antenna and position end up as
        // last stated in the file.
        if (label == "APPROX POSITION XYZ") {
            for (int i = 0; i < 3; ++i)
                m_rover->ecef[i] = Number(text, i * 14, 14);
        } else if (label == "MARKER NAME") {
            m_rover->marker = Field(text, 0, 60);
        } else if (label == "REC # / TYPE / VERS") {
            m_rover->receiver = Field(text, 20, 20);
        } else if (label == "ANT # / TYPE") {
            m_rover->antenna = Field(text, 20, 20);
        } else if (label == "INTERVAL") {
            m_headerInterval = Number(text, 0, 10);
        } else if (label == "TIME OF FIRST OBS") {
            // Columns 49-51 by the format; some writers put it a column off,
            // so the word after the seconds counts, when there is one.
            const QStringList words = QString::fromLatin1(text.left(60)).split(u' ', Qt::SkipEmptyParts);
            // For "2024 1 15 0 0 0.0000000 GPS" the last word is GPS. Without a name the last word
            // is the seconds, which are not letters, so the system stays empty and the letter from
            // the first line decides.
            const QString last = words.isEmpty() ? QString() : words.last();
            const bool named = !last.isEmpty() && std::all_of(last.cbegin(), last.cend(), [](QChar c) { return c.isLetter(); });
            m_timeSystem = named ? last.toUpper() : QString();
        } else if (label == "# / TYPES OF OBSERV") {
            bool ok = false;
            const int count = text.left(6).trimmed().toInt(&ok);
            if (ok)
                m_types2 = count;   // continuation lines leave the count blank
        }
    }

    bool bodyLine(const QByteArray &text)
    {
        // Lines owed to the current record are consumed before anything is taken for an epoch
        // line. Both counters fall together during an event, whose lines are header records;
        // satellite lines are just passed over.
        if (m_skip > 0) {
            --m_skip;
            if (m_specialRecords > 0) {
                --m_specialRecords;
                headerRecord(text, text.mid(60).trimmed());
            }
            return true;
        }
        return m_major == 2 ? epoch2(text) : epoch3(text);
    }

    bool damagedEpoch()
    {
        return stop(RoverProblem::DamagedRinex, u"registro de época ilegível na linha %1"_s.arg(m_lineNumber));
    }

    bool epoch2(const QByteArray &text)
    {
        if (text.trimmed().isEmpty())
            return true;   // blank lines between records are read past
        bool flagOk = false, countOk = false;
        const int flag = text.mid(26, 3).trimmed().toInt(&flagOk);
        const int count = text.mid(29, 3).trimmed().toInt(&countOk);
        if (!flagOk || !countOk || flag < 0 || flag > 6 || count < 0)
            return damagedEpoch();
        if (flag >= 2 && flag <= 5) {
            // An event's count is a number of lines, not of satellites, and its date may be blank,
            // so this returns before the date is parsed.
            m_skip = m_specialRecords = count;
            return true;
        }
        // Values go five to a line and satellites twelve to an epoch line. With 9 types and 14
        // satellites: (9 + 4) / 5 = 2 lines each, (14 - 1) / 12 = 1 continuation line, so 1 + 14 *
        // 2 = 29 lines to skip. Without a type count, one line per satellite is assumed.
        const int perSatellite = std::max(1, (m_types2 + 4) / 5);
        m_skip = (count > 12 ? (count - 1) / 12 : 0) + qint64(count) * perSatellite;
        // Cycle slip records have the satellite lines of an observation, so the skip is set first,
        // but they do not count as an epoch.
        if (flag == 6)
            return true;
        bool ok[6] = {};
        const int yy = text.mid(1, 2).trimmed().toInt(&ok[0]);
        const int month = text.mid(4, 2).trimmed().toInt(&ok[1]);
        const int day = text.mid(7, 2).trimmed().toInt(&ok[2]);
        const int hour = text.mid(10, 2).trimmed().toInt(&ok[3]);
        const int minute = text.mid(13, 2).trimmed().toInt(&ok[4]);
        const double second = text.mid(15, 11).trimmed().toDouble(&ok[5]);
        if (!std::all_of(std::begin(ok), std::end(ok), [](bool b) { return b; }))
            return damagedEpoch();
        // Two-digit years turn at 80: 79 becomes 2079 and 80 becomes 1980.
        return epoch(EpochMs(yy < 80 ? 2000 + yy : 1900 + yy, month, day, hour, minute, second));
    }

    bool epoch3(const QByteArray &text)
    {
        if (!text.startsWith('>'))
            return damagedEpoch();
        bool flagOk = false, countOk = false;
        const int flag = text.mid(31, 1).toInt(&flagOk);
        const int count = text.mid(32, 3).trimmed().toInt(&countOk);
        if (!flagOk || !countOk || flag < 0 || flag > 6 || count < 0)
            return damagedEpoch();
        // From RINEX 3 on each satellite has a single line, however many types it carries, so the
        // count is the skip for observations and events alike.
        m_skip = count;
        if (flag >= 2 && flag <= 5)
            m_specialRecords = count;
        // Events and cycle slips are no epochs; leaving here also lets an event without a date
        // pass.
        if (flag > 1)
            return true;
        bool ok[6] = {};
        const int year = text.mid(2, 4).trimmed().toInt(&ok[0]);
        const int month = text.mid(7, 2).trimmed().toInt(&ok[1]);
        const int day = text.mid(10, 2).trimmed().toInt(&ok[2]);
        const int hour = text.mid(13, 2).trimmed().toInt(&ok[3]);
        const int minute = text.mid(16, 2).trimmed().toInt(&ok[4]);
        const double second = text.mid(18, 11).trimmed().toDouble(&ok[5]);
        if (!std::all_of(std::begin(ok), std::end(ok), [](bool b) { return b; }))
            return damagedEpoch();
        return epoch(EpochMs(year, month, day, hour, minute, second));
    }

    bool epoch(qint64 fileMs)
    {
        if (fileMs < 0)
            return damagedEpoch();
        // Settled once, at the first epoch, because the GLONASS offset depends on the date. The
        // same offset then serves the rest of the file.
        if (m_offsetMs == kUnknownOffset && !timeSystemOffset(fileMs))
            return false;
        const qint64 ms = fileMs + m_offsetMs;
        RoverFile &r = *m_rover;
        ++r.epochs;
        if (m_seen)
            m_seen(ms);
        if (r.epochs == 1 || ms < m_firstMs)
            m_firstMs = ms;
        // Only an epoch later than all before it adds a step and joins a run. Repeated or backward
        // epochs are still counted, but the runs stay in ascending order, which the binary search
        // in hasEpochAt needs.
        if (r.epochs == 1 || ms > m_lastMs) {
            // The step is taken to the nearest 10 ms, so 29997 and 30004 both count as 30000. It
            // has to be computed before m_lastMs moves on.
            if (r.epochs > 1) {
                // Receivers whose clock steers late by some milliseconds
                // still keep their interval.
                const qint64 step = (ms - m_lastMs + 5) / 10 * 10;
                // When the table is full, new steps are ignored while known ones go on counting,
                // so a file with erratic times cannot make it grow.
                if (auto it = m_steps.find(step); it != m_steps.end())
                    ++*it;
                else if (m_steps.size() < MaxStepKinds)
                    m_steps.insert(step, 1);
            }
            m_lastMs = ms;
            addToRuns(ms);
        }
        return true;
    }

    void addToRuns(qint64 ms)
    {
        // Compresses the epochs into evenly spaced runs. Times 0, 30000, 60000, 120000, 150000
        // give a run from 0 with step 30000 and count 3; 120000 is not the expected 90000, so it
        // opens another run. The second epoch of a run sets its step, whatever the distance, and
        // later ones must match to the millisecond.
        QList<EpochRun> &runs = m_rover->runs;
        if (!runs.isEmpty()) {
            EpochRun &run = runs.last();
            if (run.count == 1) {
                run.stepMs = ms - run.startMs;
                run.count = 2;
                return;
            }
            if (ms == run.startMs + run.stepMs * run.count) {
                ++run.count;
                return;
            }
        }
        runs.append(EpochRun{ms, 0, 1});
    }

    // A separate marker is needed because 0 is a real offset, the one for GPS itself.
    static constexpr qint64 kUnknownOffset = std::numeric_limits<qint64>::min();

    // What turns the file's clock into GPS time, known at the first epoch.
    bool timeSystemOffset(qint64 fileMs)
    {
        // A time system named in the header wins over the one implied by the satellite system
        // letter.
        QString system = m_timeSystem;
        if (system.isEmpty()) {
            switch (m_system) {
            case 'R': system = u"GLO"_s; break;
            case 'E': system = u"GAL"_s; break;
            case 'C': system = u"BDT"_s; break;
            case 'J': system = u"QZS"_s; break;
            case 'I': system = u"IRN"_s; break;
            default: system = u"GPS"_s; break;
            }
        }
        m_rover->timeSystem = system;
        if (system == u"GPS" || system == u"GAL" || system == u"QZS" || system == u"IRN") {
            m_offsetMs = 0;
        } else if (system == u"BDT") {
            // BeiDou time runs a constant 14 s behind GPS time.
            m_offsetMs = 14000;
        } else if (system == u"GLO") {
            // GLONASS files count UTC plus three hours. Removing those gives the UTC day whose
            // leap seconds apply: in 2020 the offset is 18000 - 10800000 = -10782000 ms.
            const QDateTime utc = QDateTime::fromMSecsSinceEpoch(fileMs, QTimeZone::utc()).addSecs(-3 * 3600);
            m_offsetMs = utc.msecsTo(GpsTimeOf(utc)) - 3 * 3600 * 1000;
        } else {
            return stop(RoverProblem::UnknownTimeSystem,
                        u"sistema de tempo %1 não suportado (GPS, GLO, GAL, BDT, QZS, IRN)"_s.arg(system));
        }
        return true;
    }

public:
    double commonestStep() const
    {
        // A QHash has no fixed order, so equal counts are settled in favour of the smaller step to
        // give the same answer on each run. Zero when no step was counted, as with a single epoch.
        qint64 best = 0, bestCount = 0;
        for (auto it = m_steps.begin(); it != m_steps.end(); ++it) {
            if (it.value() > bestCount || (it.value() == bestCount && it.key() < best)) {
                best = it.key();
                bestCount = it.value();
            }
        }
        return best / 1000.0;
    }
    double headerInterval() const { return m_headerInterval; }
    qint64 firstMs() const { return m_firstMs; }
    qint64 lastMs() const { return m_lastMs; }

private:
    RoverFile *m_rover;
    std::function<void(qint64)> m_seen;
    QByteArray m_partial;
    Stage m_stage = Stage::FirstLine;
    qint64 m_lineNumber = 0;
    int m_headerLines = 0;
    int m_major = 2;
    char m_system = 'G';
    QString m_timeSystem;
    double m_headerInterval = 0;
    // Observation types per satellite in RINEX 2; epoch2 needs it to know how many lines to skip.
    int m_types2 = 0;
    qint64 m_skip = 0;
    qint64 m_specialRecords = 0;
    qint64 m_offsetMs = kUnknownOffset;
    // This and m_lastMs mean something only once an epoch was counted; Fill checks that before
    // using them.
    qint64 m_firstMs = 0;
    qint64 m_lastMs = 0;
    QHash<qint64, qint64> m_steps;
};

// Reads a source of RINEX or Compact RINEX text into the reader; the
// outcome is in the rover's problem.
void ReadText(ByteSource &raw, ObservationReader &reader, RoverFile *rover, const std::function<bool()> &layerDamaged)
{
    PeekSource source(raw);
    // Compact RINEX is recognised by content, not by name. The peeked bytes are still delivered to
    // whichever path reads the source next.
    const QByteArray head = source.peek(512);
    if (CrinexDecoder::versionOf(head) != 0) {
        const CrinexResult decoded = CrinexDecoder::decode(source, reader);
        // The reader's refusal is looked at before the decoder's status because it says more. Only
        // damaged text is blamed on the compression; a navigation file, for one, keeps its own
        // reason.
        if (reader.stopped()) {
            // What the decoder gave is no RINEX: the Compact RINEX is damaged.
            if (rover->problem == RoverProblem::DamagedRinex) {
                rover->problem = RoverProblem::DamagedCrinex;
                rover->reason = u"arquivo Hatanaka (CRINEX) danificado: %1"_s.arg(rover->reason);
            }
            return;
        }
        if (decoded.status == CrinexStatus::ReadFailed && layerDamaged && layerDamaged()) {
            rover->problem = RoverProblem::DamagedArchive;
            rover->reason = u"camada de compactação danificada"_s;
        } else if (decoded.status == CrinexStatus::ReadFailed) {
            rover->problem = RoverProblem::Unreadable;
            rover->reason = u"não foi possível ler o arquivo"_s;
        } else if (!decoded.ok()) {
            rover->problem = RoverProblem::DamagedCrinex;
            rover->reason = u"arquivo Hatanaka (CRINEX) danificado: %1"_s.arg(decoded.reason);
        } else {
            reader.finish();
        }
        return;
    }
    std::vector<char> block(BlockSize);
    for (;;) {
        const qint64 got = source.read(block.data(), qint64(block.size()));
        if (got < 0) {
            // Plain files pass no layerDamaged, and calling an empty std::function would throw, so
            // it is tested first.
            const bool damaged = layerDamaged && layerDamaged();
            rover->problem = damaged ? RoverProblem::DamagedArchive : RoverProblem::Unreadable;
            rover->reason = damaged ? u"camada de compactação danificada"_s : u"não foi possível ler o arquivo"_s;
            return;
        }
        if (got == 0)
            break;
        if (!reader.write(block.data(), got))
            return;
    }
    reader.finish();
}

void Fill(RoverFile *rover, const ObservationReader &reader)
{
    if (!rover->ok())
        return;
    if (rover->epochs == 0) {
        rover->problem = RoverProblem::NoEpochs;
        rover->reason = u"o arquivo de observação não tem nenhuma época"_s;
        return;
    }
    rover->first = QDateTime::fromMSecsSinceEpoch(reader.firstMs(), QTimeZone::utc());
    rover->last = QDateTime::fromMSecsSinceEpoch(reader.lastMs(), QTimeZone::utc());
    // A positive INTERVAL in the header is trusted over the measured step; a missing, blank or
    // zero one leaves the commonest step to decide.
    rover->intervalFromHeader = reader.headerInterval() > 0;
    rover->intervalSeconds = rover->intervalFromHeader ? reader.headerInterval() : reader.commonestStep();
    const double *e = rover->ecef;
    // The Earth's surface lies more than 6350 km from its centre, so the zeros written for an
    // unknown position, or any point deep inside, count as no position.
    rover->hasPosition = std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]) > 6.0e6;
    if (rover->hasPosition)
        rover->point = GeodeticOfEcef(e[0], e[1], e[2]);
}

bool IsObservationName(const QString &name)
{
    static const QStringList suffixes{u".rnx"_s, u".crx"_s, u".obs"_s};
    const QString lower = name.toLower();
    for (const QString &suffix : suffixes) {
        if (lower.endsWith(suffix))
            return true;
    }
    // The short RINEX 2 names, such as base0150.24o: a dot, two year digits, then o for
    // observation or d for its Hatanaka form.
    return lower.size() > 4 && lower.at(lower.size() - 4) == u'.' && lower.at(lower.size() - 3).isDigit()
        && lower.at(lower.size() - 2).isDigit() && (lower.endsWith(u'o') || lower.endsWith(u'd'));
}

} // namespace

bool RoverFile::hasEpochAt(qint64 gpsMs, qint64 toleranceMs) const
{
    // The runs are in time order: the one that starts at or before it, and
    // the next, which may start within the tolerance after it.
    auto it = std::upper_bound(runs.begin(), runs.end(), gpsMs,
                               [](qint64 ms, const EpochRun &run) { return ms < run.startMs; });
    // Finds the run's epoch nearest to the time, held within the run. With start 0, step 30000 and
    // count 3, time 44000 gives k = 59000 / 30000 = 1, which is 14000 ms off; time 100000 is held
    // to k = 2. A lone epoch has step 0 and is compared directly.
    const auto closeEnough = [&](const EpochRun &run) {
        const qint64 offset = gpsMs - run.startMs;
        const qint64 k = run.stepMs > 0 ? std::clamp<qint64>((offset + run.stepMs / 2) / run.stepMs, 0, run.count - 1) : 0;
        return std::abs(offset - k * run.stepMs) <= toleranceMs;
    };
    return (it != runs.end() && closeEnough(*it)) || (it != runs.begin() && closeEnough(*(it - 1)));
}

RoverFile ReadRoverFile(const QString &path)
{
    RoverFile rover;
    rover.path = path;
    Platform::NativeFile file;
    if (!QFileInfo(path).isFile() || !file.openForReading(path)) {
        rover.problem = RoverProblem::Unreadable;
        rover.reason = u"não foi possível abrir o arquivo"_s;
        return rover;
    }
    char magic[8] = {};
    const qint64 got = file.read(magic, sizeof magic);
    // Closed here and opened again below, so that the text is read from its first byte. A failed
    // or short read leaves few or no magic bytes, and the file is then treated as plain.
    file.close();
    const QByteArray head(magic, int(std::max<qint64>(got, 0)));

    // The second signature is that of a zip without entries, which ends in the message that it
    // holds no observation file.
    const bool zip = head.startsWith("PK\x03\x04") || head.startsWith("PK\x05\x06");
    const bool filtered = head.startsWith("\x1f\x8b") || head.startsWith("\x1f\x9d") || head.startsWith("BZh");
    if (head.startsWith("%PDF")) {
        rover.problem = RoverProblem::NotObservation;
        rover.reason = u"é um PDF, não um arquivo de observação RINEX"_s;
        return rover;
    }
    if (!zip && !filtered) {
        if (!file.openForReading(path)) {
            rover.problem = RoverProblem::Unreadable;
            rover.reason = u"não foi possível abrir o arquivo"_s;
            return rover;
        }
        NativeSource source(file);
        ObservationReader reader(&rover);
        ReadText(source, reader, &rover, {});
        Fill(&rover, reader);
        return rover;
    }

    Archive a(archive_read_new());
    if (zip) {
        archive_read_support_format_zip(a.get());
    } else {
        archive_read_support_filter_gzip(a.get());
        archive_read_support_filter_compress(a.get());
        archive_read_support_filter_bzip2(a.get());
        // The raw format presents the decompressed stream as a single entry without a meaningful
        // name or type, which is why the entry checks below spare filtered files.
        archive_read_support_format_raw(a.get());
    }
    if (Platform::OpenArchiveFile(a.get(), path, BlockSize) != ARCHIVE_OK) {
        rover.problem = RoverProblem::DamagedArchive;
        rover.reason = zip ? u"arquivo zip danificado"_s : u"arquivo compactado danificado"_s;
        return rover;
    }
    bool anyObservation = false;
    bool kml = false;
    archive_entry *entry = nullptr;
    for (;;) {
        const int r = archive_read_next_header(a.get(), &entry);
        if (r == ARCHIVE_EOF)
            break;
        // Warnings are let through; only worse results end the loop. Once an observation file was
        // read, damage further on in the zip does not discard it.
        if (r < ARCHIVE_WARN) {
            if (!anyObservation) {
                rover.problem = RoverProblem::DamagedArchive;
                rover.reason = zip ? u"arquivo zip danificado"_s : u"arquivo compactado danificado"_s;
            }
            break;
        }
        if (archive_entry_filetype(entry) != AE_IFREG && !filtered)
            continue;
        const QString name = QString::fromUtf8(archive_entry_pathname(entry) ? archive_entry_pathname(entry) : "");
        if (zip && name.endsWith(u".kml"_s, Qt::CaseInsensitive))
            kml = true;
        if (zip && !IsObservationName(QFileInfo(name).fileName()))
            continue;
        // Refused with a fresh RoverFile, so that nothing already read from the first observation
        // file is returned with the problem.
        if (anyObservation) {
            RoverFile refused;
            refused.path = path;
            refused.problem = RoverProblem::NotObservation;
            refused.reason = u"o zip tem mais de um arquivo de observação; dê um de cada vez"_s;
            return refused;
        }
        anyObservation = true;
        ArchiveSource source(a.get());
        ObservationReader reader(&rover);
        ReadText(source, reader, &rover, [&source] { return source.damaged(); });
        // Catches damage seen by the source that did not surface as a problem while the text was
        // read. It must come before Fill, which would otherwise complete the summary.
        if (rover.ok() && source.damaged()) {
            rover.problem = RoverProblem::DamagedArchive;
            rover.reason = u"camada de compactação danificada"_s;
        }
        Fill(&rover, reader);
        // A filtered file has only this entry. A good zip goes on, to find out whether a second
        // observation file follows.
        if (!rover.ok() || filtered)
            return rover;
    }
    if (!anyObservation && rover.ok()) {
        rover.problem = RoverProblem::NotObservation;
        rover.reason = kml ? u"é um mapa (KMZ), não um arquivo de observação RINEX"_s
                           : u"o zip não tem arquivo de observação RINEX"_s;
    }
    return rover;
}

GeoPoint GeodeticOfEcef(double x, double y, double z, double *heightMetres)
{
    // GRS80, the ellipsoid of SIRGAS2000; Bowring's start, then a few
    // rounds of the exact relation, far below a millimetre.
    constexpr double a = 6378137.0;
    constexpr double f = 1.0 / 298.257222101;
    constexpr double e2 = f * (2.0 - f);
    const double p = std::hypot(x, y);
    double latitude = std::atan2(z, p * (1.0 - e2));
    double height = 0.0;
    // A fixed number of rounds, without a convergence test: each takes the height from the current
    // latitude, then a better latitude from that height.
    for (int i = 0; i < 8; ++i) {
        const double sine = std::sin(latitude);
        const double n = a / std::sqrt(1.0 - e2 * sine * sine);
        height = p / std::cos(latitude) - n;
        latitude = std::atan2(z, p * (1.0 - e2 * n / (n + height)));
    }
    if (heightMetres)
        *heightMetres = height;
    constexpr double degrees = 180.0 / 3.14159265358979323846;
    return GeoPoint{latitude * degrees, std::atan2(y, x) * degrees};
}

QDateTime UtcOfGpsTime(const QDateTime &gps)
{
    // The leap seconds of the UTC day, which the GPS day's count may miss
    // by one at the moment a leap second is added.
    const QDateTime guess = gps.addSecs(-gps.secsTo(GpsTimeOf(gps)));
    // GpsTimeOf expects UTC, so the first guess can use the wrong day's count. GPS 2017-01-01
    // 00:00:10 less 18 s is 23:59:52 the day before, when the count was 17, so the answer becomes
    // 23:59:53.
    return gps.addSecs(-guess.secsTo(GpsTimeOf(guess)));
}

bool ForEachObservationEpoch(const QString &path, const std::function<void(qint64)> &seen, QString *error)
{
    // This rover only carries the outcome. Fill is not called, so a file without epochs succeeds
    // with no callback made; and no archive is opened, so the path must hold plain or Compact
    // RINEX text. On failure, the epochs before the fault have already been reported.
    RoverFile file;
    Platform::NativeFile native;
    if (!native.openForReading(path)) {
        if (error)
            *error = u"não foi possível abrir %1"_s.arg(QFileInfo(path).fileName());
        return false;
    }
    NativeSource source(native);
    ObservationReader reader(&file, seen);
    ReadText(source, reader, &file, {});
    if (!file.ok() && error)
        *error = file.reason;
    return file.ok();
}
