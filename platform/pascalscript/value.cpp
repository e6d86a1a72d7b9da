/*
 * Converts script values to and from the program's Variant and to plain C++ types. A value already
 * of the wanted kind is returned directly; others go through converted(), which builds a Variant,
 * lets it convert under the given settings and turns a failure into a RuntimeError the script can
 * handle.
 */
#include "platform/pascalscript/value.h"

#include "platform/value/econverterror.h"
#include "platform/value/eintoverflow.h"
#include "platform/value/erangeerror.h"
#include "platform/value/evarianterror.h"

#include <exception>

namespace ps {

namespace {

template<typename F>
auto converted(const Value &v, F &&f)
{
    // Checked first because toVariant() turns an array into Empty, which would then be converted
    // as if it were an empty value.
    if (v.kind() == Value::Kind::Array)
        throw RuntimeError(QStringLiteral("Could not convert an array into a simple value"));
    try {
        return f(v.toVariant());
    } catch (const RuntimeError &) {
        // Passed on untouched: the handler below would catch it too and build a new error without
        // its fatal flag and position.
        throw;
    } catch (const std::exception &e) {
        RuntimeError error(QString::fromUtf8(e.what()));
        error.className = exceptionClassName(e);
        throw error;
    }
}

} // namespace

QString exceptionClassName(const std::exception &e)
{
    // A RuntimeError brings its own name, which may be one that the checks below do not know.
    if (const auto *r = dynamic_cast<const RuntimeError *>(&e))
        return r->className;
    if (dynamic_cast<const EConvertError *>(&e))
        return QStringLiteral("EConvertError");
    if (dynamic_cast<const EVariantError *>(&e))
        return QStringLiteral("EVariantError");
    if (dynamic_cast<const ERangeError *>(&e))
        return QStringLiteral("ERangeError");
    if (dynamic_cast<const EIntOverflow *>(&e))
        return QStringLiteral("EIntOverflow");
    return QStringLiteral("Exception");
}

Variant Value::toVariant() const
{
    switch (m_kind) {
    case Kind::Empty: return Variant();
    case Kind::Null: return Variant::null();
    case Kind::Boolean: return Variant(m_i != 0);
    case Kind::Integer:
        // The width follows the value, not the declared type: 2147483647 becomes a qint32,
        // 2147483648 a qint64.
        if (m_i >= INT32_MIN && m_i <= INT32_MAX)
            return Variant(qint32(m_i));
        return Variant(qint64(m_i));
    case Kind::Real: return Variant(m_r);
    case Kind::Date: return Variant(DateTime(m_r));
    case Kind::String: return Variant(m_s);
    case Kind::Array: return Variant();
    }
    return Variant();
}

Value Value::fromVariant(const Variant &v)
{
    switch (v.type()) {
    case VarType::Empty: return Value();
    case VarType::Null: return Value::null();
    case VarType::Boolean: return Value::fromBool(v.toBool());
    case VarType::Int32:
    // Both integer widths merge into one kind, and Currency below becomes Real, so a trip through
    // Value does not keep the original Variant type.
    case VarType::Int64: return Value::fromInt(v.toInt64());
    case VarType::Double:
    case VarType::Currency: return Value::fromReal(v.toDouble());
    case VarType::DateTime: return Value::fromDate(v.toDouble());
    case VarType::Text: return Value::fromString(v.toString());
    }
    return Value();
}

QString Value::toText(const FormatSettings &f) const
{
    if (m_kind == Kind::String)
        return m_s;
    return converted(*this, [&](const Variant &v) { return v.toString(f); });
}

qint64 Value::toInt(const FormatSettings &f) const
{
    // A Boolean also sits in m_i but is not taken from there: the Variant rules decide which
    // number it gives.
    if (m_kind == Kind::Integer)
        return m_i;
    return converted(*this, [&](const Variant &v) { return v.toInt64(f); });
}

double Value::toReal(const FormatSettings &f) const
{
    if (m_kind == Kind::Real || m_kind == Kind::Date)
        return m_r;
    if (m_kind == Kind::Integer)
        return double(m_i);
    return converted(*this, [&](const Variant &v) { return v.toDouble(f); });
}

bool Value::toBool(const FormatSettings &f) const
{
    if (m_kind == Kind::Boolean)
        return m_i != 0;
    return converted(*this, [&](const Variant &v) { return v.toBool(f); });
}

} // namespace ps
