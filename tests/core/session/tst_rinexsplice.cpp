// A session's observations spliced from the files that cover it: the UTC
// day boundary, an epoch in two files written once, decimation, a gap, a
// changed antenna, files that cannot be spliced, and records carried byte
// for byte through CRLF line ends and blank lines across the reader's chunks.
#include "RinexTestWriter.h"
#include "TestSystem.h"
#include "core/session/RinexSplice.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

using namespace Qt::StringLiterals;

namespace {

// The zone is fixed to UTC so that adding seconds and comparing times do not depend on the
// machine's own zone. Rinex3File writes these same digits into epoch lines and headers marked GPS,
// so a session's bounds can be compared with the epochs directly, with no leap seconds between
// them.
QDateTime Utc(int y, int mo, int d, int h, int mi, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), QTimeZone::utc());
}

// A RINEX 3 file of one satellite, an epoch every `step` seconds from
// `from` while before `to`, leaving out the epochs in `missing`.
QByteArray Rinex3File(const QDateTime &from, const QDateTime &to, int step, const QList<QDateTime> &missing = {},
                      const char *antenna = "TRM59800.00     NONE")
{
    QByteArray text = rinex::HeaderLine("     3.04           OBSERVATION DATA    M", "RINEX VERSION / TYPE");
    text += rinex::HeaderLine("BRAZ", "MARKER NAME");
    // The antenna's number fills the first twenty columns, so that the type lands in the next
    // twenty; that is why "1234" is followed by blanks.
    text += rinex::HeaderLine(QByteArray("1234                ") + antenna, "ANT # / TYPE");
    text += rinex::TypesRecords({{'G', {"C1C", "L1C"}}});
    text += rinex::HeaderLine("    15.000", "INTERVAL");
    text += rinex::HeaderLine(QString::asprintf("%6d%6d%6d%6d%6d%13.7f     GPS", from.date().year(), from.date().month(),
                                                from.date().day(), from.time().hour(), from.time().minute(), 0.0)
                                  .toLatin1(),
                              "TIME OF FIRST OBS");
    text += rinex::HeaderLine("", "END OF HEADER");
    // The end is left out: 23:58:00 to 00:00:00 at 15 s gives eight epochs, the last at 23:59:45.
    for (QDateTime t = from; t < to; t = t.addSecs(step)) {
        // A missing epoch leaves no line at all and the later ones keep their times, so what the
        // splicer sees is a plain jump in time.
        if (missing.contains(t))
            continue;
        // The date up to the minute takes 16 characters and the seconds the next 11, as in "2024
        // 07 27 23 59 45.0000000". EpochLines cuts the lines at these same widths, so the two
        // change together.
        const QByteArray date = t.toString(u"yyyy MM dd HH mm"_s).toLatin1() + QString::asprintf("%11.7f", t.time().second() * 1.0).toLatin1();
        // The last argument is the number of satellites announced, and just that many records must
        // follow; here it is one. A higher number than the records written is how a cut file is
        // imitated in refusesWhatCannotBeSpliced_data.
        text += rinex::Rinex3Epoch(date.constData(), 0, 1);
        text += rinex::Rinex3Record("G01", {rinex::Field("20000000.000"), rinex::Field("105000000.000")});
    }
    return text;
}

bool Write(const QString &path, const QByteArray &content)
{
    QFile file(path);
    // A short write counts as a failure as well as a file that does not open. The file closes when
    // it goes out of scope, before the splicer is called to read it.
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// Reduces a RINEX 3 file to its epochs' times, so that a test can compare the whole sequence,
// order and repeats included. A file that cannot be opened gives an empty list, which then fails
// the comparison. RINEX 2 epochs do not begin with '>' and are not found.
QStringList EpochLines(const QString &path)
{
    QFile file(path);
    QStringList lines;
    if (!file.open(QIODevice::ReadOnly))
        return lines;
    for (const QByteArray &line : file.readAll().split('\n')) {
        // "> 2024 07 27 23 59 45.0000000" becomes "2024 07 27 23 59:45": sixteen characters from
        // column 2, then the eleven of the seconds, whose fraction is dropped.
        if (line.startsWith('>'))
            lines << QString::fromLatin1(line.mid(2, 16)) + u':' + QString::number(int(line.mid(18, 11).trimmed().toDouble()));
    }
    return lines;
}

// Gives the first 60 columns, trimmed, of the first line with this label. With a label that may
// repeat, such as COMMENT, only the first one is seen. An unreadable file and an absent label both
// give an empty value.
QByteArray HeaderValue(const QString &path, const char *label)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray &line : file.readAll().split('\n')) {
        // The label starts at column 60. Trimming drops the padding after it, and the whole label
        // must be equal, not just its beginning.
        if (line.mid(60).trimmed() == label)
            return line.left(60).trimmed();
    }
    return {};
}

} // namespace

// The tests share no state: each writes its sources in its own temporary folder, fills a
// SpliceRequest, calls SpliceObservations and then checks both the result and the file left on
// disk. The _data slots supply the rows of the test with the same name.
class TestRinexSplice : public QObject {
    Q_OBJECT

private slots:
    void acrossTheDayBoundary();
    void decimatesWithinTheDay();
    void reportsAGapAndAChangedAntenna();
    void refusesWhatCannotBeSpliced_data();
    void refusesWhatCannotBeSpliced();
    void rinex2WithManySatellitesAndEvents();
    void gpsTimeRunsAheadOfUtc();
    void fullDiskIsSaidAndLeavesNoFile_data();
    void fullDiskIsSaidAndLeavesNoFile();
    void carriesEveryRecordByteForByte();
};

// Day 209 ends at 23:59:45; day 210 begins at 00:00:00 and repeats 23:59:45.
void TestRinexSplice::acrossTheDayBoundary()
{
    QTemporaryDir folder;
    const QString a = folder.filePath(u"BRAZ00BRA_R_20242090000_01D_15S_MO.rnx"_s);
    const QString b = folder.filePath(u"BRAZ00BRA_R_20242100000_01D_15S_MO.rnx"_s);
    QVERIFY(Write(a, Rinex3File(Utc(2024, 7, 27, 23, 58), Utc(2024, 7, 28, 0, 0), 15)));
    // Both files hold 23:59:45: the first ends with it and this one begins with it. Written twice,
    // it would make ten epochs instead of nine.
    QVERIFY(Write(b, Rinex3File(Utc(2024, 7, 27, 23, 59, 45), Utc(2024, 7, 28, 0, 2), 15)));
    SpliceRequest request;
    request.sources = {a, b};
    request.start = Utc(2024, 7, 27, 23, 59);
    // Both ends of the session belong to it: 120 s at 15 s is eight steps, so nine epochs. The
    // sources reach further on both sides, from 23:58:00 to 00:01:45, so the cut at each end is
    // tested too.
    request.end = Utc(2024, 7, 28, 0, 1);
    request.outputPath = folder.filePath(u"sessao.rnx"_s);
    const SpliceResult result = SpliceObservations(request);
    QVERIFY2(result.ok(), qPrintable(result.error));
    QCOMPARE(EpochLines(request.outputPath),
             (QStringList{u"2024 07 27 23 59:0"_s, u"2024 07 27 23 59:15"_s, u"2024 07 27 23 59:30"_s,
                          u"2024 07 27 23 59:45"_s, u"2024 07 28 00 00:0"_s, u"2024 07 28 00 00:15"_s,
                          u"2024 07 28 00 00:30"_s, u"2024 07 28 00 00:45"_s, u"2024 07 28 00 01:0"_s}));
    QCOMPARE(result.epochs, 9);
    QCOMPARE(result.expected, 9);
    QVERIFY(result.coversSession());
    QCOMPARE(result.first, request.start);
    QCOMPARE(result.last, request.end);
    // The first source's header says 23:58; the written one must give the first epoch kept, 23:59.
    // The sources have no TIME OF LAST OBS, so that line has to be added.
    QCOMPARE(HeaderValue(request.outputPath, "TIME OF FIRST OBS"), QByteArray("2024     7    27    23    59    0.0000000     GPS"));
    QCOMPARE(HeaderValue(request.outputPath, "TIME OF LAST OBS"), QByteArray("2024     7    28     0     1    0.0000000     GPS"));
    QCOMPARE(HeaderValue(request.outputPath, "INTERVAL"), QByteArray("15.000"));
    QCOMPARE(HeaderValue(request.outputPath, "COMMENT"), QByteArray("SPLICED BY VANTOLO FROM 2 FILES"));
    // Nothing but the file written is left in the folder.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size(), 3);
}

void TestRinexSplice::decimatesWithinTheDay()
{
    QTemporaryDir folder;
    const QString a = folder.filePath(u"a.rnx"_s);
    QVERIFY(Write(a, Rinex3File(Utc(2024, 7, 27, 22, 0), Utc(2024, 7, 27, 22, 5), 15)));
    SpliceRequest request;
    request.sources = {a};
    // Ten seconds past the minute, to tell a grid laid on the clock from one counted from the
    // start: the first epoch kept must be 22:01:00, and 22:00:00 is already outside the session.
    request.start = Utc(2024, 7, 27, 22, 0, 10);
    request.end = Utc(2024, 7, 27, 22, 4);
    request.intervalSeconds = 60;
    request.outputPath = folder.filePath(u"sessao.rnx"_s);
    const SpliceResult result = SpliceObservations(request);
    QVERIFY2(result.ok(), qPrintable(result.error));
    // Whole minutes of the day only, within the session.
    QCOMPARE(EpochLines(request.outputPath),
             (QStringList{u"2024 07 27 22 01:0"_s, u"2024 07 27 22 02:0"_s, u"2024 07 27 22 03:0"_s,
                          u"2024 07 27 22 04:0"_s}));
    // The expected number counts the grid's points inside the session, 22:01 to 22:04, not the
    // session's length divided by the interval.
    QCOMPARE(result.expected, 4);
    // The source says 15.000; the header must follow the decimation.
    QCOMPARE(HeaderValue(request.outputPath, "INTERVAL"), QByteArray("60.000"));
}

void TestRinexSplice::reportsAGapAndAChangedAntenna()
{
    QTemporaryDir folder;
    const QString a = folder.filePath(u"a.rnx"_s);
    const QString b = folder.filePath(u"b.rnx"_s);
    QVERIFY(Write(a, Rinex3File(Utc(2024, 7, 27, 23, 58), Utc(2024, 7, 28, 0, 0), 15)));
    // The second file lacks three epochs in a row, 00:01:00 to 00:01:30, and ends at 00:04:45. Its
    // antenna differs from the first file's default, so one splice has to report both kinds of
    // trouble.
    QVERIFY(Write(b, Rinex3File(Utc(2024, 7, 28, 0, 0), Utc(2024, 7, 28, 0, 5), 15,
                                {Utc(2024, 7, 28, 0, 1), Utc(2024, 7, 28, 0, 1, 15), Utc(2024, 7, 28, 0, 1, 30)},
                                "LEIAR25.R4      LEIT")));
    SpliceRequest request;
    request.sources = {a, b};
    request.start = Utc(2024, 7, 27, 23, 59);
    request.end = Utc(2024, 7, 28, 0, 10);   // past the last epoch of b
    request.outputPath = folder.filePath(u"sessao.rnx"_s);
    const SpliceResult result = SpliceObservations(request);
    // Gaps and a changed antenna are reported, but they are no error: the file is still written.
    QVERIFY2(result.ok(), qPrintable(result.error));
    QVERIFY(!result.coversSession());
    QCOMPARE(result.gaps.size(), 2);
    // A gap is given by the epochs on either side of the hole, not by the first and last missing
    // ones: 00:00:45 and 00:01:45 are both present.
    QCOMPARE(result.gaps[0], std::make_pair(Utc(2024, 7, 28, 0, 0, 45), Utc(2024, 7, 28, 0, 1, 45)));
    // The gap at the end has no epoch after it, so it closes at the session's own end, 00:10:00.
    QCOMPARE(result.gaps[1], std::make_pair(Utc(2024, 7, 28, 0, 4, 45), Utc(2024, 7, 28, 0, 10)));
    // The gaps are not repeated among the warnings; the antenna is the only one.
    QCOMPARE(result.warnings.size(), 1);
    QVERIFY2(result.warnings.first().contains(u"a antena"_s), qPrintable(result.warnings.first()));
}

void TestRinexSplice::refusesWhatCannotBeSpliced_data()
{
    QTest::addColumn<QByteArray>("second");
    QTest::addColumn<QString>("error");
    // The whole epochs run to 00:01:45, and the broken one is at 00:02:00, a minute after the
    // session's end. The file is refused all the same, although no epoch of the session is
    // damaged.
    QTest::newRow("a file cut in a record: two satellites, one record")
        << Rinex3File(Utc(2024, 7, 28, 0, 0), Utc(2024, 7, 28, 0, 2), 15) + rinex::Rinex3Epoch("2024 07 28 00 02  0.0000000", 0, 2)
               + rinex::Rinex3Record("G01", {rinex::Field("20000000.000")})
        << u"truncado"_s;
    // This file is sound in itself; it is refused because the first source is of another major
    // version.
    QTest::newRow("RINEX 2 after RINEX 3")
        << rinex::Rinex2Header({"C1", "L1"}) + rinex::Rinex2Epoch("24  7 28  0  0  0.0000000", 0, {"G01"})
               + rinex::Rinex2Record({rinex::Field("20000000.000"), rinex::Field("105000000.000")})
        << u"não se emendam"_s;
    QTest::newRow("no header end") << rinex::HeaderLine("     3.04           OBSERVATION DATA    M", "RINEX VERSION / TYPE")
                                   << u"o cabeçalho não termina"_s;
}

// No session file is left of sources that cannot be spliced.
void TestRinexSplice::refusesWhatCannotBeSpliced()
{
    QFETCH(QByteArray, second);
    QFETCH(QString, error);
    QTemporaryDir folder;
    const QString a = folder.filePath(u"a.rnx"_s);
    const QString b = folder.filePath(u"b.rnx"_s);
    QVERIFY(Write(a, Rinex3File(Utc(2024, 7, 27, 23, 58), Utc(2024, 7, 28, 0, 0), 15)));
    // The first source is sound in each row, so the refusal has to come from the second, when
    // epochs of the first may already have been taken.
    QVERIFY(Write(b, second));
    SpliceRequest request;
    request.sources = {a, b};
    request.start = Utc(2024, 7, 27, 23, 59);
    request.end = Utc(2024, 7, 28, 0, 1);
    request.outputPath = folder.filePath(u"sessao.rnx"_s);
    const SpliceResult result = SpliceObservations(request);
    QVERIFY2(result.error.contains(error), qPrintable(result.error));
    // Hidden files are listed too, so a temporary file left behind would show. Exactly the two
    // sources may remain.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), (QStringList{u"a.rnx"_s, u"b.rnx"_s}));
}

// RINEX 2: thirteen satellites (a continuation line), six types (two lines
// each), an event record inside the session and one outside.
void TestRinexSplice::rinex2WithManySatellitesAndEvents()
{
    QList<QByteArray> satellites;
    for (int i = 1; i <= 13; ++i)
        satellites << QByteArray("G") + QByteArray::number(i).rightJustified(2, '0');
    const QList<QByteArray> types{"C1", "L1", "L2", "P2", "S1", "S2"};
    QByteArray text = rinex::Rinex2Header(types);
    // Makes the epochs of 23:mm, two a minute, from fromMinute up to but not including toMinute.
    // The event follows minute 58's epochs, so it stands between 23:58:30 and 23:59:00, in order
    // of time.
    const auto epochs = [&](int day, int fromMinute, int toMinute) {
        QByteArray out;
        for (int minute = fromMinute; minute < toMinute; ++minute) {
            for (int second = 0; second < 60; second += 30) {
                const QByteArray date = QString::asprintf("24  7 %2d 23 %2d %10.7f", day, minute, second * 1.0).toLatin1();
                out += rinex::Rinex2Epoch(date.constData(), 0, satellites);
                for (int s = 0; s < satellites.size(); ++s)
                    out += rinex::Rinex2Record({rinex::Field("20000000.000"), rinex::Field("105000000.000"),
                                                rinex::Field("82000000.000"), rinex::Field("20000001.000"),
                                                rinex::Field("45.000"), rinex::Field("40.000")});
            }
            // The epoch writer is given one blank satellite only to get the line's start: its
            // first 29 characters end with the flag, 4. The count put after it, 1, says that one
            // header line follows instead of satellites.
            if (minute == 58)   // an event record: a comment, inside the session
                out += rinex::Rinex2Epoch("24  7 27 23 58 45.0000000", 4, {"   "}).left(29) + "  1\n"
                    + rinex::HeaderLine("ANTENNA MOVED? NO", "COMMENT");
        }
        return out;
    };
    text += epochs(27, 55, 60);
    QTemporaryDir folder;
    const QString a = folder.filePath(u"braz2090.24o"_s);
    QVERIFY(Write(a, text));
    SpliceRequest request;
    request.sources = {a};
    request.start = Utc(2024, 7, 27, 23, 57);
    request.end = Utc(2024, 7, 27, 23, 59, 30);
    request.outputPath = folder.filePath(u"braz209x.24o"_s);
    const SpliceResult result = SpliceObservations(request);
    QVERIFY2(result.ok(), qPrintable(result.error));
    QCOMPARE(result.version, 2);
    // 23:57:00 to 23:59:30 at 30 s. The event at 23:58:45 must not be counted as a seventh epoch.
    QCOMPARE(result.epochs, 6);
    QVERIFY(result.coversSession());
    QFile file(request.outputPath);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    QVERIFY(written.contains("ANTENNA MOVED? NO"));
    // Each epoch whole: its line, the continuation line, and two lines for each of 13 satellites.
    const QByteArray body = written.mid(written.indexOf("END OF HEADER") + 14);
    // Each epoch takes 28 lines, so six take 168; the event's own line and its comment make 170. A
    // lost continuation line or a record cut to one line would change the sum.
    QCOMPARE(body.count('\n'), 6 * (1 + 1 + 26) + 2);
    QCOMPARE(HeaderValue(request.outputPath, "TIME OF LAST OBS"), QByteArray("2024     7    27    23    59   30.0000000     GPS"));
}

void TestRinexSplice::gpsTimeRunsAheadOfUtc()
{
    // The offset depends on the date: 18 s since the leap second at the end of 2016, and 17 s
    // before it. The two dates stand on either side of that step. The result holds GPS clock
    // digits in a QDateTime still marked UTC.
    QCOMPARE(GpsTimeOf(Utc(2024, 7, 27, 22, 0)), Utc(2024, 7, 27, 22, 0, 18));
    QCOMPARE(GpsTimeOf(Utc(2016, 9, 1, 0, 0)), Utc(2016, 9, 1, 0, 0, 17));
}

void TestRinexSplice::fullDiskIsSaidAndLeavesNoFile_data()
{
    QTest::addColumn<double>("diskShare");   // of the source's size
    // The epochs copied fill the smaller disk; on the larger they fit, and
    // the file written from them does not.
    QTest::newRow("full while the epochs are copied") << 0.3;
    // The session takes the whole source, so the copied epochs need about one source size and the
    // output about another: some two sizes in all, against one and a half.
    QTest::newRow("full while the file is written") << 1.5;
}

void TestRinexSplice::fullDiskIsSaidAndLeavesNoFile()
{
    QFETCH(double, diskShare);
    if (!TestSystem::RunningAsRoot())
        QSKIP("mounting a small file system needs root");
    // The source stays on the ordinary disk; only the output goes to the small one, so all of its
    // space is left to the splicer.
    QTemporaryDir sources;
    const QString day = sources.filePath(u"BRAZ00BRA_R_20242090000_01D_15S_MO.rnx"_s);
    QVERIFY(Write(day, Rinex3File(Utc(2024, 7, 27, 0, 0), Utc(2024, 7, 27, 8, 0), 15)));
    QTemporaryDir mountPoint;
    if (!TestSystem::MountSmallDisk(mountPoint.path(), qint64(QFileInfo(day).size() * diskShare)))
        QSKIP("this system does not allow mounting a tmpfs");
    // Set only once the mount has succeeded, and run also when a check below returns early. Being
    // declared after mountPoint it runs first, so the disk is unmounted before the folder is
    // removed.
    const auto unmount = qScopeGuard([&mountPoint] { TestSystem::UnmountSmallDisk(mountPoint.path()); });

    SpliceRequest request;
    request.sources = {day};
    request.start = Utc(2024, 7, 27, 0, 0);
    request.end = Utc(2024, 7, 27, 8, 0);
    request.outputPath = mountPoint.filePath(u"sessao.rnx"_s);
    const SpliceResult result = SpliceObservations(request);
    // The whole message is compared, so it must name the output file and not a temporary one.
    QCOMPARE(result.error, request.outputPath + u": disco cheio"_s);
    QCOMPARE(QDir(mountPoint.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

// Three hours at 1 s (the reader takes in a quarter MB at once), with CRLF line
// ends and blank lines between records: the body is the records' lines as
// they were, each ended by LF, in order, nothing lost at a chunk's edge.
void TestRinexSplice::carriesEveryRecordByteForByte()
{
    QTemporaryDir folder;
    const QDateTime from = Utc(2024, 7, 27, 10, 0);
    const QByteArray plain = Rinex3File(from, from.addSecs(10800), 1);
    // Finds where the line after END OF HEADER begins. With no line end found the search gives -1
    // and this gives 0, which the checks on bodyAt and writtenBodyAt catch.
    const auto bodyOf = [](const QByteArray &text) { return text.indexOf('\n', text.indexOf("END OF HEADER")) + 1; };
    const qsizetype bodyAt = bodyOf(plain);
    QVERIFY(bodyAt > 0);
    QByteArray source = plain.left(bodyAt);
    int record = 0;
    for (const QByteArray &line : plain.mid(bodyAt).split('\n')) {
        if (line.isEmpty())
            continue;
        // The counter moves only at epoch lines, since the test for '>' comes first. Before each
        // 97th epoch go a line of three blanks and an empty one, which makes 111 such places in
        // 10800 epochs, spread over the whole file.
        if (line.startsWith('>') && ++record % 97 == 0)
            source += "   \r\n\r\n";
        source += line + "\r\n";
    }
    // Guards the test itself: a source shorter than this could fit in too few chunks to put
    // records across their edges.
    QVERIFY2(source.size() > 512 * 1024, qPrintable(QString::number(source.size())));
    const QString a = folder.filePath(u"a.rnx"_s);
    QVERIFY(Write(a, source));
    SpliceRequest request;
    request.sources = {a};
    request.start = from;
    // The last epoch is 12:59:59, one second short of three hours, as Rinex3File leaves the end
    // out.
    request.end = from.addSecs(10799);
    request.outputPath = folder.filePath(u"sessao.rnx"_s);
    const SpliceResult result = SpliceObservations(request);
    QVERIFY2(result.ok(), qPrintable(result.error));
    QCOMPARE(result.epochs, 10800);
    QFile output(request.outputPath);
    QVERIFY(output.open(QIODevice::ReadOnly));
    const QByteArray written = output.readAll();
    const qsizetype writtenBodyAt = bodyOf(written);
    QVERIFY(writtenBodyAt > 0);
    // Compared with the plain text, not with the source: the carriage returns and blank lines must
    // be gone and all else unchanged.
    QVERIFY(written.mid(writtenBodyAt) == plain.mid(bodyAt));
}

QTEST_GUILESS_MAIN(TestRinexSplice)
#include "tst_rinexsplice.moc"
