#pragma once

// The executable nodes of a compiled program. Every node knows its operand types from the
// checker, so it runs without look-ups or type dispatch beyond the variant operations.

#include "platform/pascalscript/runtime.h"
#include "platform/pascalscript/script.h"
#include "platform/pascalscript/types.h"

#include <memory>
#include <vector>

namespace ps {

struct ENode
{
    int row = 0, col = 0;
    virtual ~ENode() = default;
    virtual Value eval(Rt &rt) = 0;
    // The variable itself, for nodes that name one.
    virtual Value *ref(Rt &) { return nullptr; }
};
using EP = std::unique_ptr<ENode>;

enum class Flow { Normal, Break, Continue, Exit };

struct SNode
{
    int row = 0, col = 0;
    virtual ~SNode() = default;
    virtual Flow exec(Rt &rt) = 0;
};
using SP = std::unique_ptr<SNode>;

struct RoutineCode
{
    QString name;
    std::vector<TypeRef> localTypes;
    std::vector<Value> zeros;
    bool freshZeros = false; // static arrays need their own storage at each call
    int refCount = 0;
    int resultSlot = -1;
    SP body;
};

[[noreturn]] inline void indexError(qint64 i)
{
    RuntimeError e(QStringLiteral("Index out of range (%1)").arg(i));
    e.className = QStringLiteral("ERangeError");
    throw e;
}

[[noreturn]] inline void divisionByZero()
{
    RuntimeError e(QStringLiteral("Division by zero"));
    e.className = QStringLiteral("EDivByZero");
    throw e;
}

// A failed real operation: 0/0 and the like (invalid), or x/0.
[[noreturn]] inline void floatError(bool invalid)
{
    RuntimeError e(invalid ? QStringLiteral("Invalid floating point operation")
                           : QStringLiteral("Floating point division by zero"));
    e.className = invalid ? QStringLiteral("EInvalidOp") : QStringLiteral("EZeroDivide");
    throw e;
}

inline qint64 wrap32(qint64 v) { return qint64(qint32(quint32(quint64(v)))); }

inline qint64 narrow(qint64 v, Type::Sub sub)
{
    switch (sub) {
    case Type::Sub::Int32: return wrap32(v);
    case Type::Sub::Byte: return v & 0xFF;
    case Type::Sub::Word: return v & 0xFFFF;
    case Type::Sub::Cardinal: return v & 0xFFFFFFFF;
    default: return v;
    }
}

// Operations on variant operands, with the rules of the program's Variant.
Value variantArith(Rt &rt, int op, const Value &a, const Value &b);
bool variantCompare(Rt &rt, int op, const Value &a, const Value &b);

} // namespace ps
