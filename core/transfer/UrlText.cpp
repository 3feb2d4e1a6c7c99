/*
 * Walks the URL's UTF-8 bytes once, copying or escaping each, so that encoding a result again
 * changes nothing.
 */
#include "core/transfer/UrlText.h"

namespace {

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// RFC 3986 unreserved, gen-delims and sub-delims.
bool mayStand(char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    // '%' is not in this list because whether it may stay depends on the two bytes after it.
    static const char allowed[] = "-._~:/?#[]@!$&'()*+,;=";
    for (const char *p = allowed; *p; ++p) {
        if (*p == c)
            return true;
    }
    return false;
}

} // namespace

QString PercentEncodeUrl(const QString &url)
{
    static const char hex[] = "0123456789ABCDEF";
    const QByteArray bytes = url.toUtf8();
    QByteArray out;
    out.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (mayStand(c)) {
            out += c;
        } else if (c == '%' && i + 2 < bytes.size() && isHexDigit(bytes[i + 1]) && isHexDigit(bytes[i + 2])) {
            // Only the '%' is copied here; its two digits pass mayStand on the next rounds.
            out += c;
        } else {
            // Where char is signed, a byte above 0x7F would give a negative index into hex; "é" is
            // C3 A9 and becomes "%C3%A9".
            const auto u = static_cast<unsigned char>(c);
            out += '%';
            out += hex[u >> 4];
            out += hex[u & 0x0F];
        }
    }
    return QString::fromLatin1(out);
}
