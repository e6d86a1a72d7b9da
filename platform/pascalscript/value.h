#pragma once

#include "platform/value/formatsettings.h"
#include "platform/value/variant.h"

#include <QString>

#include <memory>
#include <stdexcept>
#include <vector>

namespace ps {

// Caps of one execution. A script that exceeds one is ended with a clear error; the cap
// errors cannot be caught by the script's own try/except.
struct Limits
{
    qint64 maxSteps = 50'000'000;           // statements and loop rounds per execution
    int maxCallDepth = 200;                 // nested calls of the script's own routines
    qsizetype maxStringLength = 16 << 20;   // characters of any one string value
    qsizetype maxArrayLength = 1 << 20;     // elements of any one dynamic array
};

// An error of an execution: a failing library routine, a failed conversion, a raise.
// `fatal` errors (the caps) end the execution and cannot be caught by the script.
class RuntimeError : public std::runtime_error
{
public:
    explicit RuntimeError(const QString &message, bool fatal = false)
        : std::runtime_error(message.toStdString()), m_message(message), m_fatal(fatal)
    {}
    const QString &message() const { return m_message; }
    bool fatal() const { return m_fatal; }
    int row = 0;
    int col = 0;
    QString className = QStringLiteral("Exception"); // as E.ClassName gives it

private:
    QString m_message;
    bool m_fatal;
};

// The class name under which a script sees an error: "EConvertError" for a text that is no
// number or date, "EDivByZero", "ERangeError"..., "Exception" for the others.
QString exceptionClassName(const std::exception &e);

class Value;
using Array = std::vector<Value>;

// A script value. Typed variables always hold the kind of their type; a variant holds any.
// Dates are day numbers from 1899-12-30 with the time as fraction.
class Value
{
public:
    enum class Kind : unsigned char { Empty, Null, Boolean, Integer, Real, Date, String, Array };

    Value() = default;
    static Value null() { Value v; v.m_kind = Kind::Null; return v; }
    static Value fromBool(bool b) { Value v; v.m_kind = Kind::Boolean; v.m_i = b; return v; }
    static Value fromInt(qint64 i) { Value v; v.m_kind = Kind::Integer; v.m_i = i; return v; }
    static Value fromReal(double r) { Value v; v.m_kind = Kind::Real; v.m_r = r; return v; }
    static Value fromDate(double r) { Value v; v.m_kind = Kind::Date; v.m_r = r; return v; }
    static Value fromString(QString s)
    {
        Value v;
        v.m_kind = Kind::String;
        v.m_s = std::move(s);
        return v;
    }
    static Value fromArray(std::shared_ptr<Array> a)
    {
        Value v;
        v.m_kind = Kind::Array;
        v.m_a = std::move(a);
        return v;
    }

    Kind kind() const { return m_kind; }
    bool isNull() const { return m_kind == Kind::Null; }
    bool isEmpty() const { return m_kind == Kind::Empty; }
    bool isNumeric() const
    {
        return m_kind == Kind::Integer || m_kind == Kind::Real || m_kind == Kind::Date
               || m_kind == Kind::Boolean;
    }

    // Raw access for values whose kind is known.
    qint64 i() const { return m_i; }
    double r() const { return m_r; }
    bool b() const { return m_i != 0; }
    const QString &s() const { return m_s; }
    QString &s() { return m_s; }
    Array *a() const { return m_a.get(); }
    const std::shared_ptr<Array> &arrayPtr() const { return m_a; }

    // Conversions with the rules of the program's Variant, through the settings given;
    // they throw RuntimeError when impossible.
    QString toText(const FormatSettings &f) const;
    qint64 toInt(const FormatSettings &f) const;
    double toReal(const FormatSettings &f) const;
    bool toBool(const FormatSettings &f) const;

    // Arrays have no Variant form: they give Empty.
    Variant toVariant() const;
    static Value fromVariant(const Variant &v);

private:
    Kind m_kind = Kind::Empty;
    union {
        qint64 m_i = 0;
        double m_r;
    };
    QString m_s;
    std::shared_ptr<Array> m_a;
};

} // namespace ps
