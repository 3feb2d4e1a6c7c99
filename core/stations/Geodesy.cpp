/*
 * Turns coordinates typed in several notations into decimal degrees, and measures and prints them.
 * ParsePoint evens out the typographic marks, then either matches two plain numbers parted by a
 * comma or runs Tokenize and Group to collect the written coordinates; Value folds each of the two
 * into signed degrees. A stage that fails returns false with a Portuguese reason, and the caller's
 * point is written only after the last check has passed.
 */
#include "core/stations/Geodesy.h"

#include <QList>
#include <QRegularExpression>

#include <algorithm>
#include <utility>

#include <cmath>
#include <numbers>

double DistanceKm(const GeoPoint &from, const GeoPoint &to)
{
    // From (0, 0) to (0, 90) halfDLon is 45 degrees, h is 0.5 and the arcsine is pi/4, so the
    // result is a quarter of the great circle, about 10007.6 km.
    constexpr double Radians = std::numbers::pi / 180.0;
    const double lat1 = from.latitude * Radians;
    const double lat2 = to.latitude * Radians;
    const double halfDLat = (lat2 - lat1) / 2.0;
    const double halfDLon = (to.longitude - from.longitude) * Radians / 2.0;
    const double h = std::sin(halfDLat) * std::sin(halfDLat)
                     + std::cos(lat1) * std::cos(lat2) * std::sin(halfDLon) * std::sin(halfDLon);
    // Rounding can lift h just above 1 for antipodal points, and asin would then give NaN; the
    // clamp prevents that.
    return 2.0 * MeanEarthRadiusKm * std::asin(std::min(1.0, std::sqrt(h)));
}

QString FormatPoint(const GeoPoint &point)
{
    // arg formats with a decimal point in any locale, so the comma only parts the two values and
    // ParsePoint can read the text back.
    return QStringLiteral("%1, %2").arg(point.latitude, 0, 'f', 5).arg(point.longitude, 0, 'f', 5);
}

namespace {

enum class Unit { None, Degrees, Minutes, Seconds };

// Only the fields that belong to the token's kind carry meaning; the others keep their defaults.
struct Token {
    enum class Kind { Number, Symbol, Hemisphere, Separator };
    Kind kind = Kind::Number;
    double value = 0.0;      // Number: its absolute value
    bool negative = false;   // Number: written with "-"
    bool signed_ = false;    // Number: written with "+" or "-"
    Unit unit = Unit::None;  // Symbol
    QChar letter;            // Hemisphere: N, S, E or W
};

// One coordinate as written: up to three numbers, their units, a sign or a
// hemisphere.
Token Make(Token::Kind kind)
{
    Token token;
    token.kind = kind;
    return token;
}

// numbers and units run in parallel, one unit for each number. Numbers are magnitudes and the sign
// lives in negative, so "-0 30 0" still comes out as -0.5 where a sign stored on the zero degrees
// would be lost.
struct Written {
    QList<double> numbers;
    QList<Unit> units;
    bool negative = false;
    bool signed_ = false;
    QChar hemisphere;
    bool isEmpty() const { return numbers.isEmpty(); }
};

QString Normalized(QString text)
{
    static const struct {
        char16_t from;
        const char16_t *to;
    } replacements[] = {
        {u'\u2032', u"'"}, {u'\u2033', u"\""}, {u'\u2019', u"'"}, {u'\u201D', u"\""}, {u'\u00B4', u"'"},
        {u'\u00BA', u"\u00B0"}, {u'\u02DA', u"\u00B0"}, {u'\u2212', u"-"}, {u'\u00A0', u" "},
    };
    for (const auto &replacement : replacements)
        text.replace(QChar(replacement.from), QString::fromUtf16(replacement.to));
    // This must follow the table: a pair of prime characters has become two apostrophes by now and
    // so also turns into the seconds mark.
    text.replace(QStringLiteral("''"), QStringLiteral("\""));
    return text.trimmed();
}

bool Tokenize(const QString &text, QList<Token> *tokens, QString *error)
{
    for (qsizetype i = 0; i < text.size();) {
        const QChar c = text[i];
        if (c.isSpace()) {
            ++i;
            continue;
        }
        // A comma between digits has normally been consumed by the number loop below as a decimal
        // mark, so one that gets here parts coordinates.
        if (c == u';' || c == u',' || c == u'/') {
            tokens->append(Make(Token::Kind::Separator));
            ++i;
            continue;
        }
        if (c == u'\u00B0' || c == u'\'' || c == u'"') {
            Token token = Make(Token::Kind::Symbol);
            token.unit = c == u'\u00B0' ? Unit::Degrees : c == u'\'' ? Unit::Minutes : Unit::Seconds;
            tokens->append(token);
            ++i;
            continue;
        }
        const QChar upper = c.toUpper();
        // The letter must not be followed by another letter, so a whole word such as "Leste" is
        // refused as an unexpected character instead of being read as L.
        if (QStringLiteral("NSEWLO").contains(upper)
            && (i + 1 >= text.size() || !text[i + 1].isLetter())) {
            Token token = Make(Token::Kind::Hemisphere);
            // Portuguese: L (leste) is east, O (oeste) is west.
            token.letter = upper == u'L' ? QChar(u'E') : upper == u'O' ? QChar(u'W') : upper;
            tokens->append(token);
            ++i;
            continue;
        }
        if (c.isDigit() || c == u'-' || c == u'+' || c == u'.') {
            Token token = Make(Token::Kind::Number);
            if (c == u'-' || c == u'+') {
                token.negative = c == u'-';
                token.signed_ = true;
                ++i;
                // Blanks between the sign and its digits are accepted, as in "- 22".
                while (i < text.size() && text[i].isSpace())
                    ++i;
            }
            QString digits;
            bool point = false;
            while (i < text.size()) {
                const QChar d = text[i];
                if (d.isDigit()) {
                    digits += d;
                } else if (d == u'.' && !point) {
                    digits += u'.';
                    point = true;
                } else if (d == u',' && !point && i + 1 < text.size() && text[i + 1].isDigit()) {
                    // A comma between digits is a decimal comma, unless the
                    // number already has a decimal point.
                    digits += u'.';
                    point = true;
                } else {
                    break;
                }
                ++i;
            }
            // A lone sign or a lone point leaves no convertible text, and the conversion fails
            // here.
            bool ok = false;
            token.value = digits.toDouble(&ok);
            if (!ok) {
                *error = QStringLiteral("número incompleto em \"%1\"").arg(text);
                return false;
            }
            tokens->append(token);
            continue;
        }
        *error = QStringLiteral("caractere inesperado \"%1\"").arg(c);
        return false;
    }
    return true;
}

// Collects tokens into coordinates. A coordinate ends at a separator, at a hemisphere letter after
// its value, at a signed number, after seconds or after three numbers.
bool Group(const QList<Token> &tokens, QList<Written> *coordinates, QString *error)
{
    Written current;
    QChar pendingHemisphere;   // a letter written before its value
    // Empty coordinates are dropped, so repeated or trailing separators add nothing to the list.
    const auto close = [&] {
        if (!current.isEmpty())
            coordinates->append(current);
        current = Written();
    };
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        const Token &token = tokens[i];
        switch (token.kind) {
        case Token::Kind::Separator:
            close();
            break;
        case Token::Kind::Hemisphere:
            // A letter closes the open coordinate if that one has no letter yet; otherwise it
            // waits for the next number. In "S 22 40 W 45" the S waits for 22, and since that
            // coordinate already has its letter, W ends it and waits for 45.
            if (!current.isEmpty() && current.hemisphere.isNull()) {
                current.hemisphere = token.letter;
                close();
            } else {
                close();
                if (!pendingHemisphere.isNull()) {
                    *error = QStringLiteral("duas letras de hemisfério seguidas");
                    return false;
                }
                pendingHemisphere = token.letter;
            }
            break;
        case Token::Kind::Symbol:
            // A symbol belongs to the number just before it, which may take one unit only. The
            // empty test comes first because last() needs an element.
            if (current.isEmpty() || current.units.last() != Unit::None) {
                *error = QStringLiteral("símbolo de grau, minuto ou segundo sem número");
                return false;
            }
            current.units.last() = token.unit;
            break;
        case Token::Kind::Number: {
            // A signed number, or one after seconds, starts the next coordinate.
            const bool startsNew = !current.isEmpty()
                                   && (token.signed_ || current.units.last() == Unit::Seconds
                                       || current.numbers.size() == 3);
            if (startsNew)
                close();
            if (current.isEmpty()) {
                current.negative = token.negative;
                current.signed_ = token.signed_;
                // Taking the waiting letter also clears it, so it applies to one coordinate only.
                current.hemisphere = std::exchange(pendingHemisphere, QChar());
            } else if (token.signed_) {
                *error = QStringLiteral("sinal no meio de uma coordenada");
                return false;
            }
            current.numbers.append(token.value);
            current.units.append(Unit::None);
            break;
        }
        }
    }
    close();
    // A letter still waiting had no number after it, like the final N in "22 S 45 W N".
    if (!pendingHemisphere.isNull()) {
        *error = QStringLiteral("letra de hemisfério sem valor");
        return false;
    }
    // "-22 40 48 -45 0 0" splits at the sign; "22 40 48 45 0 0" in halves.
    if (coordinates->size() == 1) {
        // A copy is needed because the list that holds this element is replaced below.
        const Written whole = coordinates->first();
        const qsizetype n = whole.numbers.size();
        const bool unitless = std::all_of(whole.units.cbegin(), whole.units.cend(), [](Unit u) { return u == Unit::None; });
        if (unitless && whole.hemisphere.isNull() && (n == 2 || n == 4 || n == 6)) {
            // For "-22.68 45" the first half keeps the minus sign and the second starts unsigned,
            // giving -22.68 and 45.
            Written first = whole;
            Written second;
            first.numbers = whole.numbers.mid(0, n / 2);
            first.units = whole.units.mid(0, n / 2);
            second.numbers = whole.numbers.mid(n / 2);
            second.units = whole.units.mid(n / 2);
            *coordinates = {first, second};
        }
    }
    return true;
}

// Converts one coordinate to signed degrees: 22°40'48"S is 22 + 40/60 + 48/3600 = 22.68, then
// negated. The range of the degrees is left to ParsePoint, which knows whether this is a latitude
// or a longitude.
bool Value(const Written &written, double *value, QString *error)
{
    // Units by symbol, or by place: degrees, then minutes, then seconds.
    double parts[3] = {0, 0, 0};
    bool seen[3] = {false, false, false};
    int next = 0;
    for (qsizetype i = 0; i < written.numbers.size(); ++i) {
        int slot = next;
        switch (written.units[i]) {
        case Unit::Degrees: slot = 0; break;
        case Unit::Minutes: slot = 1; break;
        case Unit::Seconds: slot = 2; break;
        case Unit::None: break;
        }
        // slot > 2 must be tested first, as it guards the array index: in "22' 40 5" the numbers
        // take slots 1, 2 and then 3. Units may be skipped but not repeated or reversed.
        if (slot > 2 || seen[slot] || slot < next) {
            *error = QStringLiteral("graus, minutos e segundos fora de ordem");
            return false;
        }
        parts[slot] = written.numbers[i];
        seen[slot] = true;
        next = slot + 1;
    }
    if (parts[1] >= 60.0 || parts[2] >= 60.0) {
        *error = QStringLiteral("minutos e segundos vão de 0 a 59");
        return false;
    }
    // "22.5 30" is refused because minutes follow fractional degrees, while 22°40.8' is accepted
    // and gives 22.68.
    if ((seen[1] && parts[0] != std::floor(parts[0])) || (seen[2] && parts[1] != std::floor(parts[1]))) {
        *error = QStringLiteral("só a última parte de graus, minutos e segundos pode ter decimais");
        return false;
    }
    if (!written.hemisphere.isNull() && written.signed_) {
        *error = QStringLiteral("use sinal ou letra de hemisfério, não os dois");
        return false;
    }
    double result = parts[0] + parts[1] / 60.0 + parts[2] / 3600.0;
    if (written.negative || written.hemisphere == u'S' || written.hemisphere == u'W')
        result = -result;
    *value = result;
    return true;
}

} // namespace

bool ParsePoint(const QString &text, GeoPoint *point, QString *error)
{
    QString reason;
    // The stages write their reason without testing the pointer, so a caller who passes no error
    // gets a local string in its place.
    QString *why = error ? error : &reason;
    const QString normalized = Normalized(text);
    if (normalized.isEmpty()) {
        *why = QStringLiteral("o ponto está vazio");
        return false;
    }
    // "LAT,LON": one comma between two plain numbers separates them.
    static const QRegularExpression pair(
        QStringLiteral("^([+-]?\\d+(?:\\.\\d+)?)\\s*,\\s*([+-]?\\d+(?:\\.\\d+)?)$"));
    QList<Token> tokens;
    QList<Written> coordinates;
    // This form has to be tried before Tokenize, which would read "22,45" as the single number
    // 22.45. Text such as "-22,68 -45,00" does not match and goes on to the tokenizer.
    if (const QRegularExpressionMatch match = pair.match(normalized); match.hasMatch()) {
        for (int i = 1; i <= 2; ++i) {
            Written written;
            // Magnitude and sign are stored apart, as Group does, because Value applies the sign
            // itself.
            written.numbers << std::fabs(match.captured(i).toDouble());
            written.units << Unit::None;
            written.negative = match.captured(i).startsWith(u'-');
            written.signed_ = written.negative || match.captured(i).startsWith(u'+');
            coordinates << written;
        }
    } else if (!Tokenize(normalized, &tokens, why) || !Group(tokens, &coordinates, why)) {
        return false;
    }
    if (coordinates.size() != 2) {
        *why = QStringLiteral("são precisos dois valores, latitude e longitude (ex.: -22.68, -45.00)");
        return false;
    }
    const auto isLongitude = [](QChar h) { return h == u'E' || h == u'W'; };
    const auto isLatitude = [](QChar h) { return h == u'N' || h == u'S'; };
    // Letters override the written order, and one is enough: "45 W, 22.68 N" and "45 W, 22.68" are
    // both swapped to put latitude first.
    if (isLongitude(coordinates[0].hemisphere) || isLatitude(coordinates[1].hemisphere))
        std::swap(coordinates[0], coordinates[1]);
    // After the swap a conflict can remain only if the letters clash: "22 S, 45 N" still has a
    // latitude in second place.
    if (isLongitude(coordinates[0].hemisphere) || isLatitude(coordinates[1].hemisphere)) {
        *why = QStringLiteral("as letras de hemisfério não formam latitude e longitude");
        return false;
    }
    GeoPoint result;
    if (!Value(coordinates[0], &result.latitude, why) || !Value(coordinates[1], &result.longitude, why))
        return false;
    if (std::fabs(result.latitude) > 90.0) {
        *why = QStringLiteral("latitude fora de -90 a 90: %1").arg(result.latitude);
        return false;
    }
    if (std::fabs(result.longitude) > 180.0) {
        *why = QStringLiteral("longitude fora de -180 a 180: %1").arg(result.longitude);
        return false;
    }
    *point = result;
    return true;
}

QString KilometresText(double km)
{
    // One decimal and no thousands separator: 1234.56 becomes "1234,6 km".
    return QString::number(km, 'f', 1).replace(u'.', u',') + QStringLiteral(" km");
}
