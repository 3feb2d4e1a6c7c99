/*
 * Checks that archives, compressed files and Compact RINEX unpack layer by layer down to plain
 * text, beside the archive or in memory. Helpers build the input bytes with libarchive and the
 * synthetic RINEX writer, so a test knows the exact output it must find. The usual path is a row
 * of bytes written to a temporary folder, one unpacking call, then a comparison of status, reason,
 * written paths and the folder's whole listing. That listing is what shows a leftover temporary or
 * half-written file. The on-disk and in-memory tests share their rows, which keeps the two ways in
 * step.
 */
#include "core/platform/Platform.h"
#include "core/unpack/UnpackFile.h"

#include "CrinexTestEncoder.h"
#include "RinexTestWriter.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTest>

#include <archive.h>
#include <archive_entry.h>

#include <functional>
#include <thread>
#include <tuple>

using namespace Qt::StringLiterals;

namespace {

// One entry for Write(). A non-empty linkTarget makes it a symbolic link and no size is then set
// for it, so data has to stay empty for a link.
struct Member {
    QByteArray name;
    QByteArray data;
    QByteArray linkTarget;   // a symbolic link when set
};

// libarchive writes what the tests unpack.
QByteArray Write(const std::function<void(archive *)> &setUp, const QList<Member> &members)
{
    // The memory writer cannot grow its buffer, so the room is reserved up front: 64 KiB, plus
    // twice the data and 1 KiB for each member. One member of 3 MiB gives 65536 + 6291456 + 1024 =
    // 6358016 bytes. The doubling leaves space for data that does not compress and for names and
    // headers.
    qsizetype capacity = 1 << 16;
    for (const Member &m : members)
        capacity += m.data.size() * 2 + 1024;
    QByteArray out(capacity, Qt::Uninitialized);
    size_t used = 0;
    // The order matters to libarchive: format and filters are set through setUp before the archive
    // is opened. From the opening on it holds pointers to out's bytes and to used, so out must not
    // be resized or reallocated until the archive is freed.
    archive *a = archive_write_new();
    setUp(a);
    if (archive_write_open_memory(a, out.data(), size_t(out.size()), &used) != ARCHIVE_OK)
        qFatal("archive_write_open_memory: %s", archive_error_string(a));
    for (const Member &m : members) {
        archive_entry *entry = archive_entry_new();
        archive_entry_set_pathname(entry, m.name.constData());
        if (m.linkTarget.isEmpty()) {
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_size(entry, m.data.size());
        } else {
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_symlink(entry, m.linkTarget.constData());
        }
        archive_entry_set_perm(entry, 0644);
        // Failures end the program with qFatal, because QVERIFY returns without a value and so
        // cannot be used in a function that returns a QByteArray.
        if (archive_write_header(a, entry) != ARCHIVE_OK)
            qFatal("archive_write_header: %s", archive_error_string(a));
        if (!m.data.isEmpty() && archive_write_data(a, m.data.constData(), size_t(m.data.size())) != m.data.size())
            qFatal("archive_write_data: %s", archive_error_string(a));
        archive_entry_free(entry);
    }
    // Closing writes what ends the format, such as a zip's central directory or a gzip trailer.
    // The value of used is final after that, which is why the truncation comes last.
    archive_write_close(a);
    archive_write_free(a);
    out.truncate(qsizetype(used));
    return out;
}

QByteArray Zip(const QList<Member> &members)
{
    return Write([](archive *a) { archive_write_set_format_zip(a); }, members);
}

// The raw format adds no container of its own, so the result is just the compressed stream of the
// single member. The name "data" serves to fill the entry. Empty data still gives a valid stream,
// which the "empty .gz" row relies on.
QByteArray Gzip(const QByteArray &data)
{
    return Write([](archive *a) {
        archive_write_add_filter_gzip(a);
        archive_write_set_format_raw(a);
    }, {{"data", data, {}}});
}

QByteArray Compress(const QByteArray &data)
{
    return Write([](archive *a) {
        archive_write_add_filter_compress(a);
        archive_write_set_format_raw(a);
    }, {{"data", data, {}}});
}

QByteArray Bzip2(const QByteArray &data)
{
    return Write([](archive *a) {
        archive_write_add_filter_bzip2(a);
        archive_write_set_format_raw(a);
    }, {{"data", data, {}}});
}

// The same options give the text both to EncodeCrinex() and to the expected contents, so a row
// compares the decoded file with the very text that was packed.
QByteArray Rinex2()
{
    rinex::SkyOptions sky;
    sky.version = 2;
    sky.epochs = 20;
    sky.clockRate = 0.5;
    return rinex::SyntheticRinex(sky);
}

QByteArray Rinex3()
{
    rinex::SkyOptions sky;
    sky.epochs = 20;
    sky.seed = 3;
    return rinex::SyntheticRinex(sky);
}

// A RINEX file that is neither compressed nor Compact RINEX. As a zip member it is written and
// goes no further; given alone it is the NotAnArchive case.
const QByteArray Navigation = "     2.11           N: GPS NAV DATA                         RINEX VERSION / TYPE\n"
                              "                                                            END OF HEADER\n"
                              " 1 24  1  1  0  0  0.0-2.123456789012D-04-1.000000000000D-11 0.000000000000D+00\n";
const QByteArray Orbits = "#dP2024  1  1  0  0  0.00000000      96 ORBIT IGS20 HLM  IGS\n"
                          "*  2024  1  1  0  0  0.00000000\n"
                          "PG01  13521.881672  23124.529067  -1449.567555     12.345678\n"
                          "EOF\n";

// True when the file opened and took every byte. An existing file is truncated first, which the
// tests use to put damaged or newer bytes in place of old ones. The file closes on return, so the
// next call sees the full content.
bool WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A missing file gives a marker and not empty bytes. Otherwise a row that expects an empty file,
// such as "empty .gz", would pass even if nothing had been written.
QByteArray ReadFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Hidden and system entries are listed too, so a temporary file with a leading dot cannot go
// unnoticed. The order is by name with case respected, the same as Sorted() gives.
QStringList FolderEntries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

QStringList Paths(const QString &folder, const QStringList &names)
{
    QStringList paths;
    for (const QString &name : names)
        paths << folder + u'/' + name;
    return paths;
}

// The listing a folder should have after unpacking: the written names plus the archive's own, in
// the order of FolderEntries(). The list is taken by value, so the caller keeps its order of
// writing.
QStringList Sorted(QStringList names, const QString &plus)
{
    names << plus;
    names.sort();
    return names;
}

// XOR with a mask that is not zero changes the byte whatever its value, so the damage is certain.
// Position size() - 6 of a gzip stream is the third byte of its CRC32, since the last eight bytes
// are the CRC and then the length, four each. The position must lie inside the bytes.
QByteArray Flip(QByteArray bytes, qsizetype at)
{
    bytes[at] = char(bytes[at] ^ 0x5a);
    return bytes;
}

} // namespace

// Qt Test runs the private slots as test functions and calls the slot with the same name plus
// _data first to fill the rows. The declaration therefore also decides what runs.
class TestUnpack : public QObject {
    Q_OBJECT

private slots:
    void unpacksDownToRinex_data();
    void unpacksDownToRinex();
    void failuresLeaveTheArchiveAlone_data();
    void failuresLeaveTheArchiveAlone();
    void zipMembersStayInTheFolder();
    void earlierOutputStaysUntilANewOneIsWhole();
    void boundStopsWhatExpandsWithoutEnd_data();
    void boundStopsWhatExpandsWithoutEnd();
    void zipReplacesOnlyItsOwnFiles();
    void membersTheSystemCannotName();
    void bombsAreBoundedByTheArchivesSize();
    void unpacksInParallel();
    void missingFileIsAnInputError();
    void roomKeptFreeFollowsTheWork_data();
    void roomKeptFreeFollowsTheWork();
    void looksPacked_data();
    void looksPacked();
    void damagedRinexIsNotUnpacked_data();
    void damagedRinexIsNotUnpacked();
    // The rows of the on-disk test are used again, so a new format added there is checked in
    // memory as well. The test fetches just the columns it needs.
    void inMemoryGivesTheLastLayer_data() { unpacksDownToRinex_data(); }
    void inMemoryGivesTheLastLayer();
    void inMemoryFailsAsBesideIt_data() { failuresLeaveTheArchiveAlone_data(); }
    void inMemoryFailsAsBesideIt();
};

// The columns written and contents run in parallel: contents[i] is the text of written[i]. Their
// order is the order in which UnpackFile() writes, outer layer first, so the last entry is the
// innermost result.
void TestUnpack::unpacksDownToRinex_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("written");
    QTest::addColumn<QList<QByteArray>>("contents");

    const QByteArray rinex2 = Rinex2(), crinex1 = EncodeCrinex(rinex2);
    const QByteArray rinex3 = Rinex3(), crinex3 = EncodeCrinex(rinex3);
    // The three members come out first, in the order of the zip, and the RINEX decoded from the
    // .21d follows them. The two navigation members need no further step.
    QTest::newRow("RBMC daily zip")
        << u"ssss0011.zip"_s << Zip({{"ssss0011.21d", crinex1, {}}, {"ssss0011.21n", Navigation, {}}, {"ssss0011.21g", Navigation, {}}})
        << QStringList{u"ssss0011.21d"_s, u"ssss0011.21n"_s, u"ssss0011.21g"_s, u"ssss0011.21o"_s}
        << QList<QByteArray>{crinex1, Navigation, Navigation, rinex2};
    // The new extension keeps the case of the old one: 21D becomes 21O, as CRX becomes RNX further
    // down, while 21d gives 21o.
    QTest::newRow("zip in upper case") << u"SSSS0011.ZIP"_s << Zip({{"SSSS0011.21D", crinex1, {}}})
                                       << QStringList{u"SSSS0011.21D"_s, u"SSSS0011.21O"_s}
                                       << QList<QByteArray>{crinex1, rinex2};
    QTest::newRow(".crx.gz") << u"SSSS00BRA_R_20240010000_01D_15S_MO.crx.gz"_s << Gzip(crinex3)
                             << QStringList{u"SSSS00BRA_R_20240010000_01D_15S_MO.crx"_s, u"SSSS00BRA_R_20240010000_01D_15S_MO.rnx"_s}
                             << QList<QByteArray>{crinex3, rinex3};
    QTest::newRow(".CRX.GZ") << u"X.CRX.GZ"_s << Gzip(crinex3) << QStringList{u"X.CRX"_s, u"X.RNX"_s}
                             << QList<QByteArray>{crinex3, rinex3};
    // Some archives serve bzip2.
    QTest::newRow(".crx.bz2") << u"SSSS00BRA_R_20240010000_01D_15S_MO.crx.bz2"_s << Bzip2(crinex3)
                              << QStringList{u"SSSS00BRA_R_20240010000_01D_15S_MO.crx"_s,
                                             u"SSSS00BRA_R_20240010000_01D_15S_MO.rnx"_s}
                              << QList<QByteArray>{crinex3, rinex3};
    QTest::newRow(".rnx.BZ2") << u"X.rnx.BZ2"_s << Bzip2(rinex3) << QStringList{u"X.rnx"_s} << QList<QByteArray>{rinex3};
    QTest::newRow(".crx") << u"x.crx"_s << crinex3 << QStringList{u"x.rnx"_s} << QList<QByteArray>{rinex3};
    QTest::newRow(".21D.Z") << u"ssss0011.21D.Z"_s << Compress(crinex1) << QStringList{u"ssss0011.21D"_s, u"ssss0011.21O"_s}
                            << QList<QByteArray>{crinex1, rinex2};
    QTest::newRow(".sp3.Z") << u"igs22345.sp3.Z"_s << Compress(Orbits) << QStringList{u"igs22345.sp3"_s}
                            << QList<QByteArray>{Orbits};
    QTest::newRow(".SP3.Z") << u"IGS0OPSFIN_20240010000_01D_15M_ORB.SP3.Z"_s << Compress(Orbits)
                            << QStringList{u"IGS0OPSFIN_20240010000_01D_15M_ORB.SP3"_s} << QList<QByteArray>{Orbits};
    QTest::newRow(".sp3.gz") << u"igs22345.sp3.gz"_s << Gzip(Orbits) << QStringList{u"igs22345.sp3"_s}
                             << QList<QByteArray>{Orbits};
    // The first bytes decide the method, not the suffix: gzip data under a .Z name must unpack,
    // and the suffix is still taken off for the output name.
    QTest::newRow("gzip data named .Z") << u"igs22345.sp3.Z"_s << Gzip(Orbits) << QStringList{u"igs22345.sp3"_s}
                                        << QList<QByteArray>{Orbits};
    // With no known extension to replace, .rnx is added to the whole name, so dados.txt gives
    // dados.txt.rnx.
    QTest::newRow("Compact RINEX by its header") << u"dados.txt"_s << crinex3 << QStringList{u"dados.txt.rnx"_s}
                                                 << QList<QByteArray>{rinex3};
    // A gzip file may hold several streams in a row. Here the first has 40 bytes of the text and
    // the second the rest, and the output must be both joined. The 512 zero bytes after them count
    // as padding, unlike the "garbage" of a failing row below.
    QTest::newRow("gzip members one after the other, zeros after")
        << u"igs22345.sp3.gz"_s << Gzip(Orbits.left(40)) + Gzip(Orbits.mid(40)) + QByteArray(512, '\0')
        << QStringList{u"igs22345.sp3"_s} << QList<QByteArray>{Orbits};
    QTest::newRow("empty .gz") << u"nada.sp3.gz"_s << Gzip({}) << QStringList{u"nada.sp3"_s} << QList<QByteArray>{{}};
}

void TestUnpack::unpacksDownToRinex()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, written);
    QFETCH(QList<QByteArray>, contents);
    QTemporaryDir folder;
    const QString path = folder.filePath(name);
    QVERIFY(WriteFile(path, bytes));

    const UnpackResult result = UnpackFile(path);
    QVERIFY2(result.ok(), qPrintable(result.reason));
    QVERIFY(result.reason.isEmpty());
    // The paths are compared in order, not as a set, so this also fixes the sequence of the
    // layers.
    QCOMPARE(result.written, Paths(folder.path(), written));
    for (qsizetype i = 0; i < written.size(); ++i)
        QVERIFY2(ReadFile(result.written[i]) == contents[i], qPrintable(written[i]));
    QCOMPARE(ReadFile(path), bytes);
    QCOMPARE(FolderEntries(folder.path()), Sorted(written, name));
}

// What UnpackFile() writes last, UnpackInMemory() gives, writing nothing;
// a zip is refused.
void TestUnpack::inMemoryGivesTheLastLayer()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QList<QByteArray>, contents);
    QTemporaryDir folder;
    const QString path = folder.filePath(name);
    QVERIFY(WriteFile(path, bytes));
    // The text starts with something in it, so the test notices a call that leaves the old value
    // when it refuses a zip, or that appends to it.
    QByteArray text = "left over";
    const UnpackResult result = UnpackInMemory(path, &text);
    QCOMPARE(FolderEntries(folder.path()), QStringList{name});
    // The comparison ignores case because one of the shared rows is named SSSS0011.ZIP.
    if (name.endsWith(u".zip"_s, Qt::CaseInsensitive)) {
        QCOMPARE(result.status, UnpackStatus::NotAnArchive);
        QVERIFY(text.isEmpty());
        return;
    }
    QVERIFY2(result.ok(), qPrintable(result.reason));
    QVERIFY(text == contents.last());
}

void TestUnpack::failuresLeaveTheArchiveAlone_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QStringList>("written");

    const QByteArray crinex1 = EncodeCrinex(Rinex2());
    const QByteArray crinex3 = EncodeCrinex(Rinex3());
    // The search goes back from 200 bytes before the end to the nearest line end, and the +1 keeps
    // that line end. The text thus stops after a whole line and is short by at least 199 bytes. No
    // line looks broken, so the decoder has to notice that data is missing.
    const QByteArray truncated1 = crinex1.left(crinex1.lastIndexOf('\n', crinex1.size() - 200) + 1);
    const int crinexLines = int(truncated1.count('\n'));
    // The navigation member comes first and is small, so half of the zip's length falls within the
    // second member. That is why the reason names ssss0011.21d. The first member is already
    // readable by then, yet the row expects nothing written.
    const QByteArray zip = Zip({{"ssss0011.21n", Navigation, {}}, {"ssss0011.21d", crinex1, {}}});
    const int damaged = int(UnpackStatus::Damaged);

    QTest::newRow("zip cut short") << u"ssss0011.zip"_s << zip.left(zip.size() / 2) << damaged
                                   << u"arquivo zip danificado (ssss0011.21d)"_s << QStringList();
    // The first member is sound; the second's data is not: neither is written.
    QTest::newRow("zip with a member's data broken") << u"ssss0011.zip"_s << Flip(zip, zip.indexOf("ssss0011.21d") + 400)
                                                     << damaged << u"arquivo zip danificado (ssss0011.21d)"_s
                                                     << QStringList();
    // Cut in its end record or central directory, every member still reads
    // whole from its local header: the zip is still not whole.
    for (const int cut : {1, 21, 22, 60, 100}) {
        // The end record of a zip without a comment is 22 bytes. Cuts of 1 and 21 leave part of it
        // and 22 takes it off exactly. Cuts of 60 and 100 reach into the central directory, which
        // has at least 46 + 12 bytes for each of the two members.
        QTest::addRow("zip without its last %d bytes", cut)
            << u"ssss0011.zip"_s << zip.left(zip.size() - cut) << damaged
            << u"arquivo zip danificado (falta o fim do diretório central)"_s << QStringList();
    }
    // Nothing in it can be read as a member, so the reason carries no member name in brackets.
    QTest::newRow("zip that is text") << u"ssss0011.zip"_s << Navigation << damaged << u"arquivo zip danificado"_s
                                      << QStringList();
    const QByteArray gz = Gzip(crinex3);
    QTest::newRow("gzip cut short") << u"x.crx.gz"_s << gz.left(gz.size() - 100) << damaged << u"arquivo gzip danificado"_s
                                    << QStringList();
    QTest::newRow("gzip with its data broken") << u"x.crx.gz"_s << Flip(gz, gz.size() / 2) << damaged
                                               << u"arquivo gzip danificado"_s << QStringList();
    // Inflating gives bytes; only the CRC tells they are not the ones packed.
    QTest::newRow("gzip with a wrong CRC") << u"x.sp3.gz"_s << Flip(Gzip(Orbits), Gzip(Orbits).size() - 6) << damaged
                                           << u"arquivo gzip danificado"_s << QStringList();
    // Bytes after a complete stream are an error unless they are padding, even though the data
    // before them is sound, and that sound data is not written either.
    QTest::newRow("gzip then garbage") << u"x.sp3.gz"_s << Gzip(Orbits) + "garbage" << damaged
                                       << u"arquivo gzip danificado"_s << QStringList();
    QTest::newRow(".gz that is text") << u"x.sp3.gz"_s << Orbits << damaged << u"arquivo gzip danificado"_s << QStringList();
    QTest::newRow(".Z that is text") << u"x.sp3.Z"_s << Orbits << damaged << u"arquivo .Z danificado"_s << QStringList();
    QTest::newRow("bzip2 with its data broken") << u"x.crx.bz2"_s << Flip(Bzip2(crinex3), Bzip2(crinex3).size() / 2)
                                                << damaged << u"arquivo bzip2 danificado"_s << QStringList();
    QTest::newRow("bzip2 cut short") << u"x.crx.bz2"_s << Bzip2(crinex3).left(Bzip2(crinex3).size() - 50) << damaged
                                     << u"arquivo bzip2 danificado"_s << QStringList();
    // The zip itself is whole: its members are what it holds.
    QTest::newRow("Compact RINEX cut short in a zip")
        << u"ssss0011.zip"_s << Zip({{"ssss0011.21d", truncated1, {}}, {"ssss0011.21n", Navigation, {}}}) << damaged
        << u"ssss0011.21d: arquivo CRINEX truncado (linha %1)"_s.arg(crinexLines)
        << QStringList{u"ssss0011.21d"_s, u"ssss0011.21n"_s};
    // Without an outer layer the reason has no file name in front, and nothing was written before
    // the failure. The same text inside a zip gives the prefix "ssss0011.21d: " and keeps the
    // members already unpacked.
    QTest::newRow("Compact RINEX cut short") << u"ssss0011.21d"_s << truncated1 << damaged
                                             << u"arquivo CRINEX truncado (linha %1)"_s.arg(crinexLines) << QStringList();
    QTest::newRow("Compact RINEX in a .gz, with garbage")
        << u"x.crx.gz"_s << Gzip(QByteArray(crinex3).replace("\n3&", "\n3&x")) << damaged
        << u"x.crx: arquivo CRINEX danificado (linha %1)"_s.arg(crinex3.left(crinex3.indexOf("\n3&")).count('\n') + 2)
        << QStringList{u"x.crx"_s};
    QTest::newRow(".crx that is not Compact RINEX") << u"x.crx"_s << Rinex3() << damaged << u"não é um arquivo CRINEX"_s
                                                    << QStringList();
    // The version alone is changed, in the header line, so the refusal comes from the version and
    // not from the data. The reason quotes the number found.
    QTest::newRow("Compact RINEX 2.0")
        << u"x.crx"_s << QByteArray(crinex3).replace("3.0                 COMPACT", "2.0                 COMPACT") << damaged
        << u"versão de CRINEX não suportada (2.0)"_s << QStringList();
    // The two ways differ on this row. UnpackFile() says there is nothing to unpack, while
    // UnpackInMemory() succeeds and gives the bytes as they are.
    QTest::newRow("navigation file") << u"ssss0011.21n"_s << Navigation << int(UnpackStatus::NotAnArchive)
                                     << u"não é um arquivo compactado nem CRINEX"_s << QStringList();
}

void TestUnpack::failuresLeaveTheArchiveAlone()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(int, status);
    QFETCH(QString, reason);
    QFETCH(QStringList, written);
    QTemporaryDir folder;
    const QString path = folder.filePath(name);
    QVERIFY(WriteFile(path, bytes));

    const UnpackResult result = UnpackFile(path);
    QCOMPARE(int(result.status), status);
    QCOMPARE(result.reason, reason);
    // A failure may still have written outer layers. The list must name those files exactly, and
    // the folder must hold them and no others.
    QCOMPARE(result.written, Paths(folder.path(), written));
    QCOMPARE(ReadFile(path), bytes);
    // No temporary file left, no half file.
    QCOMPARE(FolderEntries(folder.path()), Sorted(written, name));
}

// Names from the zip are base names in the archive's folder; hidden files,
// links and repeated names are refused, the rest written.
// The same failures in the same words, nothing written; a file with no
// layer comes back as it is.
void TestUnpack::inMemoryFailsAsBesideIt()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(int, status);
    QFETCH(QString, reason);
    if (name.endsWith(u".zip"_s))
        return;   // refused whole: inMemoryGivesTheLastLayer
    QTemporaryDir folder;
    const QString path = folder.filePath(name);
    QVERIFY(WriteFile(path, bytes));
    QByteArray text;
    const UnpackResult result = UnpackInMemory(path, &text);
    QCOMPARE(FolderEntries(folder.path()), QStringList{name});
    // A file with no layer is a success in memory, so the status column, meant for UnpackFile(),
    // is read here as a sign to expect the bytes unchanged.
    if (status == int(UnpackStatus::NotAnArchive)) {
        QVERIFY2(result.ok(), qPrintable(result.reason));
        QVERIFY(text == bytes);
        return;
    }
    QCOMPARE(int(result.status), status);
    QCOMPARE(result.reason, reason);
    QVERIFY(text.isEmpty());
}

void TestUnpack::zipMembersStayInTheFolder()
{
    QTemporaryDir root;
    // The zip lies one folder below the temporary root, so a member such as ../evil.21n that got
    // out would land in root, where the listing below would show it.
    QVERIFY(QDir(root.path()).mkdir(u"destino"_s));
    const QString folder = root.filePath(u"destino"_s);
    const QString path = folder + u"/ssss0011.zip"_s;
    // Each member is refused for its name or kind: folder parts with either slash, an absolute
    // path, a leading dot, a link, or the name of the zip being read. The backslash name is
    // reported with a forward slash. As all eight are refused, the zip counts as Damaged although
    // its structure is whole.
    QVERIFY(WriteFile(path, Zip({{"../evil.21n", Navigation, {}},
                                 {"/tmp/absolute.21n", Navigation, {}},
                                 {"sub/dir/ok.21n", Navigation, {}},
                                 {"..\\windows.21n", Navigation, {}},
                                 {".profile", "rm -rf ~\n", {}},
                                 {"link.21n", {}, "/etc/passwd"},
                                 {"other/ok.21n", Orbits, {}},
                                 {"ssss0011.zip", Orbits, {}}})));

    const UnpackResult result = UnpackFile(path);
    QCOMPARE(result.status, UnpackStatus::Damaged);
    // A name with folder parts is refused whole: cut to its base name, it
    // could replace another file of the folder.
    QCOMPARE(result.reason, u"membro do zip recusado: ../evil.21n, /tmp/absolute.21n, sub/dir/ok.21n, ../windows.21n, "
                            ".profile, link.21n, other/ok.21n, ssss0011.zip"_s);
    QVERIFY(result.written.isEmpty());
    QCOMPARE(FolderEntries(root.path()), QStringList{u"destino"_s});
    QCOMPARE(FolderEntries(folder), QStringList{u"ssss0011.zip"_s});
}

// A member may replace what an earlier unpacking of its zip wrote (named
// after the zip), never another file of the folder.
void TestUnpack::zipReplacesOnlyItsOwnFiles()
{
    QTemporaryDir folder;
    const QString path = folder.filePath(u"ssss0011.zip"_s);
    // The part before the extension, ssss0011, is the zip's own, which marks the file as one that
    // may be replaced. The other two files have different names and must keep their bytes.
    QVERIFY(WriteFile(folder.filePath(u"ssss0011.21n"_s), "earlier unpacking\n"));
    QVERIFY(WriteFile(folder.filePath(u"notes.txt"_s), "the user's notes\n"));
    QVERIFY(WriteFile(folder.filePath(u"vico2451.zip"_s), "another station\n"));
    QVERIFY(WriteFile(path, Zip({{"ssss0011.21n", Navigation, {}}, {"notes.txt", Orbits, {}}, {"vico2451.zip", Orbits, {}}})));
    const UnpackResult result = UnpackFile(path);
    QCOMPARE(result.status, UnpackStatus::Damaged);
    QCOMPARE(result.reason, u"membro do zip recusado: notes.txt, vico2451.zip"_s);
    // A refused name does not hold back the other members: this one is written although the status
    // is Damaged. Broken data differs, as there no member is written.
    QCOMPARE(ReadFile(folder.filePath(u"ssss0011.21n"_s)), Navigation);
    QCOMPARE(ReadFile(folder.filePath(u"notes.txt"_s)), QByteArray("the user's notes\n"));
    QCOMPARE(ReadFile(folder.filePath(u"vico2451.zip"_s)), QByteArray("another station\n"));
}

// Without a bound given, an archive may write some hundreds of times its
// size: a small zip of zeros that would write 2 MB for 1 MB allowed.
// Where Windows refuses a member's name ("CON.21n" is its console), the
// member is refused with the reason, never lost without a word; where names
// differ in case only ("SSSS0011.21N"), one member does not replace another.
// Elsewhere every member is written, as before.
void TestUnpack::membersTheSystemCannotName()
{
    QTemporaryDir root;
    const QString path = root.filePath(u"ssss0011.zip"_s);
    // The lower case name comes before the upper case one, so where case is not told apart the
    // first keeps its place and the later one is refused.
    QVERIFY(WriteFile(path, Zip({{"CON.21n", Navigation, {}},
                                 {"ssss0011.21n", Navigation, {}},
                                 {"SSSS0011.21N", Orbits, {}}})));
    const UnpackResult result = UnpackFile(path);
    // The expectation is worked out from the platform's own answers: an empty FileNameProblem()
    // means the name is accepted, and equal keys mean the two names are one file. The test then
    // holds on each system without naming it.
    const QString deviceName = Platform::FileNameProblem(u"CON.21n"_s);
    const bool caseFolded = Platform::FileNameKey(u"SSSS0011.21N"_s) == Platform::FileNameKey(u"ssss0011.21n"_s);
    QCOMPARE(ReadFile(root.filePath(u"ssss0011.21n"_s)), Navigation);
    if (deviceName.isEmpty() && !caseFolded) {
        QVERIFY2(result.ok(), qPrintable(result.reason));
        QCOMPARE(FolderEntries(root.path()),
                 (QStringList{u"CON.21n"_s, u"SSSS0011.21N"_s, u"ssss0011.21n"_s, u"ssss0011.zip"_s}));
        QCOMPARE(ReadFile(root.filePath(u"SSSS0011.21N"_s)), Orbits);
        return;
    }
    // The refused names are gathered in the order of the zip, since the reason is compared whole.
    // A name the system rejects is followed by " - " and the explanation, while a clash of case is
    // given by its name alone.
    QStringList refused;
    if (!deviceName.isEmpty()) {
        QVERIFY(deviceName.contains(u"nome de arquivo que o Windows não aceita"_s));
        refused << u"CON.21n - "_s + deviceName;
    }
    if (caseFolded)
        refused << u"SSSS0011.21N"_s;
    QCOMPARE(result.status, UnpackStatus::Damaged);
    QCOMPARE(result.reason, u"membro do zip recusado: "_s + refused.join(u", "_s));
}

void TestUnpack::bombsAreBoundedByTheArchivesSize()
{
    QTemporaryDir folder;
    const QString path = folder.filePath(u"ssss0011.zip"_s);
    // The zeros are 2 << 20 = 2097152 bytes and shrink to a few KB. With minimumBound at 1 << 20 =
    // 1048576, the limit reported is 1 MB, and the member is twice that.
    QVERIFY(WriteFile(path, Zip({{"ssss0011.21n", QByteArray(2 << 20, '\0'), {}}})));
    UnpackOptions options;
    options.minimumBound = 1 << 20;
    const UnpackResult result = UnpackFile(path, options);
    QCOMPARE(result.status, UnpackStatus::Damaged);
    QCOMPARE(result.reason, u"conteúdo descompactado passa do limite de 1 MB"_s);
    QCOMPARE(FolderEntries(folder.path()), QStringList{u"ssss0011.zip"_s});
}

void TestUnpack::earlierOutputStaysUntilANewOneIsWhole()
{
    QTemporaryDir folder;
    const QString path = folder.filePath(u"ssss0011.21d"_s);
    const QString output = folder.filePath(u"ssss0011.21o"_s);
    QVERIFY(WriteFile(output, "earlier RINEX\n"));
    const QByteArray rinex = Rinex2(), crinex = EncodeCrinex(rinex);

    // The first pass must fail without touching the earlier output, so the new text cannot be
    // written straight over the old file. The second pass, with the whole input, must then replace
    // it and leave nothing else in the folder.
    QVERIFY(WriteFile(path, crinex.left(crinex.size() - 10)));
    QCOMPARE(UnpackFile(path).status, UnpackStatus::Damaged);
    QCOMPARE(ReadFile(output), QByteArray("earlier RINEX\n"));

    QVERIFY(WriteFile(path, crinex));
    QVERIFY(UnpackFile(path).ok());
    QCOMPARE(ReadFile(output), rinex);
    QCOMPARE(FolderEntries(folder.path()), (QStringList{u"ssss0011.21d"_s, u"ssss0011.21o"_s}));
}

void TestUnpack::boundStopsWhatExpandsWithoutEnd_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("written");
    QTest::addColumn<QString>("reason");

    // These are 3145728 characters '0', three times the limit of 1 << 20 that the test sets. They
    // pack very small, so it is the output and not the input that goes over.
    const QByteArray zeros(3 << 20, '0');
    QTest::newRow(".gz") << u"zeros.sp3.gz"_s << Gzip(zeros) << QStringList() << u"conteúdo descompactado passa do limite de 1 MB"_s;
    QTest::newRow("zip member") << u"zeros.zip"_s << Zip({{"zeros.21n", zeros, {}}}) << QStringList()
                                << u"conteúdo descompactado passa do limite de 1 MB"_s;
    rinex::SkyOptions sky;
    sky.epochs = 2000;
    const QByteArray crinex = EncodeCrinex(rinex::SyntheticRinex(sky));
    // The row needs the Compact RINEX itself to stay under the limit. Then the gzip layer passes
    // and big.crx is written, and the limit is met when the RINEX is decoded from it. If the text
    // were larger, the failure would come one layer too early.
    QVERIFY(crinex.size() < (1 << 20));
    QTest::newRow("Compact RINEX") << u"big.crx.gz"_s << Gzip(crinex) << QStringList{u"big.crx"_s}
                                   << u"big.crx: conteúdo descompactado passa do limite de 1 MB"_s;
}

void TestUnpack::boundStopsWhatExpandsWithoutEnd()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, written);
    QFETCH(QString, reason);
    QTemporaryDir folder;
    const QString path = folder.filePath(name);
    QVERIFY(WriteFile(path, bytes));
    UnpackOptions options;
    options.maxOutputBytes = 1 << 20;

    const UnpackResult result = UnpackFile(path, options);
    QCOMPARE(result.status, UnpackStatus::Damaged);
    QCOMPARE(result.reason, reason);
    QCOMPARE(result.written, Paths(folder.path(), written));
    QCOMPARE(FolderEntries(folder.path()), Sorted(written, name));
}

// Threads of a pool unpack while downloads go on: nothing shared.
void TestUnpack::unpacksInParallel()
{
    QTemporaryDir folder;
    QList<QByteArray> rinex;
    QStringList paths;
    for (int i = 0; i < 4; ++i) {
        rinex::SkyOptions sky;
        // Each file has its own seed, 100 to 103, so a thread that got another one's data would
        // give a text that does not match.
        sky.seed = unsigned(100 + i);
        sky.epochs = 200;
        rinex << rinex::SyntheticRinex(sky);
        // QString::arg() reads up to two digits after the percent sign, so the marker is %10 and
        // the digits 010 stay: i = 2 gives s2010.crx.gz. The .rnx name below is built the same
        // way.
        paths << folder.filePath(u"s%10010.crx.gz"_s.arg(i));
        QVERIFY(WriteFile(paths.last(), Gzip(EncodeCrinex(rinex.last()))));
    }
    // The results have their full size before a thread starts, so each thread assigns to its own
    // element and nothing moves. The index is captured by value because the loop goes on changing
    // it.
    std::vector<UnpackResult> results(4);
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&, i] { results[size_t(i)] = UnpackFile(paths[i]); });
    // All threads are joined before the first check. A failed QVERIFY returns from the function,
    // and destroying a std::thread that is still joinable would end the program.
    for (std::thread &thread : threads)
        thread.join();
    for (int i = 0; i < 4; ++i) {
        QVERIFY2(results[size_t(i)].ok(), qPrintable(results[size_t(i)].reason));
        QCOMPARE(ReadFile(folder.filePath(u"s%10010.rnx"_s.arg(i))), rinex[i]);
    }
}

void TestUnpack::missingFileIsAnInputError()
{
    QTemporaryDir folder;
    // A file that cannot be read is an IoError and not Damaged, so a caller can tell it from a bad
    // archive. Just the start of the reason is compared, as the rest is left open.
    const UnpackResult result = UnpackFile(folder.filePath(u"ssss0011.zip"_s));
    QCOMPARE(result.status, UnpackStatus::IoError);
    QVERIFY2(result.reason.startsWith(u"não foi possível ler: "_s), qPrintable(result.reason));
    QVERIFY(FolderEntries(folder.path()).isEmpty());
}

// Whether a name unpacks, and the name of the last layer it gives.
void TestUnpack::looksPacked_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("packed");
    QTest::addColumn<QString>("unpacked");
    // The name of a zip does not tell what its members are called, so UnpackedName() gives the
    // zip's name back although LooksPacked() is true.
    QTest::newRow("zip: its members are known from it alone") << u"ssss0011.zip"_s << true << u"ssss0011.zip"_s;
    QTest::newRow(".YYd") << u"ssss0011.21d"_s << true << u"ssss0011.21o"_s;
    QTest::newRow(".YYD") << u"SSSS0011.21D"_s << true << u"SSSS0011.21O"_s;
    QTest::newRow(".YYd.Z") << u"ssss0011.21d.Z"_s << true << u"ssss0011.21o"_s;
    QTest::newRow(".crx") << u"SSSS00BRA_R_20240010000_01D_15S_MO.crx"_s << true
                          << u"SSSS00BRA_R_20240010000_01D_15S_MO.rnx"_s;
    QTest::newRow(".crx.gz") << u"SSSS00BRA_R_20240010000_01D_15S_MO.crx.gz"_s << true
                             << u"SSSS00BRA_R_20240010000_01D_15S_MO.rnx"_s;
    QTest::newRow(".sp3.Z") << u"igs22345.sp3.Z"_s << true << u"igs22345.sp3"_s;
    QTest::newRow(".SP3.gz") << u"COD0OPSFIN_20260070000_01D_05M_ORB.SP3.gz"_s << true
                             << u"COD0OPSFIN_20260070000_01D_05M_ORB.SP3"_s;
    QTest::newRow(".YYo") << u"ssss0011.21o"_s << false << u"ssss0011.21o"_s;
    QTest::newRow(".YYn") << u"ssss0011.21n"_s << false << u"ssss0011.21n"_s;
    QTest::newRow(".rnx") << u"SSSS00BRA_R_20240010000_01D_15S_MO.rnx"_s << false
                          << u"SSSS00BRA_R_20240010000_01D_15S_MO.rnx"_s;
    // With nothing before the suffix, taking it off would leave an empty name.
    QTest::newRow("a name that is only the suffix") << u".gz"_s << false << u".gz"_s;
}

void TestUnpack::looksPacked()
{
    QFETCH(QString, name);
    QFETCH(bool, packed);
    QFETCH(QString, unpacked);
    QCOMPARE(LooksPacked(name), packed);
    QCOMPARE(UnpackedName(name), unpacked);
}

void TestUnpack::damagedRinexIsNotUnpacked_data()
{
    QTest::addColumn<QString>("archive");
    QTest::addColumn<QByteArray>("rinex");     // what UnpackFile writes
    QTest::addColumn<QByteArray>("present");   // what lies beside the archive
    QTest::addColumn<bool>("unpacked");

    rinex::SkyOptions many;   // more than twelve satellites: continuation lines
    many.version = 2;
    many.epochs = 5;
    many.satellites = {14, 4};
    const QByteArray rinex2 = rinex::SyntheticRinex(many);
    const QByteArray rinex3 = Rinex3();
    // The label has 13 letters and the 14th character is the line end after it, so the text stops
    // right after the header. The last row expects such a file, with no epochs at all, to count as
    // whole.
    const QByteArray headerOnly3 = rinex3.left(rinex3.indexOf("END OF HEADER") + 14);
    // Starting at size() - 2 skips the line end that closes the text. For "a\nb\n" the search
    // begins at index 2 and finds index 1, and left(2) gives "a\n".
    const auto withoutLastLine = [](const QByteArray &text) { return text.left(text.lastIndexOf('\n', text.size() - 2) + 1); };
    for (const auto &[version, archive, text] :
         {std::tuple{3, u"x.crx.gz"_s, rinex3}, std::tuple{2, u"ssss0011.21d.gz"_s, rinex2}}) {
        const auto row = [&](const char *what) -> QByteArray { return "RINEX " + QByteArray::number(version) + ' ' + what; };
        QTest::newRow(row("whole").constData()) << archive << text << text << true;
        QTest::newRow(row("empty").constData()) << archive << text << QByteArray() << false;
        QTest::newRow(row("without END OF HEADER").constData()) << archive << text << text.left(text.indexOf("END OF HEADER")) << false;
        QTest::newRow(row("cut mid-line").constData()) << archive << text << text.left(text.size() - 7) << false;
        QTest::newRow(row("without its last line").constData()) << archive << text << withoutLastLine(text) << false;
        // The last line is repeated, so every line is well formed and the text has one more than
        // its epochs call for.
        QTest::newRow(row("with a line too many").constData()) << archive << text << text + text.mid(text.lastIndexOf('\n', text.size() - 2) + 1) << false;
        QTest::newRow(row("with CR LF").constData()) << archive << text << QByteArray(text).replace("\n", "\r\n") << true;
    }
    QTest::newRow("RINEX 3 header alone") << u"x.crx.gz"_s << headerOnly3 << headerOnly3 << true;
}

// What an earlier run unpacked counts only while it looks whole; a damaged
// one is unpacked again from the archive, which stays as it was.
void TestUnpack::damagedRinexIsNotUnpacked()
{
    QFETCH(QString, archive);
    QFETCH(QByteArray, rinex);
    QFETCH(QByteArray, present);
    QFETCH(bool, unpacked);
    QTemporaryDir folder;
    const QString path = folder.filePath(archive);
    // The archive has two layers, so the first run writes the Compact RINEX and then the RINEX.
    // The last written path is therefore the file that the next step replaces.
    QVERIFY(WriteFile(path, Gzip(EncodeCrinex(rinex))));
    const UnpackResult first = UnpackFile(path);
    QVERIFY2(first.ok(), qPrintable(first.reason));
    QVERIFY(LooksUnpacked(path));
    const QString written = first.written.last();
    QVERIFY(WriteFile(written, present));

    QCOMPARE(LooksUnpacked(path), unpacked);
    // The second run is made whatever LooksUnpacked() answered. It must give the archive's text
    // again, even over a file that was accepted with other line ends.
    const UnpackResult again = UnpackFile(path);
    QVERIFY2(again.ok(), qPrintable(again.reason));
    QCOMPARE(ReadFile(written), rinex);
    QVERIFY(LooksUnpacked(path));
}

// A small disk (a tmpfs of 8 MB): what fits unpacks, what does not is told
// as the disk's shortage, with the numbers, and writes nothing.
void TestUnpack::roomKeptFreeFollowsTheWork_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("unpacked");
    QTest::addColumn<qint64>("neededMegabytes");   // 0: it fits

    // A run of one letter packs to a few KB, so the archive itself takes hardly any of the 8 MB.
    // The 3 MB fit beside it and the 12 MB cannot.
    const QByteArray small(3 << 20, 'r');
    const QByteArray large(12 << 20, 'r');
    QTest::newRow("small gz fits") << u"ssss0011.21o.gz"_s << Gzip(small) << u"ssss0011.21o"_s << qint64(0);
    QTest::newRow("small zip fits") << u"ssss0011.zip"_s << Zip({{"ssss0011.21o", small, {}}}) << u"ssss0011.21o"_s
                                    << qint64(0);
    // The member's size is known before a byte is written: 12 MB and the 1 MB kept free.
    QTest::newRow("large zip") << u"ssss0021.zip"_s << Zip({{"ssss0021.21o", large, {}}}) << QString() << qint64(13);
    // The value -1 asks for a shortage with no fixed figure: the test checks just that a number of
    // MB stands in the reason.
    QTest::newRow("large gz") << u"ssss0021.21o.gz"_s << Gzip(large) << QString() << qint64(-1);
}

void TestUnpack::roomKeptFreeFollowsTheWork()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, unpacked);
    QFETCH(qint64, neededMegabytes);
    QTemporaryDir mountPoint;
    QVERIFY(mountPoint.isValid());
    // Any result but 0 skips the test, whether mount was refused or could not be started.
    if (QProcess::execute(u"mount"_s, {u"-t"_s, u"tmpfs"_s, u"-o"_s, u"size=8m"_s, u"tmpfs"_s, mountPoint.path()}) != 0)
        QSKIP("a tmpfs cannot be mounted here (needs root)");
    // The guard is made after the folder object and so runs before it is destroyed: the tmpfs is
    // unmounted first and the empty folder removed after. It also runs when a check fails and
    // returns early.
    const auto unmount = qScopeGuard([&] { QProcess::execute(u"umount"_s, {mountPoint.path()}); });
    const QString path = mountPoint.filePath(name);
    QVERIFY(WriteFile(path, bytes));
    // The free space is taken after the archive is written and before unpacking, as the reason
    // quotes the figure of that moment. The shift by 20 drops the fraction, so 7.9 MB counts as 7.
    const qint64 freeMegabytes = QStorageInfo(mountPoint.path()).bytesAvailable() >> 20;

    const UnpackResult result = UnpackFile(path);
    if (neededMegabytes == 0) {
        QVERIFY2(result.ok(), qPrintable(result.reason));
        QCOMPARE(ReadFile(mountPoint.filePath(unpacked)).size(), qsizetype(3 << 20));
        return;
    }
    QCOMPARE(result.status, UnpackStatus::IoError);
    const QString start = u"pouco espaço livre em %1 (%2 MB livres; são precisos "_s.arg(
        QDir::toNativeSeparators(mountPoint.path()), QString::number(freeMegabytes));
    QVERIFY2(result.reason.startsWith(start), qPrintable(result.reason));
    if (neededMegabytes > 0)
        QCOMPARE(result.reason, start + QString::number(neededMegabytes) + u" MB)"_s);
    else
        QVERIFY2(QRegularExpression(u"^\\d+ MB\\)$"_s).match(result.reason.mid(start.size())).hasMatch(),
                 qPrintable(result.reason));
    QCOMPARE(FolderEntries(mountPoint.path()), QStringList{name});
}

// The tests need no window system, so the main function creates a QCoreApplication. The .moc file
// is included because the class with Q_OBJECT is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestUnpack)
#include "tst_unpack.moc"
