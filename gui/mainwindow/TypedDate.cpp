/*
 * Turns typed dates and times into QDate and QTime and back into text. A first pass checks only
 * the shape of the text and pulls out the numbers. QDate and QTime then decide whether such a day
 * or hour exists, so a wrong shape and an impossible date get different messages. The date reader
 * and the date-and-time reader share that first pass, so both accept the same date forms.
 */
#include "gui/mainwindow/TypedDate.h"

#include <QRegularExpression>

namespace {

// Year, month and day of the date forms, or none.
bool DateParts(const QString &text, int *year, int *month, int *day)
{
    static const QRegularExpression dayFirst(QStringLiteral("^(\\d{1,2})/(\\d{1,2})/(\\d{4})$"));
    static const QRegularExpression digits(QStringLiteral("^(\\d{2})(\\d{2})(\\d{4})$"));
    static const QRegularExpression iso(QStringLiteral("^(\\d{4})-(\\d{1,2})-(\\d{1,2})$"));
    // The three forms exclude each other by their separators, so the order they are tried in
    // changes no result. Only the order of the captured groups differs.
    if (const QRegularExpressionMatch m = iso.match(text); m.hasMatch()) {
        *year = m.captured(1).toInt();
        *month = m.captured(2).toInt();
        *day = m.captured(3).toInt();
        return true;
    }
    for (const QRegularExpression *form : {&dayFirst, &digits}) {
        if (const QRegularExpressionMatch m = form->match(text); m.hasMatch()) {
            *day = m.captured(1).toInt();
            *month = m.captured(2).toInt();
            *year = m.captured(3).toInt();
            return true;
        }
    }
    return false;
}

const QString Forms = QStringLiteral("use dd/mm/aaaa hh:mm, ddmmaaaa hh:mm ou aaaa-mm-dd hh:mm (27/07/2024 09:10)");

} // namespace

QDate ReadTypedDate(const QString &text)
{
    int year = 0;
    int month = 0;
    int day = 0;
    if (!DateParts(text.trimmed(), &year, &month, &day))
        return {};
    // The shape may fit and the day still not exist: "31/02/2024" gets here as 2024, 2, 31 and
    // gives an invalid QDate, as unreadable text does.
    return QDate(year, month, day);
}

bool ReadTypedDateTime(const QString &text, QDate *date, QTime *time, QString *why)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        *why = QStringLiteral("vazio: ") + Forms;
        return false;
    }
    // The first group is lazy so that "2024-07-27T09:10" splits at the T. A greedy one would
    // swallow the whole text and leave no time.
    static const QRegularExpression split(QStringLiteral("^(\\S+?)(?:[ T]+(\\S+))?$"));
    const QRegularExpressionMatch parts = split.match(trimmed);
    int year = 0;
    int month = 0;
    int day = 0;
    if (!parts.hasMatch() || !DateParts(parts.captured(1), &year, &month, &day)) {
        *why = QStringLiteral("\"%1\" não é uma data e hora: %2").arg(trimmed, Forms);
        return false;
    }
    const QDate read(year, month, day);
    if (!read.isValid()) {
        *why = QStringLiteral("a data %1 não existe").arg(parts.captured(1));
        return false;
    }
    if (parts.captured(2).isEmpty()) {
        *why = QStringLiteral("falta a hora em \"%1\": %2").arg(trimmed, Forms);
        return false;
    }
    static const QRegularExpression clock(QStringLiteral("^(\\d{1,2}):(\\d{2})(?::(\\d{2}))?$"));
    static const QRegularExpression clockDigits(QStringLiteral("^(\\d{2})(\\d{2})$"));
    QRegularExpressionMatch m = clock.match(parts.captured(2));
    // "0910" has no colon and is read here as 09 and 10. A group that took no part reads as 0, so
    // the seconds default to 0. "24:00" fits the shape, but QTime refuses it.
    if (!m.hasMatch())
        m = clockDigits.match(parts.captured(2));
    const QTime readTime = m.hasMatch() ? QTime(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt())
                                        : QTime();
    if (!readTime.isValid()) {
        *why = QStringLiteral("a hora \"%1\" não existe: use hh:mm, de 00:00 a 23:59").arg(parts.captured(2));
        return false;
    }
    *date = read;
    *time = readTime;
    // The caller's date and time are written only on this path; after a refusal they keep their
    // values and only why is set.
    return true;
}

QString TypedDateTimeText(const QDate &date, const QTime &time)
{
    // Seconds appear only when they are not 0, so that reading the text back loses none: 09:10:30
    // stays whole, 09:10:00 becomes "09:10".
    return date.toString(QStringLiteral("dd/MM/yyyy")) + u' '
        + time.toString(time.second() != 0 ? QStringLiteral("HH:mm:ss") : QStringLiteral("HH:mm"));
}
