// The names Windows refuses, known on every system (a pure function), so
// that the table is tested wherever the tests run.
#include "core/platform/Platform.h"

using namespace Qt::StringLiterals;

namespace Platform {

namespace {

QString Refused(const QString &why)
{
    return u"nome de arquivo que o Windows não aceita (%1)"_s.arg(why);
}

// The names of devices, which Windows opens in place of any file so named,
// with any extension: "NUL.txt" and "nul .tar.gz" are NUL too.
bool IsDeviceName(const QString &name)
{
    qsizetype end = name.indexOf(u'.');
    if (end < 0)
        end = name.size();
    while (end > 0 && name.at(end - 1) == u' ')
        --end;
    const QString stem = name.left(end).toUpper();
    static const QStringList devices{u"CON"_s, u"PRN"_s, u"AUX"_s, u"NUL"_s, u"CONIN$"_s, u"CONOUT$"_s};
    if (devices.contains(stem))
        return true;
    if (stem.size() != 4 || !(stem.startsWith(u"COM") || stem.startsWith(u"LPT")))
        return false;
    // COM1 to COM9 and LPT1 to LPT9; Windows takes ¹, ² and ³ for digits here too.
    const QChar digit = stem.at(3);
    return (digit >= u'1' && digit <= u'9') || digit == u'\u00b9' || digit == u'\u00b2' || digit == u'\u00b3';
}

} // namespace

QString WindowsFileNameProblem(const QString &name)
{
    if (name.isEmpty())
        return Refused(u"nome vazio"_s);
    for (const QChar c : name) {
        if (c.unicode() < 0x20)
            return Refused(u"caractere de controle"_s);
        if (QStringView(u"<>:\"/\\|?*").contains(c))
            return Refused(u"contém %1"_s.arg(c));
    }
    // Windows drops a trailing dot or space: the file would get another name.
    if (name.endsWith(u'.'))
        return Refused(u"termina em ponto"_s);
    if (name.endsWith(u' '))
        return Refused(u"termina em espaço"_s);
    if (IsDeviceName(name))
        return Refused(u"nome reservado a um dispositivo"_s);
    return {};
}

} // namespace Platform
