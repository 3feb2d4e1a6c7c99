// Pure functions: URL text, day padding and what each job asks for.
#include "core/downloads/DownloadJob.h"
#include "core/transfer/UrlText.h"
#include "TestJobs.h"

#include <QTest>

using namespace Qt::StringLiterals;

// Lets a test-data column hold a ProductList; lists_data() stores it with addColumn and lists()
// reads it back with QFETCH.
Q_DECLARE_METATYPE(ProductList)

class TestDownloadJobs : public QObject {
    Q_OBJECT

private slots:
    void percentEncode_data();
    void percentEncode();
    void padDayOfYear_data();
    void padDayOfYear();
    void jobs_data();
    void jobs();
    void productSources_data();
    void productSources();
    void patternProblems_data();
    void patternProblems();
    void everyRowPlans_data();
    void everyRowPlans();
    void lists_data();
    void lists();
    void localPath_data();
    void localPath();
};

void TestDownloadJobs::percentEncode_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    // The rows pass a whole URL, not one path segment, so the scheme, port and slashes must come
    // through unchanged.
    const QString base = QStringLiteral("ftp://host:21/a/b/");
    QTest::newRow("plain") << base + QStringLiteral("alar2451.zip") << base + QStringLiteral("alar2451.zip");
    QTest::newRow("blank") << base + QStringLiteral("Descritivo_SAO PAULO.pdf")
                           << base + QStringLiteral("Descritivo_SAO%20PAULO.pdf");
    QTest::newRow("leading and trailing blanks") << base + QStringLiteral(" x ") << base + QStringLiteral("%20x%20");
    // A percent sign followed by two hex digits counts as an escape already made. Encoding it
    // again would turn %20 into %2520 and ask for another file.
    QTest::newRow("existing escape kept") << base + QStringLiteral("a%20b%2Fc") << base + QStringLiteral("a%20b%2Fc");
    QTest::newRow("lone percent") << base + QStringLiteral("100%") << base + QStringLiteral("100%25");
    // "zz" isn't hexadecimal, so this percent sign is plain text and becomes %25, as does the one
    // at the end of the text in the row above.
    QTest::newRow("percent without hex") << base + QStringLiteral("a%zz") << base + QStringLiteral("a%25zz");
    // These characters can have a meaning in a URL, and the function can't know whether one is
    // meant as a delimiter, so it leaves them all alone.
    QTest::newRow("reserved kept") << QStringLiteral("ftp://u@h:1/p;type=i?q=1&r=(x)#f!$'*+,[]~")
                                   << QStringLiteral("ftp://u@h:1/p;type=i?q=1&r=(x)#f!$'*+,[]~");
    QTest::newRow("unsafe ascii") << QStringLiteral("a\"<>\\^`{|}b") << QStringLiteral("a%22%3C%3E%5C%5E%60%7B%7C%7Db");
    QTest::newRow("control") << QStringLiteral("a\tb") << QStringLiteral("a%09b");
    // The bytes of the UTF-8 form are escaped one by one: ã is U+00E3, two bytes in UTF-8, C3 and
    // A3, hence %C3%A3.
    QTest::newRow("non-ascii as utf-8") << QStringLiteral("São") << QStringLiteral("S%C3%A3o");
    QTest::newRow("empty") << QString() << QString();
}

void TestDownloadJobs::percentEncode()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(PercentEncodeUrl(text), expected);
}

void TestDownloadJobs::padDayOfYear_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("expected");
    QTest::newRow("one digit") << QStringLiteral("5") << QStringLiteral("005");
    QTest::newRow("one digit after blanks") << QStringLiteral("  5") << QStringLiteral("005");
    QTest::newRow("one digit before blanks") << QStringLiteral("5  ") << QStringLiteral("005");
    // Underscores around the digit are dropped like blanks, so "_5_" is read as 5 and padded to
    // 005.
    QTest::newRow("mask fill") << QStringLiteral("_5_") << QStringLiteral("005");
    QTest::newRow("two digits") << QStringLiteral("45") << QStringLiteral("045");
    QTest::newRow("three digits") << QStringLiteral("245") << QStringLiteral("245");
    QTest::newRow("leading zero kept") << QStringLiteral("007") << QStringLiteral("007");
    // An empty field stays empty and isn't padded to 000, so a caller can still see that no day
    // was given. A field of blanks gives the same result.
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("blanks") << QStringLiteral("   ") << QString();
}

void TestDownloadJobs::padDayOfYear()
{
    QFETCH(QString, field);
    QFETCH(QString, expected);
    QCOMPARE(PadDayOfYear(field), expected);
}

// Invented hosts, two with a port and one without, so that the expected URLs show the host text
// being used exactly as set. No SP3 mirrors are set here; productSources() adds its own.
static AppSettings testSettings()
{
    AppSettings settings;
    settings.rbmcHost = QStringLiteral("rbmc.test:2121");
    settings.igsHost = QStringLiteral("igs.test");
    settings.glonassHost = QStringLiteral("glo.test:21");
    return settings;
}

void TestDownloadJobs::jobs_data()
{
    QTest::addColumn<QString>("kind");
    // Year and day of year for daily and rinex3, GPS week and week with day for sp3, and nothing
    // for descriptions and maps. The order matters because jobs() reads them by index.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("itemTexts");
    QTest::addColumn<QString>("folderUrl");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("urls");

    const QString rbmc = QStringLiteral("ftp://rbmc.test:2121/informacoes_sobre_posicionamento_geodesico/rbmc/");
    const QString daily = rbmc + QStringLiteral("dados/2016/245/");
    QTest::newRow("daily") << QStringLiteral("daily") << QStringList{u"2016"_s, u"245"_s} << QStringList{u"alar"_s, u"vico"_s}
                           << daily << QStringList{u"alar2451.zip"_s, u"vico2451.zip"_s}
                           << QStringList{daily + u"alar2451.zip"_s, daily + u"vico2451.zip"_s};
    // The padding reaches both places the day is used: " 5" becomes 005 in the folder and in
    // alar0051.zip.
    const QString day5 = rbmc + QStringLiteral("dados/2016/005/");
    QTest::newRow("daily, day padded") << QStringLiteral("daily") << QStringList{u"2016"_s, u" 5"_s} << QStringList{u"alar"_s}
                                       << day5 << QStringList{u"alar0051.zip"_s} << QStringList{day5 + u"alar0051.zip"_s};
    // The year isn't trimmed or completed: " 16" goes into the path with its blank, while the day
    // 45 is still padded to 045. The blank is also not yet percent-encoded in the planned URL.
    const QString yearAsTyped = rbmc + QStringLiteral("dados/ 16/045/");
    QTest::newRow("daily, year as typed") << QStringLiteral("daily") << QStringList{u" 16"_s, u"45"_s} << QStringList{u"bepa"_s}
                                          << yearAsTyped << QStringList{u"bepa0451.zip"_s}
                                          << QStringList{yearAsTyped + u"bepa0451.zip"_s};
    // The date is part of these names as well: 2024, day 005 and the time 0000 make 20240050000.
    // The stations are given in lower case and must come out in upper case.
    const QString rinex3 = rbmc + QStringLiteral("dados_RINEX3/2024/005/");
    QTest::newRow("RINEX 3 daily, station in upper case")
        << QStringLiteral("rinex3") << QStringList{u"2024"_s, u"5"_s} << QStringList{u"alar"_s, u"gva1"_s} << rinex3
        << QStringList{u"ALAR00BRA_R_20240050000_01D_15S_MO.crx.gz"_s, u"GVA100BRA_R_20240050000_01D_15S_MO.crx.gz"_s}
        << QStringList{rinex3 + u"ALAR00BRA_R_20240050000_01D_15S_MO.crx.gz"_s,
                       rinex3 + u"GVA100BRA_R_20240050000_01D_15S_MO.crx.gz"_s};
    const QString reports = rbmc + QStringLiteral("relatorio/");
    QTest::newRow("descriptions") << QStringLiteral("descriptions") << QStringList() << QStringList{u"ALAR"_s, u"VICO"_s}
                                  << reports << QStringList{u"Descritivo_ALAR.pdf"_s, u"Descritivo_VICO.pdf"_s}
                                  << QStringList{reports + u"Descritivo_ALAR.pdf"_s, reports + u"Descritivo_VICO.pdf"_s};
    const QString maps = rbmc + QStringLiteral("cartogramas/");
    // The items are the texts shown to the user, accents included, and each must lead to its file
    // name. Changing a label in the product table breaks this row.
    QTest::newRow("maps") << QStringLiteral("maps") << QStringList()
                          << QStringList{u"Localização (KMZ)"_s, u"Localização (PDF)"_s, u"Localização (PNG)"_s}
                          << maps << QStringList{u"RBMC_2016.kmz"_s, u"RBMC_2016.pdf"_s, u"RBMC_2016.png"_s}
                          << QStringList{maps + u"RBMC_2016.kmz"_s, maps + u"RBMC_2016.pdf"_s, maps + u"RBMC_2016.png"_s};
    // igl comes from the GLONASS host, yet folderUrl remains the IGS folder, so a file's address
    // can't be built from folderUrl and its name. The sources hold the real address.
    const QString igs = QStringLiteral("ftp://igs.test/igscb/product/1890/");
    QTest::newRow("sp3") << QStringLiteral("sp3") << QStringList{u"1890"_s, u"18904"_s}
                         << QStringList{u"igs"_s, u"igr"_s, u"igu"_s, u"igl"_s} << igs
                         << QStringList{u"igs18904.sp3.Z"_s, u"igr18904.sp3.Z"_s, u"igu18904.sp3.Z"_s, u"igl18904.sp3.Z"_s}
                         << QStringList{igs + u"igs18904.sp3.Z"_s, igs + u"igr18904.sp3.Z"_s, igs + u"igu18904.sp3.Z"_s,
                                        u"ftp://glo.test:21/glonass/products/1890/igl18904.sp3.Z"_s};
}

void TestDownloadJobs::jobs()
{
    QFETCH(QString, kind);
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, itemTexts);
    QFETCH(QString, folderUrl);
    QFETCH(QStringList, names);
    QFETCH(QStringList, urls);

    const AppSettings settings = testSettings();
    // Only the chosen branch is evaluated, so the empty argument lists of descriptions and maps
    // are never indexed. A kind that matches none of the names falls through to sp3, which needs
    // two arguments.
    TestJob asked = kind == u"daily" ? TestJob::daily(settings, arguments[0], arguments[1])
        : kind == u"rinex3"          ? TestJob::dailyRinex3(settings, arguments[0], arguments[1])
        : kind == u"descriptions"    ? TestJob::sheets(settings)
        : kind == u"maps"            ? TestJob::maps(settings)
                                     : TestJob::sp3(settings, arguments[0], arguments[1]);
    // The items have to be set before the conversion to DownloadJob on the next line, since that
    // is the job whose files are checked.
    asked.items = TestJob::itemsFrom(itemTexts);
    const DownloadJob job = asked;

    QCOMPARE(job.folderUrl, folderUrl);
    QStringList gotNames, gotUrls;
    for (const JobFile &file : job.files) {
        gotNames << file.name;
        // Only the first place to try is compared here; productSources() checks the full list.
        // Calling first() relies on each file having at least one source.
        gotUrls << file.sources.first().url;
    }
    QCOMPARE(gotNames, names);
    QCOMPARE(gotUrls, urls);
}

// Every place a product of a GPS day is looked for, in the order tried.
void TestDownloadJobs::productSources_data()
{
    QTest::addColumn<QString>("product");
    QTest::addColumn<QString>("week");
    QTest::addColumn<QString>("weekDayNumber");
    QTest::addColumn<QStringList>("urls");

    const QString igs = u"ftp://igs.test/igscb/product/"_s;
    const QString mirror = u"ftp://mirror.test/products/"_s;
    // Both archives are tried for the better product before falling back to the rapid one: igs
    // then mirror for the 30-second finals, then igs and mirror again for igr.
    QTest::newRow("clocks before week 2238: 30-second finals, then rapid, short names")
        << u"clk"_s << u"2200"_s << u"22001"_s
        << QStringList{igs + u"2200/igs22001.clk_30s.Z"_s, mirror + u"2200/igs22001.clk_30s.Z"_s,
                       igs + u"2200/igr22001.clk.Z"_s, mirror + u"2200/igr22001.clk.Z"_s};
    // Week 2400, day 3 is 2400 * 7 + 3 = 16803 days after 6 January 1980, that is 7 January 2026,
    // which gives the 2026007 in the long names. The IGS host is still asked for the short name
    // first.
    QTest::newRow("clocks from week 2238: long names on the mirrors")
        << u"clk"_s << u"2400"_s << u"24003"_s
        << QStringList{igs + u"2400/igs24003.clk_30s.Z"_s, mirror + u"2400/IGS0OPSFIN_20260070000_01D_30S_CLK.CLK.gz"_s,
                       mirror + u"2400/IGS0OPSRAP_20260070000_01D_05M_CLK.CLK.gz"_s};
    // Without an hour in the request, the plain name is tried first, then the issues of 18, 12, 06
    // and 00 hours, first on the IGS host and then under long names on the mirror.
    QTest::newRow("ultra-rapid: the day's issues, latest first")
        << u"igu"_s << u"2400"_s << u"24003"_s
        << QStringList{igs + u"2400/igu24003.sp3.Z"_s,
                       igs + u"2400/igu24003_18.sp3.Z"_s,
                       igs + u"2400/igu24003_12.sp3.Z"_s,
                       igs + u"2400/igu24003_06.sp3.Z"_s,
                       igs + u"2400/igu24003_00.sp3.Z"_s,
                       mirror + u"2400/IGS0OPSULT_20260071800_02D_15M_ORB.SP3.gz"_s,
                       mirror + u"2400/IGS0OPSULT_20260071200_02D_15M_ORB.SP3.gz"_s,
                       mirror + u"2400/IGS0OPSULT_20260070600_02D_15M_ORB.SP3.gz"_s,
                       mirror + u"2400/IGS0OPSULT_20260070000_02D_15M_ORB.SP3.gz"_s};
    // The IGS host isn't among this product's sources, so with no mirrors set it would have
    // nowhere to look.
    QTest::newRow("CODE before week 2238: its short name on each mirror")
        << u"cod"_s << u"2200"_s << u"22001"_s << QStringList{mirror + u"2200/cod22001.eph.Z"_s};
    QTest::newRow("CODE from week 2238: the long name after the short one")
        << u"cod"_s << u"2400"_s << u"24003"_s
        << QStringList{mirror + u"2400/cod24003.eph.Z"_s, mirror + u"2400/COD0OPSFIN_20260070000_01D_05M_ORB.SP3.gz"_s};
    // The days of a GPS week run from 0 to 6, so 18907 gives no date. Names that need a year and
    // day of year can't be formed, and just the one built from the typed texts is left.
    QTest::newRow("texts that make no GPS day: the specified name alone")
        << u"igs"_s << u"1890"_s << u"18907"_s << QStringList{igs + u"1890/igs18907.sp3.Z"_s};
    // The empty week leaves an empty path segment, hence the double slash; the URL is built from
    // the field as it stands.
    QTest::newRow("empty week field") << u"igl"_s << QString() << u"4"_s
                                      << QStringList{u"ftp://glo.test:21/glonass/products//igl4.sp3.Z"_s};
}

void TestDownloadJobs::productSources()
{
    QFETCH(QString, product);
    QFETCH(QString, week);
    QFETCH(QString, weekDayNumber);
    QFETCH(QStringList, urls);
    AppSettings settings = testSettings();
    // One known mirror in place of whatever the settings hold, so the expected lists don't depend
    // on the defaults.
    settings.sp3Mirrors = {u"ftp://mirror.test/products/"_s};
    const ProductRow *row = ProductByKey(product, ProductsIn(ProductList::Sp3Command));
    // The lookup returns a pointer and row->id is read just below, so a key missing from the list
    // must end the test here.
    QVERIFY(row);
    const JobFile file = PlanFile(settings, row->id, ProductFields::ofGpsTexts(week, weekDayNumber));
    QStringList got;
    for (const FileSource &source : file.sources) {
        got << source.url;
        // Each source carries the name its own file is stored under, the part of the URL after the
        // last slash. Short and long names, or .Z and .gz, therefore never get mixed when a later
        // source is used.
        QCOMPARE(source.storedName, source.url.section(u'/', -1));
    }
    QCOMPARE(got, urls);
    // The file is known by the name of its first source, even if a later one ends up supplying it.
    QCOMPARE(file.name, urls.first().section(u'/', -1));
}

void TestDownloadJobs::patternProblems_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("problem");   // empty: none
    QTest::addColumn<QString>("expanded");

    // Day 245 of 2016 is 1 September, a Thursday in GPS week 1912, so {wwww}{d} and {wwwwd} both
    // give 19124. The hour, minute, issue and station come from the values set in
    // patternProblems().
    QTest::newRow("every field") << u"{yyyy}/{yy}/{ddd}/{wwww}{d}/{wwwwd}/{hh}{mm}/{issue}/{ssss}{SSSS}"_s << QString()
                                 << u"2016/16/245/19124/19124/0715/12/alarALAR"_s;
    QTest::newRow("no field") << u"/a/b.zip"_s << QString() << u"/a/b.zip"_s;
    QTest::newRow("misspelt field") << u"dados/{yyy}/{ddd}/"_s << u"unknown field {yyy}"_s << QString();
    // Field names are case-sensitive, as they must be for {ssss} and {SSSS} to give the station in
    // lower and upper case.
    QTest::newRow("field in the wrong case") << u"{DDD}"_s << u"unknown field {DDD}"_s << QString();
    QTest::newRow("empty braces") << u"a{}b"_s << u"unknown field {}"_s << QString();
    // Positions count from 0: "dados/" fills 0 to 5, so the brace is at 6.
    QTest::newRow("brace left open at the end") << u"dados/{yyyy"_s << u"the brace opened at 6 is not closed"_s
                                                << QString();
    // The first brace is the one reported, because the second opens before it has been closed.
    QTest::newRow("brace left open before another")
        << u"{yyyy/{ddd}"_s << u"the brace opened at 0 is not closed"_s << QString();
    QTest::newRow("brace never opened") << u"yyyy}/{ddd}"_s << u"a brace closed at 4 was never opened"_s << QString();
}

// A pattern with a fault is refused, at once, rather than expanded to a
// wrong address (or, with a brace left open, never ending).
void TestDownloadJobs::patternProblems()
{
    QFETCH(QString, pattern);
    QFETCH(QString, problem);
    QFETCH(QString, expanded);
    QCOMPARE(PatternProblem(pattern), problem);
    // The station is given in mixed case so that both fields have to change it: "Alar" becomes
    // alar for {ssss} and ALAR for {SSSS}.
    ProductFields fields = ProductFields::ofYearAndDayTexts(u"2016"_s, u"245"_s).forStation(u"Alar"_s);
    fields.hour = 7;
    fields.minute = 15;
    const std::optional<QString> text = TryExpandPattern(pattern, fields, u"12"_s);
    // The two functions must agree: text comes back exactly when PatternProblem finds nothing
    // wrong.
    QCOMPARE(text.has_value(), problem.isEmpty());
    if (text)
        QCOMPARE(*text, expanded);
}

void TestDownloadJobs::everyRowPlans_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<bool>("mirrors");
    // The rows come from the product table itself, so a product added there is covered without a
    // change here. Each one is run four times: two dates, with and without mirrors.
    for (int row = 0; row < Products().size(); ++row) {
        const QByteArray key = Products()[row].key.toUtf8();
        // The dates fall in GPS weeks 1912 and 2400, on either side of week 2238, where the long
        // names begin. The year test below merely labels the row.
        for (const QDate &date : {QDate(2016, 9, 1), QDate(2026, 1, 7)}) {
            const QByteArray era = date.year() < 2022 ? "short names" : "long names";
            QTest::newRow(QByteArray(key + ", " + era + ", default settings").constData()) << row << date << true;
            QTest::newRow(QByteArray(key + ", " + era + ", no mirrors").constData()) << row << date << false;
        }
    }
}

// Every row of the table, for a day of each era of names: its patterns are
// sound, and it plans a name and the sources that can have it; without
// mirrors, a product only the mirrors keep plans none, which the batch
// reports as its failure.
void TestDownloadJobs::everyRowPlans()
{
    QFETCH(int, row);
    QFETCH(QDate, date);
    QFETCH(bool, mirrors);
    const ProductRow &product = Products()[row];
    // Uses the built-in defaults, not testSettings(), so the addresses that ship are the ones
    // checked. They must include a mirror, or the rows with and without mirrors would test the
    // same thing.
    AppSettings settings = AppSettings::fromBuild();
    QVERIFY(!settings.sp3Mirrors.isEmpty());
    if (!mirrors)
        settings.sp3Mirrors.clear();
    // Stays true only if no source of the product uses another archive; a single one elsewhere
    // clears it.
    bool onlyOnMirrors = true;
    for (const ProductSource &source : product.sources) {
        QCOMPARE(PatternProblem(source.pattern), QString());
        onlyOnMirrors = onlyOnMirrors && source.archive == Archive::Sp3Mirrors;
    }
    ProductFields fields = ProductFields::ofDate(date);
    // Products kept per station need a station in their names, so one is filled in before
    // planning.
    if (product.perStation)
        fields = fields.forStation(u"alar"_s);
    const JobFile file = PlanFile(settings, product.id, fields);
    // A name is required even when no source is left, as in the case that returns below, so that
    // the failure can still be reported for a named file.
    QVERIFY(!file.name.isEmpty());
    QVERIFY2(!file.name.contains(u'{') && !file.name.contains(u'}'), qPrintable(file.name));
    if (!mirrors && onlyOnMirrors) {
        QCOMPARE(file.sources.size(), 0);
        // The checks that follow read the first source, which doesn't exist in this case.
        return;
    }
    QVERIFY(!file.sources.isEmpty());
    QCOMPARE(file.name, file.sources.first().storedName);
    // Not the first name alone: a source of the settings names it for the day's era.
    bool forTheDay = false;
    // A source counts if it applies to the day and its archive is available in this row. At least
    // one must, or the plan would rest on a name of the wrong era.
    for (const ProductSource &source : product.sources)
        forTheDay = forTheDay || (SourceApplies(source, fields) && (mirrors || source.archive != Archive::Sp3Mirrors));
    QVERIFY(forTheDay);
    for (const FileSource &source : file.sources) {
        QVERIFY2(source.url.contains(u"://"), qPrintable(source.url));
        // A brace left in the URL would mean a field that was never filled in.
        QVERIFY2(!source.url.contains(u'{') && !source.url.contains(u'}'), qPrintable(source.url));
    }
}

void TestDownloadJobs::lists_data()
{
    QTest::addColumn<ProductList>("list");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QStringList>("texts");
    QTest::newRow("maps of the descriptions tab")
        << ProductList::MapsList << QStringList{u"kmz"_s, u"pdf"_s, u"png"_s}
        << QStringList{u"Localização (KMZ)"_s, u"Localização (PDF)"_s, u"Localização (PNG)"_s};
    // This tab's texts are the bare keys, and clk isn't among them: the clocks have a check box of
    // their own, the next row.
    QTest::newRow("SP3 tab") << ProductList::Sp3TabList << QStringList{u"igs"_s, u"igr"_s, u"igu"_s, u"igl"_s, u"cod"_s}
                             << QStringList{u"igs"_s, u"igr"_s, u"igu"_s, u"igl"_s, u"cod"_s};
    QTest::newRow("clocks' check box") << ProductList::ClockBox << QStringList{u"clk"_s}
                                       << QStringList{u"Relógios (clk)"_s};
    // The expected texts are taken from the tab's list, so the command and the window can't drift
    // apart unnoticed.
    QTest::newRow("vantolo-get mapas --tipos") << ProductList::MapsCommand << QStringList{u"kmz"_s, u"pdf"_s, u"png"_s}
                                               << ListTexts(ProductList::MapsList);
    // Unlike the tab, the command offers the clocks in the same list, after the orbits and with
    // the text of the check box.
    QTest::newRow("vantolo-get sp3 --produtos")
        << ProductList::Sp3Command << QStringList{u"igs"_s, u"igr"_s, u"igu"_s, u"igl"_s, u"cod"_s, u"clk"_s}
        << QStringList{u"igs"_s, u"igr"_s, u"igu"_s, u"igl"_s, u"cod"_s, u"Relógios (clk)"_s};
}

// What each list offers, in row order, and what the window shows of it.
void TestDownloadJobs::lists()
{
    QFETCH(ProductList, list);
    QFETCH(QStringList, keys);
    QFETCH(QStringList, texts);
    QStringList got;
    for (const ProductId id : ProductsIn(list))
        got << Product(id).key;
    // The comparison depends on order, so moving a row in the product table fails here even if the
    // same products are offered.
    QCOMPARE(got, keys);
    QCOMPARE(ListTexts(list), texts);
}

void TestDownloadJobs::localPath_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << QStringLiteral("/home/u/gnss") << QStringLiteral("/home/u/gnss/a.zip");
    // The folder, a slash and the name are simply joined, with no clean-up of the path, so a
    // folder that already ends in a slash gives two.
    QTest::newRow("trailing slash kept") << QStringLiteral("/home/u/gnss/") << QStringLiteral("/home/u/gnss//a.zip");
    QTest::newRow("blanks untrimmed") << QStringLiteral(" /tmp ") << QStringLiteral(" /tmp /a.zip");
}

void TestDownloadJobs::localPath()
{
    QFETCH(QString, folder);
    QFETCH(QString, expected);
    DownloadJob job;
    job.destinationFolder = folder;
    // The JobFile is a default one and the job lists no files, so the path can come from nothing
    // but the folder and the name passed in.
    QCOMPARE(job.localPathFor(JobFile(), QStringLiteral("a.zip")), expected);
}

// No application object is created: these tests use neither an event loop nor the network.
QTEST_APPLESS_MAIN(TestDownloadJobs)
#include "tst_downloadjobs.moc"
