/*
 * Converts between Qt dates and times and a day count held in a double. Reading goes through
 * split(), which rounds to whole milliseconds and separates the day from the time of day;
 * compose() is its reverse. Both take the fraction without its sign, so days before 1899-12-30
 * keep the right clock time. The TryEncode functions report bad parts by returning false, which
 * the Encode functions turn into EConvertError.
 */
#include "platform/value/datetime.h"

#include "platform/value/econverterror.h"

#include <QDebug>

#include <cmath>

namespace {

const qint64 BaseJulianDay = QDate(1899, 12, 30).toJulianDay();

struct Split
{
    qint64 days = 0;  // signed day count, truncated toward zero
    qint64 msecs = 0; // time of day, 0 .. MSecsPerDay - 1
    bool valid = false;
};

// Rounds the whole value before dividing, so a positive value a hair short of midnight carries
// into the next day instead of giving 86400000 ms. For -1.25 the total is -108000000, hence day -1
// and 21600000 ms, which is 06:00.
Split split(double value)
{
    Split s;
    // The extra day below MinValue admits the times of 0001-01-01, such as -693593.75 for 18:00;
    // the test on s.days then refuses anything earlier. Leaving here also keeps NaN and infinity
    // out of the integer cast.
    if (!std::isfinite(value) || value < DateTime::MinValue - 1 || value > DateTime::MaxValue) {
        return s;
    }
    const auto total = static_cast<qint64>(std::nearbyint(value * DateTime::MSecsPerDay));
    s.days = total / DateTime::MSecsPerDay;
    s.msecs = (total < 0 ? -total : total) % DateTime::MSecsPerDay;
    s.valid = s.days >= static_cast<qint64>(DateTime::MinValue) &&
              s.days < static_cast<qint64>(DateTime::MaxValue);
    return s;
}

// The fraction must move away from zero: day -1 with 21600000 ms gives -1.25, not -0.75. Expects
// msecs from 0 to MSecsPerDay - 1.
double compose(qint64 days, qint64 msecs)
{
    const double fraction = static_cast<double>(msecs) / DateTime::MSecsPerDay;
    return days < 0 ? static_cast<double>(days) - fraction : static_cast<double>(days) + fraction;
}

} // namespace

DateTime DateTime::fromDate(QDate date)
{
    return date.isValid() ? DateTime(static_cast<double>(date.toJulianDay() - BaseJulianDay))
                          : DateTime();
}

DateTime DateTime::fromTime(QTime time)
{
    return time.isValid() ? DateTime(compose(0, time.msecsSinceStartOfDay())) : DateTime();
}

DateTime DateTime::fromDateTime(const QDateTime &dateTime)
{
    return fromDateTime(dateTime.date(), dateTime.time());
}

DateTime DateTime::fromDateTime(QDate date, QTime time)
{
    return ComposeDateTime(fromDate(date), fromTime(time));
}

QDate DateTime::date() const
{
    const Split s = split(m_value);
    return s.valid ? QDate::fromJulianDay(BaseJulianDay + s.days) : QDate();
}

QTime DateTime::time() const
{
    const Split s = split(m_value);
    return s.valid ? QTime::fromMSecsSinceStartOfDay(static_cast<int>(s.msecs)) : QTime();
}

QDateTime DateTime::toDateTime() const
{
    return QDateTime(date(), time());
}

// Does not look at valid: NaN or infinity gives 0, the same result as 1899-12-30 itself.
DateTime DateTime::datePart() const
{
    const Split s = split(m_value);
    return DateTime(static_cast<double>(s.days));
}

DateTime DateTime::timePart() const
{
    const Split s = split(m_value);
    return DateTime(compose(0, s.msecs));
}

bool TryEncodeDate(int year, int month, int day, DateTime &out)
{
    // QDate also accepts years outside 1 to 9999, so they are refused first; isValid() then
    // catches days such as 30 February. On failure out keeps its old value.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) {
        return false;
    }
    const QDate date(year, month, day);
    if (!date.isValid()) {
        return false;
    }
    out = DateTime::fromDate(date);
    return true;
}

DateTime EncodeDate(int year, int month, int day)
{
    DateTime result;
    if (!TryEncodeDate(year, month, day, result)) {
        throw EConvertError(QStringLiteral("Invalid argument to date encode"));
    }
    return result;
}

void DecodeDate(DateTime value, int &year, int &month, int &day)
{
    const QDate date = value.date();
    if (!date.isValid()) {
        year = month = day = 0;
        return;
    }
    date.getDate(&year, &month, &day);
}

bool TryEncodeTime(int hour, int minute, int second, int msec, DateTime &out)
{
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 ||
        msec < 0 || msec > 999) {
        return false;
    }
    out = DateTime(compose(0, ((hour * 60LL + minute) * 60 + second) * 1000 + msec));
    return true;
}

DateTime EncodeTime(int hour, int minute, int second, int msec)
{
    DateTime result;
    if (!TryEncodeTime(hour, minute, second, msec, result)) {
        throw EConvertError(QStringLiteral("Invalid argument to time encode"));
    }
    return result;
}

void DecodeTime(DateTime value, int &hour, int &minute, int &second, int &msec)
{
    const qint64 ms = split(value.toDouble()).msecs;
    hour = static_cast<int>(ms / 3600000);
    minute = static_cast<int>(ms / 60000 % 60);
    second = static_cast<int>(ms / 1000 % 60);
    msec = static_cast<int>(ms % 1000);
}

// Drops the time of the first value and the day of the second: -1.75 with 5.25 gives day -1 at
// 06:00, so -1.25. Plain addition would go wrong for negative days.
DateTime ComposeDateTime(DateTime date, DateTime time)
{
    const Split d = split(date.toDouble());
    const Split t = split(time.toDouble());
    return DateTime(compose(d.days, t.msecs));
}

QDebug operator<<(QDebug debug, DateTime value)
{
    QDebugStateSaver saver(debug);
    debug.nospace() << "DateTime(" << value.toDouble() << ", "
                    << value.toDateTime().toString(Qt::ISODateWithMs) << ')';
    return debug;
}
