// The platform layer: what the code above it trusts of the system. Names
// Windows refuses, files replaced whole or not at all (written by the
// caller or behind it, on a disk that fills up too), every byte as it is,
// names in any script, a lock between processes that dies with its holder,
// temporary files of a killed writer, and the places of the user's files.
// The test program also serves as the other process (--hold-lock,
// --hold-temporary).
#include "FtpTestServer.h"
#include "TestSystem.h"

#include "core/downloads/DestinationFolder.h"
#include "core/downloads/FolderLock.h"
#include "core/files/DurableFile.h"
#include "core/platform/Platform.h"
#include "core/settings/SettingsFiles.h"
#include "core/transfer/TransferService.h"
#include "core/unpack/UnpackFile.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QOperatingSystemVersion>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

bool OnWindows()
{
    return QOperatingSystemVersion::currentType() == QOperatingSystemVersion::Windows;
}

bool WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray ReadFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

QStringList FolderEntries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Every byte value, and the ones a file opened as text would change: a
// line end (\n to \r\n) and Ctrl+Z (the end of a text file on Windows).
QByteArray EveryByte()
{
    QByteArray bytes;
    for (int i = 0; i < 256; ++i)
        bytes += char(i);
    bytes += QByteArray("\r\n\n\r\x1a\x1a\n").repeated(300);
    return bytes;
}

bool StoreDurably(const QString &path, const QByteArray &bytes)
{
    DurableFile file(path);
    return file.open() && file.write(bytes.constData(), bytes.size()) && file.commit();
}

// The test program as another process holding something until it is killed.
QProcess *StartHolder(const QString &what, const QString &path, QObject *parent)
{
    auto *process = new QProcess(parent);
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start(QCoreApplication::applicationFilePath(), {what, path});
    return process;
}

bool WaitForLine(QProcess &process, const QByteArray &line)
{
    while (!process.canReadLine()) {
        if (!process.waitForReadyRead(20000))
            return false;
    }
    return process.readLine().trimmed() == line;
}

[[noreturn]] void HoldUntilKilled(const char *line)
{
    std::fputs(line, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    for (;;)
        QThread::sleep(1);
}

int HoldLock(const QString &folder)
{
    FolderLock lock(folder);
    if (!lock.tryLock())
        return 3;
    HoldUntilKilled("locked");
}

int HoldTemporary(const QString &target)
{
    DurableFile file(target);
    const QByteArray bytes = FtpFixture::patternBytes(256 * 1024, 7);
    if (!file.open() || !file.write(bytes.constData(), bytes.size()))
        return 3;
    HoldUntilKilled("writing");
}

} // namespace

class TestPlatform : public QObject {
    Q_OBJECT

private slots:
    void windowsRefusesTheseNames_data();
    void windowsRefusesTheseNames();
    void refusedNameFailsBeforeAnyByte();
    void replacedWholeOrNotAtAll_data();
    void replacedWholeOrNotAtAll();
    void failedReplaceKeepsWhatIsThere_data();
    void failedReplaceKeepsWhatIsThere();
    void fullDiskNeverReplaces_data();
    void fullDiskNeverReplaces();
    void everyByteAsItIs();
    void namesInAnyScript_data();
    void namesInAnyScript();
    void lockKeepsAnotherProcessOut();
    void killedWriterLeavesNothingBehind();
    void stampSeesARewriteInPlace();
    void filesAreWhereTheSystemKeepsThem();
    void threadsThatMatchedPatternsEnd();
};

void TestPlatform::windowsRefusesTheseNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("why");   // empty: taken
    const QString device = u"nome reservado a um dispositivo"_s;
    for (const QString &name : {u"CON"_s, u"con.21o"_s, u"Nul .tar.gz"_s, u"AUX"_s, u"prn.txt"_s, u"COM1"_s,
                                u"com9.zip"_s, u"LPT1.21n"_s, u"lpt9"_s, u"COM\u00b9"_s, u"CONIN$"_s, u"conout$.log"_s})
        QTest::newRow(qPrintable(name)) << name << device;
    for (const QString &name : {u"COM0"_s, u"COM10"_s, u"LPT"_s, u"CONSOLE.txt"_s, u"NULL"_s, u"auxiliar.21o"_s,
                                u"alar2461.zip"_s, u"ALAR00BRA_R_20241230000_01D_30S_MO.crx.gz"_s, u"RBMC_2024.kmz"_s,
                                u"São João 2024.21o"_s, u"测量.txt"_s, u".vantolo.lock"_s, u" leading space"_s,
                                u"a.b.c"_s})
        QTest::newRow(qPrintable(name)) << name << QString();
    for (const QString &c : {u":"_s, u"<"_s, u">"_s, u"\""_s, u"|"_s, u"?"_s, u"*"_s, u"/"_s, u"\\"_s})
        QTest::newRow(qPrintable(QString(u"a" + c + u"b"))) << QString(u"a" + c + u"b") << QString(u"contém " + c);
    QTest::newRow("tab") << u"ssss\t0011.21o"_s << u"caractere de controle"_s;
    QTest::newRow("control") << u"\x01"_s << u"caractere de controle"_s;
    QTest::newRow("trailing dot") << u"alar2461."_s << u"termina em ponto"_s;
    QTest::newRow("dot") << u"."_s << u"termina em ponto"_s;
    QTest::newRow("dots") << u".."_s << u"termina em ponto"_s;
    QTest::newRow("trailing space") << u"alar2461.zip "_s << u"termina em espaço"_s;
    QTest::newRow("empty") << QString() << u"nome vazio"_s;
}

void TestPlatform::windowsRefusesTheseNames()
{
    QFETCH(QString, name);
    QFETCH(QString, why);
    const QString problem = Platform::WindowsFileNameProblem(name);
    QCOMPARE(problem, why.isEmpty() ? QString() : u"nome de arquivo que o Windows não aceita (%1)"_s.arg(why));
    // Only Windows refuses them: elsewhere nothing changes.
    QCOMPARE(Platform::FileNameProblem(name), OnWindows() ? problem : QString());
}

// A download or unpacked file of a name the system refuses fails at once,
// with the reason, and leaves nothing on the disk.
void TestPlatform::refusedNameFailsBeforeAnyByte()
{
    QTemporaryDir folder;
    for (const QString &name : {u"CON"_s, u"aux.zip"_s, u"ssss0011.21o."_s}) {
        const QString path = folder.filePath(name);
        const QString problem = Platform::FileNameProblem(name);
        DurableFile file(path);
        QCOMPARE(file.open(), problem.isEmpty());
        QCOMPARE(file.nameRefused(), !problem.isEmpty());
        if (problem.isEmpty())
            continue;
        QCOMPARE(file.errorString(), problem);
        QVERIFY(FolderEntries(folder.path()).isEmpty());
        // Refused before any connection: the server need not exist.
        TransferService service(FetchOptions{});
        const TransferResult result = FetchFile(service, u"ftp://127.0.0.1:9/pub/"_s + name, path);
        QCOMPARE(result.failure, TransferFailure::NameRefused);
        QCOMPARE(FailureReason(result), problem);
        QVERIFY(FolderEntries(folder.path()).isEmpty());
    }
}

// How the bytes go to the disk, and how many follow the first ones: the
// writing thread takes them a quarter of a megabyte at a time.
void AddWriteRows()
{
    QTest::addColumn<DurableFile::Writes>("writes");
    QTest::addColumn<int>("moreBytes");
    QTest::newRow("written by the caller") << DurableFile::Writes::Inline << 0;
    QTest::newRow("written behind, a few bytes") << DurableFile::Writes::Behind << 0;
    QTest::newRow("written behind, several handovers") << DurableFile::Writes::Behind << 1100 * 1024;
}

void TestPlatform::replacedWholeOrNotAtAll_data()
{
    AddWriteRows();
}

// The earlier copy stays until the new one is whole and in its place; a
// file given up, or started again, leaves no temporary file.
void TestPlatform::replacedWholeOrNotAtAll()
{
    QFETCH(DurableFile::Writes, writes);
    QFETCH(int, moreBytes);
    QTemporaryDir folder;
    const QString target = folder.filePath(u"alar2451.zip"_s);
    QVERIFY(WriteFile(target, "earlier copy"));
    const QByteArray more = FtpFixture::patternBytes(moreBytes, 3);
    {
        DurableFile file(target, writes);
        QVERIFY(file.open());
        QVERIFY(file.write("half", 4));
        QVERIFY(file.write(more.constData(), more.size()));
        QCOMPARE(ReadFile(target), QByteArray("earlier copy"));
        QCOMPARE(TemporaryFilesIn(folder.path()).size(), 1);
    }
    QCOMPARE(ReadFile(target), QByteArray("earlier copy"));
    QCOMPARE(FolderEntries(folder.path()), QStringList{u"alar2451.zip"_s});

    DurableFile file(target, writes);
    QVERIFY(file.open());
    QVERIFY(file.write(more.constData(), more.size()));
    QVERIFY(file.write("first try, cut off", 18));
    QVERIFY(file.restart());
    QVERIFY(file.write("second", 6));
    for (qsizetype at = 0; at < more.size(); at += 16384)   // as a transfer hands them over
        QVERIFY(file.write(more.constData() + at, qMin<qsizetype>(16384, more.size() - at)));
    QCOMPARE(ReadFile(target), QByteArray("earlier copy"));
    QVERIFY2(file.commit(), qPrintable(file.errorString()));
    QCOMPARE(ReadFile(target), QByteArray("second") + more);
    QCOMPARE(FolderEntries(folder.path()), QStringList{u"alar2451.zip"_s});
}

void TestPlatform::failedReplaceKeepsWhatIsThere_data()
{
    AddWriteRows();
}

// What stands where the file should go (here a folder of that name) is
// left as it is, and so is no temporary file.
void TestPlatform::failedReplaceKeepsWhatIsThere()
{
    QFETCH(DurableFile::Writes, writes);
    QFETCH(int, moreBytes);
    QTemporaryDir folder;
    const QString target = folder.filePath(u"alar2451.zip"_s);
    QVERIFY(QDir().mkpath(target));
    QVERIFY(WriteFile(target + u"/notes.txt"_s, "the user's notes"));
    const QByteArray more = FtpFixture::patternBytes(moreBytes, 4);
    DurableFile file(target, writes);
    QVERIFY(file.open());
    QVERIFY(file.write("new", 3));
    QVERIFY(file.write(more.constData(), more.size()));
    QVERIFY(!file.commit());
    QVERIFY(file.systemError() != 0);
    QVERIFY(!file.errorString().isEmpty());
    QVERIFY(QFileInfo(target).isDir());
    QCOMPARE(ReadFile(target + u"/notes.txt"_s), QByteArray("the user's notes"));
    QCOMPARE(FolderEntries(folder.path()), QStringList{u"alar2451.zip"_s});
}

void TestPlatform::fullDiskNeverReplaces_data()
{
    AddWriteRows();
}

// A disk that fills up under the file: whether a write or only the commit
// tells (bytes written behind fail on the writing thread), the commit
// fails with the system's reason and the earlier copy stays.
void TestPlatform::fullDiskNeverReplaces()
{
    QFETCH(DurableFile::Writes, writes);
    QFETCH(int, moreBytes);
    const TestSystem::SmallDisk mountPoint(300 * 1024);
    if (!mountPoint.gap().isEmpty())
        QSKIP(qPrintable(mountPoint.gap()));
    const QString target = mountPoint.filePath(u"alar2451.zip"_s);
    QVERIFY(WriteFile(target, "earlier copy"));
    const QByteArray bytes = FtpFixture::patternBytes(400 * 1024 + moreBytes, 5);
    {
        DurableFile file(target, writes);
        QVERIFY(file.open());
        for (qsizetype at = 0; at < bytes.size(); at += 16384) {
            if (!file.write(bytes.constData() + at, qMin<qsizetype>(16384, bytes.size() - at)))
                break;
        }
        QVERIFY(!file.commit());
        QCOMPARE(file.systemError(), ENOSPC);
    }
    QCOMPARE(ReadFile(target), QByteArray("earlier copy"));
    QCOMPARE(FolderEntries(mountPoint.path()), QStringList{u"alar2451.zip"_s});
}

// Written, read and unpacked byte for byte: a file opened as text would
// turn line ends into two bytes and stop reading at Ctrl+Z.
void TestPlatform::everyByteAsItIs()
{
    QTemporaryDir folder;
    const QByteArray bytes = EveryByte();
    const QString path = folder.filePath(u"bytes.bin"_s);
    QVERIFY(StoreDurably(path, bytes));
    QCOMPARE(ReadFile(path), bytes);

    Platform::NativeFile file;
    QVERIFY(file.openForReading(path));
    QByteArray read;
    char block[100];
    for (qint64 got; (got = file.read(block, sizeof block)) > 0;)
        read.append(block, got);
    QCOMPARE(read, bytes);
    QCOMPARE(file.read(block, sizeof block), qint64(0));
    QVERIFY(file.close());

    QVERIFY(StoreDurably(folder.filePath(u"bytes.bin.gz"_s), FtpFixture::gzipBytes(bytes)));
    QVERIFY(QFile::remove(path));
    const UnpackResult unpacked = UnpackFile(folder.filePath(u"bytes.bin.gz"_s));
    QVERIFY2(unpacked.ok(), qPrintable(unpacked.reason));
    QCOMPARE(ReadFile(path), bytes);
}

void TestPlatform::namesInAnyScript_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("Portuguese") << u"Levantamento São João"_s;
    QTest::newRow("Cyrillic") << u"Геодезия"_s;
    QTest::newRow("Chinese") << u"测量数据"_s;
    QTest::newRow("Arabic") << u"مسح"_s;
    QTest::newRow("beyond 16 bits") << u"satélite \U0001F6F0"_s;
}

// A destination folder named in any script is made, locked, written,
// checked and unpacked into (zip through libarchive, gzip through zlib).
void TestPlatform::namesInAnyScript()
{
    QFETCH(QString, name);
    QTemporaryDir root;
    const QString folder = root.filePath(name + u'/' + name);
    QCOMPARE(PrepareDestinationFolder(folder), QString());
    QVERIFY(QFileInfo(folder).isDir());
    QVERIFY(QFileInfo::exists(root.filePath(name)));

    FolderLock lock(folder);
    QVERIFY2(lock.tryLock(), qPrintable(lock.problem()));

    const QByteArray content = FtpFixture::patternBytes(5000, 3);
    const QString zip = folder + u"/ssss0011.zip"_s;
    QVERIFY(StoreDurably(zip, FtpFixture::zipBytes(content)));
    QVERIFY(Platform::StampOf(zip));
    const UnpackResult fromZip = UnpackFile(zip);
    QVERIFY2(fromZip.ok(), qPrintable(fromZip.reason));
    QCOMPARE(fromZip.written, QStringList{folder + u"/data.bin"_s});
    QCOMPARE(ReadFile(folder + u"/data.bin"_s), content);

    const QString gzip = folder + u'/' + name + u".txt.gz"_s;
    QVERIFY(StoreDurably(gzip, FtpFixture::gzipBytes(content)));
    const UnpackResult fromGzip = UnpackFile(gzip);
    QVERIFY2(fromGzip.ok(), qPrintable(fromGzip.reason));
    QCOMPARE(ReadFile(folder + u'/' + name + u".txt"_s), content);

    lock.unlock();
    QStringList entries = FolderEntries(folder);
    QStringList expected{u"data.bin"_s, u"ssss0011.zip"_s, name + u".txt"_s, name + u".txt.gz"_s};
    entries.sort();
    expected.sort();
    QCOMPARE(entries, expected);
}

// Another process's lock keeps this one out (busy, not broken), and is let
// go when that process is killed.
void TestPlatform::lockKeepsAnotherProcessOut()
{
    QTemporaryDir folder;
    QProcess *holder = StartHolder(u"--hold-lock"_s, folder.path(), this);
    const auto kill = qScopeGuard([holder] {
        holder->kill();
        holder->waitForFinished();
    });
    QVERIFY(WaitForLine(*holder, "locked"));
    FolderLock second(folder.path());
    QVERIFY(!second.tryLock());
    QCOMPARE(second.problem(), QString());

    holder->kill();
    QVERIFY(holder->waitForFinished(20000));
    QVERIFY2(second.tryLock(), qPrintable(second.problem()));
    second.unlock();
    QVERIFY(!QFileInfo::exists(folder.filePath(FolderLock::lockFileName())));
}

// A writer killed mid-file leaves the earlier copy as it was, and no
// temporary file once the next run has swept (Windows removes it with the
// process already).
void TestPlatform::killedWriterLeavesNothingBehind()
{
    QTemporaryDir folder;
    const QString target = folder.filePath(u"alar2451.zip"_s);
    QVERIFY(WriteFile(target, "earlier copy"));
    QProcess *writer = StartHolder(u"--hold-temporary"_s, target, this);
    const auto kill = qScopeGuard([writer] {
        writer->kill();
        writer->waitForFinished();
    });
    QVERIFY(WaitForLine(*writer, "writing"));
    QCOMPARE(TemporaryFilesIn(folder.path()).size(), 1);

    writer->kill();
    QVERIFY(writer->waitForFinished(20000));
    if (OnWindows())
        QCOMPARE(TemporaryFilesIn(folder.path()), QStringList());
    RemoveStaleTemporaryFiles(folder.path(), {u"alar2451.zip"_s});
    QCOMPARE(FolderEntries(folder.path()), QStringList{u"alar2451.zip"_s});
    QCOMPARE(ReadFile(target), QByteArray("earlier copy"));
}

// The record of whole files trusts a stamp only while it is unchanged: a
// rewrite in place whose size and time were put back still changes it,
// and a replaced file is another file.
void TestPlatform::stampSeesARewriteInPlace()
{
    QTemporaryDir folder;
    const QString path = folder.filePath(u"alar2451.zip"_s);
    const QDateTime time(QDate(2024, 1, 2), QTime(3, 4, 5), Qt::UTC);
    const auto stampAt = [&](const QByteArray &bytes, qint64 at) {
        QFile file(path);
        return file.open(QIODevice::ReadWrite) && file.seek(at) && file.write(bytes) == bytes.size() && file.flush()
            && file.setFileTime(time, QFileDevice::FileModificationTime);
    };
    QVERIFY(WriteFile(path, "abcdef"));
    QVERIFY(stampAt("abc", 0));
    const std::optional<Platform::FileStamp> before = Platform::StampOf(path);
    QVERIFY(before);
    QCOMPARE(before->size, qint64(6));
    QCOMPARE(before->modifiedNs, time.toMSecsSinceEpoch() * 1000000);
    const std::optional<Platform::FileStamp> again = Platform::StampOf(path);
    QVERIFY(again && again->volume == before->volume && again->index == before->index);
    QCOMPARE(again->changedNs, before->changedNs);

    QThread::msleep(50);   // past the file system clock's tick
    QVERIFY(stampAt("xyz", 3));
    const std::optional<Platform::FileStamp> rewritten = Platform::StampOf(path);
    QVERIFY(rewritten && rewritten->index == before->index);
    QCOMPARE(rewritten->size, before->size);
    QCOMPARE(rewritten->modifiedNs, before->modifiedNs);
    if (rewritten->changeTracked)
        QVERIFY(rewritten->changedNs != before->changedNs);

    QVERIFY(StoreDurably(path, "abcxyz"));
    const std::optional<Platform::FileStamp> replaced = Platform::StampOf(path);
    QVERIFY(replaced && replaced->index != before->index);

    QVERIFY(!Platform::StampOf(folder.path()));
    QVERIFY(!Platform::StampOf(folder.filePath(u"missing.zip"_s)));
}

// The settings file, the cache and the netrc file are where the system
// keeps them, and its programs (libcurl among them) look for them.
void TestPlatform::filesAreWhereTheSystemKeepsThem()
{
    QTemporaryDir home;
    const QStringList variables{u"HOME"_s, u"USERPROFILE"_s, u"APPDATA"_s, u"PROGRAMDATA"_s, u"LOCALAPPDATA"_s,
                                u"XDG_CONFIG_HOME"_s};
    QHash<QString, QByteArray> saved;
    for (const QString &variable : variables)
        saved.insert(variable, qgetenv(variable.toLatin1().constData()));
    const auto restore = qScopeGuard([&] {
        for (const QString &variable : variables) {
            if (saved[variable].isNull())
                qunsetenv(variable.toLatin1().constData());
            else
                qputenv(variable.toLatin1().constData(), saved[variable]);
        }
    });
    const QString profile = home.filePath(u"perfil"_s);
    QVERIFY(QDir().mkpath(profile));
    qputenv("HOME", home.path().toUtf8());
    qputenv("USERPROFILE", profile.toUtf8());
    QVERIFY(WriteFile(home.filePath(u"_netrc"_s), "machine a login b password c\n"));
    // libcurl reads .netrc; on Windows _netrc when there is no .netrc.
    QCOMPARE(Platform::DefaultNetrcFile(), home.filePath(OnWindows() ? u"_netrc"_s : u".netrc"_s));
    QVERIFY(WriteFile(home.filePath(u".netrc"_s), "machine a login b password c\n"));
    QCOMPARE(Platform::DefaultNetrcFile(), home.filePath(u".netrc"_s));
    if (!OnWindows())
        return;   // the XDG folders have their test with the settings
    // %HOME% first, as libcurl: %USERPROFILE% only without it.
    qunsetenv("HOME");
    QCOMPARE(Platform::DefaultNetrcFile(), profile + u"/.netrc"_s);
    qputenv("APPDATA", QDir::toNativeSeparators(home.filePath(u"Roaming"_s)).toUtf8());
    qputenv("PROGRAMDATA", QDir::toNativeSeparators(home.filePath(u"ProgramData"_s)).toUtf8());
    QCOMPARE(UserConfigFile(), home.filePath(u"Roaming/Vantolo/Vantolo.conf"_s));
    QCOMPARE(ConfigFiles(), (QStringList{home.filePath(u"ProgramData/Vantolo/Vantolo.conf"_s), UserConfigFile()}));
    qputenv("LOCALAPPDATA", QDir::toNativeSeparators(home.filePath(u"Local"_s)).toUtf8());
    QCOMPARE(Platform::UserCacheFolder(), home.filePath(u"Local/cache"_s));
}

// Threads that matched a regular expression (the listings' parsers do, on
// the transfers' threads) end, many of them, and the process lives on: Qt
// keeps a thread_local object for each such thread, which MinGW's run time
// freed before its destructor ran.
void TestPlatform::threadsThatMatchedPatternsEnd()
{
    const QRegularExpression line(u"^([-dl])[-rwxsStT]{9}\\s+\\d+\\s+\\S+\\s+\\S+\\s+(\\d+)\\s+(.*)$"_s);
    const QString listed = u"-rw-r--r--   1 ftp ftp      20000 Sep  1  2016 alar2451.zip"_s;
    std::atomic<int> matched{0};
    for (int round = 0; round < 40; ++round) {
        std::vector<std::thread> threads;
        for (int i = 0; i < 8; ++i) {
            threads.emplace_back([&] {
                if (line.match(listed).captured(2) == u"20000")
                    ++matched;
                QList<QByteArray> garbage;   // the heap at work, as in a transfer
                for (int k = 0; k < 64; ++k)
                    garbage.append(QByteArray(24 + k, 'x'));
            });
        }
        for (std::thread &thread : threads)
            thread.join();
    }
    QCOMPARE(matched.load(), 40 * 8);
}

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() == 3 && arguments[1] == u"--hold-lock")
        return HoldLock(arguments[2]);
    if (arguments.size() == 3 && arguments[1] == u"--hold-temporary")
        return HoldTemporary(arguments[2]);
    TestPlatform test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_platform.moc"
