#include "platform/value/currency.h"

#include <QDebug>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace {

[[noreturn]] void throwOverflow()
{
    throw std::overflow_error("Currency overflow");
}

// Rounds n / d half to even, d > 0.
qint64 divideHalfEven(__int128 n, __int128 d)
{
    __int128 q = n / d;
    __int128 r = n % d;
    if (r < 0) {
        r = -r;
    }
    const __int128 twice = 2 * r;
    if (twice > d || (twice == d && (q % 2) != 0)) {
        q += n < 0 ? -1 : 1;
    }
    if (q > std::numeric_limits<qint64>::max() || q < std::numeric_limits<qint64>::min()) {
        throwOverflow();
    }
    return static_cast<qint64>(q);
}

} // namespace

Currency Currency::fromInt(qint64 units)
{
    qint64 raw = 0;
    if (__builtin_mul_overflow(units, Scale, &raw)) {
        throwOverflow();
    }
    return fromRaw(raw);
}

bool Currency::tryFromDouble(double value, Currency &out)
{
    const double scaled = value * static_cast<double>(Scale);
    // 2^63 is exactly representable; anything at or past it does not fit.
    if (!std::isfinite(scaled) || scaled >= 9223372036854775808.0 ||
        scaled < -9223372036854775808.0) {
        return false;
    }
    // The default floating-point environment rounds to nearest, ties to even.
    out = fromRaw(static_cast<qint64>(std::nearbyint(scaled)));
    return true;
}

Currency Currency::fromDouble(double value)
{
    Currency c;
    if (!tryFromDouble(value, c)) {
        throwOverflow();
    }
    return c;
}

qint64 Currency::roundToInt() const
{
    return divideHalfEven(m_raw, Scale);
}

Currency Currency::operator-() const
{
    if (m_raw == std::numeric_limits<qint64>::min()) {
        throwOverflow();
    }
    return fromRaw(-m_raw);
}

Currency &Currency::operator+=(Currency other)
{
    if (__builtin_add_overflow(m_raw, other.m_raw, &m_raw)) {
        throwOverflow();
    }
    return *this;
}

Currency &Currency::operator-=(Currency other)
{
    if (__builtin_sub_overflow(m_raw, other.m_raw, &m_raw)) {
        throwOverflow();
    }
    return *this;
}

Currency &Currency::operator*=(Currency other)
{
    m_raw = divideHalfEven(static_cast<__int128>(m_raw) * other.m_raw, Scale);
    return *this;
}

QDebug operator<<(QDebug debug, Currency value)
{
    QDebugStateSaver saver(debug);
    const quint64 magnitude =
        value.raw() < 0 ? 0 - static_cast<quint64>(value.raw()) : static_cast<quint64>(value.raw());
    debug.nospace().noquote()
        << "Currency(" << (value.raw() < 0 ? "-" : "") << magnitude / Currency::Scale << '.'
        << QString::number(magnitude % Currency::Scale).rightJustified(4, u'0') << ')';
    return debug;
}
