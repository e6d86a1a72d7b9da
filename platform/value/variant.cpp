/*
 * Builds text variants, converts a held value to the type a caller asks for, compares two variants
 * and prints them for debugging. Each conversion switches on m_type, which tells the member of m_u
 * that may be read; a case that cannot convert breaks out of the switch and ends in castError.
 * toInt and toInt64 share toIntegerIn, which adds rounding and a range check and reports through
 * rangeError. Equality is built on the same conversions, so it follows their rules for True, dates
 * and amounts.
 */
#include "platform/value/variant.h"

#include "platform/value/datetext.h"
#include "platform/value/evarianterror.h"
#include "platform/value/numbertext.h"

#include <QDebug>

#include <cmath>
#include <limits>

// Storage constructs none of its members, so the string is built in place with placement new; a
// plain assignment would run on a QString that does not exist yet. m_type must say Text, as
// clear() destroys the string only then.
Variant::Variant(const QString &value)
    : m_type(VarType::Text)
{
    new (&m_u.s) QString(value);
}

Variant::Variant(QString &&value)
    : m_type(VarType::Text)
{
    new (&m_u.s) QString(std::move(value));
}

// A null pointer becomes a null QString, so the variant is then a Text without characters, not
// Null or Empty.
Variant::Variant(const char *utf8)
    : Variant(QString::fromUtf8(utf8))
{
}

Variant::Variant(QLatin1StringView value)
    : Variant(QString(value))
{
}

Variant::Variant(QStringView value)
    : Variant(value.toString())
{
}

// Goes by the stored type alone: a Text holding "12" is not numeric, though toInt() can convert
// it.
bool Variant::isNumeric() const
{
    switch (type()) {
    case VarType::Boolean:
    case VarType::Int32:
    case VarType::Int64:
    case VarType::Double:
    case VarType::Currency:
    case VarType::DateTime:
        return true;
    default:
        return false;
    }
}

QString Variant::typeName(VarType type)
{
    switch (type) {
    case VarType::Empty:
        return QStringLiteral("Empty");
    case VarType::Null:
        return QStringLiteral("Null");
    case VarType::Boolean:
        return QStringLiteral("Boolean");
    case VarType::Int32:
        return QStringLiteral("Integer");
    case VarType::Int64:
        return QStringLiteral("Int64");
    case VarType::Double:
        return QStringLiteral("Double");
    case VarType::Currency:
        return QStringLiteral("Currency");
    case VarType::DateTime:
        return QStringLiteral("Date");
    case VarType::Text:
        return QStringLiteral("UnicodeString");
    }
    // Reached only by a value outside the enumeration. The switch has no default, which lets the
    // compiler warn when a new VarType lacks its name here.
    return QString();
}

void Variant::castError(VarType target) const
{
    throw EVariantError(QStringLiteral("Could not convert variant of type (%1) into type (%2)")
                            .arg(typeName(type()), typeName(target)));
}

void Variant::rangeError(VarType target) const
{
    throw EVariantError(
        QStringLiteral("Range check error while converting variant of type (%1) into type (%2)")
            .arg(typeName(type()), typeName(target)));
}

// Shared by toInt and toInt64, which pass their type's limits and the type to name in errors. A
// value that has no integer reading ends in castError, one that has but lies outside min..max in
// rangeError; both throw EVariantError.
qint64 Variant::toIntegerIn(qint64 min, qint64 max, VarType target, const FormatSettings &fs) const
{
    auto checked = [&](qint64 v) {
        if (v < min || v > max) {
            rangeError(target);
        }
        return v;
    };
    auto fromDouble = [&](double d) {
        // Halves go to the even neighbour in the default rounding mode: 2.5 gives 2 and 3.5 gives
        // 4. A double of 3e9 passes the 64-bit test below and then fails checked() when toInt
        // asks, because 3,000,000,000 is above 2,147,483,647.
        const double r = std::nearbyint(d);
        // 2^63 is the first double past the 64-bit range.
        if (!std::isfinite(r) || r >= 9223372036854775808.0 || r < -9223372036854775808.0) {
            rangeError(target);
        }
        return checked(static_cast<qint64>(r));
    };
    switch (m_type) {
    case VarType::Empty:
        return 0;
    case VarType::Null:
        break;
    case VarType::Boolean:
        // -1, 0 and any Int32 lie within both ranges that callers pass, so these two cases skip
        // checked(); a narrower target would need it.
        return m_u.b ? -1 : 0;
    case VarType::Int32:
        return m_u.i32;
    case VarType::Int64:
        return checked(m_u.i64);
    case VarType::Double:
        return fromDouble(m_u.d);
    case VarType::Currency:
        return checked(m_u.c.roundToInt());
    case VarType::DateTime:
        return fromDouble(m_u.t.toDouble());
    case VarType::Text: {
        qint64 i = 0;
        // Integers are tried first because a double holds only 53 significant bits:
        // 9007199254740993 read as a double would become 9007199254740992.
        if (TryStrToInt64(m_u.s, i)) {
            return checked(i);
        }
        double d = 0.0;
        if (!TryStrToFloat(m_u.s, d, fs)) {
            break;
        }
        return fromDouble(d);
    }
    }
    castError(target);
}

bool Variant::toBool(const FormatSettings &fs) const
{
    switch (m_type) {
    case VarType::Empty:
        return false;
    case VarType::Null:
        break;
    case VarType::Boolean:
        return m_u.b;
    case VarType::Int32:
        return m_u.i32 != 0;
    case VarType::Int64:
        return m_u.i64 != 0;
    case VarType::Double:
        return m_u.d != 0.0;
    case VarType::Currency:
        return m_u.c.raw() != 0;
    case VarType::DateTime:
        return m_u.t.toDouble() != 0.0;
    case VarType::Text: {
        // The two words do not depend on the format settings; other texts count as true when they
        // read as a number other than zero.
        if (m_u.s.compare(QLatin1StringView("True"), Qt::CaseInsensitive) == 0) {
            return true;
        }
        if (m_u.s.compare(QLatin1StringView("False"), Qt::CaseInsensitive) == 0) {
            return false;
        }
        double d = 0.0;
        if (!TryStrToFloat(m_u.s, d, fs)) {
            break;
        }
        return d != 0.0;
    }
    }
    castError(VarType::Boolean);
}

qint32 Variant::toInt(const FormatSettings &fs) const
{
    return static_cast<qint32>(toIntegerIn(std::numeric_limits<qint32>::min(),
                                           std::numeric_limits<qint32>::max(), VarType::Int32, fs));
}

qint64 Variant::toInt64(const FormatSettings &fs) const
{
    return toIntegerIn(std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max(),
                       VarType::Int64, fs);
}

double Variant::toDouble(const FormatSettings &fs) const
{
    switch (m_type) {
    case VarType::Empty:
        return 0.0;
    case VarType::Null:
        break;
    case VarType::Boolean:
        return m_u.b ? -1.0 : 0.0;
    case VarType::Int32:
        return static_cast<double>(m_u.i32);
    case VarType::Int64:
        // Above 2^53 neighbouring integers can share one double, so the result may be the nearest
        // double and not the exact value.
        return static_cast<double>(m_u.i64);
    case VarType::Double:
        return m_u.d;
    case VarType::Currency:
        return m_u.c.toDouble();
    case VarType::DateTime:
        return m_u.t.toDouble();
    case VarType::Text: {
        double d = 0.0;
        if (!TryStrToFloat(m_u.s, d, fs)) {
            break;
        }
        return d;
    }
    }
    castError(VarType::Double);
}

Currency Variant::toCurrency(const FormatSettings &fs) const
{
    auto fromDouble = [&](double d) {
        Currency c;
        if (!Currency::tryFromDouble(d, c)) {
            rangeError(VarType::Currency);
        }
        return c;
    };
    auto fromInt = [&](qint64 i) {
        // Keeps i * Currency::Scale within 64 bits: the largest whole number allowed is the 64-bit
        // maximum divided by the scale, tested before fromInt is called.
        constexpr qint64 limit = std::numeric_limits<qint64>::max() / Currency::Scale;
        if (i > limit || i < -limit) {
            rangeError(VarType::Currency);
        }
        return Currency::fromInt(i);
    };
    switch (m_type) {
    case VarType::Empty:
        return Currency();
    case VarType::Null:
        break;
    case VarType::Boolean:
        return Currency::fromInt(m_u.b ? -1 : 0);
    case VarType::Int32:
        return Currency::fromInt(m_u.i32);
    case VarType::Int64:
        return fromInt(m_u.i64);
    case VarType::Double:
        return fromDouble(m_u.d);
    case VarType::Currency:
        return m_u.c;
    case VarType::DateTime:
        return fromDouble(m_u.t.toDouble());
    case VarType::Text: {
        Currency c;
        if (!TryStrToCurr(m_u.s, c, fs)) {
            break;
        }
        return c;
    }
    }
    castError(VarType::Currency);
}

DateTime Variant::toDateTime(const FormatSettings &fs) const
{
    switch (m_type) {
    case VarType::Empty:
        return DateTime();
    case VarType::Null:
        break;
    case VarType::Boolean:
        // A number becomes the double that DateTime is built from, so True gives DateTime(-1.0).
        return DateTime(m_u.b ? -1.0 : 0.0);
    case VarType::Int32:
        return DateTime(static_cast<double>(m_u.i32));
    case VarType::Int64:
        return DateTime(static_cast<double>(m_u.i64));
    case VarType::Double:
        return DateTime(m_u.d);
    case VarType::Currency:
        return DateTime(m_u.c.toDouble());
    case VarType::DateTime:
        return m_u.t;
    case VarType::Text: {
        DateTime t;
        if (!TryStrToDateTime(m_u.s, t, fs)) {
            break;
        }
        return t;
    }
    }
    castError(VarType::DateTime);
}

QString Variant::toString(const FormatSettings &fs) const
{
    switch (m_type) {
    case VarType::Empty:
        return QString();
    case VarType::Null:
        break;
    case VarType::Boolean:
        return m_u.b ? QStringLiteral("True") : QStringLiteral("False");
    case VarType::Int32:
        return QString::number(m_u.i32);
    case VarType::Int64:
        return QString::number(m_u.i64);
    case VarType::Double:
        return FloatToStr(m_u.d, fs);
    case VarType::Currency:
        return CurrToStr(m_u.c, fs);
    case VarType::DateTime:
        return DateTimeToStr(m_u.t, fs);
    case VarType::Text:
        return m_u.s;
    }
    castError(VarType::Text);
}

bool operator==(const Variant &a, const Variant &b)
{
    const VarType ta = a.type();
    const VarType tb = b.type();
    auto isSpecial = [](VarType t) { return t == VarType::Empty || t == VarType::Null; };
    // Settled first because the conversions further down would throw for Null and turn Empty into
    // 0, making it equal to a zero.
    if (isSpecial(ta) || isSpecial(tb)) {
        return ta == tb;
    }
    if (ta == VarType::Text && tb == VarType::Text) {
        return a.m_u.s == b.m_u.s;
    }
    auto integral = [](VarType t) {
        return t == VarType::Boolean || t == VarType::Int32 || t == VarType::Int64;
    };
    // Compared as 64-bit integers, since doubles would make 9007199254740993 equal to
    // 9007199254740992. Boolean True takes part as -1, so it equals Int32 -1 and differs from 1.
    if (integral(ta) && integral(tb)) {
        return a.toInt64() == b.toInt64();
    }
    if ((integral(ta) || ta == VarType::Currency) && (integral(tb) || tb == VarType::Currency)) {
        try {
            return a.toCurrency() == b.toCurrency();
        } catch (const EVariantError &) {
            return false; // an integer beyond the currency range equals no amount
        }
    }
    const FormatSettings &fs = FormatSettings::current();
    double da = 0.0;
    double db = 0.0;
    if (ta == VarType::Text) {
        if (!TryStrToFloat(a.m_u.s, da, fs)) {
            return false;
        }
    } else {
        da = a.toDouble();
    }
    if (tb == VarType::Text) {
        if (!TryStrToFloat(b.m_u.s, db, fs)) {
            return false;
        }
    } else {
        db = b.toDouble();
    }
    return da == db;
}

QDebug operator<<(QDebug debug, VarType type)
{
    QDebugStateSaver saver(debug);
    debug.noquote() << Variant::typeName(type);
    return debug;
}

QDebug operator<<(QDebug debug, const Variant &value)
{
    QDebugStateSaver saver(debug);
    debug.nospace().noquote() << "Variant(" << Variant::typeName(value.type());
    // Null must not reach toString(), which would throw. The invariant settings keep the output
    // independent of the current ones.
    if (!value.isNullOrEmpty()) {
        debug << ", " << value.toString(FormatSettings::invariant());
    }
    debug << ')';
    return debug;
}
