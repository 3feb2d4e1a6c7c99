/*
 * Builds RINEX 2 and 3 observation text from the bottom up: numbers become fixed-width text, then
 * 16-column fields, then record and epoch lines trimmed of trailing blanks and ended by one LF, so
 * a caller makes a file by concatenation. The small functions keep no state and do not check that
 * an epoch line's count matches the records added after it; the caller must keep them in step.
 * SyntheticRinex uses them to write a complete file from a seeded generator, so with one standard
 * library the same options give the same bytes.
 */
#pragma once
// RINEX observation text written the way crx2rnx writes it (trailing blanks
// cut, no zero before a value's point), for tests and the benchmark to
// compress and expect back.

#include <QByteArray>
#include <QList>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <random>
#include <vector>

namespace rinex {

// A number of `decimals` implied decimals right-aligned in `width`:
// 123 with 3 decimals is ".123", -5 is "-.005".
inline QByteArray Fixed(qint64 value, int width, int decimals)
{
    qint64 scale = 1;
    for (int i = 0; i < decimals; ++i)
        scale *= 10;
    const qint64 magnitude = value < 0 ? -value : value;
    // The fraction is padded to its full number of digits: 45250 with 3 decimals gives ".250", and
    // the 45 is put in front afterwards. A whole part of zero adds nothing.
    QByteArray text = '.' + QByteArray::number(magnitude % scale).rightJustified(decimals, '0');
    if (magnitude / scale)
        text.prepend(QByteArray::number(magnitude / scale));
    if (value < 0)
        text.prepend('-');
    // This pads but does not cut: a number longer than width comes back whole and moves the
    // columns after it.
    return text.rightJustified(width, ' ');
}

// One observation's 16 columns: a value as written ("-.123", "21700656.314")
// and its loss-of-lock and signal strength flags.
inline QByteArray Field(const QByteArray &value, const char *flags = "  ")
{
    // Neither call truncates, so a value of more than 14 characters or more than two flags would
    // push the next field off its column.
    return value.rightJustified(14, ' ') + QByteArray(flags).leftJustified(2, ' ');
}
// A missing value keeps its 16 columns so that those after it stay in place; TrimEnd removes it at
// the end of a line.
inline QByteArray Missing() { return QByteArray(16, ' '); }

// Works on its own copy. It must run before the LF is added, since it stops at the first character
// that is not a blank.
inline QByteArray TrimEnd(QByteArray line)
{
    while (line.endsWith(' '))
        line.chop(1);
    return line;
}

inline QByteArray HeaderLine(const QByteArray &content, const char *label)
{
    // The label starts at column 61 as long as content has at most 60 characters.
    return TrimEnd(content.leftJustified(60, ' ') + label) + '\n';
}

inline QByteArray Rinex2Header(const QList<QByteArray> &types)
{
    QByteArray out = HeaderLine("     2.11           OBSERVATION DATA    M (MIXED)", "RINEX VERSION / TYPE");
    out += HeaderLine("vantolo             tests               20240101 000000 UTC", "PGM / RUN BY / DATE");
    out += HeaderLine("TEST", "MARKER NAME");
    // Nine types fit a line. Twelve types give a first line with the count and nine of them, then
    // one with six blanks in place of the count and the other three.
    for (qsizetype i = 0; i < types.size(); i += 9) {
        QByteArray line = i == 0 ? QByteArray::number(types.size()).rightJustified(6, ' ') : QByteArray(6, ' ');
        for (qsizetype k = i; k < std::min(i + 9, types.size()); ++k)
            line += types[k].rightJustified(6, ' ');
        out += HeaderLine(line, "# / TYPES OF OBSERV");
    }
    out += HeaderLine("    30.000", "INTERVAL");
    return out + HeaderLine("", "END OF HEADER");
}

// The order of types is the order of the values in the records of that system's satellites.
struct SystemTypes {
    char system;
    QList<QByteArray> types;
};

// Separate from Rinex3Header because an event in the middle of a file can carry the same records.
// Twenty types take two lines, 13 and 7, with the letter and the count on the first only.
inline QByteArray TypesRecords(const QList<SystemTypes> &systems)
{
    QByteArray out;
    for (const SystemTypes &s : systems) {
        for (qsizetype i = 0; i < s.types.size(); i += 13) {
            QByteArray line = i == 0 ? QByteArray(1, s.system) + "  " + QByteArray::number(s.types.size()).rightJustified(3, ' ')
                                     : QByteArray(6, ' ');
            for (qsizetype k = i; k < std::min(i + 13, s.types.size()); ++k)
                line += ' ' + s.types[k];
            out += HeaderLine(line, "SYS / # / OBS TYPES");
        }
    }
    return out;
}

inline QByteArray Rinex3Header(const QList<SystemTypes> &systems, const char *version = "3.04")
{
    // Five blanks and a version padded to 15 put the file type at column 21.
    QByteArray out = HeaderLine("     " + QByteArray(version).leftJustified(15, ' ') + "OBSERVATION DATA    M",
                                "RINEX VERSION / TYPE");
    out += HeaderLine("vantolo             tests               20240101 000000 UTC", "PGM / RUN BY / DATE");
    out += HeaderLine("TEST", "MARKER NAME");
    out += TypesRecords(systems);
    out += HeaderLine("    30.000", "INTERVAL");
    return out + HeaderLine("", "END OF HEADER");
}

// " 21  1  1  0  0  0.0000000  0  3G01G02G03": twelve satellites a line,
// the clock (9 decimals, "" for none) in columns 69-80.
inline QByteArray Rinex2Epoch(const char *date, int flag, const QList<QByteArray> &satellites, const QByteArray &clock = {})
{
    // With a 25-character date this is 32 columns, the same as the blanks of a continuation line,
    // so satellites start at column 33 on both.
    QByteArray first = ' ' + QByteArray(date) + QByteArray::number(flag).rightJustified(3, ' ')
        + QByteArray::number(satellites.size()).rightJustified(3, ' ');
    QByteArray out;
    // The test for i == 0 writes the line even for an empty list, as an event with no records
    // needs.
    for (qsizetype i = 0; i < satellites.size() || i == 0; i += 12) {
        QByteArray line = i == 0 ? first : QByteArray(32, ' ');
        for (qsizetype k = i; k < std::min(i + 12, satellites.size()); ++k)
            line += satellites[k];
        if (i == 0 && !clock.isEmpty())
            line = line.leftJustified(68, ' ') + clock.rightJustified(12, ' ');
        out += TrimEnd(line) + '\n';
    }
    return out;
}

// A satellite's values, five to a line; a line of blanks is empty.
inline QByteArray Rinex2Record(const QList<QByteArray> &fields)
{
    QByteArray out;
    // The fields must include the blank ones, since position alone tells which type a value
    // belongs to. Seven fields give two lines; no fields give none.
    for (qsizetype i = 0; i < fields.size(); i += 5) {
        QByteArray line;
        for (qsizetype k = i; k < std::min(i + 5, fields.size()); ++k)
            line += fields[k];
        out += TrimEnd(line) + '\n';
    }
    return out;
}

// "> 2021 01 01 00 00  0.0000000  0 12": the clock (12 decimals) in
// columns 42-56.
inline QByteArray Rinex3Epoch(const char *date, int flag, int count, const QByteArray &clock = {})
{
    // The flag has one column, so it must be a single digit. With a 27-character date the line is
    // 35 columns long here, and six blanks more bring the clock to column 42.
    QByteArray line = "> " + QByteArray(date) + "  " + QByteArray::number(flag) + QByteArray::number(count).rightJustified(3, ' ');
    if (!clock.isEmpty())
        line += "      " + clock.rightJustified(15, ' ');
    return TrimEnd(line) + '\n';
}

inline QByteArray Rinex3Record(const QByteArray &id, const QList<QByteArray> &fields)
{
    // All values stay on one line however many there are; a satellite with only blanks leaves just
    // its id.
    QByteArray line = id;
    for (const QByteArray &field : fields)
        line += field;
    return TrimEnd(line) + '\n';
}

// A sky of satellites rising and setting, with code, phase, Doppler and
// signal strength that move smoothly under noise, as a receiver's are.
struct SkyOptions {
    int version = 3;           // 2 or 3
    int epochs = 40;
    int interval = 30;         // seconds
    unsigned seed = 1;
    double missingRate = 0.01; // chance of a value gone for an epoch
    double clockRate = 0.0;    // chance of an epoch with a receiver clock
    QList<SystemTypes> systems{{'G', {"C1C", "L1C", "D1C", "S1C", "C2W", "L2W"}}, {'E', {"C1C", "L1C", "S1C"}}};
    // Read by the index of the system, so it needs an entry for each one in systems.
    QList<int> satellites{6, 4}; // of each system
    double visibleShare = 1.0;   // of the time each satellite is up
};

inline QByteArray SyntheticRinex(const SkyOptions &o)
{
    // One generator serves the whole file: a draw added or removed anywhere changes everything
    // drawn after it.
    std::mt19937_64 random(o.seed);
    std::normal_distribution<double> gauss(0.0, 1.0);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    struct Sat {
        QByteArray id;
        int system;
        double range0, amplitude, period, phase, ambiguity, window;
    };
    std::vector<Sat> sats;
    QList<QByteArray> v2types;
    for (qsizetype s = 0; s < o.systems.size(); ++s) {
        for (int k = 1; k <= o.satellites[s]; ++k) {
            // Braced values are evaluated from left to right, which fixes the member each draw
            // goes to.
            sats.push_back({o.systems[s].system + QByteArray::number(k).rightJustified(2, '0'), int(s),
                            2.2e7 + 2e6 * uniform(random), 3e6 + 1e6 * uniform(random),
                            (10 + 4 * uniform(random)) * 3600, 6.283 * uniform(random), 1e6 * uniform(random),
                            6.283 * uniform(random)});
        }
        // RINEX 2 has one list for all systems: codes are cut to two characters and repeats
        // dropped, so C1C, L1C and C2W give C1, L1 and C2.
        for (const QByteArray &t : o.systems[s].types) {
            if (!v2types.contains(t.left(2)))
                v2types << t.left(2);
        }
    }
    QByteArray out = o.version == 2 ? Rinex2Header(v2types) : Rinex3Header(o.systems);
    // Sorted by how far each value is from 0 .. 1 the share of time up.
    const double threshold = std::cos(3.14159265 * o.visibleShare);
    for (int e = 0; e < o.epochs; ++e) {
        const double t = double(e) * o.interval;
        const int seconds = (e * o.interval) % 60, minutes = (e * o.interval / 60) % 60, hours = e * o.interval / 3600;
        QByteArray clock;
        // The same draw is about 0.1 s with 9 decimals and 0.0001 s with 12.
        if (uniform(random) < o.clockRate)
            clock = Fixed(qint64(std::llround(gauss(random) * 1e8)), o.version == 2 ? 12 : 15, o.version == 2 ? 9 : 12);
        QList<QByteArray> ids;
        QByteArray records;
        for (Sat &sat : sats) {
            // The angle turns twice in 86400 seconds. A share of 0.7 gives a threshold of about
            // -0.59; a share of 1 gives -1, which no cosine is below.
            if (std::cos(2 * 3.14159265 * t / 86400 * 2 + sat.window) < threshold)
                continue;
            ids << sat.id;
            const double range = sat.range0 + sat.amplitude * std::sin(2 * 3.14159265 * t / sat.period + sat.phase);
            // The derivative of range, so that Doppler agrees with the change in code and phase.
            const double rate = sat.amplitude * 2 * 3.14159265 / sat.period * std::cos(2 * 3.14159265 * t / sat.period + sat.phase);
            const QList<QByteArray> &types = o.version == 2 ? v2types : o.systems[sat.system].types;
            QList<QByteArray> fields;
            for (const QByteArray &type : types) {
                // A RINEX 2 satellite gets a blank for a type in the common list that its own
                // system lacks.
                const bool own = o.version == 3 || [&] {
                    for (const QByteArray &mine : o.systems[sat.system].types) {
                        if (mine.left(2) == type)
                            return true;
                    }
                    return false;
                }();
                if (!own || uniform(random) < o.missingRate) {
                    fields << Missing();
                    continue;
                }
                // Band 1 gives 1.0 and a wavelength of 0.19; band 2 gives 1.2 and 0.228.
                const double band = 1.0 + 0.2 * (type[1] - '1');
                const double wavelength = 0.19 * band;
                const double strength = 45 - 10 * std::fabs(std::sin(t / sat.period * 3.14159265)) - 2 * (band - 1);
                // One digit from 1 to 9: a strength of 45 gives 7 and one of 35 gives 5.
                const char ssi = char('0' + std::clamp(int(strength / 6), 1, 9));
                qint64 milli = 0;
                const char *flags = "  ";
                char phaseFlags[3] = {' ', ssi, 0};
                switch (type[0]) {
                case 'C':
                case 'P':
                    milli = std::llround((range + 0.3 * gauss(random)) * 1000);
                    break;
                case 'L':
                    milli = std::llround((range / wavelength + sat.ambiguity + 0.01 * gauss(random)) * 1000);
                    if (uniform(random) < 0.002)
                        phaseFlags[0] = '1';
                    flags = phaseFlags;
                    break;
                case 'D':
                    milli = std::llround((-rate / wavelength + 0.02 * gauss(random)) * 1000);
                    break;
                default:
                    // Rounded to quarters before scaling: 44.37 becomes 44.25, written as 44.250.
                    milli = std::llround(std::round((strength + 0.3 * gauss(random)) * 4) / 4 * 1000);
                    break;
                }
                fields << Field(Fixed(milli, 14, 3), flags);
            }
            records += o.version == 2 ? Rinex2Record(fields) : Rinex3Record(sat.id, fields);
        }
        char date[40];
        if (o.version == 2) {
            std::snprintf(date, sizeof date, "24  1  1 %2d %2d%11.7f", hours % 24, minutes, double(seconds));
            out += Rinex2Epoch(date, 0, ids, clock);
        } else {
            std::snprintf(date, sizeof date, "2024 01 01 %02d %02d%11.7f", hours % 24, minutes, double(seconds));
            out += Rinex3Epoch(date, 0, int(ids.size()), clock);
        }
        // Gathered apart because the epoch line comes first but needs the satellites found in the
        // loop.
        out += records;
    }
    return out;
}

} // namespace rinex
