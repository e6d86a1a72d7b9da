#pragma once

#include "platform/value/currency.h"
#include "platform/value/datetime.h"
#include "platform/value/formatsettings.h"

#include <QString>

#include <concepts>
#include <variant>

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
    Variant() = default;
    static Variant null();

    Variant(bool value);
    Variant(qint32 value);
    Variant(qint64 value);
    // Other integer types: 32-bit when every value of the type fits, otherwise 64-bit.
    // Unsigned 64-bit types are left out, as their upper half does not fit.
    template<std::integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, qint32> && !std::same_as<T, qint64> &&
             !std::same_as<T, char> && !(std::is_unsigned_v<T> && sizeof(T) == 8)) Variant(T value)
        : m_data(makeInteger(value))
    {
    }
    Variant(double value);
    Variant(Currency value);
    Variant(DateTime value);
    Variant(const QString &value);
    Variant(QString &&value);
    Variant(const char *utf8);
    Variant(QLatin1StringView value);
    Variant(QStringView value);
    // No implicit pointer-to-bool.
    Variant(const void *) = delete;

    VarType type() const { return static_cast<VarType>(m_data.index()); }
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

    // The type's name as conversion errors write it: "Empty", "Null", "Boolean", "Integer",
    // "Int64", "Double", "Currency", "Date", "UnicodeString".
    static QString typeName(VarType type);

    // Null equals only Null and Empty only Empty; numbers (Boolean, integers, Double, Currency,
    // DateTime) compare by value; texts compare exactly; a text and a number compare by the
    // text's number, and differ when the text is not a number.
    friend bool operator==(const Variant &a, const Variant &b);

private:
    struct EmptyTag
    {
        bool operator==(const EmptyTag &) const = default;
    };
    struct NullTag
    {
        bool operator==(const NullTag &) const = default;
    };
    using Data =
        std::variant<EmptyTag, NullTag, bool, qint32, qint64, double, Currency, DateTime, QString>;

    template<typename T> static Data makeInteger(T value)
    {
        if constexpr ((std::is_signed_v<T> && sizeof(T) <= 4) ||
                      (std::is_unsigned_v<T> && sizeof(T) < 4)) {
            return Data(std::in_place_type<qint32>, static_cast<qint32>(value));
        } else {
            return Data(std::in_place_type<qint64>, static_cast<qint64>(value));
        }
    }

    [[noreturn]] void castError(VarType target) const;
    [[noreturn]] void rangeError(VarType target) const;
    qint64 toIntegerIn(qint64 min, qint64 max, VarType target, const FormatSettings &fs) const;

    Data m_data;
};

QDebug operator<<(QDebug debug, const Variant &value);
QDebug operator<<(QDebug debug, VarType type);
