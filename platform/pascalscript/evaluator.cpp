#include "platform/pascalscript/evaluator.h"

#include "platform/pascalscript/nodes.h"
#include "platform/pascalscript/rtl.h"

#include <QHash>

#include <cmath>

namespace ps {

namespace {

[[noreturn]] void indexError(qint64 i)
{
    throw RuntimeError(QStringLiteral("Index out of range (%1)").arg(i));
}

[[noreturn]] void divisionByZero() { throw RuntimeError(QStringLiteral("Division by zero")); }

// ---- values and variables

struct ConstNode : ENode
{
    Value v;
    explicit ConstNode(Value value) : v(std::move(value)) {}
    Value eval(Rt &) override { return v; }
};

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

struct RefVar : ENode
{
    int slot;
    explicit RefVar(int s) : slot(s) {}
    Value eval(Rt &rt) override { return *rt.refs[slot]; }
    Value *ref(Rt &rt) override { return rt.refs[slot]; }
};

struct ArrayIndex : ENode
{
    EP base, index;
    qint64 low = 0;
    Value *element(Array *a, qint64 i)
    {
        const qint64 at = i - low;
        if (!a || at < 0 || at >= qint64(a->size()))
            indexError(i);
        return &(*a)[size_t(at)];
    }
    Value eval(Rt &rt) override
    {
        if (Value *b = base->ref(rt)) {
            const qint64 i = index->eval(rt).i();
            return *element(b->a(), i);
        }
        const Value b = base->eval(rt);
        return *element(b.a(), index->eval(rt).i());
    }
    Value *ref(Rt &rt) override
    {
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
        auto a = std::make_shared<Array>();
        a->reserve(items.size());
        for (EP &e : items)
            a->push_back(e->eval(rt));
        return Value::fromArray(std::move(a));
    }
};

// ---- conversions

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

struct ToCurrency : ENode
{
    EP a;
    Value eval(Rt &rt) override
    {
        return Value::fromReal(std::nearbyint(a->eval(rt).r() * 10000.0) / 10000.0);
    }
};

struct DateToVariant : ENode
{
    EP a;
    Value eval(Rt &rt) override { return Value::fromDate(a->eval(rt).r()); }
};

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
    bool wide;
    Value eval(Rt &rt) override
    {
        const qint64 x = a->eval(rt).i();
        const qint64 y = b->eval(rt).i();
        quint64 r = 0;
        switch (op) {
        case Tok::Plus: r = quint64(x) + quint64(y); break;
        case Tok::Minus: r = quint64(x) - quint64(y); break;
        case Tok::Star: r = quint64(x) * quint64(y); break;
        case Tok::Div:
            if (y == 0)
                divisionByZero();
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
        case Tok::Shl: r = wide ? quint64(x) << (y & 63) : quint64(quint32(x) << (y & 31)); break;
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
            if (y == 0) {
                if (x == 0 || std::isnan(x))
                    throw RuntimeError(QStringLiteral("Invalid floating point operation"));
                throw RuntimeError(QStringLiteral("Floating point division by zero"));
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
        Value x = a->eval(rt);
        const Value y = b->eval(rt);
        rt.checkLength(x.s().size() + y.s().size());
        x.s().append(y.s());
        return x;
    }
};

struct Compare : ENode
{
    EP a, b;
    Tok op;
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
        case Mode::Bool: return Value::fromBool(test(x.i(), y.i()));
        case Mode::Real: return Value::fromBool(test(x.r(), y.r()));
        case Mode::Str: return Value::fromBool(test(x.s(), y.s()));
        }
        return Value();
    }
};

struct BoolBinary : ENode
{
    EP a, b;
    Tok op;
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
            return Value::fromReal(-x.toReal(*rt.formats));
        }
        return Value();
    }
};

// ---- calls

struct CallRoutine : ENode
{
    RoutineCode *code = nullptr;
    std::vector<EP> args;
    std::vector<int> argSlots; // value parameter: local slot; var parameter: -1 - ref slot

    Value eval(Rt &rt) override
    {
        if (rt.depth >= rt.limits.maxCallDepth)
            throw RuntimeError(QStringLiteral("Execution stopped: call depth above %1")
                                   .arg(rt.limits.maxCallDepth),
                               true);
        const size_t n = code->zeros.size();
        Value small[16];
        std::vector<Value> big;
        Value *locals = small;
        if (n > 16) {
            big.resize(n);
            locals = big.data();
        }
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
        for (size_t i = 0; i < args.size(); ++i) {
            if (argSlots[i] >= 0)
                locals[argSlots[i]] = args[i]->eval(rt);
            else
                refs[-1 - argSlots[i]] = args[i]->ref(rt);
        }
        struct Restore
        {
            Rt &rt;
            Value *locals;
            Value **refs;
            int row, col;
            ~Restore()
            {
                rt.locals = locals;
                rt.refs = refs;
                --rt.depth;
            }
        } restore{rt, rt.locals, rt.refs, rt.row, rt.col};
        rt.locals = locals;
        rt.refs = refs;
        ++rt.depth;
        code->body->exec(rt);
        rt.row = restore.row;
        rt.col = restore.col;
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
        try {
            entry->fn(call);
        } catch (const RuntimeError &) {
            throw;
        } catch (const std::exception &e) {
            throw RuntimeError(QString::fromUtf8(e.what()));
        }
        if (resultType->kind == Type::Kind::Void)
            return Value();
        return convertTo(result, *resultType, *rt.formats);
    }
};

template<int N>
struct CallBuiltin : ENode
{
    BuiltinFn fn = nullptr;
    EP args[N > 0 ? N : 1];
    bool byRef[N > 0 ? N : 1] = {};
    Value eval(Rt &rt) override
    {
        Value tmp[N > 0 ? N : 1];
        Value *ptrs[N > 0 ? N : 1];
        for (int i = 0; i < N; ++i) {
            if (byRef[i]) {
                ptrs[i] = args[i]->ref(rt);
            } else {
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
            for (qsizetype i = old; i < n; ++i)
                v->s()[i] = QChar(0);
            return Value();
        }
        if (n > rt.limits.maxStringLength)
            throw RuntimeError(QStringLiteral("Execution stopped: an array longer than %1 elements")
                                   .arg(rt.limits.maxStringLength),
                               true);
        auto a = std::make_shared<Array>();
        a->reserve(size_t(n));
        const Array *old = v->a();
        for (qint64 i = 0; i < n; ++i)
            a->push_back(old && i < qint64(old->size()) ? (*old)[size_t(i)] : zeroOf(*elem));
        *v = Value::fromArray(std::move(a));
        return Value();
    }
};

// ---- statements

struct Block : SNode
{
    std::vector<SP> list;
    Flow exec(Rt &) override;
};

Flow runList(Rt &rt, std::vector<SP> &list)
{
    for (SP &s : list) {
        const Flow f = s->exec(rt);
        if (f != Flow::Normal)
            return f;
    }
    return Flow::Normal;
}

Flow Block::exec(Rt &rt) { return runList(rt, list); }

struct EmptyStmt : SNode
{
    Flow exec(Rt &rt) override
    {
        rt.tick(row, col);
        return Flow::Normal;
    }
};

struct Assign : SNode
{
    EP target, value;
    bool copyArray = false;
    Flow exec(Rt &rt) override
    {
        rt.tick(row, col);
        Value v = value->eval(rt);
        if (copyArray && v.a())
            v = Value::fromArray(std::make_shared<Array>(*v.a()));
        *target->ref(rt) = std::move(v);
        return Flow::Normal;
    }
};

struct AssignChar : SNode
{
    EP target, index, value;
    Flow exec(Rt &rt) override
    {
        rt.tick(row, col);
        const QString c = value->eval(rt).s();
        const qint64 i = index->eval(rt).i();
        Value *s = target->ref(rt);
        if (i < 1 || i > s->s().size())
            indexError(i);
        s->s()[i - 1] = c.isEmpty() ? QChar(0) : c.at(0);
        return Flow::Normal;
    }
};

struct ExprStmt : SNode
{
    EP e;
    Flow exec(Rt &rt) override
    {
        rt.tick(row, col);
        e->eval(rt);
        return Flow::Normal;
    }
};

struct If : SNode
{
    EP cond;
    SP then, otherwise;
    Flow exec(Rt &rt) override
    {
        rt.tick(row, col);
        if (cond->eval(rt).b())
            return then->exec(rt);
        return otherwise ? otherwise->exec(rt) : Flow::Normal;
    }
};

struct While : SNode
{
    EP cond;
    SP body;
    Flow exec(Rt &rt) override
    {
        for (;;) {
            rt.tick(row, col);
            if (!cond->eval(rt).b())
                return Flow::Normal;
            const Flow f = body->exec(rt);
            if (f == Flow::Break)
                return Flow::Normal;
            if (f == Flow::Exit)
                return f;
        }
    }
};

struct Repeat : SNode
{
    std::vector<SP> list;
    EP cond;
    Flow exec(Rt &rt) override
    {
        for (;;) {
            rt.tick(row, col);
            const Flow f = runList(rt, list);
            if (f == Flow::Break)
                return Flow::Normal;
            if (f == Flow::Exit)
                return f;
            if (cond->eval(rt).b())
                return Flow::Normal;
        }
    }
};

struct For : SNode
{
    EP var, from, to;
    bool down = false;
    Type::Sub sub;
    SP body;
    Flow exec(Rt &rt) override
    {
        rt.tick(row, col);
        const qint64 a = from->eval(rt).i();
        const qint64 b = to->eval(rt).i();
        Value *v = var->ref(rt);
        if (down ? a < b : a > b)
            return Flow::Normal;
        for (qint64 i = a;; down ? --i : ++i) {
            *v = Value::fromInt(narrow(i, sub));
            const Flow f = body->exec(rt);
            if (f == Flow::Break || f == Flow::Exit)
                return f == Flow::Exit ? f : Flow::Normal;
            if (i == b)
                return Flow::Normal;
            rt.tick(row, col);
            v = var->ref(rt);
        }
    }
};

struct CaseInt : SNode
{
    EP selector;
    struct Label { qint64 lo, hi; int branch; };
    std::vector<Label> labels;
    std::vector<SP> branches;
    std::unique_ptr<Block> otherwise;
    Flow exec(Rt &rt) override
    {
        rt.tick(row, col);
        const qint64 v = selector->eval(rt).i();
        for (const Label &l : labels)
            if (v >= l.lo && v <= l.hi)
                return branches[size_t(l.branch)]->exec(rt);
        return otherwise ? otherwise->exec(rt) : Flow::Normal;
    }
};

struct CaseString : SNode
{
    EP selector;
    struct Label { QString lo, hi; bool range; int branch; };
    std::vector<Label> labels;
    std::vector<SP> branches;
    std::unique_ptr<Block> otherwise;
    Flow exec(Rt &rt) override
    {
        rt.tick(row, col);
        const Value v = selector->eval(rt);
        const QString &s = v.s();
        for (const Label &l : labels) {
            if (l.range ? (l.lo <= s && s <= l.hi) : s == l.lo)
                return branches[size_t(l.branch)]->exec(rt);
        }
        return otherwise ? otherwise->exec(rt) : Flow::Normal;
    }
};

struct TryExcept : SNode
{
    std::vector<SP> body, handler;
    Flow exec(Rt &rt) override
    {
        rt.tick(row, col);
        QString message;
        const Value *saveLocals = rt.locals;
        Value **saveRefs = rt.refs;
        const int saveDepth = rt.depth;
        try {
            return runList(rt, body);
        } catch (const RuntimeError &e) {
            if (e.fatal())
                throw;
            message = e.message();
        } catch (const std::bad_alloc &) {
            throw RuntimeError(QStringLiteral("Out of memory"), true);
        } catch (const std::exception &e) {
            message = QString::fromUtf8(e.what());
        }
        rt.locals = const_cast<Value *>(saveLocals);
        rt.refs = saveRefs;
        rt.depth = saveDepth;
        const QString outer = rt.lastError;
        rt.lastError = message;
        const Flow f = runList(rt, handler);
        rt.lastError = outer;
        return f;
    }
};

struct TryFinally : SNode
{
    std::vector<SP> body, handler;
    Flow exec(Rt &rt) override
    {
        rt.tick(row, col);
        Flow f;
        try {
            f = runList(rt, body);
        } catch (const RuntimeError &e) {
            if (!e.fatal())
                runList(rt, handler);
            throw;
        } catch (const std::bad_alloc &) {
            throw RuntimeError(QStringLiteral("Out of memory"), true);
        } catch (const std::exception &) {
            runList(rt, handler);
            throw;
        }
        const Flow g = runList(rt, handler);
        return g != Flow::Normal ? g : f;
    }
};

struct Raise : SNode
{
    EP message; // null: raise the handled exception again
    Flow exec(Rt &rt) override
    {
        rt.tick(row, col);
        RuntimeError e(message ? message->eval(rt).s() : rt.lastError);
        e.row = row;
        e.col = col;
        throw e;
    }
};

struct Jump : SNode
{
    Flow flow;
    explicit Jump(Flow f) : flow(f) {}
    Flow exec(Rt &rt) override
    {
        rt.tick(row, col);
        return flow;
    }
};

} // namespace

// ---- variant operations

namespace {

bool integral(const Value &v)
{
    return v.kind() == Value::Kind::Integer || v.kind() == Value::Kind::Boolean
           || v.kind() == Value::Kind::Empty;
}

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
    if (a.isNull() || b.isNull())
        return Value::null();
    const Tok t = Tok(op);
    if (t == Tok::Plus && a.kind() == Value::Kind::String && b.kind() == Value::Kind::String) {
        rt.checkLength(a.s().size() + b.s().size());
        return Value::fromString(a.s() + b.s());
    }
    if (t == Tok::Div || t == Tok::Mod || t == Tok::Shl || t == Tok::Shr
        || ((t == Tok::And || t == Tok::Or || t == Tok::Xor)
            && !(a.kind() == Value::Kind::Boolean && b.kind() == Value::Kind::Boolean))) {
        const qint64 x = a.toInt(fs), y = b.toInt(fs);
        switch (t) {
        case Tok::Div:
            if (y == 0)
                divisionByZero();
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
    if (t != Tok::Slash && integral(a) && integral(b)) {
        const qint64 x = a.toInt(fs), y = b.toInt(fs);
        switch (t) {
        case Tok::Plus: return Value::fromInt(qint64(quint64(x) + quint64(y)));
        case Tok::Minus: return Value::fromInt(qint64(quint64(x) - quint64(y)));
        default: return Value::fromInt(qint64(quint64(x) * quint64(y)));
        }
    }
    const double x = a.toReal(fs), y = b.toReal(fs);
    switch (t) {
    case Tok::Plus: return Value::fromReal(x + y);
    case Tok::Minus: return Value::fromReal(x - y);
    case Tok::Star: return Value::fromReal(x * y);
    default:
        if (y == 0) {
            if (x == 0)
                throw RuntimeError(QStringLiteral("Invalid floating point operation"));
            throw RuntimeError(QStringLiteral("Floating point division by zero"));
        }
        return Value::fromReal(x / y);
    }
}

bool variantCompare(Rt &rt, int op, const Value &a, const Value &b)
{
    const FormatSettings &fs = *rt.formats;
    const Tok t = Tok(op);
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
            static const std::shared_ptr<Array> empty = std::make_shared<Array>();
            return Value::fromArray(empty);
        }
        auto a = std::make_shared<Array>();
        a->reserve(size_t(t.high - t.low + 1));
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
        if (t.sub == Type::Sub::Currency)
            return Value::fromReal(std::nearbyint(v.toReal(fs) * 10000.0) / 10000.0);
        return Value::fromReal(v.toReal(fs));
    case Type::Kind::String: return Value::fromString(v.toText(fs));
    case Type::Kind::Char: {
        const QString s = v.toText(fs);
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

// ---- compiling the checked tree

namespace {

bool integerFits(Type::Sub from, Type::Sub to)
{
    auto range = [](Type::Sub s, qint64 &lo, qint64 &hi) {
        switch (s) {
        case Type::Sub::Byte: lo = 0; hi = 0xFF; break;
        case Type::Sub::Word: lo = 0; hi = 0xFFFF; break;
        case Type::Sub::Cardinal: lo = 0; hi = 0xFFFFFFFFLL; break;
        case Type::Sub::Int32: lo = INT32_MIN; hi = INT32_MAX; break;
        default: lo = INT64_MIN; hi = INT64_MAX;
        }
    };
    qint64 fl, fh, tl, th;
    range(from, fl, fh);
    range(to, tl, th);
    return fl >= tl && fh <= th;
}

template<typename N>
std::unique_ptr<N> at(const Expr &e)
{
    auto n = std::make_unique<N>();
    n->row = e.row;
    n->col = e.col;
    return n;
}

template<typename N>
std::unique_ptr<N> at(const Stmt &s)
{
    auto n = std::make_unique<N>();
    n->row = s.row;
    n->col = s.col;
    return n;
}

class Builder
{
public:
    Builder(const std::vector<NativeEntry> &natives, bool shortCircuit,
            const QHash<const RoutineDecl *, RoutineCode *> &codes)
        : m_natives(natives), m_shortCircuit(shortCircuit), m_codes(codes)
    {}

    EP expr(Expr &e);
    EP as(Expr &e, const TypeRef &to) { return coerce(expr(e), e.type, to, e); }
    EP coerce(EP n, const TypeRef &from, const TypeRef &to, const Expr &at);
    SP stmt(Stmt &s);
    std::vector<SP> stmts(std::vector<StmtP> &list);

private:
    EP name(Expr &e);
    EP call(Expr &e);
    EP builtin(Expr &e, const Builtin &b);
    EP index(Expr &e);
    EP unary(Expr &e);
    EP binary(Expr &e);
    SP caseStmt(Stmt &s);
    std::unique_ptr<Block> block(std::vector<StmtP> &list, const Stmt &at)
    {
        auto b = ps::at<Block>(at);
        b->list = stmts(list);
        return b;
    }

    const std::vector<NativeEntry> &m_natives;
    bool m_shortCircuit;
    const QHash<const RoutineDecl *, RoutineCode *> &m_codes;
};

EP Builder::coerce(EP n, const TypeRef &from, const TypeRef &to, const Expr &e)
{
    const Type &f = *from;
    const Type &t = *to;
    if (t.kind == Type::Kind::Void || t.kind == Type::Kind::OpenArray)
        return n;
    if (f.kind == Type::Kind::Nil) {
        auto c = std::make_unique<ConstNode>(t.kind == Type::Kind::Variant ? Value::null() : zeroOf(t));
        return c;
    }
    if (t.kind == Type::Kind::Variant) {
        if (f.kind == Type::Kind::Real && f.sub == Type::Sub::DateTime) {
            auto d = at<DateToVariant>(e);
            d->a = std::move(n);
            return d;
        }
        return n;
    }
    if (f.kind == Type::Kind::Variant) {
        auto c = at<FromVariant>(e);
        c->a = std::move(n);
        c->type = to;
        return c;
    }
    if (t.kind == Type::Kind::Integer && f.kind == Type::Kind::Integer) {
        if (integerFits(f.sub, t.sub))
            return n;
        auto c = at<Narrow>(e);
        c->a = std::move(n);
        c->sub = t.sub;
        return c;
    }
    if (t.kind == Type::Kind::Real) {
        if (f.kind == Type::Kind::Integer) {
            auto c = at<IntToReal>(e);
            c->a = std::move(n);
            n = std::move(c);
        }
        if (t.sub == Type::Sub::Currency && f.sub != Type::Sub::Currency) {
            auto c = at<ToCurrency>(e);
            c->a = std::move(n);
            n = std::move(c);
        }
        return n;
    }
    return n;
}

EP Builder::expr(Expr &e)
{
    if (e.isConst) {
        auto c = std::make_unique<ConstNode>(e.constValue);
        c->row = e.row;
        c->col = e.col;
        return c;
    }
    switch (e.k) {
    case Expr::K::Name: return name(e);
    case Expr::K::Call: return call(e);
    case Expr::K::Index: return index(e);
    case Expr::K::Unary: return unary(e);
    case Expr::K::Binary: return binary(e);
    case Expr::K::SetCtor: {
        auto s = at<SetCtor>(e);
        for (ExprP &a : e.args)
            s->items.push_back(as(*a, types::variant()));
        return s;
    }
    default: return std::make_unique<ConstNode>(e.constValue);
    }
}

EP Builder::name(Expr &e)
{
    const Symbol &s = *e.sym;
    EP n;
    if (s.global)
        n = std::make_unique<GlobalVar>(s.slot);
    else if (s.byRef)
        n = std::make_unique<RefVar>(s.slot);
    else
        n = std::make_unique<LocalVar>(s.slot);
    n->row = e.row;
    n->col = e.col;
    return n;
}

EP Builder::call(Expr &e)
{
    const Symbol &s = *e.sym;
    if (s.k == Symbol::K::Builtin)
        return builtin(e, *s.builtin);
    const RoutineDecl &r = *s.routine;
    if (s.k == Symbol::K::Native) {
        auto c = at<CallNative>(e);
        c->entry = &m_natives[size_t(s.nativeIndex)];
        c->resultType = r.resultType;
        for (size_t i = 0; i < e.args.size(); ++i)
            c->args.push_back(as(*e.args[i], r.paramTypes[i]));
        return c;
    }
    auto c = at<CallRoutine>(e);
    c->code = m_codes.value(&r);
    int local = 0, ref = 0;
    for (size_t i = 0; i < e.args.size(); ++i) {
        if (r.params[i].mode == Param::Mode::Var) {
            c->args.push_back(expr(*e.args[i]));
            c->argSlots.push_back(-1 - ref++);
        } else {
            c->args.push_back(as(*e.args[i], r.paramTypes[i]));
            c->argSlots.push_back(local++);
        }
    }
    return c;
}

template<int N>
EP makeBuiltin(Builder &b, Expr &e, const Builtin &bi)
{
    auto c = at<CallBuiltin<N>>(e);
    c->fn = bi.fn;
    for (int i = 0; i < N; ++i) {
        Expr &a = *e.args[size_t(i)];
        const char code = bi.params[i];
        switch (code) {
        case 'S': c->args[i] = b.as(a, types::string()); break;
        case 'I': c->args[i] = b.as(a, types::int64()); break;
        case 'R':
        case 'D': c->args[i] = b.as(a, types::real()); break;
        case 'C': c->args[i] = b.as(a, types::character()); break;
        case 'V': c->args[i] = b.as(a, types::variant()); break;
        case 'v':
        case 'w':
        case 'o':
        case 'l':
            c->args[i] = b.expr(a);
            c->byRef[i] = true;
            break;
        default: c->args[i] = b.expr(a);
        }
    }
    return c;
}

EP Builder::builtin(Expr &e, const Builtin &b)
{
    const QLatin1String name(b.name);
    if (name == QLatin1String("inc") || name == QLatin1String("dec")) {
        auto c = at<IncDec>(e);
        c->dec = name == QLatin1String("dec");
        c->target = expr(*e.args[0]);
        c->sub = e.args[0]->type->sub;
        if (e.args.size() > 1)
            c->amount = as(*e.args[1], types::int64());
        return c;
    }
    if (name == QLatin1String("setlength")) {
        auto c = at<SetLengthNode>(e);
        c->target = expr(*e.args[0]);
        c->length = as(*e.args[1], types::int64());
        if (e.args[0]->type->kind == Type::Kind::Array)
            c->elem = e.args[0]->type->elem;
        return c;
    }
    switch (e.args.size()) {
    case 0: return makeBuiltin<0>(*this, e, b);
    case 1: return makeBuiltin<1>(*this, e, b);
    case 2: return makeBuiltin<2>(*this, e, b);
    case 3: return makeBuiltin<3>(*this, e, b);
    default: return makeBuiltin<4>(*this, e, b);
    }
}

EP Builder::index(Expr &e)
{
    const Type &base = *e.left->type;
    if (base.kind == Type::Kind::String) {
        auto n = at<StringIndex>(e);
        n->base = expr(*e.left);
        n->index = as(*e.args[0], types::int64());
        return n;
    }
    auto n = at<ArrayIndex>(e);
    n->base = expr(*e.left);
    n->index = as(*e.args[0], types::int64());
    n->low = base.dynamic ? 0 : base.low;
    return n;
}

EP Builder::unary(Expr &e)
{
    const Type &t = *e.type;
    if (e.op == Tok::Plus)
        return as(*e.left, e.type);
    auto n = at<Unary>(e);
    n->op = e.op;
    n->a = expr(*e.left);
    if (e.left->type->kind == Type::Kind::Variant)
        n->mode = Unary::Mode::Variant;
    else if (t.kind == Type::Kind::Boolean)
        n->mode = Unary::Mode::Bool;
    else if (t.kind == Type::Kind::Real)
        n->mode = Unary::Mode::Real;
    else
        n->mode = t.sub == Type::Sub::Int64 ? Unary::Mode::Int64 : Unary::Mode::Int;
    return n;
}

EP Builder::binary(Expr &e)
{
    const Type &l = *e.left->type;
    const Type &r = *e.right->type;
    const Type &t = *e.type;
    const bool var = l.kind == Type::Kind::Variant || r.kind == Type::Kind::Variant;
    const bool comparison = e.op == Tok::Eq || e.op == Tok::Ne || e.op == Tok::Lt
                            || e.op == Tok::Gt || e.op == Tok::Le || e.op == Tok::Ge;
    if (t.kind == Type::Kind::Variant || (comparison && var)) {
        auto n = at<VariantBinary>(e);
        n->op = e.op;
        n->a = as(*e.left, types::variant());
        n->b = as(*e.right, types::variant());
        return n;
    }
    if (comparison) {
        auto n = at<Compare>(e);
        n->op = e.op;
        if (l.kind == Type::Kind::Integer && r.kind == Type::Kind::Integer) {
            n->mode = Compare::Mode::Int;
            n->a = expr(*e.left);
            n->b = expr(*e.right);
        } else if (l.isNumeric()) {
            n->mode = Compare::Mode::Real;
            n->a = as(*e.left, types::real());
            n->b = as(*e.right, types::real());
        } else if (l.kind == Type::Kind::Boolean) {
            n->mode = Compare::Mode::Bool;
            n->a = expr(*e.left);
            n->b = expr(*e.right);
        } else {
            n->mode = Compare::Mode::Str;
            n->a = expr(*e.left);
            n->b = expr(*e.right);
        }
        return n;
    }
    if (t.kind == Type::Kind::String) {
        auto n = at<Concat>(e);
        n->a = expr(*e.left);
        n->b = expr(*e.right);
        return n;
    }
    if (t.kind == Type::Kind::Boolean) {
        auto n = at<BoolBinary>(e);
        n->op = e.op;
        n->shortCircuit = m_shortCircuit;
        n->a = as(*e.left, types::boolean());
        n->b = as(*e.right, types::boolean());
        return n;
    }
    if (t.kind == Type::Kind::Integer) {
        auto n = at<IntBinary>(e);
        n->op = e.op;
        n->wide = t.sub == Type::Sub::Int64;
        n->a = as(*e.left, types::int64());
        n->b = as(*e.right, types::int64());
        return n;
    }
    auto n = at<RealBinary>(e);
    n->op = e.op;
    n->a = as(*e.left, types::real());
    n->b = as(*e.right, types::real());
    return n;
}

std::vector<SP> Builder::stmts(std::vector<StmtP> &list)
{
    std::vector<SP> out;
    out.reserve(list.size());
    for (StmtP &s : list)
        out.push_back(stmt(*s));
    return out;
}

SP Builder::caseStmt(Stmt &s)
{
    const bool text = s.cond->type->kind != Type::Kind::Integer;
    if (!text) {
        auto n = at<CaseInt>(s);
        n->selector = as(*s.cond, types::int64());
        for (size_t i = 0; i < s.branches.size(); ++i) {
            for (auto &[lo, hi] : s.branches[i].labels)
                n->labels.push_back({lo->constValue.i(), (hi ? hi : lo)->constValue.i(), int(i)});
            n->branches.push_back(stmt(*s.branches[i].body));
        }
        if (s.hasElse)
            n->otherwise = block(s.handler, s);
        return n;
    }
    auto n = at<CaseString>(s);
    n->selector = expr(*s.cond);
    for (size_t i = 0; i < s.branches.size(); ++i) {
        for (auto &[lo, hi] : s.branches[i].labels)
            n->labels.push_back({lo->constValue.s(), (hi ? hi : lo)->constValue.s(), bool(hi), int(i)});
        n->branches.push_back(stmt(*s.branches[i].body));
    }
    if (s.hasElse)
        n->otherwise = block(s.handler, s);
    return n;
}

SP Builder::stmt(Stmt &s)
{
    switch (s.k) {
    case Stmt::K::Empty: return at<EmptyStmt>(s);
    case Stmt::K::Assign: {
        Expr &t = *s.target;
        if (t.k == Expr::K::Index && t.left->type->kind == Type::Kind::String) {
            auto n = at<AssignChar>(s);
            n->target = expr(*t.left);
            n->index = as(*t.args[0], types::int64());
            n->value = as(*s.value, types::character());
            return n;
        }
        auto n = at<Assign>(s);
        n->target = t.sym && t.k == Expr::K::Name ? name(t) : expr(t);
        n->value = as(*s.value, t.type);
        n->copyArray = t.type->kind == Type::Kind::Array && !t.type->dynamic;
        return n;
    }
    case Stmt::K::Call: {
        auto n = at<ExprStmt>(s);
        n->e = expr(*s.value);
        return n;
    }
    case Stmt::K::If: {
        auto n = at<If>(s);
        n->cond = as(*s.cond, types::boolean());
        n->then = stmt(*s.thenS);
        if (s.elseS)
            n->otherwise = stmt(*s.elseS);
        return n;
    }
    case Stmt::K::Case: return caseStmt(s);
    case Stmt::K::For: {
        auto n = at<For>(s);
        n->var = expr(*s.target);
        n->from = as(*s.from, types::int64());
        n->to = as(*s.to, types::int64());
        n->down = s.downto;
        n->sub = s.target->type->sub;
        n->body = stmt(*s.body);
        return n;
    }
    case Stmt::K::While: {
        auto n = at<While>(s);
        n->cond = as(*s.cond, types::boolean());
        n->body = stmt(*s.body);
        return n;
    }
    case Stmt::K::Repeat: {
        auto n = at<Repeat>(s);
        n->list = stmts(s.list);
        n->cond = as(*s.cond, types::boolean());
        return n;
    }
    case Stmt::K::Block: {
        auto n = at<Block>(s);
        n->list = stmts(s.list);
        return n;
    }
    case Stmt::K::TryExcept: {
        auto n = at<TryExcept>(s);
        n->body = stmts(s.list);
        n->handler = stmts(s.handler);
        return n;
    }
    case Stmt::K::TryFinally: {
        auto n = at<TryFinally>(s);
        n->body = stmts(s.list);
        n->handler = stmts(s.handler);
        return n;
    }
    case Stmt::K::Raise: {
        auto n = at<Raise>(s);
        if (s.value)
            n->message = as(*s.value->args[0], types::string());
        return n;
    }
    case Stmt::K::Break: return std::make_unique<Jump>(Flow::Break);
    case Stmt::K::Continue: return std::make_unique<Jump>(Flow::Continue);
    case Stmt::K::Exit: return std::make_unique<Jump>(Flow::Exit);
    }
    return at<EmptyStmt>(s);
}

} // namespace

Program::Program(ProgramAst &ast, const Checker &checker, const std::vector<NativeEntry> &natives,
                 bool shortCircuit)
    : m_globalTypes(checker.globalTypes), m_registered(checker.registeredCount)
{
    QHash<const RoutineDecl *, RoutineCode *> codes;
    for (Decl &d : ast.decls) {
        if (d.k != Decl::K::Routine)
            continue;
        auto code = std::make_unique<RoutineCode>();
        RoutineDecl &r = *d.routine;
        code->name = r.name;
        code->localTypes = r.localTypes;
        for (const TypeRef &t : r.localTypes) {
            code->zeros.push_back(zeroOf(*t));
            if (t->kind == Type::Kind::Array && !t->dynamic)
                code->freshZeros = true;
        }
        code->refCount = r.refCount;
        code->resultSlot = r.resultSlot;
        codes.insert(&r, code.get());
        m_routines.push_back(std::move(code));
    }
    Builder b(natives, shortCircuit, codes);
    size_t i = 0;
    for (Decl &d : ast.decls) {
        if (d.k == Decl::K::Routine)
            m_routines[i++]->body = b.stmt(*d.routine->body);
    }
    for (const auto &[slot, init] : checker.globalInits)
        m_inits.emplace_back(slot, b.as(*init, m_globalTypes[size_t(slot)]));
    m_main = b.stmt(*ast.main);
    m_globals.resize(m_globalTypes.size());
    for (size_t g = 0; g < m_globalTypes.size(); ++g)
        m_globals[g] = zeroOf(*m_globalTypes[g]);
}

Program::~Program() = default;

void Program::run(Rt &rt)
{
    for (size_t g = size_t(m_registered); g < m_globalTypes.size(); ++g)
        m_globals[g] = zeroOf(*m_globalTypes[g]);
    rt.globals = m_globals.data();
    rt.locals = nullptr;
    rt.refs = nullptr;
    for (auto &[slot, init] : m_inits)
        m_globals[size_t(slot)] = init->eval(rt);
    m_main->exec(rt);
}

Value Program::fold(Expr &e)
{
    static const std::vector<NativeEntry> none;
    static const QHash<const RoutineDecl *, RoutineCode *> noCodes;
    Builder b(none, true, noCodes);
    EP n = b.expr(e);
    Rt rt;
    const FormatSettings fs = FormatSettings::invariant();
    rt.formats = &fs;
    return n->eval(rt);
}

} // namespace ps
