/*
 * Walks the syntax tree in source order and fills in what running the script needs: symbols behind
 * names, types of expressions, constant values and variable slots. run() seeds the global names,
 * then takes the declarations and at last the main statement; statement() and expr() dispatch by
 * node kind and recurse. Callers run expr() on a node before they read its type, sym or isConst.
 * The tree is also rewritten on the way, as when a bare routine name becomes a call. The first
 * error throws CompileError and ends the walk, leaving the tree half filled.
 */
#include "platform/pascalscript/checker.h"

#include "platform/pascalscript/rtl.h"

namespace ps {

namespace {

// Counts elements, 1,048,576 at most, with the dimensions of directly nested static arrays
// multiplied together.
constexpr qint64 maxStaticArray = 1 << 20;

bool isStringLike(const Type &t) { return t.kind == Type::Kind::String || t.kind == Type::Kind::Char; }
bool isVariant(const Type &t) { return t.kind == Type::Kind::Variant; }

// Types are compared by structure, because resolveType() builds a new Type for each array it
// meets. The sub kind counts, so Byte and Integer differ. The open flag is not compared;
// assignable() and argument() look at it themselves.
bool sameType(const TypeRef &a, const TypeRef &b)
{
    if (a == b)
        return true;
    if (a->kind != b->kind || a->sub != b->sub)
        return false;
    if (a->kind == Type::Kind::Array)
        return a->dynamic == b->dynamic && a->low == b->low && a->high == b->high
               && sameType(a->elem, b->elem);
    return true;
}

QString incompatible(const Type &a, const Type &b)
{
    return QStringLiteral("Incompatible types: '%1' and '%2'").arg(a.name(), b.name());
}

// Cardinal counts as wide because its values reach 4294967295, beyond a 32-bit Integer. Byte +
// Word gives Integer, Cardinal + Integer gives Int64.
TypeRef integerResult(const Type &a, const Type &b)
{
    const bool wide = a.sub == Type::Sub::Int64 || a.sub == Type::Sub::Cardinal
                      || b.sub == Type::Sub::Int64 || b.sub == Type::Sub::Cardinal;
    return wide ? types::int64() : types::integer();
}

} // namespace

Checker::Checker(ProgramAst &program, const std::vector<NativeSignature> &natives,
                 const std::vector<RegisteredVariable> &variables, Folder folder)
    : m_program(program), m_natives(natives), m_variables(variables), m_folder(std::move(folder))
{}

// The symbols vector owns each symbol through a unique_ptr, so the raw pointers kept in scopes and
// in the tree stay valid when the vector grows and after a routine's Scope is gone.
Symbol *Checker::newSymbol(Symbol::K k, const QString &name)
{
    symbols.push_back(std::make_unique<Symbol>());
    Symbol *s = symbols.back().get();
    s->k = k;
    s->name = name;
    return s;
}

// Does not return. Code after a failed check relies on that, for instance when it dereferences a
// symbol just tested for null.
void Checker::fail(int row, int col, const QString &text) const
{
    throw CompileError{row, col, text};
}

// Names are compared in lower case and in the given scope alone, so a local may hide a global.
// Built-in routines are not in m_globals, so a script can declare a routine with the name of one,
// whereas the name of a native routine or of True is already taken at program level.
void Checker::declare(Scope &scope, Symbol *sym, int row, int col)
{
    const QString lower = sym->name.toLower();
    if (scope.names.contains(lower))
        fail(row, col, QStringLiteral("Identifier redeclared: '%1'").arg(sym->name));
    scope.names.insert(lower, sym);
}

// Searches from the innermost scope outwards, then the globals, then the built-ins, so a script's
// own declaration wins over a built-in. Returns null for an unknown name, which lowHigh() uses to
// tell a type name from a variable.
Symbol *Checker::lookup(const QString &lower)
{
    for (auto it = m_scopes.rbegin(); it != m_scopes.rend(); ++it) {
        if (Symbol *s = (*it)->names.value(lower, nullptr))
            return s;
    }
    if (Symbol *s = m_globals.names.value(lower, nullptr))
        return s;
    if (Symbol *s = m_builtins.value(lower, nullptr))
        return s;
    // A built-in gets its symbol at first use and is kept in m_builtins, so later uses share the
    // same one.
    if (const Builtin *b = findBuiltin(lower)) {
        Symbol *s = newSymbol(Symbol::K::Builtin, QLatin1String(b->name));
        s->builtin = b;
        m_builtins.insert(lower, s);
        return s;
    }
    return nullptr;
}

// Array bounds must have been through expr() beforehand, since this method reads their type and
// constant value but does not work them out. A bound without a type is reported as not constant.
TypeRef Checker::resolveType(const TypeSpec &spec, const Folder &folder)
{
    if (!spec.isArray) {
        TypeRef t = types::byName(spec.name);
        if (!t)
            throw CompileError{spec.row, spec.col, QStringLiteral("Unknown type '%1'").arg(spec.name)};
        return t;
    }
    auto t = std::make_shared<Type>();
    t->kind = Type::Kind::Array;
    // The element type comes first: the size check below multiplies by its dimensions, which have
    // by then passed the same check themselves.
    t->elem = resolveType(*spec.elem, folder);
    if (spec.low) {
        t->dynamic = false;
        auto bound = [&](Expr &e) -> qint64 {
            if (!e.isConst || !e.type || e.type->kind != Type::Kind::Integer)
                throw CompileError{e.row, e.col, QStringLiteral("Constant expression expected")};
            return e.constValue.i();
        };
        t->low = bound(*spec.low);
        t->high = bound(*spec.high);
        qint64 inner = 1;
        // Multiplies the static dimensions below this one and stops at a dynamic array, whose
        // length is not part of the type. For array[1..2000] of array[1..1000] of Integer, inner
        // is 1000 and the total 2,000,000 exceeds maxStaticArray, so the type is refused.
        for (const Type *e = t->elem.get(); e && e->kind == Type::Kind::Array && !e->dynamic;
             e = e->elem.get())
            inner *= e->high - e->low + 1;
        if (t->high < t->low || t->high - t->low >= maxStaticArray
            || (t->high - t->low + 1) * inner > maxStaticArray)
            throw CompileError{spec.row, spec.col, QStringLiteral("Invalid array bounds")};
    }
    return t;
}

// The order matters: predefined constants, native routines and registered variables must be known
// before the script's declarations refer to them. The script's own declarations then become
// visible one after another, so a routine cannot use a global that is declared below it.
void Checker::run()
{
    // Inserts without the duplicate test of declare(), as the table is filled from scratch here.
    // True, False and Null are thus ordinary constants found through name().
    auto addConst = [&](const char *name, TypeRef type, Value v) {
        Symbol *s = newSymbol(Symbol::K::Const, QLatin1String(name));
        s->type = std::move(type);
        s->constValue = std::move(v);
        m_globals.names.insert(s->name.toLower(), s);
    };
    addConst("True", types::boolean(), Value::fromBool(true));
    addConst("False", types::boolean(), Value::fromBool(false));
    addConst("Null", types::variant(), Value::null());
    addConst("rfReplaceAll", types::integer(), Value::fromInt(ReplaceAll));
    addConst("rfIgnoreCase", types::integer(), Value::fromInt(IgnoreCase));
    Symbol *exc = newSymbol(Symbol::K::Exception, QStringLiteral("Exception"));
    m_globals.names.insert(QStringLiteral("exception"), exc);

    // The declaration of a native routine must arrive with paramTypes and resultType filled in, as
    // routine() is not run on it and call() reads both. nativeIndex is the position in m_natives.
    for (size_t i = 0; i < m_natives.size(); ++i) {
        RoutineDecl &d = *m_natives[i].decl;
        Symbol *s = newSymbol(Symbol::K::Native, d.name);
        s->routine = &d;
        s->nativeIndex = int(i);
        s->type = d.resultType;
        declare(m_globals, s, d.row, d.col);
    }
    // Registered variables take the first global slots. With two of them they get 0 and 1,
    // registeredCount is 2, and the script's first global gets slot 2. They have no place in the
    // source, hence position 0, 0 in an error.
    for (const RegisteredVariable &v : m_variables) {
        Symbol *s = newSymbol(Symbol::K::Var, v.name);
        s->type = v.type;
        s->slot = int(globalTypes.size());
        globalTypes.push_back(v.type);
        declare(m_globals, s, 0, 0);
    }
    registeredCount = int(globalTypes.size());

    for (Decl &d : m_program.decls) {
        switch (d.k) {
        case Decl::K::Var: declareVars(d.vars, true); break;
        case Decl::K::Const: declareConsts(d.consts, true); break;
        case Decl::K::Routine: routine(*d.routine); break;
        }
    }
    statement(*m_program.main);
}

void Checker::declareVars(std::vector<VarDecl> &vars, bool global)
{
    for (VarDecl &v : vars) {
        // Bounds are checked at each nesting level, before resolveType() needs their constant
        // values. A dynamic level has no bounds and is passed over.
        for (TypeSpec *spec = &v.type; spec && spec->isArray; spec = spec->elem.get()) {
            if (spec->low) {
                expr(*spec->low);
                expr(*spec->high);
            }
        }
        Symbol *s = newSymbol(Symbol::K::Var, v.name);
        s->type = resolveType(v.type, m_folder);
        s->global = global;
        // A slot is the index of the variable's type in globalTypes or in the routine's
        // localTypes, so the push must follow the slot assignment directly. A local also needs the
        // level, because a nested routine can reach variables of the routines around it.
        if (global) {
            s->slot = int(globalTypes.size());
            globalTypes.push_back(s->type);
        } else {
            s->slot = int(m_routine->localTypes.size());
            s->level = m_routine->level;
            m_routine->localTypes.push_back(s->type);
        }
        if (v.init) {
            if (!global)
                fail(v.row, v.col, QStringLiteral("Cannot initialize local variables"));
            expr(*v.init);
            if (!v.init->isConst)
                fail(v.init->row, v.init->col, QStringLiteral("Constant expression expected"));
            requireAssignable(s->type, *v.init);
            // The pair holds a raw pointer into the tree, so the tree must outlive globalInits.
            // Entries are in source order.
            globalInits.emplace_back(s->slot, v.init.get());
        }
        // The name is declared last, so neither the bounds nor the initial value can refer to the
        // variable itself.
        declare(global ? m_globals : *m_locals, s, v.row, v.col);
    }
}

// The value is checked before the name exists, so a constant cannot be defined by itself. An
// untyped constant takes the type of its value and is replaced by that value wherever it is named.
// A typed one is read as a variable and so cannot serve as an array bound or a case label.
void Checker::declareConsts(std::vector<ConstDecl> &consts, bool global)
{
    for (ConstDecl &c : consts) {
        expr(*c.value);
        if (c.typed) {
            // A typed constant is a variable with its first value.
            Symbol *s = newSymbol(Symbol::K::Var, c.name);
            s->type = resolveType(c.type, m_folder);
            if (s->type->kind == Type::Kind::Array)
                fail(c.row, c.col, QStringLiteral("Typed array constants are not supported"));
            if (!c.value->isConst)
                fail(c.value->row, c.value->col, QStringLiteral("Constant expression expected"));
            requireAssignable(s->type, *c.value);
            s->global = global;
            if (global) {
                s->slot = int(globalTypes.size());
                globalTypes.push_back(s->type);
                globalInits.emplace_back(s->slot, c.value.get());
            } else {
                fail(c.row, c.col, QStringLiteral("Typed constants must be global"));
            }
            declare(global ? m_globals : *m_locals, s, c.row, c.col);
            continue;
        }
        if (!c.value->isConst)
            fail(c.value->row, c.value->col, QStringLiteral("Constant expression expected"));
        Symbol *s = newSymbol(Symbol::K::Const, c.name);
        // The type is that of the expression: 'a' makes a Char constant, 'abc' a String, 10 an
        // Integer.
        s->type = c.value->type;
        s->constValue = c.value->constValue;
        declare(global ? m_globals : *m_locals, s, c.row, c.col);
    }
}

// Settles the signature first, then opens a scope and checks parameters, local declarations and
// body in it. The enclosing routine and its locals are saved and put back at the end, which lets
// routines nest. Loop and except depth need no such saving: declarations do not stand inside
// statements, so both are 0 here.
void Checker::routine(RoutineDecl &r)
{
    Symbol *s = newSymbol(Symbol::K::Routine, r.name);
    s->routine = &r;
    r.sym = s;
    RoutineDecl *const outer = m_routine;
    Scope *const outerLocals = m_locals;
    // A routine of the program has level 1, one declared inside it level 2, and so on.
    r.level = outer ? outer->level + 1 : 1;
    for (Param &p : r.params) {
        if (p.type.isArray) {
            // `array of T` takes any array of T or an array constructor.
            if (p.type.low)
                fail(p.type.row, p.type.col,
                     QStringLiteral("Array parameters are written 'array of <type>'"));
            // The flag goes on a copy of the resolved type. It tells argument() to accept arrays
            // of different lengths and keeps assignable() from treating the parameter as an
            // ordinary array.
            auto open = std::make_shared<Type>(*resolveType(p.type, m_folder));
            open->open = true;
            r.paramTypes.push_back(std::move(open));
            continue;
        }
        r.paramTypes.push_back(resolveType(p.type, m_folder));
    }
    if (r.isFunction) {
        if (r.result.isArray)
            fail(r.result.row, r.result.col, QStringLiteral("Array results are not supported"));
        r.resultType = resolveType(r.result, m_folder);
    } else {
        r.resultType = types::voidType();
    }
    s->type = r.resultType;
    // Declared in the enclosing scope, once the parameter and result types are known and before
    // the body is checked. This is what lets the body call the routine itself.
    declare(outerLocals ? *outerLocals : m_globals, s, r.row, r.col);

    Scope scope;
    m_locals = &scope;
    m_scopes.push_back(&scope);
    m_routine = &r;
    // Var parameters are numbered apart from the rest. For function F(a: Integer; var b: Integer;
    // c: Integer), a has slot 0, b has reference slot 0, c has slot 1, Result has slot 2 and the
    // first local has slot 3.
    for (size_t i = 0; i < r.params.size(); ++i) {
        Param &p = r.params[i];
        Symbol *ps = newSymbol(Symbol::K::Var, p.name);
        ps->type = r.paramTypes[i];
        ps->global = false;
        ps->level = r.level;
        ps->readOnly = p.mode == Param::Mode::Const;
        if (p.mode == Param::Mode::Var) {
            ps->byRef = true;
            ps->slot = r.refCount++;
        } else {
            ps->slot = int(r.localTypes.size());
            r.localTypes.push_back(ps->type);
        }
        declare(scope, ps, p.row, p.col);
    }
    // Result shares one scope with the parameters and locals, so a function cannot declare another
    // name spelled that way. assignment() relies on finding it there.
    if (r.isFunction) {
        Symbol *res = newSymbol(Symbol::K::Var, QStringLiteral("Result"));
        res->type = r.resultType;
        res->global = false;
        res->level = r.level;
        res->slot = r.resultSlot = int(r.localTypes.size());
        r.localTypes.push_back(r.resultType);
        declare(scope, res, r.row, r.col);
    }
    for (Decl &d : r.decls) {
        switch (d.k) {
        case Decl::K::Var: declareVars(d.vars, false); break;
        case Decl::K::Const: declareConsts(d.consts, false); break;
        case Decl::K::Routine: routine(*d.routine); break;
        }
    }
    statement(*r.body);
    // The scope object lives on this stack frame, so its pointer must leave m_scopes before the
    // method returns.
    m_scopes.pop_back();
    m_locals = outerLocals;
    m_routine = outer;
}

// ---- statements

void Checker::statements(std::vector<StmtP> &list)
{
    for (StmtP &s : list)
        statement(*s);
}

// A variant passes because its content is known only when the script runs.
void Checker::condition(Expr &e)
{
    expr(e);
    if (e.type->kind != Type::Kind::Boolean && !isVariant(*e.type))
        fail(e.row, e.col, QStringLiteral("Type of expression must be BOOLEAN"));
}

void Checker::statement(Stmt &s)
{
    switch (s.k) {
    case Stmt::K::Empty: break;
    case Stmt::K::Assign: assignment(s); break;
    case Stmt::K::Call: callStatement(s); break;
    case Stmt::K::If:
        condition(*s.cond);
        statement(*s.thenS);
        if (s.elseS)
            statement(*s.elseS);
        break;
    case Stmt::K::Case: caseStatement(s); break;
    case Stmt::K::For: forStatement(s); break;
    case Stmt::K::While:
        condition(*s.cond);
        // The depth is raised for the body so that Break and Continue are accepted there, and
        // lowered again for what follows the loop.
        ++m_loopDepth;
        statement(*s.body);
        --m_loopDepth;
        break;
    case Stmt::K::Repeat:
        ++m_loopDepth;
        statements(s.list);
        --m_loopDepth;
        condition(*s.cond);
        break;
    case Stmt::K::Block: statements(s.list); break;
    case Stmt::K::TryExcept: tryExcept(s); break;
    case Stmt::K::TryFinally:
        // m_exceptDepth stays as it is: a finally part is not a handler, so a bare raise in it is
        // refused unless the whole statement stands inside one.
        statements(s.list);
        statements(s.handler);
        break;
    case Stmt::K::Raise: {
        if (!s.value) {
            if (m_exceptDepth == 0)
                fail(s.row, s.col, QStringLiteral("Re-raising an exception only allowed in exception handler"));
            break;
        }
        Expr &v = *s.value;
        // The exception object is recognised by the shape of the tree, a call of the member create
        // on the name exception. Passing the whole node to expr() would fail, since call() wants a
        // plain routine name, so just the message is checked and the call node itself stays
        // without a type.
        const bool isCreate = v.k == Expr::K::Call && v.left && v.left->k == Expr::K::Member
                              && v.left->lower == QLatin1String("create") && v.left->left
                              && v.left->left->k == Expr::K::Name
                              && v.left->left->lower == QLatin1String("exception");
        if (!isCreate) {
            fail(v.row, v.col, QStringLiteral("Exception object expected: raise Exception.Create(message)"));
        }
        if (v.args.size() != 1)
            fail(v.row, v.col, v.args.empty() ? QStringLiteral("Not enough actual parameters")
                                              : QStringLiteral("Too many actual parameters"));
        expr(*v.args[0]);
        requireAssignable(types::string(), *v.args[0]);
        break;
    }
    case Stmt::K::Break:
    case Stmt::K::Continue:
        if (m_loopDepth == 0)
            fail(s.row, s.col, QStringLiteral("BREAK or CONTINUE outside of loop"));
        break;
    case Stmt::K::Exit: break;
    }
}

void Checker::tryExcept(Stmt &s)
{
    // The protected statements are checked before the depth goes up, as a bare raise belongs to
    // the handlers and the else part.
    statements(s.list);
    ++m_exceptDepth;
    for (OnHandler &h : s.ons) {
        if (h.clsLower != QLatin1String("exception"))
            fail(h.row, h.col,
                 QStringLiteral("Unknown exception class '%1': only Exception is known")
                     .arg(h.cls));
        Scope scope;
        if (!h.var.isEmpty()) {
            // One pair of string slots is reserved per try statement, when its first named handler
            // is met, and its other handlers reuse it. With excSlot 4 the message is in slot 4 and
            // the class name in slot 5. A try nested in a handler reserves its own pair, so the
            // outer exception is not overwritten.
            if (s.excSlot < 0) {
                std::vector<TypeRef> &owner = m_routine ? m_routine->localTypes : globalTypes;
                s.excGlobal = m_routine == nullptr;
                s.excSlot = int(owner.size());
                owner.push_back(types::string());
                owner.push_back(types::string());
            }
            Symbol *e = newSymbol(Symbol::K::ExceptionVar, h.var);
            e->type = types::string();
            e->global = s.excGlobal;
            e->level = m_routine ? m_routine->level : 0;
            e->slot = s.excSlot;
            e->readOnly = true;
            // The variable sits in a scope of its own around one handler body. It may hide an
            // outer name and is unknown in the other handlers and in the else part.
            scope.names.insert(h.varLower, e);
        }
        m_scopes.push_back(&scope);
        statement(*h.body);
        m_scopes.pop_back();
    }
    statements(s.handler);
    --m_exceptDepth;
}

// Expects a checked expression. An element is assignable if the array it belongs to is, so
// elements of a const parameter are not. A character of a string does not count, which keeps it
// from being passed as a var argument; assignment() allows it as a separate case.
bool Checker::isLvalue(const Expr &e) const
{
    if (e.k == Expr::K::Name)
        return e.sym && e.sym->k == Symbol::K::Var && !e.sym->readOnly;
    if (e.k == Expr::K::Index)
        return e.left->type->kind == Type::Kind::Array && isLvalue(*e.left);
    return false;
}

void Checker::assignment(Stmt &s)
{
    Expr &t = *s.target;
    // Inside a function, its own name on the left stands for Result.
    if (t.k == Expr::K::Name && m_routine && m_routine->isFunction
        && t.lower == m_routine->lower) {
        // Set directly, because expr() would turn the name into a recursive call. This holds for
        // the innermost function alone: in a nested routine the outer function's name is still
        // taken as a call.
        t.sym = m_locals->names.value(QStringLiteral("result"));
        t.type = t.sym->type;
    } else {
        expr(t);
    }
    expr(*s.value);
    // s[i] := value needs s itself to be assignable. The target then has type Char, so 'x' is
    // accepted and 'xy' is not.
    const bool charOfString = t.k == Expr::K::Index && t.left->type->kind == Type::Kind::String;
    if (charOfString) {
        if (!isLvalue(*t.left))
            fail(t.row, t.col, QStringLiteral("Left side cannot be assigned to"));
    } else if (!isLvalue(t) || (t.k == Expr::K::Name && t.type->open)) {
        fail(t.row, t.col, QStringLiteral("Left side cannot be assigned to"));
    }
    requireAssignable(t.type, *s.value);
}

void Checker::callStatement(Stmt &s)
{
    Expr &e = *s.value;
    if (e.k == Expr::K::Name || e.k == Expr::K::Call) {
        expr(e);
        // The kind is read again after expr(), since a routine named without parentheses has just
        // become a Call. A plain variable is still a Name and is refused below.
        if (e.k == Expr::K::Call)
            return;
    } else {
        expr(e);
    }
    fail(e.row, e.col, QStringLiteral("Statement expected, but expression found"));
}

// Settles one type to compare in and stores it in caseType, then holds each label to it. Labels
// must be constants, and the else part is kept in handler.
void Checker::caseStatement(Stmt &s)
{
    expr(*s.cond);
    TypeRef selType = s.cond->type;
    // A variant selector compares as the labels' type.
    if (isVariant(*selType)) {
        selType = types::string();
        // The first label alone decides: an integer makes the comparison Int64, anything else
        // leaves it String. The labels after it are then checked against that choice, so 1
        // followed by 'a' is an error.
        if (!s.branches.empty() && !s.branches.front().labels.empty()) {
            Expr &first = *s.branches.front().labels.front().first;
            expr(first);
            if (first.type->kind == Type::Kind::Integer)
                selType = types::int64();
        }
    }
    const Type &sel = *selType;
    const bool ordinal = sel.kind == Type::Kind::Integer || sel.kind == Type::Kind::Char;
    const bool text = sel.kind == Type::Kind::String;
    if (!ordinal && !text)
        fail(s.cond->row, s.cond->col, QStringLiteral("Ordinal or string type required"));
    s.caseType = selType;
    for (CaseBranch &b : s.branches) {
        for (auto &[lo, hi] : b.labels) {
            for (Expr *e : {lo.get(), hi.get()}) {
                if (!e)
                    continue;
                // The first label of a variant case has its type already from the look ahead
                // above.
                if (!e->type)
                    expr(*e);
                if (!e->isConst)
                    fail(e->row, e->col, QStringLiteral("Constant expression expected"));
                const Type &lt = *e->type;
                // A Char selector takes single characters, so the range 'a'..'z' passes and 'ab'
                // does not. Integer selectors accept any integer label, whatever its size.
                const bool ok = sel.kind == Type::Kind::Integer ? lt.kind == Type::Kind::Integer
                                                                : isStringLike(lt);
                if (!ok || (sel.kind == Type::Kind::Char && lt.kind == Type::Kind::String
                            && e->constValue.s().size() != 1))
                    fail(e->row, e->col, incompatible(sel, lt));
            }
        }
        statement(*b.body);
    }
    statements(s.handler);
}

void Checker::forStatement(Stmt &s)
{
    expr(*s.target);
    const Expr &v = *s.target;
    // The counter must be a plain variable: no array element, const parameter or var parameter.
    // The order of the tests matters, as sym may be read only once the node is known to be an
    // assignable name.
    if (!isLvalue(v) || v.k != Expr::K::Name || v.sym->byRef)
        fail(v.row, v.col, QStringLiteral("Illegal counter variable"));
    if (v.type->kind != Type::Kind::Integer)
        fail(v.row, v.col, QStringLiteral("For loop control variable must have ordinal type"));
    expr(*s.from);
    requireAssignable(v.type, *s.from);
    expr(*s.to);
    requireAssignable(v.type, *s.to);
    ++m_loopDepth;
    statement(*s.body);
    --m_loopDepth;
}

// ---- expressions

bool Checker::assignable(const TypeRef &to, const Expr &from)
{
    const Type &t = *to;
    const Type &f = *from.type;
    // Comes before the sameType() shortcut, which would otherwise find two Void types equal. An
    // array constructor is refused here too; argument() and builtinCall() handle it on their own.
    if (f.kind == Type::Kind::Void || f.kind == Type::Kind::OpenArray || (f.open && !t.open))
        return false;
    if (sameType(to, from.type))
        return true;
    switch (t.kind) {
    case Type::Kind::Integer: return f.kind == Type::Kind::Integer || isVariant(f);
    case Type::Kind::Real: return f.isNumeric() || isVariant(f);
    case Type::Kind::String: return isStringLike(f) || isVariant(f);
    case Type::Kind::Char:
        return isVariant(f)
               || (f.kind == Type::Kind::String && from.isConst && from.constValue.s().size() == 1);
    case Type::Kind::Boolean: return f.kind == Type::Kind::Boolean || isVariant(f);
    case Type::Kind::Variant: return f.kind != Type::Kind::Array;
    // An array takes nil if it is dynamic; other arrays must have passed the sameType() test
    // above.
    case Type::Kind::Array: return f.kind == Type::Kind::Nil && t.dynamic;
    default: return false;
    }
}

void Checker::requireAssignable(const TypeRef &to, const Expr &from) const
{
    if (!assignable(to, from)) {
        if (from.type->kind == Type::Kind::Void)
            fail(from.row, from.col, QStringLiteral("Expression has no value"));
        fail(from.row, from.col, incompatible(*to, *from.type));
    }
}

// A constant expression that fails (1 div 0, Chr(-1)) is left to fail when it runs.
void Checker::fold(Expr &e)
{
    try {
        // The node must have its type and checked operands by now. isConst is set last, so after a
        // failure the node stays an ordinary expression, and 1 div 0 used as an array bound is
        // reported as not constant. A CompileError is not a std::exception and passes through.
        Value v = m_folder(e);
        e.constValue = std::move(v);
        e.isConst = true;
    } catch (const std::exception &) {
    }
}

// Gives the node its type and, where the value is known, isConst and constValue. Names, calls and
// operators go to methods of their own, which come back here for their operands.
void Checker::expr(Expr &e)
{
    switch (e.k) {
    case Expr::K::Int:
        // The size of the literal picks the type: 2147483647 is an Integer, 3000000000 an Int64.
        e.type = (e.ival >= INT32_MIN && e.ival <= INT32_MAX) ? types::integer() : types::int64();
        e.isConst = true;
        e.constValue = Value::fromInt(e.ival);
        break;
    case Expr::K::Real:
        e.type = types::real();
        e.isConst = true;
        e.constValue = Value::fromReal(e.rval);
        break;
    case Expr::K::Str:
        // A literal of one character is a Char, though its value is stored as a string like the
        // others.
        e.type = e.sval.size() == 1 ? types::character() : types::string();
        e.isConst = true;
        e.constValue = Value::fromString(e.sval);
        break;
    case Expr::K::Bool:
    case Expr::K::Null: break;
    case Expr::K::Nil:
        e.type = types::nil();
        e.isConst = true;
        e.constValue = Value::null();
        break;
    case Expr::K::Name: name(e); break;
    case Expr::K::Call: call(e); break;
    case Expr::K::Index: index(e); break;
    case Expr::K::Unary: unary(e); break;
    case Expr::K::Binary: binary(e); break;
    case Expr::K::SetCtor:
        // The constructor gets no common element type, so [1, 'a'] is accepted here and argument()
        // compares the items one by one with the parameter's element type.
        for (ExprP &a : e.args) {
            expr(*a);
            const Type::Kind k = a->type->kind;
            if (k == Type::Kind::Void || k == Type::Kind::Array || k == Type::Kind::OpenArray)
                fail(a->row, a->col, QStringLiteral("Incompatible types in array constructor"));
        }
        e.type = types::openArray();
        break;
    case Expr::K::Member: member(e); break;
    }
}

// E.Message and E.ClassName of the exception an `on E: Exception do` handles.
void Checker::member(Expr &e)
{
    if (e.left->k == Expr::K::Name) {
        Symbol *s = lookup(e.left->lower);
        if (s && s->k == Symbol::K::ExceptionVar) {
            if (e.lower != QLatin1String("message") && e.lower != QLatin1String("classname"))
                fail(e.row, e.col, QStringLiteral("Unknown identifier '%1'").arg(e.sval));
            e.sym = s;
            e.type = types::string();
            // The offset into the slot pair reserved by tryExcept(): 0 for the message, 1 for the
            // class name.
            e.ival = e.lower == QLatin1String("classname") ? 1 : 0;
            return;
        }
    }
    // Ends here for members of anything else, including Exception.Create outside a raise
    // statement.
    fail(e.row, e.col, QStringLiteral("Unknown identifier '%1'").arg(e.sval));
}

void Checker::name(Expr &e)
{
    Symbol *s = lookup(e.lower);
    if (!s)
        fail(e.row, e.col, QStringLiteral("Unknown identifier '%1'").arg(e.sval));
    // Set before call() runs below: a bare name has no left operand to look the routine up by, so
    // call() takes the symbol from here.
    e.sym = s;
    switch (s->k) {
    case Symbol::K::Var: e.type = s->type; break;
    case Symbol::K::Const:
        e.type = s->type;
        // The value is copied into the node, so expressions made of constants can be folded
        // further up.
        e.isConst = true;
        e.constValue = s->constValue;
        break;
    case Symbol::K::Routine:
    case Symbol::K::Native:
    case Symbol::K::Builtin:
        // A routine named without parentheses is called without arguments.
        e.k = Expr::K::Call;
        call(e);
        break;
    case Symbol::K::Exception:
        fail(e.row, e.col, QStringLiteral("Exception object expected: raise Exception.Create(message)"));
    case Symbol::K::ExceptionVar:
        fail(e.row, e.col,
             QStringLiteral("'%1' is read as %1.Message or %1.ClassName").arg(e.sval));
    }
}

// Expects the parameter type as routine() prepared it. Open arrays follow rules of their own, var
// parameters need an identical type, and the rest follow assignment.
void Checker::argument(Expr &arg, const TypeRef &paramType, Param::Mode mode)
{
    expr(arg);
    if (paramType->open) {
        const Type &elem = *paramType->elem;
        // Items need only be assignable, so [1, 2] suits an array of Real, while an existing array
        // of Integer does not. For a var parameter a constructor falls through to the next test
        // and is refused as a type mismatch.
        if (arg.k == Expr::K::SetCtor && mode != Param::Mode::Var) {
            for (ExprP &item : arg.args)
                if (!assignable(paramType->elem, *item))
                    fail(item->row, item->col, incompatible(elem, *item->type));
            return;
        }
        // Just the element types are compared, so static and dynamic arrays of any length fit.
        if (arg.type->kind != Type::Kind::Array || !sameType(arg.type->elem, paramType->elem))
            fail(arg.row, arg.col, incompatible(*paramType, *arg.type));
        if (mode == Param::Mode::Var && !isLvalue(arg))
            fail(arg.row, arg.col, QStringLiteral("Variable required"));
        return;
    }
    if (mode == Param::Mode::Var) {
        if (!isLvalue(arg))
            fail(arg.row, arg.col, QStringLiteral("Variable required"));
        // The routine may write through the reference, so assignable is not enough: a Byte
        // variable cannot be passed to a var Integer parameter.
        if (!sameType(arg.type, paramType))
            fail(arg.row, arg.col, QStringLiteral("Types of actual and formal var parameters must be identical"));
        return;
    }
    requireAssignable(paramType, arg);
}

// Used for written calls and, through name(), for routines named without parentheses. In the
// second case sym is already set and there are no arguments.
void Checker::call(Expr &e)
{
    Symbol *s = e.sym;
    if (!s) {
        if (!e.left || e.left->k != Expr::K::Name)
            fail(e.row, e.col, QStringLiteral("Routine name expected"));
        s = lookup(e.left->lower);
        if (!s)
            fail(e.left->row, e.left->col, QStringLiteral("Unknown identifier '%1'").arg(e.left->sval));
        e.sym = s;
        // The call takes over the position of the routine's name, so the errors below point there.
        e.row = e.left->row;
        e.col = e.left->col;
    }
    if (s->k == Symbol::K::Builtin) {
        builtinCall(e, *s->builtin);
        return;
    }
    if (s->k != Symbol::K::Routine && s->k != Symbol::K::Native)
        fail(e.row, e.col, QStringLiteral("'%1' is not a routine").arg(s->name));
    RoutineDecl &r = *s->routine;
    // Both count tests come before the loop, which indexes params and paramTypes by argument
    // number. A surplus is reported at the first argument too many.
    if (e.args.size() < r.params.size())
        fail(e.row, e.col, QStringLiteral("Not enough actual parameters"));
    if (e.args.size() > r.params.size())
        fail(e.args[r.params.size()]->row, e.args[r.params.size()]->col,
             QStringLiteral("Too many actual parameters"));
    for (size_t i = 0; i < e.args.size(); ++i)
        argument(*e.args[i], r.paramTypes[i], r.params[i].mode);
    e.type = r.resultType;
}

// Checks arguments against the signature letters of the built-in, one letter per argument, then
// derives the result type from its result letter. The capital letters take values; v, w, o and l
// take variables.
void Checker::builtinCall(Expr &e, const Builtin &b)
{
    const int n = int(e.args.size());
    if (n < b.minArgs)
        fail(e.row, e.col, QStringLiteral("Not enough actual parameters"));
    if (n > b.maxArgs)
        fail(e.args[b.maxArgs]->row, e.args[b.maxArgs]->col, QStringLiteral("Too many actual parameters"));
    const QLatin1String bname(b.name);
    // Handled before the arguments are checked, because the argument may be a type name such as
    // Byte, which expr() would report as unknown.
    if (bname == QLatin1String("low") || bname == QLatin1String("high")) {
        lowHigh(e, bname == QLatin1String("high"));
        return;
    }
    bool allConst = true;
    for (int i = 0; i < n; ++i) {
        Expr &a = *e.args[i];
        expr(a);
        allConst = allConst && a.isConst;
        const Type &t = *a.type;
        bool ok = true;
        switch (b.params[i]) {
        case 'S': ok = assignable(types::string(), a); break;
        case 'I': ok = assignable(types::int64(), a); break;
        case 'R':
        case 'D': ok = assignable(types::real(), a); break;
        case 'C': ok = assignable(types::character(), a); break;
        case 'V': ok = assignable(types::variant(), a); break;
        // The argument must be written as a constructor in brackets; an array variable is refused.
        case 'A': ok = a.k == Expr::K::SetCtor; break;
        case 'O': ok = t.isOrdinal(); break;
        case 'N': ok = t.isNumeric(); break;
        case 'L': ok = isStringLike(t) || isVariant(t) || t.kind == Type::Kind::Array; break;
        case 'v':
        case 'w':
        case 'o':
        case 'l': {
            if (!isLvalue(a))
                fail(a.row, a.col, QStringLiteral("Variable required"));
            const char c = b.params[i];
            // The variable's type is tested directly, without the conversions of assignable(). A
            // Char variable is no substitute for a String one, and l refuses static arrays and
            // open array parameters.
            ok = (c == 'v' && t.kind == Type::Kind::String)
                 || ((c == 'w' || c == 'o') && t.kind == Type::Kind::Integer)
                 || (c == 'l' && (t.kind == Type::Kind::String
                                  || (t.kind == Type::Kind::Array && t.dynamic && !t.open)));
            // What a variable holds is not known before the run, so such a call is not folded.
            allConst = false;
            break;
        }
        default: ok = false;
        }
        if (!ok)
            fail(a.row, a.col, QStringLiteral("Incompatible type for argument %1 of '%2'")
                                   .arg(i + 1).arg(e.sym->name));
    }
    switch (b.result) {
    case 'S': e.type = types::string(); break;
    case 'I': e.type = types::integer(); break;
    case 'J': e.type = types::int64(); break;
    case 'R': e.type = types::real(); break;
    case 'D': e.type = types::dateTime(); break;
    case 'C': e.type = types::character(); break;
    case 'B': e.type = types::boolean(); break;
    case 'V': e.type = types::variant(); break;
    case 'N':
        // The result follows the first argument: an integer of any width gives Int64, anything
        // else Real.
        e.type = e.args[0]->type->kind == Type::Kind::Integer ? types::int64() : types::real();
        break;
    default: e.type = types::voidType();
    }
    // Only the small ordinal and number routines fold; string routines and those that depend
    // on the settings of the run wait for it (and for its caps).
    static const QStringList foldable = {QStringLiteral("chr"), QStringLiteral("ord"),
                                         QStringLiteral("abs"), QStringLiteral("round"),
                                         QStringLiteral("trunc")};
    // The result type is set by now, as fold() needs a finished node. Ord('A') becomes the
    // constant 65 and can then serve as a case label or an array bound.
    if (allConst && b.fn && foldable.contains(QLatin1String(b.name)))
        fold(e);
}

// Low and High of an ordinal type or value, of an array, of a string. Bounds known before the
// run are constants; those of dynamic arrays and strings are read when the call runs.
void Checker::lowHigh(Expr &e, bool high)
{
    Expr &a = *e.args[0];
    auto constant = [&](TypeRef type, Value v) {
        e.type = std::move(type);
        e.isConst = true;
        e.constValue = std::move(v);
    };
    // The bounds come from the type: High(Byte) is 255, Low(Boolean) is False, and the last Char
    // is code unit 0xFFFF. Integer types not listed in the second switch keep the 32-bit range.
    auto ordinalBound = [&](const TypeRef &t) {
        switch (t->kind) {
        case Type::Kind::Boolean: constant(t, Value::fromBool(high)); return;
        case Type::Kind::Char:
            constant(t, Value::fromString(QString(QChar(char16_t(high ? 0xFFFF : 0)))));
            return;
        default: break;
        }
        qint64 lo = INT32_MIN, hi = INT32_MAX;
        switch (t->sub) {
        case Type::Sub::Int64: lo = INT64_MIN; hi = INT64_MAX; break;
        case Type::Sub::Cardinal: lo = 0; hi = 0xFFFFFFFFLL; break;
        case Type::Sub::Byte: lo = 0; hi = 0xFF; break;
        case Type::Sub::Word: lo = 0; hi = 0xFFFF; break;
        default: break;
        }
        constant(t, Value::fromInt(high ? hi : lo));
    };
    // A type name is considered when no declared name matches, so a variable called byte comes
    // first. A type that is not ordinal goes on to expr() and is reported as an unknown
    // identifier.
    if (a.k == Expr::K::Name && !a.parens && !lookup(a.lower)) {
        const TypeRef t = types::byName(a.lower);
        if (t && t->isOrdinal()) {
            ordinalBound(t);
            return;
        }
    }
    expr(a);
    const Type &t = *a.type;
    if (t.isOrdinal()) {
        // For a variable the answer is the limit of its type, not its value, so High(b) with b of
        // type Byte is the constant 255.
        ordinalBound(a.type);
        return;
    }
    if (t.kind == Type::Kind::Array && !t.dynamic) {
        constant(types::integer(), Value::fromInt(high ? t.high : t.low));
        return;
    }
    if (t.kind == Type::Kind::Array || t.kind == Type::Kind::String) {
        // Low is known in advance, 0 for a dynamic array and 1 for a string. High depends on the
        // current length, so just its type is set.
        if (!high)
            constant(types::integer(), Value::fromInt(t.kind == Type::Kind::Array ? 0 : 1));
        else
            e.type = types::integer();
        return;
    }
    fail(a.row, a.col, QStringLiteral("Incompatible type for argument 1 of '%1'").arg(e.sym->name));
}

void Checker::index(Expr &e)
{
    // With several indexes the base is checked here and again inside index(*inner), so running
    // expr() twice on a node must stay harmless.
    expr(*e.left);
    // a[i, j] is a[i][j].
    while (e.args.size() > 1) {
        // Each round wraps the base and the first index in a new node, which becomes the base of
        // the rest. a[1, 2, 3] turns into a[1], then a[1][2], and leaves 3 for this node.
        auto inner = std::make_unique<Expr>(Expr::K::Index, e.row, e.col);
        inner->left = std::move(e.left);
        inner->args.push_back(std::move(e.args.front()));
        e.args.erase(e.args.begin());
        index(*inner);
        e.left = std::move(inner);
    }
    Expr &ix = *e.args[0];
    expr(ix);
    if (ix.type->kind != Type::Kind::Integer && !isVariant(*ix.type))
        fail(ix.row, ix.col, QStringLiteral("Ordinal type required"));
    // Indexing a string gives a Char, indexing an array its element type, which may be an array
    // again. A variant cannot be indexed.
    const Type &base = *e.left->type;
    if (base.kind == Type::Kind::String)
        e.type = types::character();
    else if (base.kind == Type::Kind::Array)
        e.type = base.elem;
    else
        fail(e.row, e.col, QStringLiteral("Array type required"));
}

void Checker::unary(Expr &e)
{
    Expr &a = *e.left;
    expr(a);
    const Type &t = *a.type;
    // Not keeps the type of a Boolean or integer operand and gives Boolean for a variant.
    if (e.op == Tok::Not) {
        if (t.kind == Type::Kind::Boolean || t.kind == Type::Kind::Integer)
            e.type = a.type;
        else if (isVariant(t))
            e.type = types::boolean();
        else
            fail(e.row, e.col, QStringLiteral("Operator not applicable to this operand type"));
    } else {
        // Signs on Byte and Word give Integer, because -b can fall outside their range. In
        // -2147483648 the literal is already Int64 before the sign applies, so the result is Int64
        // too.
        if (t.kind == Type::Kind::Integer)
            e.type = t.sub == Type::Sub::Int64 ? types::int64() : types::integer();
        else if (t.kind == Type::Kind::Real || isVariant(t))
            e.type = t.kind == Type::Kind::Real ? types::real() : types::variant();
        else
            fail(e.row, e.col, QStringLiteral("Operator not applicable to this operand type"));
    }
    // Makes -5 a constant, so it can be a case label or an array bound. A variant result is left
    // for the run.
    if (a.isConst && !isVariant(*e.type))
        fold(e);
}

// Both operands are checked and folded first, so constants combine from the inside out: (2 + 3) *
// 4 becomes 5 * 4 and then 20.
void Checker::binary(Expr &e)
{
    expr(*e.left);
    expr(*e.right);
    const Type &l = *e.left->type;
    const Type &r = *e.right->type;
    const bool var = isVariant(l) || isVariant(r);
    auto bad = [&]() {
        fail(e.row, e.col, QStringLiteral("Operator not applicable to this operand type"));
    };
    auto numericOrVariant = [&](const Type &t) { return t.isNumeric() || isVariant(t); };
    switch (e.op) {
    case Tok::Plus:
        // With a variant on either side, adding or joining is decided by its content at run time,
        // so the result stays a variant.
        if (var) {
            if (l.kind == Type::Kind::Array || r.kind == Type::Kind::Array
                || l.kind == Type::Kind::Void || r.kind == Type::Kind::Void)
                bad();
            e.type = types::variant();
        } else if (isStringLike(l) && isStringLike(r)) {
            // Two Char operands also give a String, since the result has two characters.
            e.type = types::string();
        } else if (l.kind == Type::Kind::Integer && r.kind == Type::Kind::Integer) {
            e.type = integerResult(l, r);
        } else if (l.isNumeric() && r.isNumeric()) {
            e.type = types::real();
        } else {
            bad();
        }
        break;
    case Tok::Minus:
    case Tok::Star:
        if (!numericOrVariant(l) || !numericOrVariant(r))
            bad();
        if (var)
            e.type = types::variant();
        else if (l.kind == Type::Kind::Integer && r.kind == Type::Kind::Integer)
            e.type = integerResult(l, r);
        else
            e.type = types::real();
        break;
    case Tok::Slash:
        if (!numericOrVariant(l) || !numericOrVariant(r))
            bad();
        // Division with a slash gives Real even for two integers, so 6 / 2 cannot be assigned to
        // an Integer variable, whereas 6 div 2 can.
        e.type = var ? types::variant() : types::real();
        break;
    case Tok::Div:
    case Tok::Mod:
    case Tok::Shl:
    case Tok::Shr: {
        auto intOrVar = [&](const Type &t) { return t.kind == Type::Kind::Integer || isVariant(t); };
        if (!intOrVar(l) || !intOrVar(r))
            bad();
        // These operators yield integers whatever the variant holds, so the type can be fixed at
        // Int64 here.
        if (var)
            e.type = types::int64();
        else
            e.type = integerResult(l, r);
        break;
    }
    case Tok::And:
    case Tok::Or:
    case Tok::Xor:
        // Boolean is tried first, so two variants give Boolean. A variant with an integer gives
        // Int64, and a Boolean with an integer is an error.
        if ((l.kind == Type::Kind::Boolean || isVariant(l))
            && (r.kind == Type::Kind::Boolean || isVariant(r))
            && !(l.kind == Type::Kind::Integer || r.kind == Type::Kind::Integer))
            e.type = types::boolean();
        else if ((l.kind == Type::Kind::Integer || isVariant(l))
                 && (r.kind == Type::Kind::Integer || isVariant(r)))
            e.type = var ? types::int64() : integerResult(l, r);
        else
            bad();
        break;
    case Tok::Eq:
    case Tok::Ne:
    case Tok::Lt:
    case Tok::Gt:
    case Tok::Le:
    case Tok::Ge: {
        // Without a variant, numbers compare with numbers, text with text and Booleans with
        // Booleans. A variant compares with any operand but arrays, constructors and calls that
        // return no value.
        const bool ok = var ? (l.kind != Type::Kind::Array && r.kind != Type::Kind::Array
                               && l.kind != Type::Kind::Void && r.kind != Type::Kind::Void
                               && l.kind != Type::Kind::OpenArray && r.kind != Type::Kind::OpenArray)
                            : ((l.isNumeric() && r.isNumeric())
                               || (isStringLike(l) && isStringLike(r))
                               || (l.kind == Type::Kind::Boolean && r.kind == Type::Kind::Boolean));
        if (!ok)
            fail(e.row, e.col, incompatible(l, r));
        e.type = types::boolean();
        break;
    }
    default: bad();
    }
    // A failed fold leaves a typed expression that is evaluated at run time instead.
    if (e.left->isConst && e.right->isConst && !isVariant(*e.type))
        fold(e);
}

} // namespace ps
