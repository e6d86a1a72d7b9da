#pragma once

#include <QtGlobal>

#include <compare>

class QDebug;

// A fixed-point amount with four decimals, held as a 64-bit count of ten-thousandths.
// Conversions from floating point round half to even; arithmetic that leaves the range throws
// std::overflow_error.
class Currency
{
public:
    static constexpr qint64 Scale = 10000;

    constexpr Currency() = default;

    static constexpr Currency fromRaw(qint64 tenThousandths)
    {
        Currency c;
        c.m_raw = tenThousandths;
        return c;
    }
    static Currency fromInt(qint64 units);
    // Rounds half to even at the fourth decimal; throws std::overflow_error out of range or
    // for NaN.
    static Currency fromDouble(double value);
    static bool tryFromDouble(double value, Currency &out);

    constexpr qint64 raw() const { return m_raw; }
    double toDouble() const { return static_cast<double>(m_raw) / Scale; }
    // Rounds half to even to whole units.
    qint64 roundToInt() const;

    Currency operator-() const;
    Currency &operator+=(Currency other);
    Currency &operator-=(Currency other);
    Currency &operator*=(Currency other);
    friend Currency operator+(Currency a, Currency b) { return a += b; }
    friend Currency operator-(Currency a, Currency b) { return a -= b; }
    // The exact product rounded half to even to four decimals.
    friend Currency operator*(Currency a, Currency b) { return a *= b; }

    friend constexpr bool operator==(Currency a, Currency b) = default;
    friend constexpr std::strong_ordering operator<=>(Currency a, Currency b) = default;

private:
    qint64 m_raw = 0;
};

QDebug operator<<(QDebug debug, Currency value);
