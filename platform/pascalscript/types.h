#pragma once

#include <QString>

#include <memory>

namespace ps {

// Static types of the language. Integer and real types differ only in their range rules.
struct Type
{
    enum class Kind { Void, Integer, Real, String, Char, Boolean, Variant, Array, OpenArray, Nil };
    enum class Sub { None, Int32, Int64, Cardinal, Byte, Word, Double, Currency, DateTime };

    Kind kind = Kind::Void;
    Sub sub = Sub::None;
    std::shared_ptr<const Type> elem; // arrays
    bool dynamic = true;              // arrays: `array of T` when true
    bool open = false;                // a parameter `array of T`: any array of T, or [a, b]
    qint64 low = 0;                   // static arrays: bounds
    qint64 high = -1;

    bool isOrdinal() const
    {
        return kind == Kind::Integer || kind == Kind::Char || kind == Kind::Boolean;
    }
    bool isNumeric() const { return kind == Kind::Integer || kind == Kind::Real; }
    QString name() const;
};

using TypeRef = std::shared_ptr<const Type>;

namespace types {
TypeRef voidType();
TypeRef integer();
TypeRef int64();
TypeRef cardinal();
TypeRef byte();
TypeRef word();
TypeRef real();
TypeRef currency();
TypeRef dateTime();
TypeRef string();
TypeRef character();
TypeRef boolean();
TypeRef variant();
TypeRef openArray();
TypeRef nil();
// A named type of the language in lower case ("integer", "tdatetime", ...); null if none.
TypeRef byName(const QString &lowerName);
} // namespace types

} // namespace ps
