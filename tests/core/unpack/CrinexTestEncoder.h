/*
 * Turns RINEX text held in memory into Compact RINEX by copying the header and event records
 * through and writing each observation epoch as changes from the one before. EncodeCrinex builds a
 * CrinexTestEncoder for a single call, and encode splits the text into lines, learns the version
 * and type counts from the header, then walks the records. observationEpoch writes the epoch line,
 * the clock and a line per satellite, using arcValue for numbers and TextDifference for text. The
 * epoch line, clock arc and satellite arcs carry over between epochs, so records must be handled
 * in file order, and a restart drops that state.
 */
#pragma once
// Compact RINEX from RINEX, for tests and the benchmark to make their own
// inputs: RINEX 2 to CRINEX 1.0, RINEX 3/4 to CRINEX 3.0, with chosen
// difference orders and epochs that start afresh. It writes what crx2rnx
// reads; the decoder must give the RINEX back as crx2rnx would write it.

#include <QByteArray>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

struct CrinexEncoderOptions {
    // Must not be empty, as the type index is taken modulo its size, and each order must lie from
    // 0 to 9 to fit Arc::d.
    std::vector<int> orders{3};   // order of the arc of type t: orders[t % size]
    int clockOrder = 2;
    // Events don't advance this count. Epoch 0 and the first epoch after an event start afresh
    // whether listed here or not.
    std::set<int> restartAt;      // observation epochs (from 0) written afresh
    bool crlf = false;            // CRLF line ends
};

class CrinexTestEncoder {
public:
    explicit CrinexTestEncoder(CrinexEncoderOptions options = {}) : m_options(std::move(options)) {}

    QByteArray encode(const QByteArray &rinex)
    {
        // These are views into rinex, not copies, so they hold only while the caller's array is
        // alive and unchanged.
        std::vector<std::string_view> lines;
        const std::string_view text(rinex.constData(), size_t(rinex.size()));
        size_t at = 0;
        while (at < text.size()) {
            size_t lf = text.find('\n', at);
            if (lf == std::string_view::npos)
                lf = text.size();
            std::string_view line = text.substr(at, lf - at);
            // Dropping the CR here keeps it out of labels, flags and differences; put adds the
            // line end that the options ask for.
            if (!line.empty() && line.back() == '\r')
                line.remove_suffix(1);
            lines.push_back(line);
            at = lf + 1;
        }
        m_out.clear();
        size_t i = 0;
        bool headerDone = false;
        for (; i < lines.size() && !headerDone; ++i) {
            const std::string_view line = lines[i];
            if (i == 0) {
                // The first nonblank character decides, so "     2.11" gives CRINEX 1 and
                // everything else CRINEX 3. This must come before readTypes, which picks the label
                // to look for by version.
                m_version = Label(line) == "RINEX VERSION / TYPE" && First(line) == '2' ? 1 : 3;
                // The padding puts the label at column 60: 3 + 17 + 20 + 20 characters.
                put(std::string(m_version == 1 ? "1.0" : "3.0") + std::string(17, ' ') + "COMPACT RINEX FORMAT"
                    + std::string(20, ' ') + "CRINEX VERS   / TYPE");
                put("vantolo tests" + std::string(27, ' ') + "01-Jan-24 00:00     CRINEX PROG / DATE");
            }
            put(line);
            readTypes(line);
            headerDone = Label(line) == "END OF HEADER";
        }
        bool restart = true;
        int epoch = 0;
        while (i < lines.size()) {
            const std::string_view line = lines[i++];
            // A blank last line would otherwise be taken for an epoch with no satellites.
            if (line.empty() && i == lines.size())
                break;
            const size_t flagColumn = m_version == 1 ? 28 : 31;
            const char flag = line.size() > flagColumn ? line[flagColumn] : '0';
            // The same field counts satellites in an observation epoch and the lines that follow
            // in an event.
            const int count = Number(line, flagColumn + 1, 3);
            // Events, and cycle slip records (6), go as they are.
            if (flag >= '2' && flag <= '6') {
                std::string event(line);
                // CRINEX 1 marks a line that is not a difference by '&' in its first column. A
                // RINEX 3 epoch line already starts with '>', which does that job.
                if (m_version == 1)
                    event[0] = '&';
                put(event);
                for (int k = 0; k < count && i < lines.size(); ++k) {
                    put(lines[i]);
                    // An event can bring header lines that change the type counts, and the epochs
                    // after it must be cut up by the new ones.
                    readTypes(lines[i]);
                    ++i;
                }
                restart = true;
                continue;
            }
            if (m_options.restartAt.count(epoch))
                restart = true;
            ++epoch;
            // i has already moved past the epoch line, so step back to it; the call returns the
            // index after the epoch's last record.
            i = observationEpoch(lines, i - 1, count, restart);
            restart = false;
        }
        return QByteArray(m_out.data(), qsizetype(m_out.size()));
    }

private:
    // State of one difference sequence. An order of -1 means not started, level is the difference
    // order reached so far, and d[k] holds the k-th difference at the last value, d[0] being the
    // value itself.
    struct Arc {
        int order = -1;
        int level = 0;
        int64_t d[10] = {};
    };
    struct Satellite {
        std::vector<Arc> arcs;
        // Two characters for each type, the loss of lock flag and then the signal strength, as
        // last known to the decoder.
        std::string flags;
    };

    static std::string_view Label(std::string_view line)
    {
        if (line.size() <= 60)
            return {};
        std::string_view label = line.substr(60);
        while (!label.empty() && label.back() == ' ')
            label.remove_suffix(1);
        return label;
    }
    static char First(std::string_view line)
    {
        const size_t i = line.find_first_not_of(' ');
        return i == std::string_view::npos ? ' ' : line[i];
    }
    static int Number(std::string_view line, size_t from, size_t width)
    {
        int n = 0;
        for (size_t k = from; k < from + width && k < line.size(); ++k) {
            if (line[k] >= '0' && line[k] <= '9')
                n = n * 10 + (line[k] - '0');
        }
        return n;
    }
    static std::string_view Slice(std::string_view line, size_t from, size_t width)
    {
        if (from >= line.size())
            return {};
        return line.substr(from, width);
    }
    static bool Blank(std::string_view s) { return s.find_first_not_of(' ') == std::string_view::npos; }
    // "  -1234.567" to -1234567: the digits without the point.
    static int64_t Digits(std::string_view s)
    {
        int64_t n = 0;
        bool negative = false;
        for (char c : s) {
            if (c == '-')
                negative = true;
            else if (c >= '0' && c <= '9')
                n = n * 10 + (c - '0');
        }
        return negative ? -n : n;
    }

    void put(std::string_view line)
    {
        m_out.append(line);
        m_out.append(m_options.crlf ? "\r\n" : "\n");
    }

    void readTypes(std::string_view line)
    {
        const std::string_view label = Label(line);
        // Continuation lines leave the count blank, and reading them would set it to 0. The same
        // holds for the blank system letter in RINEX 3.
        if (m_version == 1 && label == "# / TYPES OF OBSERV" && !Blank(Slice(line, 0, 6)))
            m_types[' '] = Number(line, 0, 6);
        else if (m_version == 3 && label == "SYS / # / OBS TYPES" && line[0] != ' ')
            m_types[line[0]] = Number(line, 3, 3);
    }

    int typesOf(char system) const
    {
        const auto it = m_types.find(m_version == 1 ? ' ' : system);
        return it == m_types.end() ? 0 : it->second;
    }

    // The next value of an arc: "order&value" to start it, else its
    // difference of the order reached so far.
    std::string arcValue(Arc &arc, int order, int64_t value)
    {
        if (arc.order < 0) {
            arc.order = order;
            arc.level = 0;
            arc.d[0] = value;
            return std::to_string(order) + '&' + std::to_string(value);
        }
        // The level climbs by one with each value until it meets the order. With order 3, the
        // values 100, 110, 125, 150 give "3&100", "10", "5", "5": at 150 the differences are 25,
        // then 25 - 15 = 10, then 10 - 5 = 5.
        const int level = std::min(arc.level + 1, arc.order);
        // Built apart from arc.d because each step still needs the old difference one level lower.
        int64_t next[10];
        next[0] = value;
        for (int k = 1; k <= level; ++k)
            next[k] = next[k - 1] - arc.d[k - 1];
        for (int k = 0; k <= level; ++k)
            arc.d[k] = next[k];
        arc.level = level;
        return std::to_string(next[level]);
    }

    // Unchanged characters become spaces and those that turn blank become '&', so "AB 1" to "AC"
    // gives " C &". The shorter text counts as padded with spaces, and equal texts give an empty
    // string.
    static std::string TextDifference(const std::string &before, const std::string &now)
    {
        std::string out(std::max(before.size(), now.size()), ' ');
        for (size_t k = 0; k < out.size(); ++k) {
            const char a = k < before.size() ? before[k] : ' ';
            const char b = k < now.size() ? now[k] : ' ';
            if (a != b)
                out[k] = b == ' ' ? '&' : b;
        }
        while (!out.empty() && out.back() == ' ')
            out.pop_back();
        return out;
    }

    size_t observationEpoch(const std::vector<std::string_view> &lines, size_t i, int count, bool restart)
    {
        const std::string_view first = lines[i++];
        std::vector<std::string> ids;
        std::string_view clock;
        std::vector<std::vector<std::string_view>> records;
        std::string line;
        if (m_version == 1) {
            line = std::string(Slice(first, 0, 32));
            line.resize(32, ' ');
            // Past 12 satellites the list goes on in continuation lines.
            std::vector<std::string_view> list{first};
            // 12 satellites need no continuation line, 13 need one and 25 need two.
            for (int k = 12; k < count; k += 12)
                list.push_back(lines[i++]);
            for (int k = 0; k < count; ++k) {
                ids.emplace_back(Slice(list[size_t(k / 12)], 32 + size_t(k % 12) * 3, 3));
                // A line cut short at its end would give a short id, which would shift every id
                // after it in the epoch line.
                ids.back().resize(3, ' ');
            }
            clock = Slice(first, 68, 12);
            // RINEX 2 puts five values on a line, so 7 types take (7 + 4) / 5 = 2 lines per
            // satellite.
            const int perSatellite = (typesOf(' ') + 4) / 5;
            for (int k = 0; k < count; ++k) {
                records.emplace_back();
                for (int n = 0; n < perSatellite; ++n)
                    records.back().push_back(lines[i++]);
            }
        } else {
            line = std::string(Slice(first, 0, 41));
            line.resize(41, ' ');
            clock = Slice(first, 41, 15);
            for (int k = 0; k < count; ++k) {
                const std::string_view record = lines[i++];
                ids.emplace_back(Slice(record, 0, 3));
                records.push_back({record.size() > 3 ? record.substr(3) : std::string_view()});
            }
        }
        for (const std::string &id : ids)
            line += id;

        if (restart) {
            std::string full = line;
            if (m_version == 1)
                full[0] = '&';
            // Only the written copy carries the '&'. m_lastLine keeps the plain line, or the next
            // difference would put another '&' in the first column and read as a new start.
            put(full);
            m_previous.clear();
            m_clock = Arc();
        } else {
            put(TextDifference(m_lastLine, line));
        }
        m_lastLine = line;

        if (Blank(clock)) {
            put("");
            // An empty line stands for no clock, and the next clock offset then starts a new arc
            // with its order in front.
            m_clock = Arc();
        } else {
            put(arcValue(m_clock, m_options.clockOrder, Digits(clock)));
        }

        std::map<std::string, Satellite> now;
        for (int k = 0; k < count; ++k) {
            const std::string &id = ids[size_t(k)];
            const int types = typesOf(id[0]);
            auto was = m_previous.find(id);
            Satellite sat;
            // m_previous holds the last epoch's satellites only, so one that skips an epoch comes
            // back as new, with fresh arcs and blank flags.
            const bool fresh = was == m_previous.end();
            if (!fresh)
                sat = std::move(was->second);
            if (sat.arcs.size() != size_t(types)) {
                sat.arcs.assign(size_t(types), Arc());
                sat.flags.assign(size_t(types) * 2, ' ');
            }
            std::string flags = sat.flags;
            std::vector<size_t> blanks;   // CRINEX 1: the missing values' fields
            std::string out;
            for (int t = 0; t < types; ++t) {
                const std::string_view record = records[size_t(k)][m_version == 1 ? size_t(t / 5) : 0];
                // Each field is 16 columns, 14 for the value and one for each flag. Type 7 is thus
                // at column 32 of the second line in RINEX 2, but at column 112 of the single line
                // in RINEX 3.
                const size_t column = size_t(m_version == 1 ? t % 5 : t) * 16;
                const std::string_view value = Slice(record, column, 14);
                // The separator is written for missing values too, since the decoder tells types
                // apart by counting spaces.
                if (t > 0)
                    out += ' ';
                const std::string_view lli = Slice(record, column + 14, 1);
                const std::string_view snr = Slice(record, column + 15, 1);
                flags[size_t(t) * 2] = lli.empty() ? ' ' : lli[0];
                flags[size_t(t) * 2 + 1] = snr.empty() ? ' ' : snr[0];
                if (Blank(value)) {
                    // No difference can span a gap, so the next value present is written with its
                    // order again.
                    sat.arcs[size_t(t)] = Arc();
                    // CRINEX 1 says nothing of a missing value's flags (they
                    // differ in nothing) and forgets them after; CRINEX 3
                    // writes what the field holds.
                    if (m_version == 1) {
                        flags[size_t(t) * 2] = sat.flags[size_t(t) * 2];
                        flags[size_t(t) * 2 + 1] = sat.flags[size_t(t) * 2 + 1];
                        blanks.push_back(size_t(t));
                    }
                    continue;
                }
                const int order = m_options.orders[size_t(t) % m_options.orders.size()];
                out += arcValue(sat.arcs[size_t(t)], order, Digits(value));
            }
            // crx2rnx starts a satellite's flags blank; CRINEX 3 encoders
            // spell every blank of a new satellite as '&'.
            std::string difference;
            if (fresh && m_version == 3) {
                // Flags "1 7 " of a new satellite come out as "1&7&".
                difference = flags;
                for (char &c : difference)
                    c = c == ' ' ? '&' : c;
            } else {
                difference = TextDifference(sat.flags, flags);
            }
            if (!difference.empty())
                out += ' ' + difference;
            sat.flags = flags;
            // Done after the difference is written, so that a flag returning with its value is
            // spelled out again even if it is the same as before the gap.
            for (const size_t t : blanks)
                sat.flags[t * 2] = sat.flags[t * 2 + 1] = ' ';
            put(out);
            now.emplace(id, std::move(sat));
        }
        // Replacing the map, rather than merging, is what forgets the satellites absent from this
        // epoch.
        m_previous = std::move(now);
        return i;
    }

    CrinexEncoderOptions m_options;
    int m_version = 1;
    // Number of types by system letter; CRINEX 1 has one list for all systems, kept under ' '.
    std::map<char, int> m_types;
    std::map<std::string, Satellite> m_previous;
    std::string m_lastLine;
    Arc m_clock;
    std::string m_out;
};

inline QByteArray EncodeCrinex(const QByteArray &rinex, const CrinexEncoderOptions &options = {})
{
    return CrinexTestEncoder(options).encode(rinex);
}
