#pragma once

#include "platform/pascalscript/ast.h"
#include "platform/pascalscript/lexer.h"

namespace ps {

// Reads a whole program into a tree; throws CompileError at the first fault.
class Parser
{
public:
    explicit Parser(const QString &source);
    ProgramAst parseProgram();
    // A routine heading alone, as given to register a native routine:
    // "function Name(a, b: String; const c: Integer): Variant;"
    std::unique_ptr<RoutineDecl> parseHeading();

private:
    void advance();
    Token peek() const; // the token after the current one
    bool accept(Tok t);
    void expect(Tok t, const char *what);
    [[noreturn]] void errorExpected(const char *what);
    [[noreturn]] void error(const QString &text);
    QString identifier(QString *lower = nullptr);

    void varSection(std::vector<VarDecl> &out);
    void constSection(std::vector<ConstDecl> &out);
    std::unique_ptr<RoutineDecl> routine(bool bodyFollows);
    TypeSpec typeSpec();

    StmtP statement();
    std::vector<StmtP> statementList(std::initializer_list<Tok> enders);
    StmtP block();
    StmtP ifStatement();
    StmtP caseStatement();
    StmtP forStatement();
    StmtP whileStatement();
    StmtP repeatStatement();
    StmtP tryStatement();
    StmtP raiseStatement();
    StmtP simpleStatement();

    ExprP expression();
    ExprP simpleExpression();
    ExprP term();
    ExprP factor();
    ExprP designator();

    Lexer m_lexer;
    Token m_tok;
    int m_depth = 0;
};

} // namespace ps
