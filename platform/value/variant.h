#pragma once

#include "platform/value/currency.h"
#include "platform/value/datetime.h"
#include "platform/value/formatsettings.h"

#include <QString>

#include <concepts>
#include <new>
#include <type_traits>
#include <utility>

class QDebug;

enum class VarType { Empty, Null, Boolean, Int32, Int64, Double, Currency, DateTime, Text };

// A value as scripts, imports and the database exchange it. Empty (never assigned) and Null
// (no value) are apart: Empty converts to 0, "" and false, while converting Null to anything
// throws EVariantError "Could not convert variant of type (Null) into type (...)".
// Text converts to numbers and dates through the FormatSettings given (the current ones by
// default); Boolean True is -1 as a number and "True" as a text.
class Variant
{
public:
    Variant() noexcept { m_u.i64 = 0; }
    static Variant null() noexcept
    {
        Variant v;
        v.m_type = VarType::Null;
        return v;
    }
    Variant(const Variant &other) { copyFrom(other); }
    Variant(Variant &&other) noexcept { moveFrom(std::move(other)); }
    Variant &operator=(const Variant &other)
    {
        if (this == &other)
            return *this;
        if (m_type == VarType::Text && other.m_type == VarType::Text) {
            m_u.s = other.m_u.s;
        } else {
            clear();
            copyFrom(other);
        }
        return *this;
    }
    Variant &operator=(Variant &&other) noexcept
    {
        if (this == &other)
            return *this;
        if (m_type == VarType::Text && other.m_type == VarType::Text) {
            m_u.s = std::move(other.m_u.s);
        } else {
            clear();
            moveFrom(std::move(other));
        }
        return *this;
    }
    ~Variant() { clear(); }

    Variant(bool value) noexcept
        : m_type(VarType::Boolean)
    {
        m_u.i64 = 0;
        m_u.b = value;
    }
    Variant(qint32 value) noexcept
        : m_type(VarType::Int32)
    {
        m_u.i64 = 0;
        m_u.i32 = value;
    }
    Variant(qint64 value) noexcept
        : m_type(VarType::Int64)
    {
        m_u.i64 = value;
    }
    // Other integer types: 32-bit when every value of the type fits, otherwise 64-bit.
    // Unsigned 64-bit types are left out, as their upper half does not fit.
    template<std::integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, qint32> && !std::same_as<T, qint64> &&
             !std::same_as<T, char> && !(std::is_unsigned_v<T> && sizeof(T) == 8)) Variant(T value)
        : Variant(narrowInteger(value))
    {
    }
    Variant(double value) noexcept
        : m_type(VarType::Double)
    {
        m_u.d = value;
    }
    Variant(Currency value) noexcept
        : m_type(VarType::Currency)
    {
        new (&m_u.c) Currency(value);
    }
    Variant(DateTime value) noexcept
        : m_type(VarType::DateTime)
    {
        new (&m_u.t) DateTime(value);
    }
    Variant(const QString &value);
    Variant(QString &&value);
    Variant(const char *utf8);
    Variant(QLatin1StringView value);
    Variant(QStringView value);
    // No implicit pointer-to-bool.
    Variant(const void *) = delete;

    VarType type() const { return m_type; }
    bool isEmpty() const { return type() == VarType::Empty; }
    bool isNull() const { return type() == VarType::Null; }
    bool isNullOrEmpty() const { return isEmpty() || isNull(); }
    bool isNumeric() const;

    bool toBool(const FormatSettings &fs = FormatSettings::current()) const;
    qint32 toInt(const FormatSettings &fs = FormatSettings::current()) const;
    qint64 toInt64(const FormatSettings &fs = FormatSettings::current()) const;
    double toDouble(const FormatSettings &fs = FormatSettings::current()) const;
    Currency toCurrency(const FormatSettings &fs = FormatSettings::current()) const;
    DateTime toDateTime(const FormatSettings &fs = FormatSettings::current()) const;
    QString toString(const FormatSettings &fs = FormatSettings::current()) const;
    // The text held, without a copy; nullptr when the value is not a text.
    const QString *textIf() const { return m_type == VarType::Text ? &m_u.s : nullptr; }

    // The type's name as conversion errors write it: "Empty", "Null", "Boolean", "Integer",
    // "Int64", "Double", "Currency", "Date", "UnicodeString".
    static QString typeName(VarType type);

    // Null equals only Null and Empty only Empty; numbers (Boolean, integers, Double, Currency,
    // DateTime) compare by value; texts compare exactly; a text and a number compare by the
    // text's number, and differ when the text is not a number.
    friend bool operator==(const Variant &a, const Variant &b);

private:
    // One of the members, told by m_type; only the text needs construction and destruction.
    union Storage
    {
        Storage() noexcept {}
        ~Storage() {}
        bool b;
        qint32 i32;
        qint64 i64;
        double d;
        Currency c;
        DateTime t;
        QString s;
    };
    static_assert(std::is_trivially_copyable_v<Currency> &&
                  std::is_trivially_copyable_v<DateTime>);

    template<typename T> static auto narrowInteger(T value)
    {
        if constexpr ((std::is_signed_v<T> && sizeof(T) <= 4) ||
                      (std::is_unsigned_v<T> && sizeof(T) < 4)) {
            return static_cast<qint32>(value);
        } else {
            return static_cast<qint64>(value);
        }
    }

    void clear() noexcept
    {
        if (m_type == VarType::Text)
            m_u.s.~QString();
        m_type = VarType::Empty;
    }
    // Into a cleared value.
    void copyFrom(const Variant &other)
    {
        if (other.m_type == VarType::Text)
            new (&m_u.s) QString(other.m_u.s);
        else
            m_u.i64 = other.m_u.i64;
        m_type = other.m_type;
    }
    void moveFrom(Variant &&other) noexcept
    {
        if (other.m_type == VarType::Text)
            new (&m_u.s) QString(std::move(other.m_u.s));
        else
            m_u.i64 = other.m_u.i64;
        m_type = other.m_type;
    }

    [[noreturn]] void castError(VarType target) const;
    [[noreturn]] void rangeError(VarType target) const;
    qint64 toIntegerIn(qint64 min, qint64 max, VarType target, const FormatSettings &fs) const;

    VarType m_type = VarType::Empty;
    Storage m_u;
};

QDebug operator<<(QDebug debug, const Variant &value);
QDebug operator<<(QDebug debug, VarType type);
