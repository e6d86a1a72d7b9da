/*
 * Does arithmetic, comparison and conversion on values whose kind is known only at run time, and
 * builds the zero value of a type. Arithmetic and comparison go from special cases to the general
 * one: Null early, then texts, then integers, with reals as the last resort. Operators arrive as
 * an int that holds a Tok. Texts are read and written with the given format settings, so results
 * can depend on them.
 */
#include "platform/pascalscript/evaluator.h"

#include "platform/pascalscript/nodes.h"

#include <cmath>

namespace ps {

// ---- variant operations

namespace {

// Empty and Boolean count as integers here, so a sum of these kinds stays an integer instead of
// becoming a real.
bool integral(const Value &v)
{
    return v.kind() == Value::Kind::Integer || v.kind() == Value::Kind::Boolean
           || v.kind() == Value::Kind::Empty;
}

// Needs just == and < from T and derives the other tests from them; the default case stands for
// Ge.
template<typename T>
bool ordered(int op, const T &x, const T &y)
{
    switch (Tok(op)) {
    case Tok::Eq: return x == y;
    case Tok::Ne: return !(x == y);
    case Tok::Lt: return x < y;
    case Tok::Gt: return y < x;
    case Tok::Le: return !(y < x);
    default: return !(x < y);
    }
}

} // namespace

Value variantArith(Rt &rt, int op, const Value &a, const Value &b)
{
    const FormatSettings &fs = *rt.formats;
    if (a.kind() == Value::Kind::Array || b.kind() == Value::Kind::Array)
        throw RuntimeError(QStringLiteral("Invalid variant operation"));
    // Null wins over the checks below: Null div 0 gives Null, with no division error.
    if (a.isNull() || b.isNull())
        return Value::null();
    const Tok t = Tok(op);
    if (t == Tok::Plus && a.kind() == Value::Kind::String && b.kind() == Value::Kind::String) {
        rt.checkLength(a.s().size() + b.s().size());
        return Value::fromString(a.s() + b.s());
    }
    // Two Booleans are kept out of the bitwise case and get a logical result further down; a
    // Boolean with an integer is combined bit by bit.
    if (t == Tok::Div || t == Tok::Mod || t == Tok::Shl || t == Tok::Shr
        || ((t == Tok::And || t == Tok::Or || t == Tok::Xor)
            && !(a.kind() == Value::Kind::Boolean && b.kind() == Value::Kind::Boolean))) {
        const qint64 x = a.toInt(fs), y = b.toInt(fs);
        switch (t) {
        case Tok::Div:
            if (y == 0)
                divisionByZero();
            // The smallest qint64 divided by -1 overflows in C++, so this divisor is handled by an
            // unsigned negation, which wraps.
            return Value::fromInt(y == -1 ? qint64(0 - quint64(x)) : x / y);
        case Tok::Mod:
            if (y == 0)
                divisionByZero();
            return Value::fromInt(y == -1 ? 0 : x % y);
        case Tok::Shl: return Value::fromInt(qint64(quint64(x) << (y & 63)));
        case Tok::Shr: return Value::fromInt(qint64(quint64(x) >> (y & 63)));
        case Tok::And: return Value::fromInt(x & y);
        case Tok::Or: return Value::fromInt(x | y);
        default: return Value::fromInt(x ^ y);
        }
    }
    if (t == Tok::And || t == Tok::Or || t == Tok::Xor) {
        const bool x = a.b(), y = b.b();
        return Value::fromBool(t == Tok::And ? (x && y) : t == Tok::Or ? (x || y) : (x != y));
    }
    // Slash is kept out so that 7 / 2 gives the real 3.5.
    if (t != Tok::Slash && integral(a) && integral(b)) {
        const qint64 x = a.toInt(fs), y = b.toInt(fs);
        switch (t) {
        case Tok::Plus: return Value::fromInt(qint64(quint64(x) + quint64(y)));
        case Tok::Minus: return Value::fromInt(qint64(quint64(x) - quint64(y)));
        default: return Value::fromInt(qint64(quint64(x) * quint64(y)));
        }
    }
    // A text with a number ends up here: '3' + 4 is not joined but added as reals, giving 7.0.
    const double x = a.toReal(fs), y = b.toReal(fs);
    switch (t) {
    case Tok::Plus: return Value::fromReal(x + y);
    case Tok::Minus: return Value::fromReal(x - y);
    case Tok::Star: return Value::fromReal(x * y);
    default:
        if (y == 0) {
            if (x == 0)
                floatError(true);
            floatError(false);
        }
        return Value::fromReal(x / y);
    }
}

bool variantCompare(Rt &rt, int op, const Value &a, const Value &b)
{
    const FormatSettings &fs = *rt.formats;
    const Tok t = Tok(op);
    // Null equals just Null, and an ordering test with Null is False, even Le and Ge between two
    // Nulls.
    if (a.isNull() || b.isNull()) {
        const bool both = a.isNull() && b.isNull();
        if (t == Tok::Eq)
            return both;
        if (t == Tok::Ne)
            return !both;
        return false;
    }
    const bool as = a.kind() == Value::Kind::String, bs = b.kind() == Value::Kind::String;
    if (as && bs)
        return ordered(op, a.s(), b.s());
    if (as || bs) {
        // A text and a number compare by the text's number; a text that is no number is
        // compared as text with the number's text.
        const Value &text = as ? a : b;
        double n;
        try {
            n = text.toReal(fs);
        } catch (const RuntimeError &) {
            return ordered(op, a.toText(fs), b.toText(fs));
        }
        // The parsed number stands on the side its text came from, so the operand order is kept:
        // '10' > 9 compares 10 with 9 and is True, though as text '10' sorts before '9'.
        const double x = as ? n : a.toReal(fs);
        const double y = bs ? n : b.toReal(fs);
        return ordered(op, x, y);
    }
    if (integral(a) && integral(b))
        return ordered(op, a.toInt(fs), b.toInt(fs));
    return ordered(op, a.toReal(fs), b.toReal(fs));
}

Value zeroOf(const Type &t)
{
    switch (t.kind) {
    case Type::Kind::Integer: return Value::fromInt(0);
    case Type::Kind::Real: return Value::fromReal(0);
    case Type::Kind::String: return Value::fromString(QString());
    case Type::Kind::Char: return Value::fromString(QString(QChar(0)));
    case Type::Kind::Boolean: return Value::fromBool(false);
    case Type::Kind::Array: {
        if (t.dynamic) {
            // Dynamic arrays share this one empty array, so code that lengthens an array must
            // store a new one in the value and not grow this one.
            static const std::shared_ptr<Array> empty = std::make_shared<Array>();
            return Value::fromArray(empty);
        }
        auto a = std::make_shared<Array>();
        a->reserve(size_t(t.high - t.low + 1));
        // A call per element gives nested static arrays storage of their own; bounds 1 to 3 give
        // three elements.
        for (qint64 i = t.low; i <= t.high; ++i)
            a->push_back(zeroOf(*t.elem));
        return Value::fromArray(std::move(a));
    }
    default: return Value();
    }
}

Value convertTo(const Value &v, const Type &t, const FormatSettings &fs)
{
    switch (t.kind) {
    case Type::Kind::Integer:
        if (v.kind() == Value::Kind::Integer)
            return Value::fromInt(narrow(v.i(), t.sub));
        return Value::fromInt(narrow(v.toInt(fs), t.sub));
    case Type::Kind::Real:
        // Currency keeps four decimals: 1.23456 becomes 12345.6, then 12346, then 1.2346.
        if (t.sub == Type::Sub::Currency)
            return Value::fromReal(std::nearbyint(v.toReal(fs) * 10000.0) / 10000.0);
        return Value::fromReal(v.toReal(fs));
    case Type::Kind::String: return Value::fromString(v.toText(fs));
    case Type::Kind::Char: {
        const QString s = v.toText(fs);
        // A Char is a text of exactly one UTF-16 unit, so '' and 'ab' both fail.
        if (s.size() != 1)
            throw RuntimeError(QStringLiteral("Could not convert variant of type (%1) into type (Char)")
                                   .arg(Variant::typeName(v.toVariant().type())));
        return Value::fromString(s);
    }
    case Type::Kind::Boolean: return Value::fromBool(v.toBool(fs));
    case Type::Kind::Variant:
        if (v.kind() == Value::Kind::Array)
            throw RuntimeError(QStringLiteral("Could not convert an array into a variant"));
        return v;
    default: return v;
    }
}


} // namespace ps
