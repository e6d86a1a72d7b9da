/*
 * Turns ISO date, time and duration texts into numbers counted in days. fromIso() splits at the T,
 * counts days from 30 December 1899 and adds what timeFraction() reads from the rest;
 * fromIsoDuration() sums its components in seconds and divides by 86,400. Text that does not fit
 * the expected form gives nullopt.
 */
#include "platform/workbook/dateserial.h"

#include <QDate>
#include <QTime>

namespace wb {

namespace {

std::optional<double> timeFraction(QStringView t)
{
    // hh:mm[:ss[.fff]] with an optional zone suffix, which is dropped
    qsizetype end = t.size();
    for (qsizetype i = 0; i < t.size(); ++i) {
        const QChar c = t.at(i);
        // The clock time stays as written: "06:30+02:00" gives 06:30, with no shift. A minus at
        // the very start is not taken for a zone.
        if (c == QLatin1Char('Z') || c == QLatin1Char('+') || (c == QLatin1Char('-') && i > 0)) {
            end = i;
            break;
        }
    }
    t = t.left(end);
    const auto parts = t.split(QLatin1Char(':'));
    if (parts.size() < 2 || parts.size() > 3)
        return std::nullopt;
    // ok3 starts true because the seconds may be left out.
    bool ok1 = false, ok2 = false, ok3 = true;
    const int h = parts[0].toInt(&ok1);
    const int m = parts[1].toInt(&ok2);
    double s = 0;
    if (parts.size() == 3)
        s = parts[2].toDouble(&ok3);
    // "24:00" is accepted and gives 1.0, and seconds below 61 let "23:59:60" through.
    if (!ok1 || !ok2 || !ok3 || h < 0 || h > 24 || m < 0 || m > 59 || s < 0 || s >= 61)
        return std::nullopt;
    return (h * 3600.0 + m * 60.0 + s) / 86400.0;
}

} // namespace

std::optional<double> DateSerial::fromIso(QStringView text)
{
    text = text.trimmed();
    const qsizetype tpos = text.indexOf(QLatin1Char('T'));
    QStringView datePart = tpos < 0 ? text : text.left(tpos);
    QStringView timePart = tpos < 0 ? QStringView() : text.mid(tpos + 1);
    // A time alone gives just its fraction: "18:00" is 0.75.
    if (tpos < 0 && datePart.contains(QLatin1Char(':')))
        return timeFraction(datePart);
    const auto parts = datePart.split(QLatin1Char('-'));
    if (parts.size() != 3)
        return std::nullopt;
    bool ok1 = false, ok2 = false, ok3 = false;
    const QDate d(parts[0].toInt(&ok1), parts[1].toInt(&ok2), parts[2].toInt(&ok3));
    if (!ok1 || !ok2 || !ok3 || !d.isValid())
        return std::nullopt;
    // "1900-01-01T12:00" lies 2 days after the base date and gives 2.5.
    double serial = double(QDate(1899, 12, 30).daysTo(d));
    if (!timePart.isEmpty()) {
        const auto f = timeFraction(timePart);
        if (!f)
            return std::nullopt;
        serial += *f;
    }
    return serial;
}

std::optional<double> DateSerial::fromIsoDuration(QStringView text)
{
    text = text.trimmed();
    bool negative = false;
    if (text.startsWith(QLatin1Char('-'))) {
        negative = true;
        text = text.mid(1);
    }
    if (!text.startsWith(QLatin1Char('P')))
        return std::nullopt;
    double seconds = 0;
    bool inTime = false, any = false;
    QString number;
    for (qsizetype i = 1; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('T')) {
            inTime = true;
            continue;
        }
        if (c.isDigit() || c == QLatin1Char('.') || c == QLatin1Char(',')) {
            number += c == QLatin1Char(',') ? QLatin1Char('.') : c;
            continue;
        }
        bool ok = false;
        const double v = number.toDouble(&ok);
        if (!ok)
            return std::nullopt;
        number.clear();
        any = true;
        // D counts only before the T, and H, M and S only after it, so an M for months is refused.
        // "-P1DT12H" gives -(86400 + 43200) / 86400 = -1.5.
        if (c == QLatin1Char('D') && !inTime)
            seconds += v * 86400;
        else if (c == QLatin1Char('H') && inTime)
            seconds += v * 3600;
        else if (c == QLatin1Char('M') && inTime)
            seconds += v * 60;
        else if (c == QLatin1Char('S') && inTime)
            seconds += v;
        else
            return std::nullopt;
    }
    // Refuses "P" and "PT", which have no component, and a number without its letter, as in "PT5".
    if (!any || !number.isEmpty())
        return std::nullopt;
    return (negative ? -seconds : seconds) / 86400.0;
}

} // namespace wb
