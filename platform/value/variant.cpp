#include "platform/value/variant.h"

#include "platform/value/datetext.h"
#include "platform/value/evarianterror.h"
#include "platform/value/numbertext.h"

#include <QDebug>

#include <cmath>
#include <limits>

namespace {

template<class... Ts> struct Overloaded : Ts...
{
    using Ts::operator()...;
};

} // namespace

Variant Variant::null()
{
    Variant v;
    v.m_data = NullTag{};
    return v;
}

Variant::Variant(bool value)
    : m_data(std::in_place_type<bool>, value)
{
}

Variant::Variant(qint32 value)
    : m_data(std::in_place_type<qint32>, value)
{
}

Variant::Variant(qint64 value)
    : m_data(std::in_place_type<qint64>, value)
{
}

Variant::Variant(double value)
    : m_data(std::in_place_type<double>, value)
{
}

Variant::Variant(Currency value)
    : m_data(std::in_place_type<Currency>, value)
{
}

Variant::Variant(DateTime value)
    : m_data(std::in_place_type<DateTime>, value)
{
}

Variant::Variant(const QString &value)
    : m_data(std::in_place_type<QString>, value)
{
}

Variant::Variant(QString &&value)
    : m_data(std::in_place_type<QString>, std::move(value))
{
}

Variant::Variant(const char *utf8)
    : m_data(std::in_place_type<QString>, QString::fromUtf8(utf8))
{
}

Variant::Variant(QLatin1StringView value)
    : m_data(std::in_place_type<QString>, QString(value))
{
}

Variant::Variant(QStringView value)
    : m_data(std::in_place_type<QString>, value.toString())
{
}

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

qint64 Variant::toIntegerIn(qint64 min, qint64 max, VarType target, const FormatSettings &fs) const
{
    auto checked = [&](qint64 v) {
        if (v < min || v > max) {
            rangeError(target);
        }
        return v;
    };
    auto fromDouble = [&](double d) {
        const double r = std::nearbyint(d);
        // 2^63 is the first double past the 64-bit range.
        if (!std::isfinite(r) || r >= 9223372036854775808.0 || r < -9223372036854775808.0) {
            rangeError(target);
        }
        return checked(static_cast<qint64>(r));
    };
    return std::visit(Overloaded{
                          [&](EmptyTag) -> qint64 { return 0; },
                          [&](NullTag) -> qint64 { castError(target); },
                          [&](bool b) -> qint64 { return b ? -1 : 0; },
                          [&](qint32 i) -> qint64 { return i; },
                          [&](qint64 i) { return checked(i); },
                          [&](double d) { return fromDouble(d); },
                          [&](Currency c) { return checked(c.roundToInt()); },
                          [&](DateTime t) { return fromDouble(t.toDouble()); },
                          [&](const QString &s) {
                              qint64 i = 0;
                              if (TryStrToInt64(s, i)) {
                                  return checked(i);
                              }
                              double d = 0.0;
                              if (!TryStrToFloat(s, d, fs)) {
                                  castError(target);
                              }
                              return fromDouble(d);
                          },
                      },
                      m_data);
}

bool Variant::toBool(const FormatSettings &fs) const
{
    return std::visit(Overloaded{
                          [&](EmptyTag) { return false; },
                          [&](NullTag) -> bool { castError(VarType::Boolean); },
                          [&](bool b) { return b; },
                          [&](qint32 i) { return i != 0; },
                          [&](qint64 i) { return i != 0; },
                          [&](double d) { return d != 0.0; },
                          [&](Currency c) { return c.raw() != 0; },
                          [&](DateTime t) { return t.toDouble() != 0.0; },
                          [&](const QString &s) {
                              if (s.compare(QLatin1StringView("True"), Qt::CaseInsensitive) == 0) {
                                  return true;
                              }
                              if (s.compare(QLatin1StringView("False"), Qt::CaseInsensitive) == 0) {
                                  return false;
                              }
                              double d = 0.0;
                              if (!TryStrToFloat(s, d, fs)) {
                                  castError(VarType::Boolean);
                              }
                              return d != 0.0;
                          },
                      },
                      m_data);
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
    return std::visit(Overloaded{
                          [&](EmptyTag) { return 0.0; },
                          [&](NullTag) -> double { castError(VarType::Double); },
                          [&](bool b) { return b ? -1.0 : 0.0; },
                          [&](qint32 i) { return static_cast<double>(i); },
                          [&](qint64 i) { return static_cast<double>(i); },
                          [&](double d) { return d; },
                          [&](Currency c) { return c.toDouble(); },
                          [&](DateTime t) { return t.toDouble(); },
                          [&](const QString &s) {
                              double d = 0.0;
                              if (!TryStrToFloat(s, d, fs)) {
                                  castError(VarType::Double);
                              }
                              return d;
                          },
                      },
                      m_data);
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
        constexpr qint64 limit = std::numeric_limits<qint64>::max() / Currency::Scale;
        if (i > limit || i < -limit) {
            rangeError(VarType::Currency);
        }
        return Currency::fromInt(i);
    };
    return std::visit(Overloaded{
                          [&](EmptyTag) { return Currency(); },
                          [&](NullTag) -> Currency { castError(VarType::Currency); },
                          [&](bool b) { return Currency::fromInt(b ? -1 : 0); },
                          [&](qint32 i) { return Currency::fromInt(i); },
                          [&](qint64 i) { return fromInt(i); },
                          [&](double d) { return fromDouble(d); },
                          [&](Currency c) { return c; },
                          [&](DateTime t) { return fromDouble(t.toDouble()); },
                          [&](const QString &s) {
                              Currency c;
                              if (!TryStrToCurr(s, c, fs)) {
                                  castError(VarType::Currency);
                              }
                              return c;
                          },
                      },
                      m_data);
}

DateTime Variant::toDateTime(const FormatSettings &fs) const
{
    return std::visit(Overloaded{
                          [&](EmptyTag) { return DateTime(); },
                          [&](NullTag) -> DateTime { castError(VarType::DateTime); },
                          [&](bool b) { return DateTime(b ? -1.0 : 0.0); },
                          [&](qint32 i) { return DateTime(static_cast<double>(i)); },
                          [&](qint64 i) { return DateTime(static_cast<double>(i)); },
                          [&](double d) { return DateTime(d); },
                          [&](Currency c) { return DateTime(c.toDouble()); },
                          [&](DateTime t) { return t; },
                          [&](const QString &s) {
                              DateTime t;
                              if (!TryStrToDateTime(s, t, fs)) {
                                  castError(VarType::DateTime);
                              }
                              return t;
                          },
                      },
                      m_data);
}

QString Variant::toString(const FormatSettings &fs) const
{
    return std::visit(
        Overloaded{
            [&](EmptyTag) { return QString(); },
            [&](NullTag) -> QString { castError(VarType::Text); },
            [&](bool b) { return b ? QStringLiteral("True") : QStringLiteral("False"); },
            [&](qint32 i) { return QString::number(i); },
            [&](qint64 i) { return QString::number(i); },
            [&](double d) { return FloatToStr(d, fs); },
            [&](Currency c) { return CurrToStr(c, fs); },
            [&](DateTime t) { return DateTimeToStr(t, fs); },
            [&](const QString &s) { return s; },
        },
        m_data);
}

bool operator==(const Variant &a, const Variant &b)
{
    const VarType ta = a.type();
    const VarType tb = b.type();
    auto isSpecial = [](VarType t) { return t == VarType::Empty || t == VarType::Null; };
    if (isSpecial(ta) || isSpecial(tb)) {
        return ta == tb;
    }
    if (ta == VarType::Text && tb == VarType::Text) {
        return std::get<QString>(a.m_data) == std::get<QString>(b.m_data);
    }
    auto integral = [](VarType t) {
        return t == VarType::Boolean || t == VarType::Int32 || t == VarType::Int64;
    };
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
        if (!TryStrToFloat(std::get<QString>(a.m_data), da, fs)) {
            return false;
        }
    } else {
        da = a.toDouble();
    }
    if (tb == VarType::Text) {
        if (!TryStrToFloat(std::get<QString>(b.m_data), db, fs)) {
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
    if (!value.isNullOrEmpty()) {
        debug << ", " << value.toString(FormatSettings::invariant());
    }
    debug << ')';
    return debug;
}
