/*
 * Pairs a value with the type it is sent under: oid() names that type to the server and encode()
 * produces the bytes. The type also tells which member holds the value: m_bytes for bytea, m_array
 * for int4[] and m_value for the rest. NULL is either the type Null or a flag beside a named type.
 */
#include "platform/db/param.h"

#include "platform/db/valuecodec.h"

namespace db {

Param::Param(const Variant &value)
    : m_value(value)
{
    switch (value.type()) {
    case VarType::Empty:
    case VarType::Null:
        m_type = Type::Null;
        break;
    case VarType::Boolean:
        m_type = Type::Bool;
        break;
    case VarType::Int32:
        m_type = Type::Int4;
        break;
    case VarType::Int64:
        m_type = Type::Int8;
        break;
    case VarType::Double:
        m_type = Type::Float8;
        break;
    case VarType::Currency:
        m_type = Type::Numeric;
        break;
    case VarType::DateTime:
        m_type = Type::Timestamp;
        break;
    case VarType::Text:
        m_type = Type::Text;
        break;
    }
}

// The flag is separate from the type so that a typed NULL keeps its OID: null(Type::Int4) is NULL
// and still reports Int4Oid.
Param Param::null(Type type)
{
    Param param;
    param.m_type = type;
    param.m_null = true;
    return param;
}

Param Param::date(const DateTime &value)
{
    Param param(value);
    // Replaces the Timestamp set by the constructor, which also makes encode() ask for the date
    // form.
    param.m_type = Type::Date;
    return param;
}

Param Param::bytea(const QByteArray &bytes)
{
    Param param;
    param.m_type = Type::Bytea;
    param.m_bytes = bytes;
    return param;
}

Param Param::typed(const Variant &value, Type type)
{
    Param param(value);
    // Setting the type below overwrites the Null type that marked an empty value, so without the
    // flag isNull() would turn false.
    if (value.isNullOrEmpty())
        param.m_null = true;
    param.m_type = type;
    return param;
}

unsigned int Param::oid() const
{
    using namespace ValueCodec;
    switch (m_type) {
    case Type::Null:
    case Type::Unknown:
        // OID 0 leaves the server to infer the type from where the parameter stands.
        return 0;
    case Type::Int4:
        return Int4Oid;
    case Type::Int8:
        return Int8Oid;
    case Type::Float8:
        return Float8Oid;
    case Type::Bool:
        return BoolOid;
    case Type::Numeric:
        return NumericOid;
    case Type::Date:
        return DateOid;
    case Type::Timestamp:
        return TimestampOid;
    case Type::Text:
        return TextOid;
    case Type::Bytea:
        return ByteaOid;
    case Type::Int4Array:
        return Int4ArrayOid;
    }
    return 0;
}

QByteArray Param::encode() const
{
    QByteArray out;
    // An empty bytea encodes to the same empty array, so callers need isNull() to tell the two
    // apart.
    if (isNull())
        return out;
    if (m_type == Type::Bytea)
        return m_bytes;
    if (m_type == Type::Int4Array) {
        // PostgreSQL's array literal: 1, 2, 3 gives {1,2,3}, and an empty list gives {}, which is
        // an empty array and not NULL.
        out.append('{');
        for (qsizetype i = 0; i < m_array.size(); ++i) {
            if (i > 0)
                out.append(',');
            ValueCodec::appendInt64(out, m_array[i]);
        }
        out.append('}');
        return out;
    }
    ValueCodec::appendValue(out, m_value, m_type == Type::Date);
    return out;
}

} // namespace db
