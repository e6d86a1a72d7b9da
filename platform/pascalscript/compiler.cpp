/*
 * Turns the syntax tree that the checker has resolved and typed into a tree of executable nodes,
 * and runs that tree. The Program constructor first makes an empty RoutineCode for each script
 * routine, then a Builder fills in the bodies, the initial values of globals and the main block.
 * Builder walks expressions and statements recursively; coerce() inserts conversion nodes where a
 * value's type differs from the one its user expects. The built nodes keep slot numbers and
 * pointers rather than names, so they depend on the slots and levels the checker assigned.
 * Program::run() then resets the script's globals and executes the nodes, while Program::fold()
 * builds and evaluates a single expression during compilation.
 */
#include "platform/pascalscript/evaluator.h"

#include "platform/pascalscript/rtl.h"
#include "platform/pascalscript/stmtnodes.h"

#include <QHash>

namespace ps {

using namespace node;

// ---- compiling the checked tree

namespace {

// True when the whole range of one integer subtype lies inside that of another, so no run-time
// narrowing is needed. Byte to Word gives true (0..255 within 0..65535); Int32 to Cardinal gives
// false, because INT32_MIN is below 0.
bool integerFits(Type::Sub from, Type::Sub to)
{
    auto range = [](Type::Sub s, qint64 &lo, qint64 &hi) {
        switch (s) {
        case Type::Sub::Byte: lo = 0; hi = 0xFF; break;
        case Type::Sub::Word: lo = 0; hi = 0xFFFF; break;
        case Type::Sub::Cardinal: lo = 0; hi = 0xFFFFFFFFLL; break;
        case Type::Sub::Int32: lo = INT32_MIN; hi = INT32_MAX; break;
        // Int64 and any subtype not listed above take the full 64-bit range, so as a source they
        // fit only a target that is just as wide.
        default: lo = INT64_MIN; hi = INT64_MAX;
        }
    };
    qint64 fl, fh, tl, th;
    range(from, fl, fh);
    range(to, tl, th);
    return fl >= tl && fh <= th;
}

// Creates a node that carries the source position of the expression. Nodes made with plain
// make_unique have to set row and col themselves if they need them.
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

// Translates one checked tree into nodes. It keeps references to the native table and the routine
// map, so both must outlive it. The level is the only state that changes, and it must be set
// before a body is built because name() and call() compute frame distances from it.
class Builder
{
public:
    Builder(const std::vector<NativeEntry> &natives, bool shortCircuit,
            const QHash<const RoutineDecl *, RoutineCode *> &codes, int registered)
        : m_natives(natives), m_shortCircuit(shortCircuit), m_codes(codes),
          m_registered(registered)
    {}
    // The level of the code being built: 0 for the main block, a routine's level inside it.
    void setLevel(int level) { m_level = level; }

    EP expr(Expr &e);
    // Builds the expression and converts its value to the wanted type. Use expr() alone where the
    // result must remain a variable that can be written to.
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

    EP member(Expr &e);
    EP openArrayArgument(Expr &arg, const TypeRef &paramType, Param::Mode mode);

    const std::vector<NativeEntry> &m_natives;
    bool m_shortCircuit;
    const QHash<const RoutineDecl *, RoutineCode *> &m_codes;
    int m_registered = 0;
    int m_level = 0;
};

// Wraps a node in whatever conversions lead from one type to the other, or returns it untouched if
// none is needed. The order of the tests matters: nil is handled before Variant, and a Variant
// target before a Variant source, so that Variant to Variant adds no node.
EP Builder::coerce(EP n, const TypeRef &from, const TypeRef &to, const Expr &e)
{
    const Type &f = *from;
    const Type &t = *to;
    if (t.kind == Type::Kind::Void || t.kind == Type::Kind::OpenArray)
        return n;
    // The node built for nil is dropped. A Variant target receives null, any other target the zero
    // value of its own type.
    if (f.kind == Type::Kind::Nil) {
        auto c = std::make_unique<ConstNode>(t.kind == Type::Kind::Variant ? Value::null() : zeroOf(t));
        return c;
    }
    if (t.kind == Type::Kind::Variant) {
        // A date is a Real by kind, so once inside a Variant it could not be told from a plain
        // number. Only this subtype needs a node of its own.
        if (f.kind == Type::Kind::Real && f.sub == Type::Sub::DateTime) {
            auto d = at<DateToVariant>(e);
            d->a = std::move(n);
            return d;
        }
        return n;
    }
    // What a Variant holds is known only at run time, so the node takes the target type along and
    // converts when it is evaluated.
    if (f.kind == Type::Kind::Variant) {
        auto c = at<FromVariant>(e);
        c->a = std::move(n);
        c->type = to;
        return c;
    }
    // Widening costs nothing: Byte to Word returns the node as it is. Word to Byte gets a Narrow
    // node, since 65535 exceeds 255.
    if (t.kind == Type::Kind::Integer && f.kind == Type::Kind::Integer) {
        if (integerFits(f.sub, t.sub))
            return n;
        auto c = at<Narrow>(e);
        c->a = std::move(n);
        c->sub = t.sub;
        return c;
    }
    // The two steps can stack. Integer to Currency becomes ToCurrency around IntToReal, Real to
    // Currency gets only the outer node, and Currency to Currency gets neither.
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
    // Constants are taken before the kind is looked at, so a folded expression of any shape
    // becomes one node and its operands are never built.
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
        // Items of a set may differ in type, so each is stored as a Variant. A constructor passed
        // to an open array parameter goes through openArrayArgument() instead, which uses the
        // element type.
        auto s = at<SetCtor>(e);
        for (ExprP &a : e.args)
            s->items.push_back(as(*a, types::variant()));
        return s;
    }
    case Expr::K::Member: return member(e);
    default: return std::make_unique<ConstNode>(e.constValue);
    }
}

// Picks the node class by where the variable lives. Globals must be tested first, because their
// level of 0 would otherwise look like an outer routine's. A variable of level 1 used in code of
// level 3 becomes an OuterVar two frames out; one of the current level is a RefVar or a LocalVar.
EP Builder::name(Expr &e)
{
    const Symbol &s = *e.sym;
    EP n;
    // Registered variables fill the lowest global slots. With two of them, slots 0 and 1 are
    // registered and slot 2 is the script's first own global.
    if (s.global && s.slot < m_registered)
        n = std::make_unique<RegisteredVar>(s.slot);
    else if (s.global)
        n = std::make_unique<GlobalVar>(s.slot);
    else if (s.level < m_level)
        n = std::make_unique<OuterVar>(m_level - s.level, s.slot, s.byRef);
    else if (s.byRef)
        n = std::make_unique<RefVar>(s.slot);
    else
        n = std::make_unique<LocalVar>(s.slot);
    n->row = e.row;
    n->col = e.col;
    return n;
}

EP Builder::member(Expr &e)
{
    const Symbol &s = *e.sym;
    // The offset selects one of the neighbouring slots of the exception variable: with the
    // variable at slot 5, ival 0 reads slot 5 and ival 1 reads slot 6.
    const int slot = s.slot + int(e.ival);
    EP n;
    if (s.global)
        n = std::make_unique<GlobalVar>(slot);
    else
        n = std::make_unique<LocalVar>(slot);
    n->row = e.row;
    n->col = e.col;
    return n;
}

// An array constructor becomes an array of the parameter's element type; an array given by
// value is copied, so that the routine changes its own elements only.
EP Builder::openArrayArgument(Expr &arg, const TypeRef &paramType, Param::Mode mode)
{
    // The constructor builds a new array at each evaluation, so it needs no copy even when passed
    // by value.
    if (arg.k == Expr::K::SetCtor) {
        auto s = at<SetCtor>(arg);
        for (ExprP &a : arg.args)
            s->items.push_back(as(*a, paramType->elem));
        return s;
    }
    EP n = expr(arg);
    // In the other modes the routine works on the caller's own array.
    if (mode != Param::Mode::Value)
        return n;
    auto c = at<CopyArray>(arg);
    c->a = std::move(n);
    return c;
}

// Handles three kinds of callee: builtins go to builtin(), natives get converted arguments only,
// and script routines also need a slot for each argument and the distance to the enclosing frame.
EP Builder::call(Expr &e)
{
    const Symbol &s = *e.sym;
    if (s.k == Symbol::K::Builtin)
        return builtin(e, *s.builtin);
    const RoutineDecl &r = *s.routine;
    if (s.k == Symbol::K::Native) {
        auto c = at<CallNative>(e);
        // The node keeps a pointer into the native table, so the table must stay in place, without
        // growing, for as long as the built program is used.
        c->entry = &m_natives[size_t(s.nativeIndex)];
        c->resultType = r.resultType;
        for (size_t i = 0; i < e.args.size(); ++i)
            c->args.push_back(as(*e.args[i], r.paramTypes[i]));
        return c;
    }
    // Examples for the hops below: from level 2, calling a sibling of level 2 gives 2 - 1 = 1, and
    // calling a routine nested in the caller, level 3, gives 2 - 2 = 0. A callee of level 1 has no
    // enclosing routine and gets -1.
    auto c = at<CallRoutine>(e);
    c->code = m_codes.value(&r);
    // The frame of the routine that declares the callee, counted from the caller's.
    c->hops = r.level > 1 ? m_level - (r.level - 1) : -1;
    // Value and var arguments are numbered separately, and the sign tells them apart. For (a; var
    // b; c; var d) argSlots becomes 0, -1, 1, -2, where -1 means ref 0 and -2 means ref 1. The
    // callee's parameter slots must follow the same declaration order.
    int local = 0, ref = 0;
    for (size_t i = 0; i < e.args.size(); ++i) {
        if (r.paramTypes[i]->open) {
            c->args.push_back(openArrayArgument(*e.args[i], r.paramTypes[i], r.params[i].mode));
            c->argSlots.push_back(r.params[i].mode == Param::Mode::Var ? -1 - ref++ : local++);
        } else if (r.params[i].mode == Param::Mode::Var) {
            // A var argument is built without conversion, because a conversion node would yield a
            // temporary value rather than the caller's variable.
            c->args.push_back(expr(*e.args[i]));
            c->argSlots.push_back(-1 - ref++);
        } else {
            c->args.push_back(as(*e.args[i], r.paramTypes[i]));
            c->argSlots.push_back(local++);
        }
    }
    return c;
}

// Builds a call with exactly N arguments, so the caller must pick the N that matches e.args. The
// letter at the same position in bi.params decides whether an argument is converted, passed by
// reference or left as it is.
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
            // These codes hand over the variable itself, so the argument must not be wrapped in a
            // conversion.
            c->args[i] = b.expr(a);
            c->byRef[i] = true;
            break;
        case 'L':
            // Only a Variant is turned into a string here; a value of another type keeps its own
            // form.
            c->args[i] = a.type->kind == Type::Kind::Variant ? b.as(a, types::string()) : b.expr(a);
            break;
        default: c->args[i] = b.expr(a);
        }
    }
    // Arguments that are plain global, local or ref variables are marked direct: in f(x, y + 1)
    // only the first is. One by-reference argument switches this off for the whole call, since the
    // function might change a variable that another argument also names.
    bool changesArguments = false;
    for (int i = 0; i < N; ++i)
        changesArguments = changesArguments || c->byRef[i];
    for (int i = 0; !changesArguments && i < N; ++i) {
        ENode *n = c->args[i].get();
        c->direct[i] = dynamic_cast<GlobalVar *>(n) || dynamic_cast<LocalVar *>(n)
                       || dynamic_cast<RefVar *>(n);
    }
    return c;
}

EP Builder::builtin(Expr &e, const Builtin &b)
{
    // The names are compared in lower case, as the builtin table spells them. Inc, Dec and
    // SetLength get nodes of their own because they write to their first argument and depend on
    // its type.
    const QLatin1String name(b.name);
    if (name == QLatin1String("inc") || name == QLatin1String("dec")) {
        auto c = at<IncDec>(e);
        c->dec = name == QLatin1String("dec");
        c->target = expr(*e.args[0]);
        c->sub = e.args[0]->type->sub;
        // With a single argument amount stays unset.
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
    // The argument count is a template parameter, so the run-time count has to be mapped to one of
    // the five instances.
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
    // Static arrays keep their declared lower bound: for array[3..7] low is 3, so index 3 is the
    // first element. Dynamic arrays start at 0.
    n->low = base.dynamic ? 0 : base.low;
    return n;
}

EP Builder::unary(Expr &e)
{
    const Type &t = *e.type;
    // Unary plus needs no node of its own, only a conversion of the operand to the result type.
    if (e.op == Tok::Plus)
        return as(*e.left, e.type);
    auto n = at<Unary>(e);
    n->op = e.op;
    n->a = expr(*e.left);
    // The operand is checked before the result type, so a Variant operand gets Variant mode
    // whatever the result is. The remaining modes follow the result type.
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

// Chooses the node class mainly by the result type. Comparisons must be taken out before the
// Boolean case, because their result is Boolean too while their operands can be numbers or
// strings.
EP Builder::binary(Expr &e)
{
    const Type &l = *e.left->type;
    const Type &r = *e.right->type;
    const Type &t = *e.type;
    const bool var = l.kind == Type::Kind::Variant || r.kind == Type::Kind::Variant;
    const bool comparison = e.op == Tok::Eq || e.op == Tok::Ne || e.op == Tok::Lt
                            || e.op == Tok::Gt || e.op == Tok::Le || e.op == Tok::Ge;
    // A comparison with one Variant side has no Variant result, so the operand types are checked
    // as well. Both sides are then passed as Variants.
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
        // Operands are computed as Int64 in either case; wide tells the node whether the result
        // type is Int64 or a smaller one.
        n->wide = t.sub == Type::Sub::Int64;
        n->a = as(*e.left, types::int64());
        n->b = as(*e.right, types::int64());
        return n;
    }
    // Integer operands with a Real result also end up here, so both sides are converted first.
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

// Flattens the labels of all branches into one list, each with the index of its branch. For "1,
// 5..7: A; 9: B" the integer form stores {1, 1, 0}, {5, 7, 0} and {9, 9, 1}. Labels are read
// through constValue, so they must already be constants.
SP Builder::caseStmt(Stmt &s)
{
    const bool text = s.caseType->kind != Type::Kind::Integer;
    if (!text) {
        auto n = at<CaseInt>(s);
        n->selector = as(*s.cond, types::int64());
        for (size_t i = 0; i < s.branches.size(); ++i) {
            for (auto &[lo, hi] : s.branches[i].labels)
                n->labels.push_back({lo->constValue.i(), (hi ? hi : lo)->constValue.i(), int(i)});
            n->branches.push_back(stmt(*s.branches[i].body));
        }
        // The statements of the else part are kept in s.handler. An empty else still gives a
        // block, while a case without else leaves otherwise unset.
        if (s.hasElse)
            n->otherwise = block(s.handler, s);
        return n;
    }
    auto n = at<CaseString>(s);
    n->selector = as(*s.cond, s.caseType);
    for (size_t i = 0; i < s.branches.size(); ++i) {
        // The extra flag records whether the label was written as a range, which equal bounds
        // alone would not show.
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
        // A character inside a string is not a variable of its own, so the node receives the
        // string, the position and the new character separately.
        if (t.k == Expr::K::Index && t.left->type->kind == Type::Kind::String) {
            auto n = at<AssignChar>(s);
            n->target = expr(*t.left);
            n->index = as(*t.args[0], types::int64());
            n->value = as(*s.value, types::character());
            return n;
        }
        auto n = at<Assign>(s);
        // A plain name goes straight to name(), past the constant shortcut in expr(), so that the
        // target is a storage node and not a value.
        n->target = t.sym && t.k == Expr::K::Name ? name(t) : expr(t);
        n->value = as(*s.value, t.type);
        // A static array is assigned by value, so its elements must be copied; otherwise both
        // variables would refer to the same elements. Dynamic arrays are shared on assignment.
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
        // Both bounds are handled as Int64 whatever the loop variable's type; sub passes on that
        // type's own subtype.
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
        // Only one of on and handler is filled.
        auto n = at<TryExcept>(s);
        n->body = stmts(s.list);
        // Every exception is an Exception: the first `on` handler takes it.
        if (!s.ons.empty())
            n->on = stmt(*s.ons.front().body);
        else
            n->handler = stmts(s.handler);
        n->excSlot = s.excSlot;
        n->excGlobal = s.excGlobal;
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
        // The exception object is not built: only the first argument of its constructor is used,
        // as the message. A bare raise leaves message unset.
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

namespace {
// Lists each routine before the ones nested in it: P containing Q, followed by R, gives P, Q, R.
// The constructor relies on this list and m_routines having the same order.
void collectRoutines(std::vector<Decl> &decls, std::vector<RoutineDecl *> &out)
{
    for (Decl &d : decls) {
        if (d.k != Decl::K::Routine)
            continue;
        out.push_back(d.routine.get());
        collectRoutines(d.routine->decls, out);
    }
}
} // namespace

Program::Program(ProgramAst &ast, const Checker &checker, const std::vector<NativeEntry> &natives,
                 bool shortCircuit)
    : m_globalTypes(checker.globalTypes), m_registered(checker.registeredCount)
{
    QHash<const RoutineDecl *, RoutineCode *> codes;
    std::vector<RoutineDecl *> routines;
    collectRoutines(ast.decls, routines);
    // All RoutineCode objects must exist before any body is built, so that recursive calls and
    // calls to later routines find their target. They live on the heap, so the pointers in codes
    // stay valid while m_routines grows.
    for (RoutineDecl *decl : routines) {
        auto code = std::make_unique<RoutineCode>();
        RoutineDecl &r = *decl;
        code->name = r.name;
        code->localTypes = r.localTypes;
        for (const TypeRef &t : r.localTypes) {
            code->zeros.push_back(zeroOf(*t));
            // The elements of a static array would be shared if one stored zero value served
            // several calls, so such routines are flagged as needing new zeros.
            if (t->kind == Type::Kind::Array && !t->dynamic)
                code->freshZeros = true;
        }
        code->refCount = r.refCount;
        code->resultSlot = r.resultSlot;
        codes.insert(&r, code.get());
        m_routines.push_back(std::move(code));
    }
    Builder b(natives, shortCircuit, codes, m_registered);
    for (size_t i = 0; i < routines.size(); ++i) {
        b.setLevel(routines[i]->level);
        m_routines[i]->body = b.stmt(*routines[i]->body);
    }
    // Initial values and the main block belong to level 0; without this the level of the last
    // routine would still apply.
    b.setLevel(0);
    for (const auto &[slot, init] : checker.globalInits)
        m_inits.emplace_back(slot, b.as(*init, m_globalTypes[size_t(slot)]));
    m_main = b.stmt(*ast.main);
    m_globals.resize(m_globalTypes.size());
    for (size_t g = 0; g < m_globalTypes.size(); ++g)
        m_globals[g] = zeroOf(*m_globalTypes[g]);
    // Keeps the zero values for later runs, since m_globals is overwritten by the script.
    m_zeros = m_globals;
    m_assigned.assign(size_t(m_registered), 0);
}

Program::~Program() = default;

// Runs the program from a fresh state. The script's own globals are cleared first, then rt is
// pointed at the storage, then initial values are evaluated and the main block follows. Slots
// below m_registered are not reset here.
void Program::run(Rt &rt)
{
    for (size_t g = size_t(m_registered); g < m_globalTypes.size(); ++g) {
        const Type &t = *m_globalTypes[g];
        // A static array gets a newly built zero value, because a copy of the stored one would
        // share elements that the last run may have changed.
        m_globals[g] = t.kind == Type::Kind::Array && !t.dynamic ? zeroOf(t) : m_zeros[g];
    }
    rt.globals = m_globals.data();
    rt.locals = nullptr;
    rt.refs = nullptr;
    rt.frame = nullptr;
    std::fill(m_assigned.begin(), m_assigned.end(), 0);
    rt.assigned = m_assigned.data();
    // The initial values are evaluated in list order after rt is set up, since they are ordinary
    // nodes that read through rt.
    for (auto &[slot, init] : m_inits)
        m_globals[size_t(slot)] = init->eval(rt);
    m_main->exec(rt);
}

// Evaluates a constant expression with the same nodes a run uses, so both give the same result.
// The expression must not use variables, native routines or script routines: the tables are empty
// and rt has no storage, only formats.
Value Program::fold(Expr &e)
{
    static const std::vector<NativeEntry> none;
    static const QHash<const RoutineDecl *, RoutineCode *> noCodes;
    Builder b(none, true, noCodes, 0);
    EP n = b.expr(e);
    Rt rt;
    // Invariant formats keep a folded value independent of the regional settings of the machine
    // that compiles the script.
    const FormatSettings fs = FormatSettings::invariant();
    rt.formats = &fs;
    return n->eval(rt);
}

} // namespace ps
