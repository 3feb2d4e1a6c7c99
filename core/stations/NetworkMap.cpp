/*
 * Reads the stations of a network map from a KMZ, which is a zip archive holding a KML document.
 * KmlOfKmz unpacks the document in memory, StationsOfKml streams through its XML and gathers the
 * raw texts of each Placemark, and StationOf turns those texts into a station or rejects them. The
 * helpers between them cope with free-form input: HTML descriptions, accented keys, names in
 * capitals and codes buried in names. Failures come back as an empty result with a Portuguese
 * message in error, which must point to a string.
 */
#include "core/stations/NetworkMap.h"

#include "core/stations/StationCatalog.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QXmlStreamReader>

#include <archive.h>
#include <archive_entry.h>

#include <memory>
#include <optional>

QString StationInfo::place() const
{
    // Both parts give "Arapiraca/AL"; with one missing the other stands alone, and with neither
    // the result is empty.
    if (!city.isEmpty() && !state.isEmpty())
        return city + u'/' + state;
    return city.isEmpty() ? state : city;
}

bool operator==(const StationInfo &a, const StationInfo &b)
{
    // NaN never equals itself, so without this two records that both lack a coordinate would
    // always compare as different.
    const auto same = [](double x, double y) { return (std::isnan(x) && std::isnan(y)) || x == y; };
    return a.code == b.code && a.name == b.name && a.city == b.city && a.state == b.state
           && same(a.latitude, b.latitude) && same(a.longitude, b.longitude);
}

namespace {

// A map is a few hundred kilobytes; anything past this is not one.
constexpr qint64 MaxKmlBytes = 64 * 1024 * 1024;

QString ArchiveError(archive *reader)
{
    // libarchive may have no message to give and then returns null.
    const char *text = archive_error_string(reader);
    return text ? QString::fromLocal8Bit(text) : QStringLiteral("erro desconhecido");
}

} // namespace

// Returns the top-level doc.kml if there is one, otherwise the first non-empty .kml entry in
// archive order. The name is compared as a whole path, so "files/doc.kml" counts as an ordinary
// entry.
QByteArray KmlOfKmz(const QByteArray &kmz, QString *error)
{
    // The deleter frees the archive on each of the early returns below.
    const std::unique_ptr<archive, int (*)(archive *)> reader(archive_read_new(), archive_read_free);
    archive_read_support_format_zip(reader.get());
    if (archive_read_open_memory(reader.get(), kmz.constData(), size_t(kmz.size())) != ARCHIVE_OK) {
        *error = QStringLiteral("o arquivo não é um KMZ válido (%1)").arg(ArchiveError(reader.get()));
        return {};
    }
    QByteArray found;
    bool sawEntry = false;
    for (;;) {
        archive_entry *entry = nullptr;
        const int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF)
            break;
        // Warnings are tolerated; only statuses below ARCHIVE_WARN stop the reading. Whether an
        // entry was seen before decides if the message speaks of a damaged KMZ or of something
        // that is no KMZ.
        if (status < ARCHIVE_WARN) {
            *error = sawEntry ? QStringLiteral("o KMZ está danificado (%1)").arg(ArchiveError(reader.get()))
                              : QStringLiteral("o arquivo não é um KMZ válido (%1)").arg(ArchiveError(reader.get()));
            return {};
        }
        sawEntry = true;
        const QString name = QString::fromUtf8(archive_entry_pathname(entry));
        const bool isDoc = name.compare(QStringLiteral("doc.kml"), Qt::CaseInsensitive) == 0;
        // Once a document is held, only doc.kml may replace it. An empty .kml leaves found empty,
        // so a later one can still take its place.
        if (!name.endsWith(QStringLiteral(".kml"), Qt::CaseInsensitive) || (!found.isEmpty() && !isDoc))
            continue;
        QByteArray content;
        char buffer[65536];
        for (;;) {
            const la_ssize_t got = archive_read_data(reader.get(), buffer, sizeof buffer);
            if (got < 0) {
                *error = QStringLiteral("o KMZ está danificado: %1 não pôde ser lido (%2)")
                             .arg(name, ArchiveError(reader.get()));
                return {};
            }
            if (got == 0)
                break;
            content.append(buffer, qsizetype(got));
            // The size is checked as the data is unpacked, so a small archive that expands
            // enormously stops within one buffer of the limit.
            if (content.size() > MaxKmlBytes) {
                *error = QStringLiteral("o KML %1 passa de 64 MiB; não é um mapa da rede").arg(name);
                return {};
            }
        }
        found = content;
        // Nothing later could take precedence over doc.kml, so the remaining entries are not read.
        if (isDoc)
            break;
    }
    if (!sawEntry) {
        *error = QStringLiteral("o KMZ está vazio");
        return {};
    }
    // This also covers a .kml entry that exists but has no content.
    if (found.isEmpty())
        *error = QStringLiteral("o KMZ não contém nenhum documento KML");
    return found;
}

namespace {

// The codes are in capitals, so callers raise their text to upper case before looking it up.
const QSet<QString> &StateCodes()
{
    static const QSet<QString> states{
        QStringLiteral("AC"), QStringLiteral("AL"), QStringLiteral("AP"), QStringLiteral("AM"), QStringLiteral("BA"),
        QStringLiteral("CE"), QStringLiteral("DF"), QStringLiteral("ES"), QStringLiteral("GO"), QStringLiteral("MA"),
        QStringLiteral("MT"), QStringLiteral("MS"), QStringLiteral("MG"), QStringLiteral("PA"), QStringLiteral("PB"),
        QStringLiteral("PR"), QStringLiteral("PE"), QStringLiteral("PI"), QStringLiteral("RJ"), QStringLiteral("RN"),
        QStringLiteral("RS"), QStringLiteral("RO"), QStringLiteral("RR"), QStringLiteral("SC"), QStringLiteral("SP"),
        QStringLiteral("SE"), QStringLiteral("TO")};
    return states;
}

// Entities an HTML description may hold once the XML layer is read.
QString DecodeEntities(const QString &text)
{
    // The lookup is case-sensitive because case carries meaning here: "aacute" is á and "Aacute"
    // is Á.
    static const QHash<QString, QString> named{
        {QStringLiteral("nbsp"), QStringLiteral(" ")},     {QStringLiteral("amp"), QStringLiteral("&")},
        {QStringLiteral("lt"), QStringLiteral("<")},       {QStringLiteral("gt"), QStringLiteral(">")},
        {QStringLiteral("quot"), QStringLiteral("\"")},    {QStringLiteral("apos"), QStringLiteral("'")},
        {QStringLiteral("deg"), QStringLiteral("°")},      {QStringLiteral("ordm"), QStringLiteral("º")},
        {QStringLiteral("aacute"), QStringLiteral("á")},   {QStringLiteral("Aacute"), QStringLiteral("Á")},
        {QStringLiteral("eacute"), QStringLiteral("é")},   {QStringLiteral("Eacute"), QStringLiteral("É")},
        {QStringLiteral("iacute"), QStringLiteral("í")},   {QStringLiteral("Iacute"), QStringLiteral("Í")},
        {QStringLiteral("oacute"), QStringLiteral("ó")},   {QStringLiteral("Oacute"), QStringLiteral("Ó")},
        {QStringLiteral("uacute"), QStringLiteral("ú")},   {QStringLiteral("Uacute"), QStringLiteral("Ú")},
        {QStringLiteral("atilde"), QStringLiteral("ã")},   {QStringLiteral("Atilde"), QStringLiteral("Ã")},
        {QStringLiteral("otilde"), QStringLiteral("õ")},   {QStringLiteral("Otilde"), QStringLiteral("Õ")},
        {QStringLiteral("acirc"), QStringLiteral("â")},    {QStringLiteral("Acirc"), QStringLiteral("Â")},
        {QStringLiteral("ecirc"), QStringLiteral("ê")},    {QStringLiteral("Ecirc"), QStringLiteral("Ê")},
        {QStringLiteral("ocirc"), QStringLiteral("ô")},    {QStringLiteral("Ocirc"), QStringLiteral("Ô")},
        {QStringLiteral("agrave"), QStringLiteral("à")},   {QStringLiteral("Agrave"), QStringLiteral("À")},
        {QStringLiteral("ccedil"), QStringLiteral("ç")},   {QStringLiteral("Ccedil"), QStringLiteral("Ç")},
        {QStringLiteral("uuml"), QStringLiteral("ü")},
    };
    static const QRegularExpression entity(QStringLiteral("&(#x[0-9A-Fa-f]+|#[0-9]+|[A-Za-z]+);"));
    QString out;
    qsizetype last = 0;
    // One pass over the original text, with last marking how far it has been copied. Replacements
    // are not scanned again, so "&amp;lt;" becomes the text "&lt;" and not "<".
    for (const QRegularExpressionMatch &match : entity.globalMatch(text)) {
        out += QStringView(text).mid(last, match.capturedStart() - last);
        const QString body = match.captured(1);
        // The entity as written is the default, so an unknown name or an impossible number stays
        // visible in the text.
        QString replacement = match.captured(0);
        if (body.startsWith(u'#')) {
            bool ok = false;
            // Decimal and hexadecimal forms meet here: "&#225;" and "&#xE1;" both give á. A number
            // too large for uint clears ok and the entity is kept.
            const uint code = body.startsWith(QStringLiteral("#x")) ? body.mid(2).toUInt(&ok, 16) : body.mid(1).toUInt(&ok);
            if (ok && code > 0 && code <= 0x10FFFF)
                replacement = QString::fromUcs4(reinterpret_cast<const char32_t *>(&code), 1);
        } else if (named.contains(body)) {
            replacement = named.value(body);
        }
        out += replacement;
        last = match.capturedEnd();
    }
    out += QStringView(text).mid(last);
    return out;
}

// "Município" -> "municipio": keys compared without case, accents or blanks around.
QString KeyOf(QString text)
{
    // Decomposition splits í into i and a combining accent; the loop then drops the accent as a
    // non-spacing mark.
    text = text.normalized(QString::NormalizationForm_D);
    QString key;
    for (const QChar c : std::as_const(text)) {
        if (c.category() != QChar::Mark_NonSpacing)
            key += c.toLower();
    }
    key = key.simplified();
    while (key.endsWith(u':') || key.endsWith(u'-'))
        key.chop(1);
    // Removing the colon can expose a blank, as in "Município :", so the key is trimmed once more.
    return key.trimmed();
}

// The key and value pairs of an HTML description: table rows of two
// cells, and lines "Key: value".
QList<std::pair<QString, QString>> FieldsOfDescription(QString html)
{
    static const QRegularExpression lineBreaks(
        QStringLiteral("<\\s*(br\\s*/?|/\\s*(tr|p|div|li|h\\d|table)|tr[^>]*)\\s*>"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression cellBreaks(QStringLiteral("<\\s*/\\s*t[dh]\\s*>\\s*<\\s*t[dh][^>]*>"),
                                               QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression tags(QStringLiteral("<[^>]*>"));
    // The order matters. Cell and line boundaries must become tabs and newlines before the
    // remaining tags are deleted, and entities are decoded last so that a decoded "<" is not taken
    // for a tag. "<tr><td>UF</td><td>SP</td></tr>" ends as a line "UF", tab, "SP" and gives the
    // pair ("uf", "SP").
    html.replace(cellBreaks, QStringLiteral("\t"));
    html.replace(lineBreaks, QStringLiteral("\n"));
    html.replace(tags, QString());
    html = DecodeEntities(html);
    QList<std::pair<QString, QString>> fields;
    for (const QString &rawLine : html.split(u'\n')) {
        QStringList cells = rawLine.split(u'\t');
        for (QString &cell : cells)
            cell = cell.simplified();
        // Empty cells are removed before counting, so a blank spacer cell between key and value
        // does no harm. Cells after the second are ignored.
        cells.removeAll(QString());
        if (cells.size() >= 2) {
            fields.append({KeyOf(cells[0]), cells[1]});
            continue;
        }
        if (cells.size() == 1) {
            const qsizetype colon = cells[0].indexOf(u':');
            // The first colon splits the line, so "Hora: 12:30" keeps "12:30" as its value. A line
            // that starts with a colon has no key and is skipped.
            if (colon > 0)
                fields.append({KeyOf(cells[0].left(colon)), cells[0].mid(colon + 1).trimmed()});
        }
    }
    return fields;
}

// "ESCOLA POLITÉCNICA DA USP" -> "Escola Politécnica da USP": a text the
// map writes in capitals, as people write it. Words already in mixed case
// stay; articles and prepositions go lower case (but the first word); the
// acronyms of institutions and Roman numerals stay in capitals.
QString AsPeopleWriteIt(const QString &text)
{
    // A single lower-case letter anywhere marks the text as already in mixed case, and then only
    // its blanks are tidied.
    if (text != text.toUpper())
        return text.simplified();
    static const QSet<QString> small{QStringLiteral("da"), QStringLiteral("de"), QStringLiteral("do"),
                                     QStringLiteral("das"), QStringLiteral("dos"), QStringLiteral("e"),
                                     QStringLiteral("em"), QStringLiteral("na"), QStringLiteral("no")};
    static const QSet<QString> acronyms{
        QStringLiteral("USP"),   QStringLiteral("IBGE"),  QStringLiteral("INPE"),  QStringLiteral("INCRA"),
        QStringLiteral("UNESP"), QStringLiteral("UNICAMP"), QStringLiteral("UNB"), QStringLiteral("CEFET"),
        QStringLiteral("SENAI"), QStringLiteral("EMBRAPA"), QStringLiteral("DNIT"), QStringLiteral("RBMC"),
        QStringLiteral("IME"),   QStringLiteral("ITA"),   QStringLiteral("CPRM"),  QStringLiteral("ON"),
        QStringLiteral("SGB"),   QStringLiteral("IGC"),   QStringLiteral("DSG"),   QStringLiteral("FAB")};
    // UFPR, UFRGS, IFSP, UEPG, UTFPR: universities and institutes.
    static const QRegularExpression institution(QStringLiteral("^(UF|IF|UE|UT|UN|FU)[A-Z]{1,5}$"));
    static const QRegularExpression roman(QStringLiteral("^[IVX]{1,4}$"));
    static const QRegularExpression shortCapitals(QStringLiteral("^[A-Z]{2,4}$"));
    const auto keepsCapitals = [&](const QString &part, bool afterMark) {
        return acronyms.contains(part) || institution.match(part).hasMatch() || roman.match(part).hasMatch()
            // "UBERLÂNDIA/UFU", "CAMPUS (UFV)": a short part after a slash or
            // in parentheses is the institution's acronym.
            || (afterMark && shortCapitals.match(part).hasMatch());
    };
    QStringList words = text.simplified().split(u' ');
    for (int i = 0; i < words.size(); ++i) {
        QString &word = words[i];
        // The whole word is tested before it is split or lowered, because the patterns match
        // capitals only.
        if (keepsCapitals(word, false))
            continue;
        const QString lower = word.toLower();
        // The index test keeps a preposition at the start of the text capitalised.
        if (i > 0 && small.contains(lower)) {
            word = lower;
            continue;
        }
        // Each part of "SÃO-JOSÉ", "D'OESTE" or "UBERLÂNDIA/UFU" starts in capitals.
        QString written;
        qsizetype partStart = 0;
        // Writes the part from partStart to end, looking at the mark just before it.
        // "UBERLÂNDIA/UFU" is written as "Uberlândia", the slash, and then "UFU" unchanged.
        const auto writePart = [&](qsizetype end) {
            const QString part = word.mid(partStart, end - partStart);
            const QChar mark = partStart > 0 ? word.at(partStart - 1) : QChar();
            if (keepsCapitals(part, mark == u'/' || mark == u'(')) {
                written += part;
                return;
            }
            QString titled = part.toLower();
            bool start = true;
            for (QChar &c : titled) {
                if (start && c.isLetter()) {
                    c = c.toUpper();
                    start = false;
                } else if (c == u'\'') {
                    // An apostrophe restarts the capital inside a part, so "D'OESTE" becomes
                    // "D'Oeste".
                    start = true;
                }
            }
            written += titled;
        };
        for (qsizetype at = 0; at < word.size(); ++at) {
            const QChar c = word.at(at);
            if (c == u'-' || c == u'(' || c == u')' || c == u'/') {
                writePart(at);
                written += c;
                partStart = at + 1;
            }
        }
        // The loop writes a part only on reaching a mark, so the text after the last mark, or a
        // word with no mark, is written here. After a closing parenthesis this part is empty.
        writePart(word.size());
        word = written;
    }
    return words.join(u' ');
}

// A station's name has letters: a bare number is an id, not a name.
bool IsName(const QString &text)
{
    for (const QChar c : text) {
        if (c.isLetter())
            return true;
    }
    return false;
}

// Tests the shape only: a letter and three letters or digits. Ordinary words such as "Sede" pass
// too, so callers apply further tests.
bool IsCodeText(const QString &text)
{
    static const QRegularExpression code(QStringLiteral("^[A-Za-z][A-Za-z0-9]{3}$"));
    return code.match(text).hasMatch();
}

// The station code in a longer name ("ALAR - Arapiraca", "RBMC SPAR").
QString CodeInName(const QString &name)
{
    // These have the shape of a code but are institutions or labels. They are barred only from the
    // fallback below; a match in the catalog is returned before this set is consulted.
    static const QSet<QString> notCodes{QStringLiteral("rbmc"), QStringLiteral("ibge"), QStringLiteral("gnss"),
                                        QStringLiteral("inpe"), QStringLiteral("ufpr"), QStringLiteral("nome")};
    static const QRegularExpression word(QStringLiteral("[A-Za-z0-9]+"));
    // A code of the catalog anywhere, else the first word written in
    // capitals ("Sede do IBGE" names no station).
    QString upper;
    // The whole name is scanned before the fallback is used, so a catalog code near the end beats
    // an earlier word in capitals. In "RBMC SPAR" the first word is barred, and SPAR is found
    // either in the catalog or as the fallback.
    for (const QRegularExpressionMatch &match : word.globalMatch(name)) {
        const QString token = match.captured(0);
        if (!IsCodeText(token))
            continue;
        const QString code = token.toLower();
        if (StationCodes().contains(code))
            return code;
        if (upper.isEmpty() && !notCodes.contains(code) && token == token.toUpper())
            upper = code;
    }
    return upper;
}

QString NameWithoutCode(const QString &name, const QString &code)
{
    QString rest = name;
    // The word boundaries keep the code from being cut out of a longer word. "ALAR - Arapiraca"
    // leaves "- Arapiraca", and the loops below strip the dash.
    rest.remove(QRegularExpression(QStringLiteral("\\b") + QRegularExpression::escape(code) + QStringLiteral("\\b"),
                                   QRegularExpression::CaseInsensitiveOption));
    rest = rest.simplified();
    static const QString separators = QStringLiteral(" -–—:()[],;/|");
    while (!rest.isEmpty() && separators.contains(rest.front()))
        rest.remove(0, 1);
    while (!rest.isEmpty() && separators.contains(rest.back()))
        rest.chop(1);
    return rest.simplified();
}

// "Presidente Prudente/SP", "Presidente Prudente - SP", "Presidente Prudente (SP)".
void SplitCityAndState(StationInfo *station)
{
    static const QRegularExpression withState(QStringLiteral("^(.*\\S)\\s*(?:/|-|–|,|\\()\\s*([A-Za-z]{2})\\)?$"));
    const QRegularExpressionMatch match = withState.match(station->city);
    // The two letters must be a real state code, so other endings of that shape stay part of the
    // city.
    if (match.hasMatch() && StateCodes().contains(match.captured(2).toUpper())) {
        // A state already known from its own field wins. The suffix is removed only when the two
        // agree: "Presidente Prudente/SP" with state RJ keeps its full text.
        if (station->state.isEmpty())
            station->state = match.captured(2).toUpper();
        if (station->state == match.captured(2).toUpper())
            station->city = match.captured(1).trimmed();
    }
}

// No station's name or town is longer; a map that says more is cut here,
// so a window's list or tooltip never carries pages of it.
constexpr qsizetype MaxFieldLength = 200;

QString Bounded(QString text)
{
    if (text.size() <= MaxFieldLength)
        return text;
    qsizetype keep = MaxFieldLength;
    // A character outside the basic plane takes two units; if the cut would fall between them, the
    // first is dropped as well.
    if (text.at(keep - 1).isHighSurrogate())
        --keep;   // never half a character
    text.truncate(keep);
    return text.trimmed();
}

// The raw texts of one Placemark, held until its end tag because the elements may come in any
// order. Keys in data can repeat, and their order counts when StationOf searches them.
struct Placemark {
    QString name;
    QString description;
    QList<std::pair<QString, QString>> data;   // ExtendedData, keys as KeyOf
    QString coordinates;
    bool hasPoint = false;
};

// KML writes longitude first, then latitude and an optional altitude: "-45.0,-22.68,560" gives
// latitude -22.68 and longitude -45.0. The outputs are written only on success.
bool ReadCoordinates(QString text, double *latitude, double *longitude)
{
    static const QRegularExpression blanksAroundCommas(QStringLiteral("\\s*,\\s*"));
    // Blanks around commas go first; otherwise "-45.0, -22.68" would be cut in two where the first
    // tuple is isolated below.
    text = text.trimmed().replace(blanksAroundCommas, QStringLiteral(","));
    const QString first = text.section(QRegularExpression(QStringLiteral("\\s+")), 0, 0);
    const QStringList parts = first.split(u',');
    if (parts.size() < 2 || parts.size() > 3)
        return false;
    bool lonOk = false;
    bool latOk = false;
    const double lon = parts[0].toDouble(&lonOk);
    const double lat = parts[1].toDouble(&latOk);
    if (!lonOk || !latOk || std::fabs(lat) > 90.0 || std::fabs(lon) > 180.0)
        return false;
    *latitude = lat;
    *longitude = lon;
    return true;
}

// A placemark without a readable point or without a station code yields nothing, and the caller
// passes over it.
std::optional<StationInfo> StationOf(const Placemark &placemark)
{
    StationInfo station;
    if (!placemark.hasPoint || !ReadCoordinates(placemark.coordinates, &station.latitude, &station.longitude))
        return std::nullopt;
    // ExtendedData comes before the description, so it wins when both fill the same key.
    QList<std::pair<QString, QString>> fields = placemark.data;
    fields += FieldsOfDescription(placemark.description);
    // The order of the keys asked for comes first, then the order of the fields; empty values are
    // passed over. The keys must be written as KeyOf leaves them, in lower case and without
    // accents.
    const auto field = [&fields](std::initializer_list<const char *> keys) -> QString {
        for (const char *key : keys) {
            for (const auto &[name, value] : fields) {
                if (name == QLatin1String(key) && !value.isEmpty())
                    return value;
            }
        }
        return {};
    };

    const QString name = placemark.name.simplified();
    // The name is the code ("ALAR", "alar"), not a word of four letters ("Sede").
    const bool nameIsCode = IsCodeText(name)
                            && (name == name.toUpper() || name == name.toLower() || StationCodes().contains(name.toLower()));
    QString code;
    if (nameIsCode) {
        code = name.toLower();
    } else {
        // The first filled key decides. If it holds a numeric id, IsCodeText refuses it and the
        // code is sought in the placemark's name.
        const QString given = field({"codigo", "code", "sigla", "id", "estacao", "station"});
        code = IsCodeText(given) ? given.toLower() : CodeInName(name);
    }
    if (code.isEmpty())
        return std::nullopt;
    station.code = code;
    station.name = nameIsCode || name.compare(code, Qt::CaseInsensitive) == 0 ? QString() : NameWithoutCode(name, code);
    if (station.name.isEmpty()) {
        // IBGE's map: NM_RBMC is the name, ESTACAO a numeric id (or the code).
        for (const QString &named : {field({"nm_rbmc"}), field({"nome", "nome da estacao", "name"}),
                                     field({"estacao", "station"})}) {
            // Numeric ids, code-shaped texts and the code itself are refused as names, so a
            // numeric ESTACAO leaves the name empty.
            if (!named.isEmpty() && IsName(named) && !IsCodeText(named)
                && named.compare(code, Qt::CaseInsensitive) != 0) {
                station.name = named;
                break;
            }
        }
    }
    station.name = Bounded(AsPeopleWriteIt(station.name));
    station.city = field({"municipio", "cidade", "city", "localidade", "municipio/uf", "cidade/uf", "localizacao"});
    const QString state = field({"uf", "estado", "state", "sigla uf", "sigla da uf"});
    // A state spelled out in full is not a code and is dropped; a suffix on the city may still
    // supply it.
    if (StateCodes().contains(state.toUpper()))
        station.state = state.toUpper();
    // The state must be set before this call, which treats it as decisive. The city is cut to
    // length only afterwards, so a suffix at the end of a long text is still seen.
    SplitCityAndState(&station);
    station.city = Bounded(AsPeopleWriteIt(station.city));
    return station;
}

} // namespace

// One forward pass over the XML. Between the start and end tags of a Placemark its texts are
// collected, and at the end tag StationOf judges them. Stations come out in document order.
QList<StationInfo> StationsOfKml(const QByteArray &kml, QString *error)
{
    QXmlStreamReader reader(kml);
    QList<StationInfo> stations;
    QSet<QString> seen;
    std::optional<Placemark> placemark;
    QStringList path;   // local names of the open elements inside the placemark
    QString dataKey;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            const QString local = reader.name().toString();
            if (local == u"Placemark") {
                placemark = Placemark();
                path.clear();
                continue;
            }
            // Elements outside a placemark, such as the name of a folder, are ignored.
            if (!placemark)
                continue;
            const QString parent = path.isEmpty() ? QString() : path.last();
            // An empty path means a direct child of the Placemark, so a name nested deeper is not
            // taken for the station's. readElementText also consumes the end tag, which is why the
            // branches that call it do not push onto path.
            if (local == u"name" && path.isEmpty()) {
                placemark->name = reader.readElementText(QXmlStreamReader::IncludeChildElements);
            } else if (local == u"description" && path.isEmpty()) {
                // Child elements are included because a description may hold HTML as real
                // elements, which the default mode would report as an error.
                placemark->description = reader.readElementText(QXmlStreamReader::IncludeChildElements);
            } else if (local == u"coordinates" && path.contains(QStringLiteral("Point"))) {
                placemark->coordinates = reader.readElementText(QXmlStreamReader::IncludeChildElements);
            } else if (local == u"SimpleData") {
                // SimpleData carries its key in its own attribute, while Data has the key on the
                // outer element and the text in a nested value, so that key waits in dataKey.
                const QString key = KeyOf(reader.attributes().value(QStringLiteral("name")).toString());
                placemark->data.append({key, reader.readElementText(QXmlStreamReader::IncludeChildElements).simplified()});
            } else if (local == u"value" && parent == u"Data") {
                placemark->data.append({dataKey, reader.readElementText(QXmlStreamReader::IncludeChildElements).simplified()});
            } else {
                if (local == u"Data")
                    dataKey = KeyOf(reader.attributes().value(QStringLiteral("name")).toString());
                // Point is also pushed onto path, which lets the coordinates branch accept it at
                // any depth, for instance within a MultiGeometry, and ignore those of lines and
                // polygons.
                if (local == u"Point")
                    placemark->hasPoint = true;
                path.append(local);
            }
        } else if (reader.isEndElement() && placemark) {
            if (reader.name() == u"Placemark" && path.isEmpty()) {
                // The first placemark with a given code is kept and later ones are dropped. One
                // that StationOf rejects does not reserve its code.
                if (std::optional<StationInfo> station = StationOf(*placemark); station && !seen.contains(station->code)) {
                    seen.insert(station->code);
                    stations.append(*station);
                }
                placemark.reset();
            } else if (!path.isEmpty()) {
                // Each end tag seen here closes an element pushed above, so path is empty again
                // when the Placemark itself ends.
                path.removeLast();
            }
        }
    }
    // A document broken at any point yields no stations at all, even if some had been read before
    // the error.
    if (reader.hasError()) {
        *error = QStringLiteral("o KML não pôde ser lido (linha %1: %2)")
                     .arg(reader.lineNumber())
                     .arg(reader.errorString());
        return {};
    }
    if (stations.isEmpty())
        *error = QStringLiteral("o mapa não traz nenhuma estação");
    return stations;
}

QList<StationInfo> StationsOfKmz(const QByteArray &kmz, QString *error)
{
    const QByteArray kml = KmlOfKmz(kmz, error);
    // An empty document means that KmlOfKmz has already set the error; parsing it would replace
    // that reason with a less precise one.
    return kml.isEmpty() ? QList<StationInfo>() : StationsOfKml(kml, error);
}
