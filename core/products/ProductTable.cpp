#include "core/products/ProductTable.h"

#include <algorithm>

namespace {

const QString Rbmc = QStringLiteral("/informacoes_sobre_posicionamento_geodesico/rbmc/");
const QString IgsWeek = QStringLiteral("/igscb/product/{wwww}/");

// Long product names start with GPS week 2238 (27 November 2022).
constexpr int LastShortNameWeek = 2237;
constexpr int FirstLongNameWeek = 2238;

// The ultra-rapid product is published four times a day, each issue with its hour.
const QStringList UltraRapidIssues{QStringLiteral("18"), QStringLiteral("12"), QStringLiteral("06"),
                                   QStringLiteral("00")};

ProductSource At(Archive archive, const QString &pattern)
{
    return ProductSource{archive, pattern, INT_MIN, INT_MAX, {}};
}

// A file of the RBMC: on its archive, then the same path under each of its mirrors.
QList<ProductSource> OnRbmc(const QString &pattern)
{
    return {At(Archive::Rbmc, Rbmc + pattern), At(Archive::RbmcMirrors, Rbmc + pattern)};
}

ProductSource ShortName(Archive archive, const QString &pattern, const QStringList &issues = {})
{
    return ProductSource{archive, pattern, INT_MIN, LastShortNameWeek, issues};
}

ProductSource LongName(const QString &pattern, const QStringList &issues = {})
{
    return ProductSource{Archive::Sp3Mirrors, pattern, FirstLongNameWeek, INT_MAX, issues};
}

const QList<ProductList> MapLists{ProductList::MapsList, ProductList::MapsCommand};
const QList<ProductList> OrbitLists{ProductList::Sp3TabList, ProductList::Sp3Command};

ProductRow Map(ProductId id, const QString &extension)
{
    return ProductRow{id, extension, QStringLiteral("mapa da rede (%1)").arg(extension.toUpper()), false,
                      OnRbmc(QStringLiteral("cartogramas/RBMC_2016.") + extension),
                      Edition::NewestYear, false, {}, MapLists,
                      QStringLiteral("Localização (%1)").arg(extension.toUpper())};
}

// An IGS orbit product: the specified name on the IGS host, then each
// mirror with the name that archive uses for the week.
ProductRow Orbit(ProductId id, const QString &code, const QString &longKind, const QString &label)
{
    return ProductRow{id, code, label, false,
                      {At(Archive::Igs, IgsWeek + code + QStringLiteral("{wwwwd}.sp3.Z")),
                       ShortName(Archive::Sp3Mirrors, QStringLiteral("{wwww}/") + code + QStringLiteral("{wwww}{d}.sp3.Z")),
                       LongName(QStringLiteral("{wwww}/IGS0OPS") + longKind
                                + QStringLiteral("_{yyyy}{ddd}0000_01D_15M_ORB.SP3.gz"))},
                      Edition::None, true, {}, OrbitLists, code};
}

QList<ProductRow> BuildProducts()
{
    QList<ProductRow> rows;
    rows << ProductRow{ProductId::RbmcDaily, QStringLiteral("rbmc"), QStringLiteral("dados diários (RINEX 2, zip)"),
                       true, OnRbmc(QStringLiteral("dados/{yyyy}/{ddd}/{ssss}{ddd}1.zip")),
                       Edition::None, true, {}, {}, {}};
    rows << ProductRow{ProductId::RbmcDailyRinex3, QStringLiteral("rinex3"), QStringLiteral("dados diários (RINEX 3)"),
                       true,
                       OnRbmc(QStringLiteral("dados_RINEX3/{yyyy}/{ddd}/{SSSS}00BRA_R_{yyyy}{ddd}0000_01D_15S_MO.crx.gz")),
                       Edition::None, true, QStringLiteral("sem arquivo RINEX 3 neste dia"), {}, {}};
    rows << ProductRow{ProductId::RbmcOneSecond, QStringLiteral("rinex3_1s"),
                       QStringLiteral("dados de 1 s (RINEX 3, 15 minutos)"), true,
                       OnRbmc(QStringLiteral("dados_RINEX3_1s/{yyyy}/{ddd}/{hh}/"
                                             "{SSSS}00BRA_R_{yyyy}{ddd}{hh}{mm}_15M_01S_MO.crx.gz")),
                       Edition::None, true, QStringLiteral("sem arquivo de 1 s nestes 15 minutos"), {}, {}};
    rows << ProductRow{ProductId::StationSheet, QStringLiteral("descritivo"), QStringLiteral("descritivo da estação"),
                       true, OnRbmc(QStringLiteral("relatorio/Descritivo_{SSSS}.pdf")),
                       Edition::None, false, {}, {}, {}};
    rows << Map(ProductId::NetworkMapKmz, QStringLiteral("kmz"));
    rows << Map(ProductId::NetworkMapPdf, QStringLiteral("pdf"));
    rows << Map(ProductId::NetworkMapPng, QStringLiteral("png"));
    rows << Orbit(ProductId::OrbitFinal, QStringLiteral("igs"), QStringLiteral("FIN"),
                  QStringLiteral("órbitas finais do IGS (GPS)"));
    rows << Orbit(ProductId::OrbitRapid, QStringLiteral("igr"), QStringLiteral("RAP"),
                  QStringLiteral("órbitas rápidas do IGS (GPS)"));
    // The ultra-rapid product: the day's issues, latest first, wherever it is.
    rows << ProductRow{ProductId::OrbitUltraRapid, QStringLiteral("igu"),
                       QStringLiteral("órbitas ultrarrápidas do IGS (GPS; a última emissão do dia)"), false,
                       {At(Archive::Igs, IgsWeek + QStringLiteral("igu{wwwwd}.sp3.Z")),
                        ProductSource{Archive::Igs, IgsWeek + QStringLiteral("igu{wwww}{d}_{issue}.sp3.Z"), INT_MIN,
                                      INT_MAX, UltraRapidIssues},
                        ShortName(Archive::Sp3Mirrors, QStringLiteral("{wwww}/igu{wwww}{d}_{issue}.sp3.Z"),
                                  UltraRapidIssues),
                        LongName(QStringLiteral("{wwww}/IGS0OPSULT_{yyyy}{ddd}{issue}00_02D_15M_ORB.SP3.gz"),
                                 UltraRapidIssues)},
                       Edition::None, true, {}, OrbitLists, QStringLiteral("igu")};
    rows << ProductRow{ProductId::OrbitGlonass, QStringLiteral("igl"), QStringLiteral("órbitas finais do IGS (GLONASS)"),
                       false,
                       {At(Archive::Glonass, QStringLiteral("/glonass/products/{wwww}/igl{wwwwd}.sp3.Z"))},
                       Edition::None, true, {}, OrbitLists, QStringLiteral("igl")};
    // CODE's final orbits, on the mirrors alone: short names until week 2237.
    rows << ProductRow{ProductId::OrbitCode, QStringLiteral("cod"), QStringLiteral("órbitas finais do CODE"), false,
                       {ShortName(Archive::Sp3Mirrors, QStringLiteral("{wwww}/cod{wwww}{d}.eph.Z")),
                        LongName(QStringLiteral("{wwww}/COD0OPSFIN_{yyyy}{ddd}0000_01D_05M_ORB.SP3.gz"))},
                       Edition::None, true, {}, OrbitLists, QStringLiteral("cod")};
    // Clocks for precise point positioning: the 30-second finals, else the
    // rapid ones (5 minutes), in the orbits' folders.
    rows << ProductRow{ProductId::ClockFinal, QStringLiteral("clk"),
                       QStringLiteral("relógios dos satélites do IGS (finais de 30 s, ou rápidos)"), false,
                       {At(Archive::Igs, IgsWeek + QStringLiteral("igs{wwwwd}.clk_30s.Z")),
                        ShortName(Archive::Sp3Mirrors, QStringLiteral("{wwww}/igs{wwww}{d}.clk_30s.Z")),
                        LongName(QStringLiteral("{wwww}/IGS0OPSFIN_{yyyy}{ddd}0000_01D_30S_CLK.CLK.gz")),
                        ShortName(Archive::Igs, IgsWeek + QStringLiteral("igr{wwww}{d}.clk.Z")),
                        ShortName(Archive::Sp3Mirrors, QStringLiteral("{wwww}/igr{wwww}{d}.clk.Z")),
                        LongName(QStringLiteral("{wwww}/IGS0OPSRAP_{yyyy}{ddd}0000_01D_05M_CLK.CLK.gz"))},
                       Edition::None, true, {}, {ProductList::ClockBox, ProductList::Sp3Command},
                       QStringLiteral("Relógios (clk)")};
    return rows;
}

QList<ProductRow> CheckedProducts()
{
    QList<ProductRow> rows = BuildProducts();
    for (const ProductRow &row : std::as_const(rows)) {
        for (const ProductSource &source : row.sources) {
            if (const QString problem = PatternProblem(source.pattern); !problem.isEmpty())
                qFatal("product %s: pattern \"%s\": %s", qPrintable(row.key), qPrintable(source.pattern),
                       qPrintable(problem));
        }
    }
    return rows;
}

bool IsField(QStringView field)
{
    static const QStringList fields{QStringLiteral("yyyy"), QStringLiteral("yy"),    QStringLiteral("ddd"),
                                    QStringLiteral("wwww"), QStringLiteral("d"),     QStringLiteral("wwwwd"),
                                    QStringLiteral("hh"),   QStringLiteral("mm"),    QStringLiteral("issue"),
                                    QStringLiteral("ssss"), QStringLiteral("SSSS")};
    return fields.contains(field);
}

} // namespace

const QList<ProductRow> &Products()
{
    static const QList<ProductRow> rows = CheckedProducts();
    return rows;
}

const ProductRow &Product(ProductId id)
{
    for (const ProductRow &row : Products()) {
        if (row.id == id)
            return row;
    }
    Q_UNREACHABLE();
}

QList<ProductId> ProductsIn(ProductList list)
{
    QList<ProductId> products;
    for (const ProductRow &row : Products()) {
        if (row.lists.contains(list))
            products << row.id;
    }
    return products;
}

QStringList ListTexts(ProductList list)
{
    QStringList texts;
    for (const ProductId id : ProductsIn(list))
        texts << Product(id).listText;
    return texts;
}

ProductId DailyProduct(bool rinex3)
{
    return rinex3 ? ProductId::RbmcDailyRinex3 : ProductId::RbmcDaily;
}

QString PadDayOfYear(const QString &dayFieldText)
{
    // The field may hold blanks or a mask's fill characters around the digits.
    QString digits;
    for (const QChar c : dayFieldText) {
        if (c >= u'0' && c <= u'9')
            digits += c;
    }
    if (digits.size() == 1 || digits.size() == 2)
        return digits.rightJustified(3, u'0');
    return digits;
}

ProductFields ProductFields::ofDate(const QDate &date)
{
    const DateFields texts = FieldsOfDate(date);
    ProductFields fields;
    fields.year = texts.year;
    fields.dayOfYear = texts.dayOfYear;
    fields.gpsWeek = texts.gpsWeek;
    fields.gpsWeekDayNumber = texts.gpsWeekDayNumber;
    fields.date = date;
    if (date >= QDate(1980, 1, 6)) {
        const GpsWeekDay weekDay = GpsWeekAndDay(JulianDate(date.day(), date.month(), date.year()));
        fields.week = weekDay.week;
        fields.weekDay = weekDay.day;
    }
    return fields;
}

ProductFields ProductFields::ofGpsTexts(const QString &weekText, const QString &weekDayNumberText)
{
    bool weekOk = false;
    bool dayOk = false;
    const int week = weekText.toInt(&weekOk);
    const int day = weekDayNumberText.right(1).toInt(&dayOk);
    const bool gpsDay = weekOk && dayOk && week >= 0 && day >= 0 && day <= 6
        && weekDayNumberText == weekText + QString::number(day);
    ProductFields fields = gpsDay ? ofDate(DateOfGpsWeekDay(GpsWeekDay{week, day})) : ProductFields();
    // The names take the texts as the fields hold them.
    fields.gpsWeek = weekText;
    fields.gpsWeekDayNumber = weekDayNumberText;
    return fields;
}

ProductFields ProductFields::ofYearAndDayTexts(const QString &yearText, const QString &dayText)
{
    ProductFields fields;
    fields.year = yearText;
    fields.dayOfYear = PadDayOfYear(dayText);
    bool yearOk = false;
    bool dayOk = false;
    const int year = yearText.toInt(&yearOk);
    const int day = fields.dayOfYear.toInt(&dayOk);
    const QDate first(year, 1, 1);
    if (yearOk && dayOk && year > 0 && first.isValid() && day >= 1 && day <= first.daysInYear()
        && yearText == QString::number(year)) {
        ProductFields dated = ofDate(first.addDays(day - 1));
        dated.dayOfYear = fields.dayOfYear;
        return dated;
    }
    return fields;
}

ProductFields ProductFields::forStation(const QString &code) const
{
    ProductFields fields = *this;
    fields.station = code.toLower();
    return fields;
}

QString PatternProblem(const QString &pattern)
{
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == u'}')
            return QStringLiteral("a brace closed at %1 was never opened").arg(i);
        if (pattern[i] != u'{')
            continue;
        const qsizetype close = pattern.indexOf(u'}', i);
        const qsizetype nextOpen = pattern.indexOf(u'{', i + 1);
        if (close < 0 || (nextOpen >= 0 && nextOpen < close))
            return QStringLiteral("the brace opened at %1 is not closed").arg(i);
        const QStringView field = QStringView(pattern).mid(i + 1, close - i - 1);
        if (!IsField(field))
            return QStringLiteral("unknown field {%1}").arg(field);
        i = close;
    }
    return {};
}

std::optional<QString> TryExpandPattern(const QString &pattern, const ProductFields &fields, const QString &issue)
{
    if (!PatternProblem(pattern).isEmpty())
        return std::nullopt;
    QString text;
    text.reserve(pattern.size() + 32);
    for (qsizetype i = 0; i < pattern.size();) {
        if (pattern[i] != u'{') {
            text += pattern[i++];
            continue;
        }
        const qsizetype close = pattern.indexOf(u'}', i);
        const QStringView field = QStringView(pattern).mid(i + 1, close - i - 1);
        i = close + 1;
        if (field == u"yyyy")
            text += fields.year;
        else if (field == u"yy")
            text += fields.year.right(2);
        else if (field == u"ddd")
            text += fields.dayOfYear;
        else if (field == u"wwww")
            text += fields.gpsWeek;
        else if (field == u"d")
            text += fields.weekDay >= 0 ? QString::number(fields.weekDay) : QString();
        else if (field == u"wwwwd")
            text += fields.gpsWeekDayNumber;
        else if (field == u"hh")
            text += QString::number(fields.hour).rightJustified(2, u'0');
        else if (field == u"mm")
            text += QString::number(fields.minute).rightJustified(2, u'0');
        else if (field == u"issue")
            text += issue;
        else if (field == u"ssss")
            text += fields.station.toLower();
        else if (field == u"SSSS")
            text += fields.station.toUpper();
    }
    return text;
}

QString ExpandPattern(const QString &pattern, const ProductFields &fields, const QString &issue)
{
    const std::optional<QString> text = TryExpandPattern(pattern, fields, issue);
    if (!text)
        qFatal("path pattern \"%s\": %s", qPrintable(pattern), qPrintable(PatternProblem(pattern)));
    return *text;
}

bool SourceApplies(const ProductSource &source, const ProductFields &fields)
{
    const bool weekBound = source.fromWeek != INT_MIN || source.untilWeek != INT_MAX;
    if (!weekBound)
        return true;
    return fields.week != INT_MIN && fields.date.isValid() && fields.week >= source.fromWeek
        && fields.week <= source.untilWeek;
}

qint64 LargestProductFile(ProductId id)
{
    constexpr qint64 MiB = 1024 * 1024;
    switch (id) {
    case ProductId::RbmcOneSecond:
        return 32 * MiB;    // 15 minutes at 1 s: a few MB
    case ProductId::StationSheet:
        return 32 * MiB;    // a PDF of a few pages
    case ProductId::RbmcDaily:
    case ProductId::OrbitFinal:
    case ProductId::OrbitRapid:
    case ProductId::OrbitUltraRapid:
    case ProductId::OrbitGlonass:
    case ProductId::OrbitCode:
        return 64 * MiB;    // a few MB at most
    case ProductId::RbmcDailyRinex3:
    case ProductId::ClockFinal:
    case ProductId::NetworkMapKmz:
    case ProductId::NetworkMapPdf:
    case ProductId::NetworkMapPng:
        return 256 * MiB;   // tens of MB at most
    }
    return 256 * MiB;
}
