#pragma once

#include "platform/pascalscript/lexer.h"
#include "platform/pascalscript/types.h"
#include "platform/pascalscript/value.h"

#include <memory>
#include <vector>

namespace ps {

struct Symbol;
struct Expr;
struct Stmt;
struct RoutineDecl;
using ExprP = std::unique_ptr<Expr>;
using StmtP = std::unique_ptr<Stmt>;

// A type as written: a name, or `array of T`, or `array[low..high] of T`.
struct TypeSpec
{
    int row = 0, col = 0;
    QString name; // lower case; empty for arrays
    bool isArray = false;
    std::shared_ptr<Expr> low, high; // static arrays
    std::shared_ptr<TypeSpec> elem;
};

struct Expr
{
    enum class K { Int, Real, Str, Bool, Nil, Null, Name, Call, Index, Unary, Binary, SetCtor,
                   Member };
    K k;
    int row = 0, col = 0;
    qint64 ival = 0;
    double rval = 0;
    QString sval;  // literal text, or the name as written
    QString lower; // names in lower case
    Tok op = Tok::End;
    ExprP left, right;         // operands; Index and Call: left is the callee or the base
    std::vector<ExprP> args;   // call arguments, indexes, set elements
    bool parens = false;       // a call written with parentheses

    // Filled in by the checker.
    TypeRef type;
    Symbol *sym = nullptr;
    bool isConst = false;
    Value constValue;

    Expr(K kind, int r, int c) : k(kind), row(r), col(c) {}
};

// One `on [E:] Exception do statement` of an except part.
struct OnHandler
{
    int row = 0, col = 0;
    QString var, varLower; // empty: no name given
    QString cls, clsLower;
    StmtP body;
};

struct CaseBranch
{
    std::vector<std::pair<ExprP, ExprP>> labels; // value, or low and high of a range
    StmtP body;
};

struct Stmt
{
    enum class K { Empty, Assign, Call, If, Case, For, While, Repeat, Block, TryExcept,
                   TryFinally, Raise, Break, Continue, Exit };
    K k;
    int row = 0, col = 0;
    ExprP target, value, cond, from, to;
    bool downto = false;
    StmtP thenS, elseS, body;
    std::vector<StmtP> list, handler; // block/repeat/try body; except/finally part, case else
    std::vector<CaseBranch> branches;
    std::vector<OnHandler> ons; // try/except: the `on` handlers, then `handler` as their else
    bool hasElse = false;
    TypeRef caseType; // set by the checker: the type that a case compares in
    int excSlot = -1;        // set by the checker: the slots of the handled exception's
    bool excGlobal = true;   // message and class name, for `on E: Exception do`

    Stmt(K kind, int r, int c) : k(kind), row(r), col(c) {}
};

struct VarDecl
{
    int row = 0, col = 0;
    QString name, lower;
    TypeSpec type;
    ExprP init;
};

struct ConstDecl
{
    int row = 0, col = 0;
    QString name, lower;
    bool typed = false;
    TypeSpec type;
    ExprP value;
};

struct Param
{
    enum class Mode { Value, Var, Const };
    int row = 0, col = 0;
    QString name, lower;
    Mode mode = Mode::Value;
    TypeSpec type;
};

// One declaration section of the program or of a routine, in the order of the source.
struct Decl
{
    enum class K { Var, Const, Routine } k;
    std::vector<VarDecl> vars;
    std::vector<ConstDecl> consts;
    std::unique_ptr<RoutineDecl> routine;
};

struct RoutineDecl
{
    int row = 0, col = 0;
    QString name, lower;
    bool isFunction = false;
    std::vector<Param> params;
    TypeSpec result;
    std::vector<Decl> decls; // local variables, constants and nested routines
    StmtP body;

    // Filled in by the checker.
    Symbol *sym = nullptr;
    std::vector<TypeRef> paramTypes;
    TypeRef resultType;
    std::vector<TypeRef> localTypes; // value parameters, Result, locals: one per slot
    int refCount = 0;                // var parameters
    int resultSlot = -1;
    int level = 1;                   // 1 for a routine of the program, 2 for one inside it...
};

struct ProgramAst
{
    std::vector<Decl> decls;
    StmtP main;
};

// A compile error; parser and checker stop at the first one.
struct CompileError
{
    int row = 0, col = 0;
    QString text;
};

} // namespace ps
