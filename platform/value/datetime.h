#pragma once

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <compare>

class QDebug;

// A moment as a count of days since 1899-12-30 00:00, the fraction being the time of day.
// Before 1899-12-30 the whole part still names the day and the fraction, taken without its
// sign, the time of that day: -1.25 is 1899-12-29 06:00.
class DateTime
{
public:
    static constexpr qint64 MSecsPerDay = 86400000;
    // 0001-01-01 and 9999-12-31, the range that dates are encoded and decoded in.
    static constexpr double MinValue = -693593.0;
    static constexpr double MaxValue = 2958466.0;

    constexpr DateTime() = default;
    constexpr explicit DateTime(double days)
        : m_value(days)
    {
    }

    constexpr double toDouble() const { return m_value; }

    // An invalid QDate/QTime gives 0 for that part.
    static DateTime fromDate(QDate date);
    static DateTime fromTime(QTime time);
    static DateTime fromDateTime(const QDateTime &dateTime);
    static DateTime fromDateTime(QDate date, QTime time);
    // The day and the time of day, rounded to the millisecond; an invalid QDate when the value
    // lies outside the years 1 to 9999.
    QDate date() const;
    QTime time() const;
    QDateTime toDateTime() const;

    // The day alone (time 00:00) and the time alone (on 1899-12-30).
    DateTime datePart() const;
    DateTime timePart() const;

    friend constexpr bool operator==(DateTime a, DateTime b) = default;
    friend constexpr std::partial_ordering operator<=>(DateTime a, DateTime b) = default;

private:
    double m_value = 0.0;
};

bool TryEncodeDate(int year, int month, int day, DateTime &out);
// Throws EConvertError "Invalid argument to date encode".
DateTime EncodeDate(int year, int month, int day);
// Sets all three to 0 when the value is outside the years 1 to 9999.
void DecodeDate(DateTime value, int &year, int &month, int &day);
bool TryEncodeTime(int hour, int minute, int second, int msec, DateTime &out);
// Throws EConvertError "Invalid argument to time encode".
DateTime EncodeTime(int hour, int minute, int second, int msec);
void DecodeTime(DateTime value, int &hour, int &minute, int &second, int &msec);
// The date's day with the time's time of day, on either side of 1899-12-30.
DateTime ComposeDateTime(DateTime date, DateTime time);

QDebug operator<<(QDebug debug, DateTime value);
