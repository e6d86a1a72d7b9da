/*
 * Turns source text into a syntax tree by recursive descent, with the current token held in m_tok.
 * Parsing methods start with m_tok on the first token of their construct and leave it on the first
 * token after it; varSection and constSection start just past their keyword. Control runs from
 * parseProgram or parseHeading through declarations and statements down to expression,
 * simpleExpression, term, factor and designator, whose call order sets operator precedence. Two
 * guards share m_depth to limit nesting. A fault is thrown as CompileError and nothing here
 * resumes after it. Names and types are recorded but not resolved.
 */
#include "platform/pascalscript/parser.h"

namespace ps {

namespace {
// Level 200 is accepted and level 201 throws. Statement, expression and factor count one each, so
// a pair of parentheses costs two: x := 1 in the main block reaches 3, with 98 pairs around the 1
// it reaches 199, and with 99 it would need 201 and fails.
constexpr int maxNesting = 200;

// Holds one level of nesting for as long as a parsing method runs. The level is given back by
// scope, so the many early returns in statement and factor need no code for it.
struct DepthGuard
{
    int &depth;
    DepthGuard(int &d, const Token &at) : depth(d)
    {
        if (++depth > maxNesting)
            throw CompileError{at.row, at.col,
                               QStringLiteral("Statement or expression nested too deeply")};
    }
    ~DepthGuard() { --depth; }
};

// The operators of one chain (a + b + c), each a level deeper in the tree.
struct ChainGuard
{
    int &depth;
    int count = 0;
    explicit ChainGuard(int &d) : depth(d) {}
    void add(const Token &at)
    {
        // Counted before the check, so that when this throws the destructor still takes off
        // exactly what was added.
        ++count;
        if (++depth > maxNesting)
            throw CompileError{at.row, at.col,
                               QStringLiteral("Statement or expression nested too deeply")};
    }
    // The levels of a chain are given back together when it ends. Until then they stay counted, so
    // a right-hand operand is parsed with those of the operators before it.
    ~ChainGuard() { depth -= count; }
};
} // namespace

// Loads the first token, which the parsing methods expect to find in m_tok. Construction can
// therefore already throw, if the text starts with something the lexer rejects.
Parser::Parser(const QString &source) : m_lexer(source) { advance(); }

// A lexer error is raised as soon as its token becomes current, so the grammar methods need no
// case for Tok::Error. The token is stored first because error() takes the position from m_tok.
void Parser::advance()
{
    m_tok = m_lexer.next();
    if (m_tok.kind == Tok::Error)
        error(m_tok.text);
}

// Consumes the token only on a match; otherwise nothing moves and another alternative can be
// tried. After a match m_tok is already the next token, so positions must be saved beforehand.
bool Parser::accept(Tok t)
{
    if (m_tok.kind != t)
        return false;
    advance();
    return true;
}

void Parser::expect(Tok t, const char *what)
{
    if (!accept(t))
        errorExpected(what);
}

void Parser::errorExpected(const char *what)
{
    // Both arguments go into one arg() call, so a % in the described token is not mistaken for a
    // place marker.
    error(QStringLiteral("%1 expected but %2 found")
              .arg(QLatin1String(what), Lexer::describe(m_tok)));
}

// Reports at the current token, so it has to be called before moving past the one at fault.
void Parser::error(const QString &text) { throw CompileError{m_tok.row, m_tok.col, text}; }

QString Parser::identifier(QString *lower)
{
    if (m_tok.kind != Tok::Ident)
        errorExpected("Identifier");
    // Copied because advance() overwrites m_tok. Keywords have kinds of their own, so they fail
    // the test above and cannot serve as names.
    const QString name = m_tok.text;
    if (lower)
        *lower = m_tok.lower;
    advance();
    return name;
}

// The program heading is optional and its name is dropped. Sections and routines may come in any
// order and number, and decls keeps them in source order.
ProgramAst Parser::parseProgram()
{
    ProgramAst prog;
    if (accept(Tok::Program)) {
        identifier();
        expect(Tok::Semi, "';'");
    }
    for (;;) {
        if (accept(Tok::Var)) {
            Decl d{Decl::K::Var, {}, {}, {}};
            varSection(d.vars);
            prog.decls.push_back(std::move(d));
        } else if (accept(Tok::Const)) {
            Decl d{Decl::K::Const, {}, {}, {}};
            constSection(d.consts);
            prog.decls.push_back(std::move(d));
        } else if (m_tok.kind == Tok::Procedure || m_tok.kind == Tok::Function) {
            // The keyword is only looked at here, not consumed, since routine() reads it to tell a
            // function from a procedure.
            Decl d{Decl::K::Routine, {}, {}, routine(true)};
            prog.decls.push_back(std::move(d));
        } else {
            break;
        }
    }
    if (m_tok.kind != Tok::Begin)
        errorExpected("'begin'");
    // Calls block() directly rather than statement(), so the outermost begin..end takes no nesting
    // level.
    prog.main = block();
    // Consuming the dot reads one more token, so a lexer error right after it is still reported.
    // Otherwise text after the dot is ignored.
    expect(Tok::Dot, "'.'");
    return prog;
}

std::unique_ptr<RoutineDecl> Parser::parseHeading()
{
    auto r = routine(false);
    // The heading must be the whole text; anything left after the optional semicolon is an error.
    if (m_tok.kind != Tok::End)
        errorExpected("End of declaration");
    return r;
}

// Reads groups such as "a, b: Integer;" until no identifier follows. At least one group is
// required, so a bare "var" fails.
void Parser::varSection(std::vector<VarDecl> &out)
{
    do {
        // Names are gathered first because their type comes only after the colon; it is then
        // copied to each of them.
        std::vector<VarDecl> group;
        do {
            VarDecl v;
            v.row = m_tok.row;
            v.col = m_tok.col;
            v.name = identifier(&v.lower);
            group.push_back(std::move(v));
        } while (accept(Tok::Comma));
        expect(Tok::Colon, "':'");
        TypeSpec t = typeSpec();
        ExprP init;
        if (accept(Tok::Eq)) {
            // "a, b: Integer = 1" is refused here. The error points at the first token of the
            // initial value, as the '=' is already consumed.
            if (group.size() > 1)
                error(QStringLiteral("Only one variable can be initialized"));
            init = expression();
        }
        expect(Tok::Semi, "';'");
        for (auto &v : group) {
            v.type = t;
            out.push_back(std::move(v));
        }
        // The group has exactly one name when there is an initial value, so the last entry of out
        // is that variable.
        if (init)
            out.back().init = std::move(init);
    } while (m_tok.kind == Tok::Ident);
}

void Parser::constSection(std::vector<ConstDecl> &out)
{
    do {
        ConstDecl c;
        c.row = m_tok.row;
        c.col = m_tok.col;
        c.name = identifier(&c.lower);
        // Both "A = 5" and "A: Byte = 5" are read; typed tells them apart. The value stays an
        // unevaluated expression.
        if (accept(Tok::Colon)) {
            c.typed = true;
            c.type = typeSpec();
        }
        expect(Tok::Eq, "'='");
        c.value = expression();
        expect(Tok::Semi, "';'");
        out.push_back(std::move(c));
    } while (m_tok.kind == Tok::Ident);
}

// Without brackets, as in "array of Byte", low and high stay unset. One pair of brackets holds a
// single range, so more dimensions are written as "array[0..1] of array[0..2] of Byte", which
// nests through elem.
TypeSpec Parser::typeSpec()
{
    TypeSpec t;
    t.row = m_tok.row;
    t.col = m_tok.col;
    if (accept(Tok::Array)) {
        t.isArray = true;
        if (accept(Tok::LBracket)) {
            // No expression level takes '..' as an operator, so the lower bound ends there by
            // itself.
            t.low = expression();
            expect(Tok::DotDot, "'..'");
            t.high = expression();
            expect(Tok::RBracket, "']'");
        }
        expect(Tok::Of, "'of'");
        t.elem = std::make_shared<TypeSpec>(typeSpec());
        return t;
    }
    if (m_tok.kind != Tok::Ident)
        errorExpected("Type identifier");
    t.name = m_tok.lower;
    advance();
    return t;
}

// Reads a routine with its body, or the heading alone when bodyFollows is false. Nested routines
// come back here through the declaration loop.
std::unique_ptr<RoutineDecl> Parser::routine(bool bodyFollows)
{
    auto r = std::make_unique<RoutineDecl>();
    r->row = m_tok.row;
    r->col = m_tok.col;
    if (accept(Tok::Function))
        r->isFunction = true;
    else if (!accept(Tok::Procedure))
        errorExpected("'procedure' or 'function'");
    r->name = identifier(&r->lower);
    if (accept(Tok::LParen)) {
        // Empty parentheses are allowed and give no parameters, just as leaving them out does.
        if (m_tok.kind != Tok::RParen) {
            do {
                // The mode holds for one group only: in "const a, b: String; c: Integer", a and b
                // are Const and c is back to Value.
                Param::Mode mode = Param::Mode::Value;
                if (accept(Tok::Var))
                    mode = Param::Mode::Var;
                else if (accept(Tok::Const))
                    mode = Param::Mode::Const;
                // Marks where the group starts, so its type goes to its own names alone. For "a,
                // b: String; c: Integer" first is 0, then 2.
                const size_t first = r->params.size();
                do {
                    Param p;
                    p.row = m_tok.row;
                    p.col = m_tok.col;
                    p.mode = mode;
                    p.name = identifier(&p.lower);
                    r->params.push_back(std::move(p));
                } while (accept(Tok::Comma));
                expect(Tok::Colon, "':'");
                const TypeSpec t = typeSpec();
                for (size_t i = first; i < r->params.size(); ++i)
                    r->params[i].type = t;
            } while (accept(Tok::Semi));
        }
        expect(Tok::RParen, "')'");
    }
    if (r->isFunction) {
        expect(Tok::Colon, "':'");
        r->result = typeSpec();
    }
    if (!bodyFollows) {
        // The closing semicolon may be left out in a heading that stands alone; with a body it is
        // required.
        accept(Tok::Semi);
        return r;
    }
    expect(Tok::Semi, "';'");
    for (;;) {
        if (accept(Tok::Var)) {
            Decl d{Decl::K::Var, {}, {}, {}};
            varSection(d.vars);
            r->decls.push_back(std::move(d));
        } else if (accept(Tok::Const)) {
            Decl d{Decl::K::Const, {}, {}, {}};
            constSection(d.consts);
            r->decls.push_back(std::move(d));
        } else if (m_tok.kind == Tok::Procedure || m_tok.kind == Tok::Function) {
            // Routines nest without passing through statement(), so their level has to be counted
            // here.
            DepthGuard guard(m_depth, m_tok);
            Decl d{Decl::K::Routine, {}, {}, routine(true)};
            r->decls.push_back(std::move(d));
        } else {
            break;
        }
    }
    if (m_tok.kind != Tok::Begin)
        errorExpected("'begin'");
    r->body = block();
    expect(Tok::Semi, "';'");
    return r;
}

// ---- statements

std::vector<StmtP> Parser::statementList(std::initializer_list<Tok> enders)
{
    // Reads statements up to one of the enders and leaves that token current, so the caller can
    // consume it and see which one it was.
    std::vector<StmtP> list;
    for (;;) {
        // Checked before each statement so that text running out is reported as the missing
        // closing word, chosen by the first ender, and not as a missing statement.
        if (m_tok.kind == Tok::End) {
            const Tok first = *enders.begin();
            errorExpected(first == Tok::EndKw ? "'end'" : first == Tok::Until ? "'until'"
                                                                             : "'except' or 'finally'");
        }
        // After a final semicolon, statement() meets the ender and returns an empty statement, so
        // "begin a; end" gives two entries.
        list.push_back(statement());
        if (accept(Tok::Semi))
            continue;
        for (Tok e : enders)
            if (m_tok.kind == e)
                return list;
        errorExpected("';'");
    }
}

StmtP Parser::statement()
{
    DepthGuard guard(m_depth, m_tok);
    switch (m_tok.kind) {
    case Tok::Begin: return block();
    case Tok::If: return ifStatement();
    case Tok::Case: return caseStatement();
    case Tok::For: return forStatement();
    case Tok::While: return whileStatement();
    case Tok::Repeat: return repeatStatement();
    case Tok::Try: return tryStatement();
    case Tok::Raise: return raiseStatement();
    // An empty statement consumes nothing. The caller decides whether the token may stand there: a
    // stray "until" inside begin..end ends in "';' expected".
    case Tok::Semi:
    case Tok::EndKw:
    case Tok::Until:
    case Tok::Except:
    case Tok::Finally:
    case Tok::Else: return std::make_unique<Stmt>(Stmt::K::Empty, m_tok.row, m_tok.col);
    default: return simpleStatement();
    }
}

StmtP Parser::block()
{
    auto s = std::make_unique<Stmt>(Stmt::K::Block, m_tok.row, m_tok.col);
    expect(Tok::Begin, "'begin'");
    s->list = statementList({Tok::EndKw});
    expect(Tok::EndKw, "'end'");
    return s;
}

StmtP Parser::ifStatement()
{
    auto s = std::make_unique<Stmt>(Stmt::K::If, m_tok.row, m_tok.col);
    advance();
    s->cond = expression();
    expect(Tok::Then, "'then'");
    s->thenS = statement();
    // An else goes to the nearest open if, since the inner statement() sees it first. A semicolon
    // before it closes the if, so inside a case such an else belongs to the case.
    if (accept(Tok::Else))
        s->elseS = statement();
    return s;
}

StmtP Parser::caseStatement()
{
    auto s = std::make_unique<Stmt>(Stmt::K::Case, m_tok.row, m_tok.col);
    advance();
    s->cond = expression();
    expect(Tok::Of, "'of'");
    while (m_tok.kind != Tok::Else && m_tok.kind != Tok::EndKw) {
        CaseBranch b;
        do {
            ExprP lo = expression();
            // Stays unset for a single label: "1, 3..5:" gives the pairs (1, unset) and (3, 5).
            ExprP hi;
            if (accept(Tok::DotDot))
                hi = expression();
            b.labels.emplace_back(std::move(lo), std::move(hi));
        } while (accept(Tok::Comma));
        expect(Tok::Colon, "':'");
        b.body = statement();
        s->branches.push_back(std::move(b));
        // The last branch may omit its semicolon; what follows must then be else or end.
        if (!accept(Tok::Semi))
            break;
    }
    if (accept(Tok::Else)) {
        s->hasElse = true;
        // The else part is a statement list that runs to the end of the case itself, with no begin
        // of its own.
        s->handler = statementList({Tok::EndKw});
    }
    expect(Tok::EndKw, "'end'");
    return s;
}

StmtP Parser::forStatement()
{
    auto s = std::make_unique<Stmt>(Stmt::K::For, m_tok.row, m_tok.col);
    advance();
    // The loop variable is a plain name; indexed or member forms fail at the ':=' check.
    auto v = std::make_unique<Expr>(Expr::K::Name, m_tok.row, m_tok.col);
    v->sval = identifier(&v->lower);
    s->target = std::move(v);
    expect(Tok::Assign, "':='");
    s->from = expression();
    if (accept(Tok::Downto))
        s->downto = true;
    else
        expect(Tok::To, "'to' or 'downto'");
    s->to = expression();
    expect(Tok::Do, "'do'");
    s->body = statement();
    return s;
}

StmtP Parser::whileStatement()
{
    auto s = std::make_unique<Stmt>(Stmt::K::While, m_tok.row, m_tok.col);
    advance();
    s->cond = expression();
    expect(Tok::Do, "'do'");
    s->body = statement();
    return s;
}

StmtP Parser::repeatStatement()
{
    auto s = std::make_unique<Stmt>(Stmt::K::Repeat, m_tok.row, m_tok.col);
    advance();
    s->list = statementList({Tok::Until});
    expect(Tok::Until, "'until'");
    s->cond = expression();
    return s;
}

StmtP Parser::tryStatement()
{
    // The kind is provisional: which form it is shows only after the first list, when except or
    // finally is reached.
    auto s = std::make_unique<Stmt>(Stmt::K::TryExcept, m_tok.row, m_tok.col);
    advance();
    s->list = statementList({Tok::Except, Tok::Finally});
    if (accept(Tok::Finally))
        s->k = Stmt::K::TryFinally;
    else
        expect(Tok::Except, "'except' or 'finally'");
    // `on` is no reserved word: it opens a handler only when a name follows it.
    if (s->k == Stmt::K::TryExcept && m_tok.kind == Tok::Ident
        && m_tok.lower == QLatin1String("on") && peek().kind == Tok::Ident) {
        // Once the first handler is recognised, only further handlers, an else part or end may
        // follow; an ordinary statement after them is an error.
        while (m_tok.kind == Tok::Ident && m_tok.lower == QLatin1String("on")) {
            OnHandler h;
            h.row = m_tok.row;
            h.col = m_tok.col;
            advance();
            // In "on E: EAbort do" the first name is the variable, in "on EAbort do" it is the
            // class. The colon decides, so the name and its place are kept until then. With a
            // variable the handler's position moves from "on" to that name.
            const int row = m_tok.row, col = m_tok.col;
            QString lower;
            const QString first = identifier(&lower);
            if (accept(Tok::Colon)) {
                h.var = first;
                h.varLower = lower;
                h.row = row;
                h.col = col;
                h.cls = identifier(&h.clsLower);
            } else {
                h.cls = first;
                h.clsLower = lower;
            }
            expect(Tok::Do, "'do'");
            h.body = statement();
            s->ons.push_back(std::move(h));
            if (!accept(Tok::Semi))
                break;
        }
        if (accept(Tok::Else)) {
            s->hasElse = true;
            s->handler = statementList({Tok::EndKw});
        }
        expect(Tok::EndKw, "'end'");
        return s;
    }
    // Serves both the finally part and an except part without handlers; k tells them apart.
    s->handler = statementList({Tok::EndKw});
    expect(Tok::EndKw, "'end'");
    return s;
}

Token Parser::peek() const
{
    // Works on a copy, so m_lexer and m_tok do not move. The copy is cheap, as QString shares its
    // text. An error token is returned without throwing and is raised once advance() reaches it.
    Lexer ahead = m_lexer;
    return ahead.next();
}

StmtP Parser::raiseStatement()
{
    auto s = std::make_unique<Stmt>(Stmt::K::Raise, m_tok.row, m_tok.col);
    advance();
    // A bare raise leaves value unset. These are the same tokens that statement() takes as an
    // empty statement.
    if (m_tok.kind != Tok::Semi && m_tok.kind != Tok::EndKw && m_tok.kind != Tok::Else
        && m_tok.kind != Tok::Until && m_tok.kind != Tok::Except && m_tok.kind != Tok::Finally)
        s->value = expression();
    return s;
}

StmtP Parser::simpleStatement()
{
    const int row = m_tok.row, col = m_tok.col;
    if (m_tok.kind != Tok::Ident)
        errorExpected("Statement");
    ExprP d = designator();
    // Any designator is taken as the target; whether it can be assigned to is not decided here.
    if (accept(Tok::Assign)) {
        auto s = std::make_unique<Stmt>(Stmt::K::Assign, row, col);
        s->target = std::move(d);
        s->value = expression();
        return s;
    }
    // These words are not reserved. They count only as a bare name forming the whole statement, so
    // "exit(1)" becomes a call and "break := 1" an assignment.
    if (d->k == Expr::K::Name && !d->parens) {
        if (d->lower == QLatin1String("break"))
            return std::make_unique<Stmt>(Stmt::K::Break, row, col);
        if (d->lower == QLatin1String("continue"))
            return std::make_unique<Stmt>(Stmt::K::Continue, row, col);
        if (d->lower == QLatin1String("exit"))
            return std::make_unique<Stmt>(Stmt::K::Exit, row, col);
    }
    // A designator with no ':=' becomes a call statement even without parentheses, so "Foo" and
    // "a.Foo" are accepted.
    auto s = std::make_unique<Stmt>(Stmt::K::Call, row, col);
    s->value = std::move(d);
    return s;
}

// ---- expressions

ExprP Parser::expression()
{
    DepthGuard guard(m_depth, m_tok);
    ExprP left = simpleExpression();
    // Each operator of a chain deepens the tree by one: it counts as a level of nesting.
    ChainGuard chain(m_depth);
    for (;;) {
        // Comparisons bind loosest and group to the left. As "and" belongs to term(), "a = 1 and b
        // = 2" is read as (a = (1 and b)) = 2, so scripts need parentheses around each comparison.
        const Tok op = m_tok.kind;
        if (op != Tok::Eq && op != Tok::Ne && op != Tok::Lt && op != Tok::Gt && op != Tok::Le
            && op != Tok::Ge)
            return left;
        chain.add(m_tok);
        // Takes the operator's position, not that of the left operand, and must do so before
        // advance().
        auto e = std::make_unique<Expr>(Expr::K::Binary, m_tok.row, m_tok.col);
        advance();
        e->op = op;
        e->left = std::move(left);
        e->right = simpleExpression();
        left = std::move(e);
    }
}

ExprP Parser::simpleExpression()
{
    ExprP left = term();
    // Each operator of a chain deepens the tree by one: it counts as a level of nesting.
    ChainGuard chain(m_depth);
    for (;;) {
        const Tok op = m_tok.kind;
        if (op != Tok::Plus && op != Tok::Minus && op != Tok::Or && op != Tok::Xor)
            return left;
        chain.add(m_tok);
        auto e = std::make_unique<Expr>(Expr::K::Binary, m_tok.row, m_tok.col);
        advance();
        e->op = op;
        // The tree so far becomes the left operand, which makes the chain group to the left: 10 -
        // 3 - 2 is (10 - 3) - 2 = 5.
        e->left = std::move(left);
        e->right = term();
        left = std::move(e);
    }
}

ExprP Parser::term()
{
    ExprP left = factor();
    // Each operator of a chain deepens the tree by one: it counts as a level of nesting.
    ChainGuard chain(m_depth);
    for (;;) {
        const Tok op = m_tok.kind;
        // Shifts bind like multiplication, so 1 + 2 shl 3 is 1 + (2 shl 3) = 17.
        if (op != Tok::Star && op != Tok::Slash && op != Tok::Div && op != Tok::Mod
            && op != Tok::And && op != Tok::Shl && op != Tok::Shr)
            return left;
        chain.add(m_tok);
        auto e = std::make_unique<Expr>(Expr::K::Binary, m_tok.row, m_tok.col);
        advance();
        e->op = op;
        e->left = std::move(left);
        e->right = factor();
        left = std::move(e);
    }
}

ExprP Parser::factor()
{
    // Also counts runs of unary operators, which call factor() again without passing through
    // expression().
    DepthGuard guard(m_depth, m_tok);
    const int row = m_tok.row, col = m_tok.col;
    switch (m_tok.kind) {
    case Tok::IntLit: {
        auto e = std::make_unique<Expr>(Expr::K::Int, row, col);
        e->ival = m_tok.intValue;
        advance();
        return e;
    }
    case Tok::RealLit: {
        auto e = std::make_unique<Expr>(Expr::K::Real, row, col);
        e->rval = m_tok.realValue;
        advance();
        return e;
    }
    case Tok::StrLit: {
        auto e = std::make_unique<Expr>(Expr::K::Str, row, col);
        e->sval = m_tok.strValue;
        advance();
        return e;
    }
    case Tok::Nil: {
        advance();
        return std::make_unique<Expr>(Expr::K::Nil, row, col);
    }
    case Tok::LParen: {
        advance();
        // Parentheses leave no node of their own; the grouping shows only in the tree's shape.
        // Index, call and member suffixes are not read after them, only after a name.
        ExprP e = expression();
        expect(Tok::RParen, "')'");
        return e;
    }
    case Tok::LBracket: {
        auto e = std::make_unique<Expr>(Expr::K::SetCtor, row, col);
        advance();
        // "[]" is allowed. Elements are single expressions, so a range such as [1..3] fails at the
        // '..'.
        if (m_tok.kind != Tok::RBracket) {
            do {
                e->args.push_back(expression());
            } while (accept(Tok::Comma));
        }
        expect(Tok::RBracket, "']'");
        return e;
    }
    case Tok::Not:
    case Tok::Minus:
    case Tok::Plus: {
        auto e = std::make_unique<Expr>(Expr::K::Unary, row, col);
        e->op = m_tok.kind;
        advance();
        // The operand is a factor, so a sign or "not" binds tighter than any binary operator: "not
        // a = b" is (not a) = b.
        e->left = factor();
        return e;
    }
    case Tok::Ident: return designator();
    default: errorExpected("Expression");
    }
}

// Starts with a name and wraps it once per suffix, the earlier part becoming the left child:
// a.b[1](2) is a call of an index of a member of a.
ExprP Parser::designator()
{
    auto e = std::make_unique<Expr>(Expr::K::Name, m_tok.row, m_tok.col);
    e->sval = identifier(&e->lower);
    for (;;) {
        if (m_tok.kind == Tok::LBracket) {
            auto ix = std::make_unique<Expr>(Expr::K::Index, m_tok.row, m_tok.col);
            advance();
            do {
                // "a[1, 2]" is one index node with two arguments, while "a[1][2]" is two nested
                // nodes. At least one index is required, unlike the arguments of a call.
                ix->args.push_back(expression());
            } while (accept(Tok::Comma));
            expect(Tok::RBracket, "']'");
            ix->left = std::move(e);
            e = std::move(ix);
        } else if (m_tok.kind == Tok::LParen) {
            auto call = std::make_unique<Expr>(Expr::K::Call, m_tok.row, m_tok.col);
            call->parens = true;
            advance();
            if (m_tok.kind != Tok::RParen) {
                do {
                    call->args.push_back(expression());
                } while (accept(Tok::Comma));
            }
            expect(Tok::RParen, "')'");
            call->left = std::move(e);
            e = std::move(call);
        } else if (m_tok.kind == Tok::Dot) {
            auto m = std::make_unique<Expr>(Expr::K::Member, m_tok.row, m_tok.col);
            advance();
            m->sval = identifier(&m->lower);
            m->left = std::move(e);
            e = std::move(m);
        } else {
            return e;
        }
    }
}

} // namespace ps
