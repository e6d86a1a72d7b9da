/*
 * Evaluates expressions as trees of nodes: eval computes a node's value from its children and the
 * run state, and ref, where a node has storage behind it, gives the address for writing or for
 * reading in place. Outside the variant nodes, operands are read by their expected kind without a
 * check, so conversion nodes must stand wherever the types differ. Variables are reached by slot
 * through rt.globals, rt.locals and rt.refs; a routine call points the last two at its own storage
 * while the body runs and puts the caller's back afterwards. Child nodes and slots must be filled
 * in before the first eval.
 */
#pragma once

// Expression nodes of a compiled program: values, variables, conversions, operators, calls.

#include "platform/pascalscript/evaluator.h"
#include "platform/pascalscript/nodes.h"
#include "platform/pascalscript/rtl.h"

#include <cmath>

namespace ps::node {

// ---- values and variables

struct ConstNode : ENode
{
    Value v;
    explicit ConstNode(Value value) : v(std::move(value)) {}
    Value eval(Rt &) override { return v; }
};

// The slot is used without a bounds check here, so it must fit the storage set up for the run.
struct GlobalVar : ENode
{
    int slot;
    explicit GlobalVar(int s) : slot(s) {}
    Value eval(Rt &rt) override { return rt.globals[slot]; }
    Value *ref(Rt &rt) override { return &rt.globals[slot]; }
};

struct LocalVar : ENode
{
    int slot;
    explicit LocalVar(int s) : slot(s) {}
    Value eval(Rt &rt) override { return rt.locals[slot]; }
    Value *ref(Rt &rt) override { return &rt.locals[slot]; }
};

// The slot holds the address of the caller's variable, so a write lands there at once. Handing the
// parameter on to a further routine passes that same address, not a pointer to this slot.
struct RefVar : ENode
{
    int slot;
    explicit RefVar(int s) : slot(s) {}
    Value eval(Rt &rt) override { return *rt.refs[slot]; }
    Value *ref(Rt &rt) override { return rt.refs[slot]; }
};

// A registered variable: writes are noted, so that the host tells a value the script
// assigned from one it left alone. Not a GlobalVar, so that no routine reads it in place.
struct RegisteredVar : ENode
{
    int slot;
    explicit RegisteredVar(int s) : slot(s) {}
    Value eval(Rt &rt) override { return rt.globals[slot]; }
    Value *ref(Rt &rt) override
    {
        // The mark is set when the address is taken, before anything is written, so code that
        // merely reads should go through eval.
        rt.assigned[slot] = 1;
        return &rt.globals[slot];
    }
};

// A variable of an enclosing routine, `hops` frames up from the running one.
struct OuterVar : ENode
{
    int hops, slot;
    // Tells which table of the outer frame the slot belongs to: refs for a var parameter, locals
    // for the rest.
    bool byRef;
    OuterVar(int h, int s, bool r) : hops(h), slot(s), byRef(r) {}
    Value *at(Rt &rt) const
    {
        // Follows the links to the declaring routines, not to the callers: one hop leads to the
        // routine in which the running one is declared. CallRoutine sets these links.
        Frame *f = rt.frame;
        for (int i = 0; i < hops; ++i)
            f = f->up;
        return byRef ? f->refs[slot] : &f->locals[slot];
    }
    Value eval(Rt &rt) override { return *at(rt); }
    Value *ref(Rt &rt) override { return at(rt); }
};

struct ArrayIndex : ENode
{
    EP base, index;
    // Lower bound of the declared index range, taken off the script's index to get the position in
    // storage.
    qint64 low = 0;
    Value *element(Array *a, qint64 i)
    {
        // With low 5 and four elements, index 6 is position 1, while index 9 is position 4 and
        // fails. The error gets the script's index, not the position.
        const qint64 at = i - low;
        if (!a || at < 0 || at >= qint64(a->size()))
            indexError(i);
        return &(*a)[size_t(at)];
    }
    Value eval(Rt &rt) override
    {
        // Reading through the address avoids evaluating the base to a value of its own. The array
        // is fetched after the index has been evaluated, so an index expression that gives the
        // variable a new array is taken into account.
        if (Value *b = base->ref(rt)) {
            const qint64 i = index->eval(rt).i();
            return *element(b->a(), i);
        }
        // A base without an address, such as a call result, is held in a local so that its array
        // lives until the element has been copied.
        const Value b = base->eval(rt);
        return *element(b.a(), index->eval(rt).i());
    }
    Value *ref(Rt &rt) override
    {
        // There is no fallback as in eval: a base used here must have an address.
        Value *b = base->ref(rt);
        const qint64 i = index->eval(rt).i();
        return element(b->a(), i);
    }
};

struct StringIndex : ENode
{
    EP base, index;
    Value eval(Rt &rt) override
    {
        const Value s = base->eval(rt);
        const qint64 i = index->eval(rt).i();
        // Strings count from 1, so 'abc' accepts 1 to 3 and index 1 reads position 0.
        if (i < 1 || i > s.s().size())
            indexError(i);
        return Value::fromString(QString(s.s().at(i - 1)));
    }
};

struct SetCtor : ENode
{
    std::vector<EP> items;
    Value eval(Rt &rt) override
    {
        // Items are evaluated from left to right and stored as they come, duplicates included; no
        // items give an empty array.
        auto a = std::make_shared<Array>();
        a->reserve(items.size());
        for (EP &e : items)
            a->push_back(e->eval(rt));
        return Value::fromArray(std::move(a));
    }
};

// ---- conversions

// An array given by value: the callee gets elements of its own.
struct CopyArray : ENode
{
    EP a;
    Value eval(Rt &rt) override
    {
        const Value v = a->eval(rt);
        // A value that holds no array yields a new empty one, so the callee gets an array in
        // either case.
        return Value::fromArray(std::make_shared<Array>(v.a() ? *v.a() : Array()));
    }
};

// Integers beyond 2^53 in size may be rounded, since a double cannot hold them all exactly.
struct IntToReal : ENode
{
    EP a;
    Value eval(Rt &rt) override { return Value::fromReal(double(a->eval(rt).i())); }
};

struct Narrow : ENode
{
    EP a;
    Type::Sub sub;
    Value eval(Rt &rt) override { return Value::fromInt(narrow(a->eval(rt).i(), sub)); }
};

// Uses the same four-decimal rounding as convertTo, for an operand already known to be a real:
// 0.12344 becomes 1234.4, then 1234, then 0.1234.
struct ToCurrency : ENode
{
    EP a;
    Value eval(Rt &rt) override
    {
        return Value::fromReal(std::nearbyint(a->eval(rt).r() * 10000.0) / 10000.0);
    }
};

// The number stays as it is; just the kind changes, so that the variant is known to be a date.
struct DateToVariant : ENode
{
    EP a;
    Value eval(Rt &rt) override { return Value::fromDate(a->eval(rt).r()); }
};

// The content of a variant is known only now, so this conversion can fail during the run.
struct FromVariant : ENode
{
    EP a;
    TypeRef type;
    Value eval(Rt &rt) override { return convertTo(a->eval(rt), *type, *rt.formats); }
};

// ---- operators

struct IntBinary : ENode
{
    EP a, b;
    Tok op;
    // Chooses 64-bit arithmetic; otherwise the result is brought back to 32 bits.
    bool wide;
    Value eval(Rt &rt) override
    {
        // Separate statements fix the order, left before right, which matters when the operands
        // are calls with side effects.
        const qint64 x = a->eval(rt).i();
        const qint64 y = b->eval(rt).i();
        // Sums and products are formed unsigned because signed overflow is undefined in C++, while
        // unsigned values wrap.
        quint64 r = 0;
        switch (op) {
        case Tok::Plus: r = quint64(x) + quint64(y); break;
        case Tok::Minus: r = quint64(x) - quint64(y); break;
        case Tok::Star: r = quint64(x) * quint64(y); break;
        case Tok::Div:
            if (y == 0)
                divisionByZero();
            // A divisor of -1 gets its own path, since the smallest qint64 divided by -1
            // overflows; the remainder is then 0.
            r = (y == -1) ? 0 - quint64(x) : quint64(x / y);
            break;
        case Tok::Mod:
            if (y == 0)
                divisionByZero();
            r = (y == -1) ? 0 : quint64(x % y);
            break;
        case Tok::And: r = quint64(x & y); break;
        case Tok::Or: r = quint64(x | y); break;
        case Tok::Xor: r = quint64(x ^ y); break;
        // The count is masked to the operand width, as C++ leaves larger shifts undefined: 1 shl
        // 33 gives 2 in 32 bits, where 33 and 31 is 1, but 8589934592 in 64.
        case Tok::Shl: r = wide ? quint64(x) << (y & 63) : quint64(quint32(x) << (y & 31)); break;
        // The shift is unsigned and brings in zeros from the left: -1 shr 28 gives 15 in 32 bits.
        case Tok::Shr: r = wide ? quint64(x) >> (y & 63) : quint64(quint32(x) >> (y & 31)); break;
        default: break;
        }
        return Value::fromInt(wide ? qint64(r) : wrap32(qint64(r)));
    }
};

struct RealBinary : ENode
{
    EP a, b;
    Tok op;
    Value eval(Rt &rt) override
    {
        const double x = a->eval(rt).r();
        const double y = b->eval(rt).r();
        switch (op) {
        case Tok::Plus: return Value::fromReal(x + y);
        case Tok::Minus: return Value::fromReal(x - y);
        case Tok::Star: return Value::fromReal(x * y);
        default:
            // The divisor is tested first because C++ would go on with an infinity or NaN. Zero or
            // NaN over zero is reported apart from other values over zero.
            if (y == 0) {
                if (x == 0 || std::isnan(x))
                    floatError(true);
                floatError(false);
            }
            return Value::fromReal(x / y);
        }
    }
};

struct Concat : ENode
{
    EP a, b;
    Value eval(Rt &rt) override
    {
        // This is a value of its own, so appending to it leaves the variable it came from
        // unchanged.
        Value x = a->eval(rt);
        const Value y = b->eval(rt);
        // Checked before the append, so that a string above the limit is not built.
        rt.checkLength(x.s().size() + y.s().size());
        x.s().append(y.s());
        return x;
    }
};

struct Compare : ENode
{
    EP a, b;
    Tok op;
    // Must fit the kind of both operands, as it decides which field of the values is read.
    enum class Mode { Int, Real, Str, Bool } mode;
    template<typename T>
    bool test(const T &x, const T &y) const
    {
        switch (op) {
        case Tok::Eq: return x == y;
        case Tok::Ne: return !(x == y);
        case Tok::Lt: return x < y;
        case Tok::Gt: return y < x;
        case Tok::Le: return !(y < x);
        default: return !(x < y);
        }
    }
    Value eval(Rt &rt) override
    {
        const Value x = a->eval(rt);
        const Value y = b->eval(rt);
        switch (mode) {
        case Mode::Int:
        // Booleans are compared through the integer field.
        case Mode::Bool: return Value::fromBool(test(x.i(), y.i()));
        case Mode::Real: return Value::fromBool(test(x.r(), y.r()));
        // Strings compare by UTF-16 code and with regard to case, so 'Z' is less than 'a'.
        case Mode::Str: return Value::fromBool(test(x.s(), y.s()));
        }
        return Value();
    }
};

struct BoolBinary : ENode
{
    EP a, b;
    Tok op;
    // When off, the right operand is evaluated even if the left one settles the result, so its
    // side effects and errors still occur.
    bool shortCircuit;
    Value eval(Rt &rt) override
    {
        const bool x = a->eval(rt).b();
        if (op == Tok::And) {
            if (shortCircuit && !x)
                return Value::fromBool(false);
            const bool y = b->eval(rt).b();
            return Value::fromBool(x && y);
        }
        if (op == Tok::Or) {
            if (shortCircuit && x)
                return Value::fromBool(true);
            // Evaluated into a variable first: written inside x || ..., C++ itself would skip it
            // when x is true.
            const bool y = b->eval(rt).b();
            return Value::fromBool(x || y);
        }
        return Value::fromBool(x != b->eval(rt).b());
    }
};

struct VariantBinary : ENode
{
    EP a, b;
    Tok op;
    Value eval(Rt &rt) override
    {
        // Both sides are evaluated before the operator is looked at, so a Null on the left does
        // not skip the right.
        const Value x = a->eval(rt);
        const Value y = b->eval(rt);
        switch (op) {
        case Tok::Eq:
        case Tok::Ne:
        case Tok::Lt:
        case Tok::Gt:
        case Tok::Le:
        case Tok::Ge: return Value::fromBool(variantCompare(rt, int(op), x, y));
        default: return variantArith(rt, int(op), x, y);
        }
    }
};

struct Unary : ENode
{
    EP a;
    Tok op;
    enum class Mode { Int, Int64, Real, Bool, Variant } mode;
    Value eval(Rt &rt) override
    {
        const Value x = a->eval(rt);
        switch (mode) {
        case Mode::Int:
            // Not flips the bits, so not 5 is -6. The minus is formed unsigned, which lets the
            // smallest integer wrap instead of overflowing.
            return Value::fromInt(wrap32(op == Tok::Not ? ~x.i() : qint64(0 - quint64(x.i()))));
        case Mode::Int64:
            return Value::fromInt(op == Tok::Not ? ~x.i() : qint64(0 - quint64(x.i())));
        case Mode::Real: return Value::fromReal(-x.r());
        case Mode::Bool: return Value::fromBool(!x.b());
        case Mode::Variant:
            if (op == Tok::Not)
                return Value::fromBool(!x.toBool(*rt.formats));
            if (x.isNull())
                return x;
            if (x.kind() == Value::Kind::Integer)
                return Value::fromInt(-x.i());
            // Other kinds are negated as reals: the text '3' gives -3.0.
            return Value::fromReal(-x.toReal(*rt.formats));
        }
        return Value();
    }
};

// ---- calls

struct CallRoutine : ENode
{
    RoutineCode *code = nullptr;
    int hops = -1; // frames from the caller's to the callee's declaring routine; -1: none
    std::vector<EP> args;
    std::vector<int> argSlots; // value parameter: local slot; var parameter: -1 - ref slot

    // Prepares locals and references, fills in the arguments, switches the run state to the new
    // frame and runs the body. The result is then taken from its local slot.
    Value eval(Rt &rt) override
    {
        if (rt.depth >= rt.limits.maxCallDepth)
            throw RuntimeError(QStringLiteral("Execution stopped: call depth above %1")
                                   .arg(rt.limits.maxCallDepth),
                               true);
        const size_t n = code->zeros.size();
        // Up to 16 locals and 8 references live on the native stack, which spares an allocation
        // per call; larger routines use vectors. Either storage must last until the body ends, as
        // rt points into it.
        Value small[16];
        std::vector<Value> big;
        Value *locals = small;
        if (n > 16) {
            big.resize(n);
            locals = big.data();
        }
        // Building zeros anew gives a static-array local its own elements on each call; otherwise
        // the prepared zeros are copied.
        if (code->freshZeros) {
            for (size_t i = 0; i < n; ++i)
                locals[i] = zeroOf(*code->localTypes[i]);
        } else {
            for (size_t i = 0; i < n; ++i)
                locals[i] = code->zeros[i];
        }
        Value *smallRefs[8];
        std::vector<Value *> bigRefs;
        Value **refs = smallRefs;
        if (code->refCount > 8) {
            bigRefs.resize(size_t(code->refCount));
            refs = bigRefs.data();
        }
        // Runs while rt still refers to the caller's frame, as the arguments are the caller's
        // expressions. A slot of -1 means refs[0], and -3 means refs[2].
        for (size_t i = 0; i < args.size(); ++i) {
            if (argSlots[i] >= 0)
                locals[argSlots[i]] = args[i]->eval(rt);
            else
                refs[-1 - argSlots[i]] = args[i]->ref(rt);
        }
        Frame frame{locals, refs, nullptr};
        // With 0 hops the callee is declared inside the running routine, whose frame becomes the
        // link; with 1, as for a routine calling itself, it is that frame's own link. -1 leaves no
        // link.
        if (hops >= 0) {
            frame.up = rt.frame;
            for (int i = 0; i < hops; ++i)
                frame.up = frame.up->up;
        }
        struct Restore
        {
            Rt &rt;
            Value *locals;
            Value **refs;
            Frame *frame;
            int row, col;
            // Runs on exceptions too, so a handler further out finds its own frame and call depth
            // again.
            ~Restore()
            {
                rt.locals = locals;
                rt.refs = refs;
                rt.frame = frame;
                --rt.depth;
            }
        } restore{rt, rt.locals, rt.refs, rt.frame, rt.row, rt.col};
        rt.locals = locals;
        rt.refs = refs;
        rt.frame = &frame;
        ++rt.depth;
        code->body->exec(rt);
        // The position is put back just on a normal return; after an exception it still shows
        // where the callee stopped.
        rt.row = restore.row;
        rt.col = restore.col;
        // Moved out before the locals are destroyed. A routine without a result slot yields an
        // Empty value.
        return code->resultSlot >= 0 ? std::move(locals[code->resultSlot]) : Value();
    }
};

struct CallNative : ENode
{
    const NativeEntry *entry = nullptr;
    std::vector<EP> args;
    TypeRef resultType;
    Value eval(Rt &rt) override
    {
        Value small[8];
        std::vector<Value> big;
        Value *values = small;
        if (args.size() > 8) {
            big.resize(args.size());
            values = big.data();
        }
        for (size_t i = 0; i < args.size(); ++i)
            values[i] = args[i]->eval(rt);
        Value result;
        NativeCall call(values, int(args.size()), result, *rt.formats);
        // A RuntimeError passes through unchanged; other standard exceptions are turned into one,
        // keeping their message and a class name.
        try {
            entry->fn(call);
        } catch (const RuntimeError &) {
            throw;
        } catch (const std::exception &e) {
            RuntimeError error(QString::fromUtf8(e.what()));
            error.className = exceptionClassName(e);
            throw error;
        }
        if (resultType->kind == Type::Kind::Void)
            return Value();
        // The native routine may set a value of another kind, which is brought to the declared
        // type here.
        return convertTo(result, *resultType, *rt.formats);
    }
};

// The argument count is fixed at compile time, so the argument storage needs no vector. C++ has no
// arrays of length zero, hence one unused element when N is 0.
template<int N>
struct CallBuiltin : ENode
{
    BuiltinFn fn = nullptr;
    EP args[N > 0 ? N : 1];
    bool byRef[N > 0 ? N : 1] = {};
    // A variable given to a routine that changes none of its arguments is read in place.
    bool direct[N > 0 ? N : 1] = {};
    Value eval(Rt &rt) override
    {
        Value tmp[N > 0 ? N : 1];
        Value *ptrs[N > 0 ? N : 1];
        for (int i = 0; i < N; ++i) {
            if (byRef[i] || direct[i]) {
                ptrs[i] = args[i]->ref(rt);
            } else {
                // The temporary keeps the value alive until fn returns, since fn gets nothing but
                // pointers.
                tmp[i] = args[i]->eval(rt);
                ptrs[i] = &tmp[i];
            }
        }
        Value result;
        fn(rt, ptrs, N, result);
        return result;
    }
};

struct IncDec : ENode
{
    EP target, amount;
    bool dec = false;
    Type::Sub sub;
    Value eval(Rt &rt) override
    {
        // No amount means 1. It is evaluated before the target's address is taken, as its
        // evaluation might move the target.
        const qint64 by = amount ? amount->eval(rt).i() : 1;
        Value *v = target->ref(rt);
        const quint64 r = dec ? quint64(v->i()) - quint64(by) : quint64(v->i()) + quint64(by);
        *v = Value::fromInt(narrow(qint64(r), sub));
        return Value();
    }
};

struct SetLengthNode : ENode
{
    EP target, length;
    TypeRef elem; // null for strings
    Value eval(Rt &rt) override
    {
        qint64 n = length->eval(rt).i();
        if (n < 0)
            n = 0;
        Value *v = target->ref(rt);
        if (!elem) {
            rt.checkLength(n);
            const qsizetype old = v->s().size();
            v->s().resize(qsizetype(n));
            // QString::resize leaves added characters uninitialised, so they are set to #0.
            for (qsizetype i = old; i < n; ++i)
                v->s()[i] = QChar(0);
            return Value();
        }
        if (n > rt.limits.maxArrayLength)
            throw RuntimeError(QStringLiteral("Execution stopped: an array longer than %1 elements")
                                   .arg(rt.limits.maxArrayLength),
                               true);
        // A new array is built instead of changing the old one, which others may share, such as
        // the common empty array from zeroOf. Going from 3 to 5 elements copies three and adds two
        // zeros; going to 2 drops the third.
        auto a = std::make_shared<Array>();
        a->reserve(size_t(n));
        const Array *old = v->a();
        for (qint64 i = 0; i < n; ++i)
            a->push_back(old && i < qint64(old->size()) ? (*old)[size_t(i)] : zeroOf(*elem));
        *v = Value::fromArray(std::move(a));
        return Value();
    }
};

} // namespace ps::node
