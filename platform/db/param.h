#pragma once

#include "platform/value/variant.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace db {

// One value bound to a statement parameter, sent with an explicit type: NULL (of no type
// unless one is named, so that it fits any column), int4, int8, float8, a real boolean,
// numeric, date, timestamp, text, bytea (sent in binary) or int4[].
class Param
{
public:
    enum class Type {
        Null,
        Unknown, // sent as text for the server to read as the type the statement needs
        Int4,
        Int8,
        Float8,
        Bool,
        Numeric,
        Date,
        Timestamp,
        Text,
        Bytea,
        Int4Array,
    };

    Param() = default; // NULL
    Param(const Variant &value);
    Param(bool value)
        : m_type(Type::Bool)
        , m_value(value)
    {
    }
    Param(int value)
        : m_type(Type::Int4)
        , m_value(value)
    {
    }
    Param(qint64 value)
        : m_type(Type::Int8)
        , m_value(value)
    {
    }
    Param(double value)
        : m_type(Type::Float8)
        , m_value(value)
    {
    }
    Param(const QString &value)
        : m_type(Type::Text)
        , m_value(value)
    {
    }
    Param(const char *value)
        : Param(QString::fromUtf8(value))
    {
    }
    Param(const Currency &value)
        : m_type(Type::Numeric)
        , m_value(value)
    {
    }
    Param(const DateTime &value)
        : m_type(Type::Timestamp)
        , m_value(value)
    {
    }
    Param(const QList<int> &values)
        : m_type(Type::Int4Array)
        , m_array(values)
    {
    }

    static Param null(Type type = Type::Null);
    static Param date(const DateTime &value);
    static Param bytea(const QByteArray &bytes);
    // The value sent as the given type (its text read by the server as that type).
    static Param typed(const Variant &value, Type type);

    Type type() const { return m_type; }
    bool isNull() const { return m_type == Type::Null || m_null; }
    const Variant &value() const { return m_value; }
    const QByteArray &bytes() const { return m_bytes; }
    const QList<int> &array() const { return m_array; }

    unsigned int oid() const;
    bool isBinary() const { return m_type == Type::Bytea; }
    // The value as PostgreSQL reads it in its text format (the raw bytes for bytea).
    QByteArray encode() const;

private:
    Type m_type = Type::Null;
    bool m_null = false;
    Variant m_value;
    QByteArray m_bytes;
    QList<int> m_array;
};

} // namespace db
