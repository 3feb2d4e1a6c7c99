// The record of files found whole: two runs that save it keep each other's
// entries, and a record of any size is read and written in bounded time.
#include "FtpTestServer.h"

#include "core/files/WholeFileRecord.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

class TestWholeFileRecord : public QObject {
    Q_OBJECT

private slots:
    void twoRunsKeepEachOthersFiles();
    void aHugeRecordIsBounded();
};

void TestWholeFileRecord::twoRunsKeepEachOthersFiles()
{
    QTemporaryDir folder;
    const QString record = folder.filePath(u"cache/arquivos-inteiros.txt"_s);
    QStringList zips;
    for (int i = 0; i < 4; ++i) {
        zips << folder.filePath(u"f%1.zip"_s.arg(i));
        QVERIFY(FtpFixture::writeFile(folder.path(), u"f%1.zip"_s.arg(i), FtpFixture::zipBytes(QByteArray(1000 + i, 'x'))));
    }
    // Both read the record before either saves, as two runs at once do.
    WholeFileRecord first(record);
    WholeFileRecord second(record);
    QVERIFY(first.isWhole(zips[0]) && first.isWhole(zips[1]));
    QVERIFY(second.isWhole(zips[2]) && second.isWhole(zips[3]));
    QVERIFY(first.save());
    QVERIFY(second.save());
    QFile file(record);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll().count('\n'), 4);
}

// 1.5 million lines (some 90 MB) left by an older program: read in part,
// written back with the newest 200,000.
void TestWholeFileRecord::aHugeRecordIsBounded()
{
    QTemporaryDir folder;
    const QString record = folder.filePath(u"arquivos-inteiros.txt"_s);
    {
        QFile file(record);
        QVERIFY(file.open(QIODevice::WriteOnly));
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        QByteArray chunk;
        for (int i = 0; i < 1500000; ++i) {
            chunk += "2049 " + QByteArray::number(i + 10) + " 1000 1 1 " + QByteArray::number(now - i) + '\n';
            if (chunk.size() > (1 << 20)) {
                file.write(chunk);
                chunk.clear();
            }
        }
        file.write(chunk);
    }
    QVERIFY(FtpFixture::writeFile(folder.path(), u"new.zip"_s, FtpFixture::zipBytes("new")));
    WholeFileRecord whole(record);
    QVERIFY(whole.isWhole(folder.filePath(u"new.zip"_s)));
    QVERIFY(whole.save());
    QFile file(record);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll().count('\n'), 200000);
}

QTEST_GUILESS_MAIN(TestWholeFileRecord)
#include "tst_wholefilerecord.moc"
