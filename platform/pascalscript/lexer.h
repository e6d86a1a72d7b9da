#pragma once

#include <QString>

namespace ps {

enum class Tok {
    End, Ident, IntLit, RealLit, StrLit,
    // symbols
    Plus, Minus, Star, Slash, Eq, Ne, Lt, Gt, Le, Ge, Assign, LParen, RParen, LBracket,
    RBracket, Comma, Semi, Colon, Dot, DotDot,
    // keywords
    And, Array, Begin, Case, Const, Div, Do, Downto, Else, EndKw, Except, Finally, For,
    Function, If, Mod, Nil, Not, Of, Or, Procedure, Program, Raise, Repeat, Shl, Shr, Then,
    To, Try, Until, Var, While, Xor,
    Error
};

struct Token
{
    Tok kind = Tok::End;
    int row = 1;
    int col = 1;
    QString text;  // identifiers: as written; errors: the message
    QString lower; // identifiers and keywords: in lower case
    qint64 intValue = 0;
    double realValue = 0;
    QString strValue;
};

// Turns source text into tokens, one at a time; comments and blanks are skipped.
class Lexer
{
public:
    explicit Lexer(const QString &source);
    Token next();
    static QString describe(const Token &t);

private:
    QChar peek(int ahead = 0) const;
    void advance();
    bool skipBlanksAndComments(Token &error);
    Token number();
    Token stringLiteral();
    Token identifier();

    QString m_src;
    int m_pos = 0;
    int m_row = 1;
    int m_col = 1;
};

} // namespace ps
