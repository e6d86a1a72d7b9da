#pragma once

#include "platform/pascalscript/ast.h"

#include <QHash>

#include <functional>
#include <memory>
#include <vector>

namespace ps {

struct Builtin;

// What a name stands for, once resolved.
struct Symbol
{
    // ExceptionVar: the E of `on E: Exception do`, two string slots (message, class name).
    enum class K { Var, Const, Routine, Native, Builtin, Exception, ExceptionVar };
    K k = K::Var;
    QString name;
    TypeRef type;
    bool global = true;
    int level = 0;      // Var: 0 for globals, else the level of the routine that owns it
    int slot = -1;      // Var: value slot (or ref slot when byRef)
    bool byRef = false; // var parameter
    bool readOnly = false;
    Value constValue;
    RoutineDecl *routine = nullptr; // Routine and Native: the declaration
    int nativeIndex = -1;
    const Builtin *builtin = nullptr;
};

// A registered native routine as the checker sees it.
struct NativeSignature
{
    RoutineDecl *decl = nullptr;
};

struct RegisteredVariable
{
    QString name;
    TypeRef type;
};

// Resolves names, gives every expression its type and checks the rules of the language:
// argument counts and types, assignable targets, loops for Break and Continue.
class Checker
{
public:
    using Folder = std::function<Value(Expr &)>;

    Checker(ProgramAst &program, const std::vector<NativeSignature> &natives,
            const std::vector<RegisteredVariable> &variables, Folder folder);
    // Throws CompileError at the first fault.
    void run();

    // Types of the global slots: registered variables first, then the program's own.
    std::vector<TypeRef> globalTypes;
    int registeredCount = 0;
    // Initial values of program variables, run at the start of each execution.
    std::vector<std::pair<int, Expr *>> globalInits;
    std::vector<std::unique_ptr<Symbol>> symbols;

    static TypeRef resolveType(const TypeSpec &spec, const Folder &folder);

private:
    struct Scope
    {
        QHash<QString, Symbol *> names;
    };

    Symbol *newSymbol(Symbol::K k, const QString &name);
    void declare(Scope &scope, Symbol *sym, int row, int col);
    Symbol *lookup(const QString &lower);
    [[noreturn]] void fail(int row, int col, const QString &text) const;

    void declareVars(std::vector<VarDecl> &vars, bool global);
    void declareConsts(std::vector<ConstDecl> &consts, bool global);
    void routine(RoutineDecl &r);

    void statement(Stmt &s);
    void statements(std::vector<StmtP> &list);
    void assignment(Stmt &s);
    void callStatement(Stmt &s);
    void caseStatement(Stmt &s);
    void forStatement(Stmt &s);
    void condition(Expr &e);

    void expr(Expr &e);
    void name(Expr &e);
    void call(Expr &e);
    void builtinCall(Expr &e, const Builtin &b);
    void lowHigh(Expr &e, bool high);
    void member(Expr &e);
    void tryExcept(Stmt &s);
    void index(Expr &e);
    void unary(Expr &e);
    void binary(Expr &e);
    void argument(Expr &arg, const TypeRef &paramType, Param::Mode mode);
    void fold(Expr &e);

public:
    static bool assignable(const TypeRef &to, const Expr &from);
    bool isLvalue(const Expr &e) const;

private:
    void requireAssignable(const TypeRef &to, const Expr &from) const;
    Value constant(Expr &e, const char *what);

    ProgramAst &m_program;
    const std::vector<NativeSignature> &m_natives;
    const std::vector<RegisteredVariable> &m_variables;
    Folder m_folder;
    Scope m_globals;
    QHash<QString, Symbol *> m_builtins;
    Scope *m_locals = nullptr;     // the scope of the routine being checked
    std::vector<Scope *> m_scopes; // routines and handlers around the code, innermost last
    RoutineDecl *m_routine = nullptr;
    int m_loopDepth = 0;
    int m_exceptDepth = 0;
};

} // namespace ps
