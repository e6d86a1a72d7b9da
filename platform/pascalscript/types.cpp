/*
 * Supplies the language's built-in types as shared, constant objects, finds them by name and
 * spells a type as text. Each function under `types` creates its object on the first call and
 * returns the same pointer from then on, and byName hands out those same pointers.
 */
#include "platform/pascalscript/types.h"

#include <QHash>

namespace ps {

namespace {
// Leaves the array fields at their defaults, since no type built here is an array.
TypeRef make(Type::Kind k, Type::Sub s = Type::Sub::None)
{
    auto t = std::make_shared<Type>();
    t->kind = k;
    t->sub = s;
    return t;
}
} // namespace

QString Type::name() const
{
    switch (kind) {
    case Kind::Void: return QStringLiteral("untyped");
    case Kind::Integer:
        switch (sub) {
        case Sub::Int64: return QStringLiteral("Int64");
        case Sub::Cardinal: return QStringLiteral("Cardinal");
        case Sub::Byte: return QStringLiteral("Byte");
        case Sub::Word: return QStringLiteral("Word");
        // Covers Int32 and an unset sub type alike.
        default: return QStringLiteral("Integer");
        }
    case Kind::Real:
        switch (sub) {
        case Sub::Currency: return QStringLiteral("Currency");
        case Sub::DateTime: return QStringLiteral("TDateTime");
        default: return QStringLiteral("Double");
        }
    case Kind::String: return QStringLiteral("String");
    case Kind::Char: return QStringLiteral("Char");
    case Kind::Boolean: return QStringLiteral("Boolean");
    case Kind::Variant: return QStringLiteral("Variant");
    case Kind::Array:
        // Recurses into the element type, giving for example "array of array of Integer". The
        // bounds of a static array do not appear, so two arrays with different bounds have the
        // same name.
        return QLatin1String(open ? "open array of " : "array of ")
               + (elem ? elem->name() : QString());
    case Kind::OpenArray: return QStringLiteral("array constructor");
    case Kind::Nil: return QStringLiteral("Nil");
    }
    return QString();
}

namespace types {
// The arguments are variadic so that kinds without a sub type can leave it out and get Sub::None
// from make. Initialization of the local static is thread-safe in C++.
#define PS_TYPE(fn, ...)                                                                       \
    TypeRef fn()                                                                               \
    {                                                                                          \
        static const TypeRef t = make(__VA_ARGS__);                                            \
        return t;                                                                              \
    }
PS_TYPE(voidType, Type::Kind::Void)
PS_TYPE(integer, Type::Kind::Integer, Type::Sub::Int32)
PS_TYPE(int64, Type::Kind::Integer, Type::Sub::Int64)
PS_TYPE(cardinal, Type::Kind::Integer, Type::Sub::Cardinal)
PS_TYPE(byte, Type::Kind::Integer, Type::Sub::Byte)
PS_TYPE(word, Type::Kind::Integer, Type::Sub::Word)
PS_TYPE(real, Type::Kind::Real, Type::Sub::Double)
PS_TYPE(currency, Type::Kind::Real, Type::Sub::Currency)
PS_TYPE(dateTime, Type::Kind::Real, Type::Sub::DateTime)
PS_TYPE(string, Type::Kind::String)
PS_TYPE(character, Type::Kind::Char)
PS_TYPE(boolean, Type::Kind::Boolean)
PS_TYPE(variant, Type::Kind::Variant)
PS_TYPE(openArray, Type::Kind::OpenArray)
PS_TYPE(nil, Type::Kind::Nil)
#undef PS_TYPE

TypeRef byName(const QString &n)
{
    // The keys are lower case and the lookup is exact, so "Integer" is not found. "double",
    // "extended" and "single" share one object, whose name() is "Double". The untyped, nil and
    // array constructor types have no entry, and an unknown name yields a null pointer.
    static const QHash<QString, TypeRef> names = {
        {"integer", integer()}, {"int64", int64()}, {"cardinal", cardinal()},
        {"byte", byte()}, {"word", word()}, {"double", real()}, {"extended", real()},
        {"single", real()}, {"currency", currency()}, {"tdatetime", dateTime()},
        {"string", string()}, {"char", character()}, {"boolean", boolean()},
        {"variant", variant()},
    };
    return names.value(n);
}
} // namespace types

} // namespace ps
