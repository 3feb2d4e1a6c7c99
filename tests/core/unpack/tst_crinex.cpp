/*
 * Checks CrinexDecoder from three sides: RINEX text built here and compressed by EncodeCrinex must
 * decode to the same bytes, hand-written Compact RINEX must decode to the text beside it, and
 * broken input must end in an exact status and message. The functions before the test class build
 * the texts, and the data functions hand them as rows to the test of the same name. Small sources
 * and sinks set how the bytes arrive and where reading or writing fails. Random texts come from
 * fixed seeds, so a failure can be repeated from its row or seed.
 */
#include "core/unpack/CrinexDecoder.h"

#include "CrinexTestEncoder.h"
#include "RinexTestWriter.h"

#include <QTest>

#include <cstring>
#include <random>

using namespace Qt::StringLiterals;
using namespace rinex;

namespace {

// Returns whatever text the decoder left, after a failure too, so callers look at result before
// they compare. The result pointer must not be null.
QByteArray Decode(const QByteArray &crinex, CrinexResult *result)
{
    QByteArray rinex;
    *result = CrinexDecoder::decode(crinex, &rinex);
    return rinex;
}

// The first line where two texts differ, for a readable failure.
QByteArray FirstDifference(const QByteArray &actual, const QByteArray &expected)
{
    const QList<QByteArray> a = actual.split('\n');
    const QList<QByteArray> b = expected.split('\n');
    for (qsizetype i = 0; i < std::max(a.size(), b.size()); ++i) {
        const QByteArray left = i < a.size() ? a[i] : "<none>";
        const QByteArray right = i < b.size() ? b[i] : "<none>";
        if (left != right)
            return "line " + QByteArray::number(i + 1) + "\n  got:      [" + left + "]\n  expected: [" + right + ']';
    }
    // Empty when the texts are equal.
    return {};
}

// Five types fill one line of a RINEX 2 record exactly, so each satellite in the texts that use
// this list takes one line.
const QList<QByteArray> Types2{"L1", "L2", "C1", "P2", "S1"};

// Flags, values gone and back, and the values whose zero is not written.
QByteArray Rinex2Flags()
{
    // The damaged-input rows replace lines of this text's compressed form by position and count on
    // two satellites or more in the first epoch. Values cross zero between epochs, as L2 of G05
    // does from .000 to -.001 and back. R07's L1 carries 16 twice and then a lone 6, so a flag has
    // to be cleared while its value goes on.
    return Rinex2Header(Types2)
        + Rinex2Epoch("24  1  1  0  0  0.0000000", 0, {"G01", "G05", "R07"})
        + Rinex2Record({Field("21700656.314", "15"), Field("16909599.970", " 5"), Field("24479973.678"),
                        Field("24479975.232"), Field("45.000")})
        + Rinex2Record({Field("-.123", " 8"), Field(".000"), Missing(), Field("-21615220.851"), Field("-5.500")})
        + Rinex2Record({Field("120726836.675", "16"), Missing(), Missing(), Missing(), Field("37.600")})
        + Rinex2Epoch("24  1  1  0  0 30.0000000", 0, {"G01", "G05", "R07"})
        + Rinex2Record({Field("21700756.001", "15"), Field("16909677.913", "15"), Field("24479992.702"),
                        Field("24479994.240"), Field("45.250")})
        + Rinex2Record({Missing(), Field("-.001"), Field("1.000"), Field("-21615220.001"), Field("-5.250")})
        + Rinex2Record({Field("120726936.675", "16"), Field("93898685.451", " 6"), Missing(), Missing(), Field("37.600")})
        + Rinex2Epoch("24  1  1  0  1  0.0000000", 0, {"G01", "G05", "R07"})
        + Rinex2Record({Field("21700856.021", "14"), Field("16909755.900", "14"), Field("24480011.732"),
                        Field("24480013.260"), Field("45.000")})
        + Rinex2Record({Field(".999", " 8"), Field(".000"), Field("-.999"), Field("-21615219.120"), Field("-5.000")})
        + Rinex2Record({Field("120727036.674", " 6"), Field("93898763.381", " 6"), Missing(), Missing(), Field("37.650")});
}

// Both ends are included. Numbers are padded to two digits, so ids keep their three columns up to
// 99.
QList<QByteArray> Satellites(const char *system, int from, int to)
{
    QList<QByteArray> ids;
    for (int k = from; k <= to; ++k)
        ids << system + QByteArray::number(k).rightJustified(2, '0');
    return ids;
}

// Writes two values for each satellite, for headers that list two types; count must be the number
// of satellites on the epoch line before. With a base of 20000000000 the first satellite gets
// 20000000.000 and 2857142.857, the second 20001000.003 and 2857142.844, so records that change
// places are noticed.
QByteArray TwoValueRecords(qsizetype count, qint64 base)
{
    QByteArray out;
    for (qsizetype k = 0; k < count; ++k)
        out += Rinex2Record({Field(Fixed(base + k * 1000003, 14, 3), " 7"), Field(Fixed(base / 7 - k * 13, 14, 3))});
    return out;
}

// 26 satellites, then 14: two continuation lines, then one.
QByteArray Rinex2ManySatellites()
{
    const QList<QByteArray> many = Satellites("G", 1, 14) + Satellites("R", 1, 12);
    // The first 14 of the longer list. The twelve R satellites are away for the middle epoch only,
    // so the list must shrink and then grow again.
    const QList<QByteArray> fewer = Satellites("G", 1, 14);
    return Rinex2Header({"L1", "C1"}) + Rinex2Epoch("24  1  1  0  0  0.0000000", 0, many)
        + TwoValueRecords(many.size(), 20000000000) + Rinex2Epoch("24  1  1  0  0 30.0000000", 0, fewer)
        + TwoValueRecords(fewer.size(), 20000100000) + Rinex2Epoch("24  1  1  0  1  0.0000000", 0, many)
        + TwoValueRecords(many.size(), 20000200000);
}

// Seven values a satellite take two lines; a line whose values are all
// missing is written empty.
QByteArray Rinex2SevenTypes()
{
    // In the first epoch G02's first line and both of G03's are blank. Each still needs its LF, or
    // the lines below would be read as another satellite's. G03's L1 begins only in the second
    // epoch, after a record with no values at all.
    return Rinex2Header({"L1", "L2", "C1", "P2", "P1", "S1", "S2"})
        + Rinex2Epoch("24  1  1  0  0  0.0000000", 0, {"G01", "G02", "G03"})
        + Rinex2Record({Field("1.000", " 5"), Field("2.000"), Field("3.000"), Field("4.000"), Field("5.000"),
                        Missing(), Missing()})
        + Rinex2Record({Missing(), Missing(), Missing(), Missing(), Missing(), Field("40.000"), Field("41.000")})
        + Rinex2Record({Missing(), Missing(), Missing(), Missing(), Missing(), Missing(), Missing()})
        + Rinex2Epoch("24  1  1  0  0 30.0000000", 0, {"G01", "G02", "G03"})
        + Rinex2Record({Field("1.500", " 5"), Field("2.500"), Field("3.500"), Field("4.500"), Field("5.500"),
                        Field("39.000"), Missing()})
        + Rinex2Record({Missing(), Missing(), Missing(), Missing(), Missing(), Missing(), Field("41.250", " 1")})
        + Rinex2Record({Field("9.000"), Missing(), Missing(), Missing(), Missing(), Missing(), Missing()});
}

// The receiver clock, on the first line of a long satellite list too, gone
// for an epoch and back.
QByteArray Rinex2Clock()
{
    // Twelve satellites end at column 68, so the clock follows them directly and the last two go
    // on the next line. The first two clocks differ by 788 in the ninth decimal. The third is zero
    // and must be written as .000000000, unlike the fourth, which is absent and leaves nothing on
    // the line.
    const QList<QByteArray> many = Satellites("G", 1, 14);
    return Rinex2Header({"L1", "C1"}) + Rinex2Epoch("24  1  1  0  0  0.0000000", 0, {"G01", "G02"}, "-.123456789")
        + TwoValueRecords(2, 20000000000)
        + Rinex2Epoch("24  1  1  0  0 30.0000000", 0, many, "-.123456001") + TwoValueRecords(many.size(), 20000100000)
        + Rinex2Epoch("24  1  1  0  1  0.0000000", 0, many, ".000000000") + TwoValueRecords(many.size(), 20000200000)
        + Rinex2Epoch("24  1  1  0  1 30.0000000", 0, many) + TwoValueRecords(many.size(), 20000300000)
        + Rinex2Epoch("24  1  1  0  2  0.0000000", 0, {"G01", "G02"}, "1.000000001") + TwoValueRecords(2, 20000400000);
}

// Events with the records that follow them, one without a date.
QByteArray Rinex2Events()
{
    // The event lines are spelled out because their count is of the records that follow, not of
    // satellites. The line without a date has 28 blanks, which leave the flag in column 29 and the
    // count ending in column 32, as in a dated line. Flags 5 and 2 stand here with a count of 0
    // and are followed directly by the next epoch line.
    return Rinex2Header({"L1", "C1"}) + Rinex2Epoch("24  1  1  0  0  0.0000000", 0, {"G01", "G02"})
        + TwoValueRecords(2, 20000000000)
        + " 24  1  1  0  0 10.0000000  4  2\n"
        + HeaderLine("ANTENNA RAISED", "COMMENT") + HeaderLine("        0.2500        0.0000        0.0000", "ANTENNA: DELTA H/E/N")
        + Rinex2Epoch("24  1  1  0  0 30.0000000", 0, {"G01", "G02"}) + TwoValueRecords(2, 20000100000)
        + QByteArray(28, ' ') + "4  1\n" + HeaderLine("NO EPOCH TO THIS ONE", "COMMENT")
        + " 24  1  1  0  0 45.0000000  5  0\n"
        + " 24  1  1  0  0 50.0000000  2  0\n"
        + Rinex2Epoch("24  1  1  0  1  0.0000000", 0, {"G01", "G02"}) + TwoValueRecords(2, 20000200000)
        + " 24  1  1  0  1 10.0000000  3  1\n" + HeaderLine("NEW0", "MARKER NAME")
        + Rinex2Epoch("24  1  1  0  1 30.0000000", 0, {"G02"}) + TwoValueRecords(1, 20000300000);
}

// Cycle slip records (flag 6) go as they are, like an event's records.
QByteArray Rinex2CycleSlips()
{
    // The slip epoch has the same time as the observation epoch after it. Its -2.000 stands in the
    // L1 column of G02 but is no measurement, so it must not become part of G02's arc.
    return Rinex2Header({"L1", "C1"}) + Rinex2Epoch("24  1  1  0  0  0.0000000", 0, {"G01", "G02"})
        + TwoValueRecords(2, 20000000000) + Rinex2Epoch("24  1  1  0  0 30.0000000", 6, {"G02"})
        + Rinex2Record({Field("-2.000", "1 "), Missing()})
        + Rinex2Epoch("24  1  1  0  0 30.0000000", 0, {"G01", "G02"}) + TwoValueRecords(2, 20000100000);
}

// A loss of lock on L1, the value gone for an epoch, then back without a
// flag: no flag is made up for it (nor for C1, whose signal strength went
// with its value).
QByteArray Rinex2FlagThenBlank()
{
    // The blank epoch's record is an empty line. The fourth epoch has no flags either, so one that
    // came back late would show there too.
    return Rinex2Header({"L1", "C1"})
        + Rinex2Epoch("24  1  1  0  0  0.0000000", 0, {"G01"})
        + Rinex2Record({Field("110000000.000", "1 "), Field("85000000.000", " 7")})
        + Rinex2Epoch("24  1  1  0  0 30.0000000", 0, {"G01"}) + Rinex2Record({Missing(), Missing()})
        + Rinex2Epoch("24  1  1  0  1  0.0000000", 0, {"G01"})
        + Rinex2Record({Field("110000020.000"), Field("85000020.000")})
        + Rinex2Epoch("24  1  1  0  1 30.0000000", 0, {"G01"})
        + Rinex2Record({Field("110000030.000"), Field("85000030.000")});
}

// Flags on blank values, as receivers write them in RINEX 3 and 4.
QByteArray Rinex3FlagsOnBlanks()
{
    const QList<SystemTypes> systems{{'G', {"C1C", "L1C", "S1C"}}};
    // The 14 value columns and the loss-of-lock column are blank, and the last column holds signal
    // strength 1. The later blank with "4 " is the other way round: loss of lock 4 and no
    // strength. S1C then comes back with neither.
    const QByteArray blankWith1 = QByteArray(15, ' ') + '1';
    return Rinex3Header(systems) + Rinex3Epoch("2024 01 01 00 00  0.0000000", 0, 1)
        + Rinex3Record("G01", {Field("20000000.000", " 7"), Field("105000000.000", "17"), Field("45.000")})
        + Rinex3Epoch("2024 01 01 00 00 30.0000000", 0, 1)
        + Rinex3Record("G01", {Field("20000010.000", " 7"), blankWith1, Missing()})
        + Rinex3Epoch("2024 01 01 00 01  0.0000000", 0, 1)
        + Rinex3Record("G01", {Field("20000020.000", " 7"), blankWith1, QByteArray(14, ' ') + "4 "})
        + Rinex3Epoch("2024 01 01 00 01 30.0000000", 0, 1)
        + Rinex3Record("G01", {Field("20000030.000", " 7"), Field("105000030.000", " 7"), Field("44.000")});
}

// Cycle slip records (flag 6) in RINEX 3, between observation epochs.
QByteArray Rinex3CycleSlips()
{
    // G02's phase goes from 110000000.000 to 110000008.000 across the slip epoch. That difference
    // is taken between the two observation epochs, so the slip record between them must leave the
    // arc as it was.
    const QList<SystemTypes> systems{{'G', {"C1C", "L1C"}}};
    return Rinex3Header(systems) + Rinex3Epoch("2024 01 01 00 00  0.0000000", 0, 2)
        + Rinex3Record("G01", {Field("20000000.000"), Field("105000000.000", " 7")})
        + Rinex3Record("G02", {Field("21000000.000"), Field("110000000.000", " 6")})
        + Rinex3Epoch("2024 01 01 00 00 30.0000000", 6, 1) + Rinex3Record("G02", {Missing(), Field("-2.000", "1 ")})
        + Rinex3Epoch("2024 01 01 00 00 30.0000000", 0, 2)
        + Rinex3Record("G01", {Field("20000010.000"), Field("105000010.000", " 7")})
        + Rinex3Record("G02", {Field("21000010.000"), Field("110000008.000", " 6")});
}

// A satellite away for an epoch comes back with new arcs and blank flags.
QByteArray Rinex2Returning()
{
    // G05 leaves with flags 17 and 28 and returns with none. Flags kept from before its absence
    // would show up beside 5002.000 and 6002.000.
    return Rinex2Header({"L1", "C1"})
        + Rinex2Epoch("24  1  1  0  0  0.0000000", 0, {"G01", "G05"})
        + Rinex2Record({Field("1000.000", "15"), Field("2000.000", " 9")})
        + Rinex2Record({Field("5000.000", "17"), Field("6000.000", "28")})
        + Rinex2Epoch("24  1  1  0  0 30.0000000", 0, {"G01"}) + Rinex2Record({Field("1001.000", "15"), Field("2001.000", " 9")})
        + Rinex2Epoch("24  1  1  0  1  0.0000000", 0, {"G01", "G05"})
        + Rinex2Record({Field("1002.000", "15"), Field("2002.000", " 9")})
        + Rinex2Record({Field("5002.000"), Field("6002.000")});
}

// The lists have different lengths, 5, 3, 4 and 2, so the number of values on a satellite's line
// has to be looked up by its letter.
const QList<SystemTypes> Systems3{{'G', {"C1C", "L1C", "D1C", "S1C", "C2W"}},
                                  {'R', {"C1C", "L1C", "S1C"}},
                                  {'E', {"C1C", "L1C", "C5Q", "L5Q"}},
                                  {'C', {"C2I", "L2I"}}};

// G12 is gone in the third epoch, which moves R07 from third place to second and E11 from fourth
// to third. Arcs and flags must therefore follow the satellite's id and not its place in the list.
// C2W of G01 and C5Q of E11 begin only in the second epoch, beside arcs already running.
QByteArray Rinex3Systems()
{
    return Rinex3Header(Systems3) + Rinex3Epoch("2024 01 01 00 00  0.0000000", 0, 5)
        + Rinex3Record("G01", {Field("20832393.682"), Field("109474991.854", " 8"), Field("-.123"), Field("49.500"),
                               Missing()})
        + Rinex3Record("G12", {Missing(), Field("118874641.047", "18"), Field(".000"), Field("48.000"),
                               Field("22621076.410")})
        + Rinex3Record("R07", {Field("19592643.312"), Field("104733904.039", " 7"), Field("46.750")})
        + Rinex3Record("E11", {Field("27688711.320"), Field("145505160.074", "46"), Missing(), Missing()})
        + Rinex3Record("C05", {Field("40593343.060"), Field("211380189.551", "15")})
        + Rinex3Epoch("2024 01 01 00 00 30.0000000", 0, 5)
        + Rinex3Record("G01", {Field("20845343.762"), Missing(), Field("-.001"), Field("49.750"), Field("22645343.000")})
        + Rinex3Record("G12", {Field("22621076.410"), Field("118874652.047", "18"), Field("1.000"), Missing(), Missing()})
        + Rinex3Record("R07", {Field("19592644.312"), Field("104733909.039", " 6"), Field("46.500")})
        + Rinex3Record("E11", {Field("27688712.320"), Field("145505165.074", "46"), Field("27688712.000"),
                               Field("108656456.447", " 6")})
        + Rinex3Record("C05", {Missing(), Field("211380194.551", "15")})
        + Rinex3Epoch("2024 01 01 00 01  0.0000000", 0, 4)
        + Rinex3Record("G01", {Field("20858293.842"), Field("109543044.902", " 8"), Field("-.002"), Field("50.000"),
                               Field("22645343.500")})
        + Rinex3Record("R07", {Field("19592645.312"), Field("104733914.039", " 6"), Field("46.250")})
        + Rinex3Record("E11", {Field("27688713.320"), Field("145505170.074", "46"), Field("27688713.000"),
                               Field("108656466.447", " 6")})
        + Rinex3Record("C05", {Field("40593343.160"), Field("211380199.551", "15")});
}

QByteArray Rinex3Clock()
{
    const QList<SystemTypes> systems{{'G', {"C1C", "L1C"}}};
    auto records = [](qint64 base) -> QByteArray {
        // The phase is five times the base: 20000000000 gives a code of 20000000.000 and a phase
        // of 100000000.000. The offsets of 77 and 11 keep G02's values apart from G01's.
        return Rinex3Record("G01", {Field(Fixed(base, 14, 3)), Field(Fixed(base * 5, 14, 3), " 7")})
            + Rinex3Record("G02", {Field(Fixed(base + 77, 14, 3)), Field(Fixed(base * 5 + 11, 14, 3), " 6")});
    };
    // Twelve decimals put 123456789 at .000123456789. The clock is absent in the third epoch, so
    // the one in the fourth needs a new arc; the last is a zero that must still be written.
    return Rinex3Header(systems) + Rinex3Epoch("2024 01 01 00 00  0.0000000", 0, 2, "-.000123456789") + records(20000000000)
        + Rinex3Epoch("2024 01 01 00 00 30.0000000", 0, 2, "-.000123456001") + records(20000100000)
        + Rinex3Epoch("2024 01 01 00 01  0.0000000", 0, 2) + records(20000200000)
        + Rinex3Epoch("2024 01 01 00 01 30.0000000", 0, 2, "1.000000000001") + records(20000300000)
        + Rinex3Epoch("2024 01 01 00 02  0.0000000", 0, 2, ".000000000000") + records(20000400000);
}

// Events in RINEX 3, one whose header records give GPS a new type list
// that the satellite lines after it follow.
QByteArray Rinex3Events()
{
    const QList<SystemTypes> before{{'G', {"C1C", "L1C"}}, {'E', {"C1C"}}};
    // Names only G, so E keeps the list from the header and E02 still has one value afterwards.
    // The three types fit one record, which is the count of 1 on the event line. G01 then gains an
    // S1C value beside the two it already had.
    const QList<SystemTypes> after{{'G', {"C1C", "L1C", "S1C"}}};
    return Rinex3Header(before) + Rinex3Epoch("2024 01 01 00 00  0.0000000", 0, 2)
        + Rinex3Record("G01", {Field("20000000.000"), Field("100000000.000", " 7")})
        + Rinex3Record("E02", {Field("25000000.000")})
        + Rinex3Epoch("2024 01 01 00 00 10.0000000", 4, 1) + TypesRecords(after)
        + Rinex3Epoch("2024 01 01 00 00 30.0000000", 0, 2)
        + Rinex3Record("G01", {Field("20000001.000"), Field("100000005.000", " 7"), Field("44.000")})
        + Rinex3Record("E02", {Field("25000001.000")})
        + "> " + QByteArray(27, ' ') + "  4  1\n" + HeaderLine("NO EPOCH TO THIS ONE", "COMMENT")
        + Rinex3Epoch("2024 01 01 00 00 40.5000000", 5, 0)
        + Rinex3Epoch("2024 01 01 00 01  0.0000000", 0, 1)
        + Rinex3Record("G01", {Field("20000002.000"), Field("100000010.000", " 7"), Field("44.250")});
}

// One file of the round-trip campaign, drawn from seed: RINEX 2.11, 3.04
// or 4.00; one to six systems of up to 56 satellites in all that rise and
// set; up to 20 types (12 in RINEX 2); values anywhere in their field,
// its limits included, blank now and then; loss-of-lock and signal
// strength flags, on blank values too in RINEX 3 and 4; receiver clocks;
// power failures (flag 1), events 2 to 5 with their records, and cycle
// slip records (6).
QByteArray CampaignRinex(unsigned seed)
{
    // All choices below draw from this one generator, so the seed alone decides the file, and a
    // draw added early changes everything after it.
    std::mt19937 random(seed);
    const auto chance = [&](double p) { return std::uniform_real_distribution<double>(0.0, 1.0)(random) < p; };
    // Both ends are included, so an index into a string must stop at its size less one.
    const auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    // Seeds divisible by 3 give RINEX 2.11, a remainder of 1 gives 3.04 and 2 gives 4.00. Seeds 1
    // to 300 make a hundred of each.
    const int version = seed % 3 == 0 ? 2 : 3;
    const char *const version3 = seed % 3 == 1 ? "3.04" : "4.00";

    const QByteArray letters = "GRECJS";
    // At most six, the number of letters above; system s takes letter s.
    const int systemCount = pick(1, version == 2 ? 3 : 6);
    QList<SystemTypes> systems;
    QList<QByteArray> types2;
    const QByteArray kinds = version == 2 ? "CLPDS" : "CLDS";
    const QByteArray bands = "125678";
    for (int s = 0; s < systemCount; ++s) {
        SystemTypes system{letters[s], {}};
        const int count = pick(1, version == 2 ? 12 : 20);
        // Draws until there are enough different types, so count must not exceed what can be
        // formed. RINEX 2 has 5 kinds in 3 bands, 15 in all, for at most 12; RINEX 3 and 4 have 4
        // kinds, 6 bands and 6 last letters, 144, for at most 20. A higher limit or fewer letters
        // could make this loop endless.
        while (system.types.size() < count) {
            QByteArray type = QByteArray(1, kinds[pick(0, int(kinds.size()) - 1)]) + bands[pick(0, version == 2 ? 2 : 5)];
            if (version == 3)
                type += "CWXQIP"[pick(0, 5)];
            if (!system.types.contains(type))
                system.types << type;
        }
        systems << system;
    }
    // The lists drawn for the other systems go unused in RINEX 2.
    if (version == 2)
        types2 = systems.first().types;   // one list for every system
    // Here types is the number of values in the satellite's record, and up tells whether it is in
    // the current epoch.
    struct Sat {
        QByteArray id;
        int types;
        bool up;
    };
    std::vector<Sat> sats;
    // Whole division keeps the total within 56: six systems get up to 9 satellites each, 54 in
    // all.
    const int perSystem = std::max(1, 56 / systemCount);
    for (int s = 0; s < systemCount; ++s) {
        // The number of satellites is drawn once, as the loop starts, and not at each turn.
        for (int k = 1, n = pick(1, perSystem); k <= n; ++k)
            sats.push_back({letters[s] + QByteArray::number(k).rightJustified(2, '0'),
                            int(version == 2 ? types2.size() : systems[s].types.size()), chance(0.7)});
    }
    const auto value = [&]() -> QByteArray {
        // The two limits fill a field's 14 columns exactly: 9999999999.999 and -999999999.999. The
        // negative one has a digit less to leave room for its sign.
        if (chance(0.02))
            return Fixed(chance(0.5) ? 9999999999999LL : -999999999999LL, 14, 3);
        // Half the values are divided by a million, which brings them between -999.999 and
        // 9999.999. Without that, values with no whole part or a change of sign would hardly occur
        // in so wide a range.
        return Fixed(std::uniform_int_distribution<qint64>(-999999999999LL, 9999999999999LL)(random) / (chance(0.5) ? 1 : 1000000),
                     14, 3);
    };
    // From 0 to 0.12 in steps of 0.02, one rate for the whole file, so some files have no blanks
    // from it.
    const double blankRate = 0.02 * pick(0, 6);
    const auto fields = [&](int types) {
        QList<QByteArray> out;
        for (int t = 0; t < types; ++t) {
            // Loss of lock from 0 to 7, then signal strength from 1 to 9, each blank when not
            // drawn. The closing zero lets the array be used as a C string.
            char flags[3] = {chance(0.08) ? char('0' + pick(0, 7)) : ' ', chance(0.5) ? char('0' + pick(1, 9)) : ' ', 0};
            if (chance(blankRate)) {
                // RINEX 2 readers take no flags from a blank value.
                out << (version == 3 && chance(0.3) ? QByteArray(14, ' ') + flags : Missing());
                continue;
            }
            out << Field(value(), flags);
        }
        return out;
    };

    QByteArray out = version == 2 ? Rinex2Header(types2) : Rinex3Header(systems, version3);
    // The number of epochs is drawn once. With two to a minute the last of 30 is at 14 minutes 30
    // seconds, so the date and hour can stay fixed.
    for (int e = 0, epochs = pick(3, 30); e < epochs; ++e) {
        char date[40];
        if (version == 2)
            std::snprintf(date, sizeof date, "24  1  1  0 %2d%11.7f", e / 2, (e % 2) * 30.0);
        else
            std::snprintf(date, sizeof date, "2024 01 01 00 %02d%11.7f", e / 2, (e % 2) * 30.0);
        for (Sat &sat : sats) {
            if (chance(0.1))
                sat.up = !sat.up;   // rises or sets
        }
        // When no satellite is up both stay empty, and the epoch line still goes out with a count
        // of 0.
        QList<QByteArray> ids;
        QByteArray records;
        for (const Sat &sat : sats) {
            if (!sat.up)
                continue;
            ids << sat.id;
            records += version == 2 ? Rinex2Record(fields(sat.types)) : Rinex3Record(sat.id, fields(sat.types));
        }
        // Flag 1 is followed by observations just as flag 0 is, so the records are written either
        // way.
        const int flag = chance(0.05) ? 1 : 0;
        // F12.9 and F15.12: up to 9.999999999 s and 9.999999999999 s either way.
        const qint64 clockLimit = version == 2 ? 9999999999LL : 9999999999999LL;
        // With a sign, the limits fill the 12 and 15 columns exactly. Half the clocks are divided
        // by 100000, so short values with leading zeros occur as well.
        const QByteArray clock = chance(0.3)
            ? Fixed(std::uniform_int_distribution<qint64>(-clockLimit, clockLimit)(random) / (chance(0.5) ? 1 : 100000),
                    version == 2 ? 12 : 15, version == 2 ? 9 : 12)
            : QByteArray();
        out += version == 2 ? Rinex2Epoch(date, flag, ids, clock) : Rinex3Epoch(date, flag, int(ids.size()), clock);
        out += records;
        // About one epoch in five is followed by an event or by cycle slip records, with the same
        // date as the epoch.
        if (!chance(0.2))
            continue;
        const int event = pick(2, 6);
        if (event < 6) {
            const int lines = pick(0, 3);
            // RINEX 2 takes its count from the size of the list, so empty strings give the number
            // of records without adding a satellite id to the line.
            out += version == 2 ? Rinex2Epoch(date, event, QList<QByteArray>(lines, QByteArray()))
                                : Rinex3Epoch(date, event, lines);
            for (int k = 0; k < lines; ++k)
                out += HeaderLine("EVENT " + QByteArray::number(event) + " RECORD " + QByteArray::number(k), "COMMENT");
            continue;
        }
        // Cycle slip records: a record of one line each (RINEX 2: up to 5 types).
        QList<QByteArray> slipped;
        QByteArray slips;
        for (const Sat &sat : sats) {
            // Takes at most three satellites that are up. A RINEX 2 satellite with more than five
            // types would need a second line and is passed over, so the list can stay empty and
            // the epoch then has a count of 0.
            if (sat.up && slipped.size() < 3 && (version == 3 || sat.types <= 5)) {
                slipped << sat.id;
                slips += version == 2 ? Rinex2Record(fields(sat.types)) : Rinex3Record(sat.id, fields(sat.types));
            }
        }
        out += version == 2 ? Rinex2Epoch(date, 6, slipped) : Rinex3Epoch(date, 6, int(slipped.size()));
        out += slips;
    }
    return out;
}

// Missing values, clocks and satellites that set are far more frequent than by default, so that
// arcs break often. The two entries in satellites match the two default systems.
SkyOptions Sky(int version, unsigned seed, int epochs = 40)
{
    SkyOptions sky;
    sky.version = version;
    sky.seed = seed;
    sky.epochs = epochs;
    sky.missingRate = 0.05;
    sky.clockRate = 0.6;
    sky.visibleShare = 0.7;
    sky.satellites = {8, 6};
    return sky;
}

// A CRINEX text in parts, to break on purpose.
QList<QByteArray> Lines(const QByteArray &text)
{
    // The final LF leaves an empty last element, which is dropped, so the size is the number of
    // lines and Joined gives back the same text.
    QList<QByteArray> lines = text.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}
QByteArray Joined(const QList<QByteArray> &lines) { return lines.join('\n') + '\n'; }
// The index, from 0, of the line after the header, which is also the number, from 1, of the END OF
// HEADER line. It is -1 when there is none.
int BodyStart(const QList<QByteArray> &lines)
{
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i].contains("END OF HEADER"))
            return int(i) + 1;
    }
    return -1;
}

// Hands out a text in reads of at most chunk bytes, and fails from failAt on when that is not
// negative.
class ChunkSource : public ByteSource {
public:
    ChunkSource(const QByteArray &bytes, qint64 chunk, qint64 failAt = -1)
        : m_bytes(bytes), m_chunk(chunk), m_failAt(failAt)
    {
    }
    qint64 read(char *buffer, qint64 capacity) override
    {
        // Tested only when a read begins, so a read that starts before failAt still delivers its
        // whole chunk. Failure comes at the first read at or past that point.
        if (m_failAt >= 0 && m_at >= m_failAt)
            return -1;
        // Becomes 0 once everything has been handed out, which tells the decoder that the input
        // has ended.
        const qint64 n = std::min({capacity, m_chunk, m_bytes.size() - m_at});
        std::memcpy(buffer, m_bytes.constData() + m_at, size_t(n));
        m_at += n;
        return n;
    }

private:
    QByteArray m_bytes;
    qint64 m_chunk;
    qint64 m_failAt;
    qint64 m_at = 0;
};

// Collects what is written, and refuses the write that would take it past failPast when that is
// not negative.
class MemorySink : public ByteSink {
public:
    explicit MemorySink(qint64 failPast = -1) : m_failPast(failPast) {}
    bool write(const char *data, qint64 size) override
    {
        // A refused write stores none of its bytes, so bytes never grows past the limit.
        if (m_failPast >= 0 && bytes.size() + size > m_failPast)
            return false;
        bytes.append(data, size);
        return true;
    }
    QByteArray bytes;

private:
    qint64 m_failPast;
};

} // namespace

// Qt Test runs a test once for each row of the function with the same name and _data added. Tests
// without one run once and loop over their own cases.
class TestCrinex : public QObject {
    Q_OBJECT

private slots:
    void restoresRinex_data();
    void restoresRinex();
    void readsWhatCrx2rnxWrites_data();
    void readsWhatCrx2rnxWrites();
    void damagedInputFails_data();
    void damagedInputFails();
    void outputDoesNotDependOnHowInputArrives();
    void roundTripCampaign();
    void readAndWriteFailuresAreTold();
    void recognisesTheHeader_data();
    void recognisesTheHeader();
};

void TestCrinex::restoresRinex_data()
{
    // Every row gives the RINEX text expected back; the other columns decide only how it is
    // compressed, so the same text can appear in several rows.
    QTest::addColumn<QByteArray>("rinex");
    QTest::addColumn<QList<int>>("orders");
    // Counted from 0: the 2 used with Rinex2Flags is its third epoch, where the flags of R07's L1
    // change from 16 to a lone 6.
    QTest::addColumn<QList<int>>("restarts");
    QTest::addColumn<bool>("crlf");

    const QList<int> three{3};
    QTest::newRow("RINEX 2: flags, values gone and back, -.123 and .000") << Rinex2Flags() << three << QList<int>() << false;
    QTest::newRow("RINEX 2: 26 and 14 satellites") << Rinex2ManySatellites() << three << QList<int>() << false;
    QTest::newRow("RINEX 2: 7 values, blank lines empty") << Rinex2SevenTypes() << three << QList<int>() << false;
    QTest::newRow("RINEX 2: receiver clock") << Rinex2Clock() << three << QList<int>() << false;
    QTest::newRow("RINEX 2: events and their records") << Rinex2Events() << three << QList<int>() << false;
    QTest::newRow("RINEX 2: cycle slip records") << Rinex2CycleSlips() << three << QList<int>() << false;
    QTest::newRow("RINEX 2: satellite away and back") << Rinex2Returning() << three << QList<int>() << false;
    QTest::newRow("RINEX 2: a flag, a blank, the value back without one") << Rinex2FlagThenBlank() << three
                                                                          << QList<int>() << false;
    QTest::newRow("RINEX 3: flags on blank values") << Rinex3FlagsOnBlanks() << three << QList<int>() << false;
    QTest::newRow("RINEX 3: cycle slip records") << Rinex3CycleSlips() << three << QList<int>() << false;
    QTest::newRow("RINEX 3: systems, values gone and back, flags") << Rinex3Systems() << three << QList<int>() << false;
    QTest::newRow("RINEX 3: receiver clock") << Rinex3Clock() << three << QList<int>() << false;
    QTest::newRow("RINEX 3: events, a type list changed") << Rinex3Events() << three << QList<int>() << false;
    QTest::newRow("RINEX 3: CRLF") << Rinex3Systems() << three << QList<int>() << true;
    QTest::newRow("RINEX 2: CRLF") << Rinex2Flags() << three << QList<int>() << true;
    // R07's loss of lock on L1 is gone in the epoch written afresh.
    QTest::newRow("RINEX 2: an epoch afresh forgets flags") << Rinex2Flags() << three << QList<int>{2} << false;
    // Epochs 1 and 2 are neighbours, so one fresh start directly follows another. All four numbers
    // lie within the 40 epochs of Sky.
    QTest::newRow("RINEX 3: epochs started afresh") << SyntheticRinex(Sky(3, 7)) << three << QList<int>{1, 2, 17, 30}
                                                    << false;
    QTest::newRow("RINEX 2: epochs started afresh") << SyntheticRinex(Sky(2, 8)) << three << QList<int>{5, 6, 20}
                                                    << false;
    // An order is one digit, so these are all that can be written; two digits are refused in the
    // damaged-input rows. Each order gets a sky of its own, from seeds 10 to 19.
    for (int order = 0; order <= 9; ++order) {
        QTest::addRow("RINEX 3: arcs of order %d", order) << SyntheticRinex(Sky(3, 10 + unsigned(order))) << QList<int>{order}
                                                         << QList<int>() << false;
    }
    QTest::newRow("RINEX 2: arcs of order 5") << SyntheticRinex(Sky(2, 30)) << QList<int>{5} << QList<int>() << false;
    QTest::newRow("RINEX 3: orders 1 to 5 by type") << SyntheticRinex(Sky(3, 31)) << QList<int>{1, 2, 3, 4, 5}
                                                    << QList<int>() << false;
}

void TestCrinex::restoresRinex()
{
    QFETCH(QByteArray, rinex);
    QFETCH(QList<int>, orders);
    QFETCH(QList<int>, restarts);
    QFETCH(bool, crlf);
    // What the row leaves out, such as the order of the clock's arc, stays at the encoder's
    // default.
    CrinexEncoderOptions options;
    options.orders.assign(orders.begin(), orders.end());
    options.restartAt.insert(restarts.begin(), restarts.end());
    options.crlf = crlf;
    const QByteArray crinex = EncodeCrinex(rinex, options);

    CrinexResult result;
    const QByteArray decoded = Decode(crinex, &result);
    // Checked before the text, so that a refused input is reported with the decoder's reason and
    // not as a difference in the output.
    QVERIFY2(result.ok(), qPrintable(result.reason));
    QVERIFY2(decoded == rinex, FirstDifference(decoded, rinex).constData());
    // The expected text has bare LFs in the CRLF rows too, so each CR must be absent from the
    // count as well as from the output.
    QCOMPARE(result.bytesWritten, rinex.size());
}

// Hand-written Compact RINEX, independent of the test encoder: text
// differences of the epoch line, arcs, the clock, the flags of a missing
// value (cleared in CRINEX 1, written in CRINEX 3), an empty first field.
void TestCrinex::readsWhatCrx2rnxWrites_data()
{
    QTest::addColumn<QByteArray>("crinex");
    QTest::addColumn<QByteArray>("rinex");

    const QByteArray header2 = HeaderLine("     2.11           OBSERVATION DATA    G (GPS)", "RINEX VERSION / TYPE")
        + HeaderLine("     3    L1    C1    S1", "# / TYPES OF OBSERV") + HeaderLine("", "END OF HEADER");
    // Header lines keep no trailing blanks.
    QByteArray header2Padded = header2;
    // Only the compressed side gets these three blanks; the expected text uses header2 without
    // them.
    header2Padded.replace("RINEX VERSION / TYPE\n", "RINEX VERSION / TYPE   \n");
    QTest::newRow("CRINEX 1")
        << "1.0                 COMPACT RINEX FORMAT                    CRINEX VERS   / TYPE\n"
           "RNX2CRX ver.4.1.0                       01-Jan-24 00:00     CRINEX PROG / DATE\n"
               + header2Padded
               + "&24  1  1  0  0  0.0000000  0  2G01G02\n"
                 "\n"
                 "3&100000000 3&-123 3&0  1 6\n"
                 "3&5 3&20000000000 3&45250 46 6\n"
               + QByteArray(16, ' ') + "3" + QByteArray(14, ' ') + "1   &&&\n"
               + "1&7\n"
                 "1000 -1   &\n"
        << header2 + " 24  1  1  0  0  0.0000000  0  2G01G02\n"
                     "    100000.000 1         -.123 6          .000\n"
                     "          .00546  20000000.000 6        45.250\n"
                     " 24  1  1  0  0 30.0000000  0  1G01" + QByteArray(33, ' ') + "  .000000007\n"
                     "    100001.000           -.124 6\n";

    // G has two types and E one, so the two satellites' lines hold different numbers of values.
    const QByteArray header3 = HeaderLine("     3.04           OBSERVATION DATA    M", "RINEX VERSION / TYPE")
        + HeaderLine("G    2 C1C L1C", "SYS / # / OBS TYPES") + HeaderLine("E    1 C1C", "SYS / # / OBS TYPES")
        + HeaderLine("", "END OF HEADER");
    // G01's line opens with a blank because its first value is empty; 3&120000000000 is then L1C,
    // and 08 its flags. In the second epoch 40 takes that to 120000000.040, and 07 lands on the
    // empty C1C while L1C keeps 08. The clock goes from -5 to -8 by the difference -3, and E11
    // from 23000000.000 to 22999999.999 by -1. Lines end in CR LF here, but not in the text
    // expected.
    QTest::newRow("CRINEX 3")
        << "3.0                 COMPACT RINEX FORMAT                    CRINEX VERS   / TYPE\r\n"
           "RNX2CRX ver.4.1.0                       01-Jan-24 00:00     CRINEX PROG / DATE\r\n"
               + QByteArray(header3).replace("\n", "\r\n")
               + "> 2024 01 01 00 00  0.0000000  0  2" + QByteArray(6, ' ') + "G01E11\r\n"
               + "2&-5\r\n"
                 " 3&120000000000 &&08\r\n"
                 "3&23000000000 &&\r\n"
               + QByteArray(19, ' ') + "3\r\n"
               + "-3\r\n"
                 " 40 07\r\n"
                 "-1\r\n"
        << header3 + "> 2024 01 01 00 00  0.0000000  0  2" + QByteArray(7, ' ') + "-.000000000005\n"
               + "G01" + QByteArray(17, ' ') + "120000000.00008\n"
               + "E11  23000000.000\n"
               + "> 2024 01 01 00 00 30.0000000  0  2" + QByteArray(7, ' ') + "-.000000000008\n"
               // CRINEX 3 writes the flags a blank value carries.
               + "G01" + QByteArray(14, ' ') + "07 120000000.04008\n"
               + "E11  22999999.999\n";

    // Old DOS archives end the file with an end-of-file byte.
    QTest::newRow("a DOS end-of-file byte after the last line") << EncodeCrinex(Rinex2Flags()) + '\x1a' << Rinex2Flags();
    // The end-of-file byte comes after a CR LF here; the expected text has neither it nor the CRs.
    QTest::newRow("CRLF and the end-of-file byte") << EncodeCrinex(Rinex3Systems(), [] {
        CrinexEncoderOptions crlf;
        crlf.crlf = true;
        return crlf;
    }()) + '\x1a' << Rinex3Systems();
}

void TestCrinex::readsWhatCrx2rnxWrites()
{
    QFETCH(QByteArray, crinex);
    QFETCH(QByteArray, rinex);
    CrinexResult result;
    const QByteArray decoded = Decode(crinex, &result);
    // The status comes first, so a refusal shows its reason.
    QVERIFY2(result.ok(), qPrintable(result.reason));
    QVERIFY2(decoded == rinex, FirstDifference(decoded, rinex).constData());
}

void TestCrinex::damagedInputFails_data()
{
    QTest::addColumn<QByteArray>("crinex");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("reason");

    // Most rows change a single place in this text, so that the failure and its line number can
    // only come from that change.
    const QByteArray good = EncodeCrinex(Rinex2Flags());
    const QList<QByteArray> lines = Lines(good);
    // From here the first epoch takes its epoch line at body, its clock line at body + 1 and its
    // satellites from body + 2 on. These indexes count from 0, hence the one more in each reason.
    const int body = BodyStart(lines);
    const int damaged = int(CrinexStatus::Damaged);
    // Works on a copy of the lines, so the rows do not affect one another.
    auto withLine = [&](int index, const QByteArray &text) {
        QList<QByteArray> changed = lines;
        changed[index] = text;
        return Joined(changed);
    };
    // The line numbers in the reasons count from 1.
    QTest::newRow("cut within an epoch") << Joined(lines.mid(0, lines.size() - 2)) << damaged
                                         << u"arquivo CRINEX truncado (linha %1)"_s.arg(lines.size() - 2);
    // Takes the LF and two characters before it. The rest could pass for a shorter line, so a last
    // line without its LF has to count as cut short.
    QTest::newRow("last line cut short") << good.left(good.size() - 3) << damaged
                                         << u"arquivo CRINEX truncado (linha %1)"_s.arg(lines.size());
    QTest::newRow("garbage in a value") << withLine(body + 3, "3&12x4 3&1") << damaged
                                        << u"arquivo CRINEX danificado (linha %1)"_s.arg(body + 4);
    // A plain number is a difference, and in the first epoch there is no value yet to add it to.
    QTest::newRow("a difference with no arc") << withLine(body + 2, "2170065631 3&1") << damaged
                                              << u"arquivo CRINEX danificado (linha %1)"_s.arg(body + 3);
    QTest::newRow("order of two digits") << withLine(body + 2, "12&5") << damaged
                                         << u"arquivo CRINEX danificado (linha %1)"_s.arg(body + 3);
    // The & at the start marks an epoch line written in full. With a blank there it is a
    // difference, and no earlier line exists to apply it to.
    QTest::newRow("first epoch is a difference") << withLine(body, ' ' + lines[body].mid(1)) << damaged
                                                 << u"arquivo CRINEX danificado (linha %1)"_s.arg(body + 1);
    // Five values have ten flag characters between them, and this line gives eleven.
    QTest::newRow("flags past the values") << withLine(body + 2, "3&1 3&2 3&3 3&4 3&5 12345678901") << damaged
                                           << u"arquivo CRINEX danificado (linha %1)"_s.arg(body + 3);
    QTest::newRow("text after the clock") << withLine(body + 1, "3&12 x") << damaged
                                          << u"arquivo CRINEX danificado (linha %1)"_s.arg(body + 2);
    // The second file's first line stands where an epoch line is expected, one past the last line
    // of the first file.
    QTest::newRow("two files end to end") << good + good << damaged
                                          << u"arquivo CRINEX danificado (linha %1)"_s.arg(lines.size() + 1);
    QTest::newRow("CRINEX 2.0") << QByteArray(good).replace("1.0                 COMPACT", "2.0                 COMPACT")
                                << damaged << u"versão de CRINEX não suportada (2.0)"_s;
    QTest::newRow("RINEX 3 in CRINEX 1")
        << QByteArray(good).replace("     2.11           OBSERVATION", "     3.04           OBSERVATION") << damaged
        << u"RINEX 3.04 não cabe em CRINEX 1.0 (linha 3)"_s;
    QTest::newRow("no program line") << withLine(1, "nothing") << damaged << u"cabeçalho CRINEX inválido (linha 2)"_s;
    // Keeps everything before the END OF HEADER line, so the number reported is that of the last
    // line present.
    QTest::newRow("header never ends") << Joined(lines.mid(0, body - 1)) << damaged
                                       << u"arquivo CRINEX truncado (linha %1)"_s.arg(body - 1);
    // The line has more than five million digits and gets a message of its own. The row shows that
    // a length limit exists below that, not where it lies.
    QTest::newRow("a line of 5 MB") << withLine(body + 2, QByteArray(5 << 20, '1')) << damaged
                                    << u"arquivo CRINEX danificado (linha %1 longa demais)"_s.arg(body + 3);
    // A NUL is no RINEX text: it is refused, never copied into the RINEX.
    QTest::newRow("a NUL in a satellite line") << withLine(body + 2, lines[body + 2] + QByteArray(1, '\0') + "5") << damaged
                                               << u"arquivo CRINEX danificado (linha %1)"_s.arg(body + 3);
    const QByteArray events = EncodeCrinex(Rinex2Events());
    // An event's records stand in the compressed text as they are, so this one is found by its
    // full text. The LF that HeaderLine adds is taken off because Lines has none, and 1 is added
    // to count from 1.
    const int commentLine = int(Lines(events).indexOf(HeaderLine("ANTENNA RAISED", "COMMENT").chopped(1))) + 1;
    QTest::newRow("a NUL in an event's record")
        << QByteArray(events).replace("ANTENNA RAISED", QByteArray("ANTENNA\0RAISED", 14)) << damaged
        << u"arquivo CRINEX danificado (linha %1)"_s.arg(commentLine);
    // The byte ends the text only after the last line; here it stands in place of the first
    // epoch's clock line.
    QTest::newRow("an end-of-file byte before the end") << withLine(body + 1, "\x1a") << damaged
                                                        << u"arquivo CRINEX danificado (linha %1)"_s.arg(body + 2);
    // Input that is not Compact RINEX at all has a status of its own, so a caller can tell it from
    // a damaged file. Empty input counts as this too.
    QTest::newRow("plain RINEX") << Rinex2Flags() << int(CrinexStatus::NotCrinex) << u"não é um arquivo CRINEX"_s;
    QTest::newRow("empty") << QByteArray() << int(CrinexStatus::NotCrinex) << u"não é um arquivo CRINEX"_s;

    // A value past what F14.3 holds, in the last field of its line: written,
    // it ran past the end of the line's buffer.
    QByteArray wide = EncodeCrinex(Rinex3Header({{'G', {"C1C"}}}) + Rinex3Epoch("2024 01 01 00 00  0.0000000", 0, 1)
                                   + Rinex3Record("G01", {Field("1.000")}));
    // The text has a single value, on its last line, so the replacement changes only that and the
    // line count gives the number in the reason.
    QTest::newRow("value wider than its field") << QByteArray(wide).replace("3&1000", "1&-99999999999999999") << damaged
                                                << u"arquivo CRINEX danificado (linha %1)"_s.arg(Lines(wide).size());
    // Written as 9999999999.999, which fills the 14 columns; one more would need a fifteenth.
    QTest::newRow("largest value that fits") << QByteArray(wide).replace("3&1000", "1&9999999999999")
                                             << int(CrinexStatus::Ok) << QString();

    // Sums that grow past what a 14.3 field holds are refused where they
    // leave it, long before they could leave int64.
    QByteArray overflow = EncodeCrinex(Rinex3Header({{'G', {"C1C"}}}) + Rinex3Epoch("2024 01 01 00 00  0.0000000", 0, 1)
                                       + Rinex3Record("G01", {Field("1.000")}));
    // The first value is already far past the field's limit, so the reason names its line, the
    // last one of the unextended text.
    overflow.replace("3&1000", "1&900000000000000000");
    // Each turn adds an epoch line that changes one digit of the seconds, an empty clock line and
    // another difference. Added up, the thirteen numbers would come to 1.17e19, beyond the 9.22e18
    // that int64 holds.
    for (int i = 0; i < 12; ++i)
        overflow += QByteArray(19, ' ') + QByteArray::number(i % 10) + "\n\n900000000000000000\n";
    QTest::newRow("sums past the field") << overflow << damaged
                                         << u"arquivo CRINEX danificado (linha %1)"_s.arg(Lines(wide).size());

    // 101 satellites of 999 types each: more arcs than a receiver has.
    QByteArray many = EncodeCrinex(Rinex3Header({{'G', QList<QByteArray>(999, "C1C")}, {'E', QList<QByteArray>(999, "C1C")}}));
    QByteArray ids;
    // An id has two digits, so 101 satellites need two systems. They make 101 times 999, or
    // 100899, arcs. The reason names the last line, so the first hundred satellites, with 99900,
    // have to pass.
    for (const QByteArray &id : Satellites("G", 1, 99) + Satellites("E", 1, 2))
        ids += id;
    many += "> 2024 01 01 00 00  0.0000000  0101      " + ids + "\n\n" + QByteArray(101, '\n');
    QTest::newRow("more arcs than a receiver has") << many << damaged
                                                   << u"arquivo CRINEX danificado (linha %1)"_s.arg(Lines(many).size());

    // The header lists types for G only, so nothing tells how many values J01 has.
    QByteArray unknownSystem = EncodeCrinex(Rinex3Header({{'G', {"C1C"}}}) + Rinex3Epoch("2024 01 01 00 00  0.0000000", 0, 1)
                                            + Rinex3Record("J01", {Field("1.000")}));
    QTest::newRow("system with no types") << unknownSystem << damaged
                                          << u"arquivo CRINEX danificado (linha %1)"_s.arg(Lines(unknownSystem).size());
}

void TestCrinex::damagedInputFails()
{
    QFETCH(QByteArray, crinex);
    QFETCH(int, status);
    QFETCH(QString, reason);
    CrinexResult result;
    // The returned text is ignored: what was written before the failure is not part of what this
    // test checks.
    Decode(crinex, &result);
    QCOMPARE(int(result.status), status);
    // Compared in full, so a change to a message's wording or to its line number fails here.
    QCOMPARE(result.reason, reason);
}

// Lines that straddle reads, a CR and its LF in two reads, one byte at a
// time: the same text.
void TestCrinex::outputDoesNotDependOnHowInputArrives()
{
    CrinexEncoderOptions options;
    // With CR LF endings and reads of one byte, each CR arrives in a different read from its LF.
    options.crlf = true;
    const QByteArray rinex = SyntheticRinex(Sky(3, 50, 60));
    const QByteArray crinex = EncodeCrinex(rinex, options);
    // The last size offers the whole text at once, as far as the decoder's own buffer takes it.
    for (const qint64 chunk : {qint64(1), qint64(3), qint64(4093), crinex.size()}) {
        ChunkSource source(crinex, chunk);
        MemorySink sink;
        const CrinexResult result = CrinexDecoder::decode(source, sink);
        QVERIFY2(result.ok(), qPrintable(result.reason));
        // There are no data rows here, so the chunk size is put in front of the difference.
        QVERIFY2(sink.bytes == rinex, QByteArray(QByteArray::number(chunk) + ": " + FirstDifference(sink.bytes, rinex)).constData());
    }
}

// Files drawn at random, compressed with random arc orders, epochs
// written afresh at random and CR LF now and then, come back unchanged.
void TestCrinex::roundTripCampaign()
{
    int versions[3] = {0, 0, 0};
    for (unsigned seed = 1; seed <= 300; ++seed) {
        const QByteArray rinex = CampaignRinex(seed);
        // A generator apart from the one in CampaignRinex, so a change to the options drawn here
        // leaves the RINEX texts as they were.
        std::mt19937 random(seed * 7919);
        CrinexEncoderOptions options;
        // Orders from 0 to 5, 0 to 3 and 0 to 8. Order 0 is among them, as it is for the clock
        // below.
        options.orders = {int(random() % 6), int(random() % 4), int(random() % 9)};
        options.clockOrder = int(random() % 4);
        // CampaignRinex writes at most 30 epochs, so each one it can write has a one in eight
        // chance of a fresh start.
        for (int e = 0; e < 30; ++e) {
            if (random() % 8 == 0)
                options.restartAt.insert(e);
        }
        options.crlf = random() % 4 == 0;
        const QByteArray crinex = EncodeCrinex(rinex, options);
        CrinexResult result;
        const QByteArray decoded = Decode(crinex, &result);
        QVERIFY2(result.ok(), qPrintable(u"seed %1: %2"_s.arg(seed).arg(result.reason)));
        QVERIFY2(decoded == rinex, QByteArray("seed " + QByteArray::number(seed) + ": " + FirstDifference(decoded, rinex)).constData());
        // Told from the first bytes of the text; what is neither 2.11 nor 3.04 is counted as 4.00.
        ++versions[rinex.startsWith("     2.11") ? 0 : rinex.startsWith("     3.04") ? 1 : 2];
    }
    // Guards the campaign itself: if a change to the seeds or to how they choose a version left
    // one of the three nearly untried, the rest would still pass. At present each is drawn a
    // hundred times.
    QVERIFY(versions[0] > 50 && versions[1] > 50 && versions[2] > 50);
}

void TestCrinex::readAndWriteFailuresAreTold()
{
    const QByteArray crinex = EncodeCrinex(Rinex2Flags());
    {
        // The source fails once 300 bytes are out, before the end of the text. This must be told
        // as a failed read and not as a file cut short.
        ChunkSource source(crinex, 100, 300);
        MemorySink sink;
        QCOMPARE(CrinexDecoder::decode(source, sink).status, CrinexStatus::ReadFailed);
    }
    {
        ChunkSource source(crinex, 100);
        // Fifty bytes are fewer than the first RINEX header line has, so no whole line fits and
        // the first one written is refused.
        MemorySink sink(50);
        QCOMPARE(CrinexDecoder::decode(source, sink).status, CrinexStatus::WriteFailed);
    }
}

void TestCrinex::recognisesTheHeader_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // The number of a supported version, -1 for Compact RINEX of another version, and 0 for
    // anything else.
    QTest::addColumn<int>("version");
    QTest::newRow("1.0") << QByteArray("1.0                 COMPACT RINEX FORMAT                    CRINEX VERS   / TYPE\n")
                         << 1;
    // The label is cut and no line end has come yet, so the version must be recognised from the
    // beginning of a file alone.
    QTest::newRow("3.0, no LF yet") << QByteArray("3.0                 COMPACT RINEX FORMAT                    CRINEX VERS") << 3;
    QTest::newRow("2.0") << QByteArray("2.0                 COMPACT RINEX FORMAT                    CRINEX VERS   / TYPE\n")
                         << -1;
    QTest::newRow("RINEX") << QByteArray("     3.04           OBSERVATION DATA    M                   RINEX VERSION / TYPE\n")
                           << 0;
    // Only the first line counts, even when a valid header line comes right after it.
    QTest::newRow("words on the second line")
        << QByteArray("x\n1.0                 COMPACT RINEX FORMAT                    CRINEX VERS   / TYPE\n") << 0;
}

void TestCrinex::recognisesTheHeader()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, version);
    QCOMPARE(CrinexDecoder::versionOf(bytes), version);
}

// These tests need no windows, so the main function made here starts without the GUI. The include
// after it brings in the code moc makes for the Q_OBJECT class declared in this source.
QTEST_GUILESS_MAIN(TestCrinex)
#include "tst_crinex.moc"
