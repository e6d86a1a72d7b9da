/*
 * Splits source text into tokens, one for each call of next. Blanks and comments are skipped
 * first, then the next character decides whether a name, number, string or symbol is read. Reading
 * goes forward through peek and advance, which share the position, row and column kept in the
 * lexer. Errors come back as Tok::Error tokens with a message instead of exceptions, and at the
 * end of the text next keeps returning Tok::End.
 */
#include "platform/pascalscript/lexer.h"

#include <QHash>

namespace ps {

namespace {

// The keys are in lower case and looked up with the lowered name, so keywords match in any case.
// EndKw is the word, while Tok::End marks the end of the text.
const QHash<QString, Tok> &keywords()
{
    static const QHash<QString, Tok> k = {
        {"and", Tok::And}, {"array", Tok::Array}, {"begin", Tok::Begin}, {"case", Tok::Case},
        {"const", Tok::Const}, {"div", Tok::Div}, {"do", Tok::Do}, {"downto", Tok::Downto},
        {"else", Tok::Else}, {"end", Tok::EndKw}, {"except", Tok::Except},
        {"finally", Tok::Finally}, {"for", Tok::For}, {"function", Tok::Function},
        {"if", Tok::If}, {"mod", Tok::Mod}, {"nil", Tok::Nil}, {"not", Tok::Not},
        {"of", Tok::Of}, {"or", Tok::Or}, {"procedure", Tok::Procedure},
        {"program", Tok::Program}, {"raise", Tok::Raise}, {"repeat", Tok::Repeat},
        {"shl", Tok::Shl}, {"shr", Tok::Shr}, {"then", Tok::Then}, {"to", Tok::To},
        {"try", Tok::Try}, {"until", Tok::Until}, {"var", Tok::Var}, {"while", Tok::While},
        {"xor", Tok::Xor},
    };
    return k;
}

// Names are limited to ASCII letters, digits and the underscore; other letters can appear in
// strings and comments but are illegal elsewhere.
bool isIdentStart(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
           || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || c == QLatin1Char('_');
}

bool isDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

bool isHexDigit(QChar c)
{
    return isDigit(c) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
           || (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

} // namespace

Lexer::Lexer(const QString &source) : m_src(source) {}

// Past the end it gives a null character, which the scanning loops take as their stop mark, so
// they need no length check of their own.
QChar Lexer::peek(int ahead) const
{
    const int p = m_pos + ahead;
    return p < m_src.size() ? m_src[p] : QChar();
}

void Lexer::advance()
{
    if (m_pos >= m_src.size())
        return;
    // Just the line feed starts a new row, so a CR LF pair counts once.
    if (m_src[m_pos] == QLatin1Char('\n')) {
        ++m_row;
        m_col = 1;
    } else {
        ++m_col;
    }
    ++m_pos;
}

// Returns false just for a comment without an end, with error filled in. Otherwise the position is
// at a token or at the end of the text.
bool Lexer::skipBlanksAndComments(Token &error)
{
    for (;;) {
        const QChar c = peek();
        if (c.isNull())
            return true;
        if (c <= QLatin1Char(' ')) {
            advance();
        } else if (c == QLatin1Char('/') && peek(1) == QLatin1Char('/')) {
            while (!peek().isNull() && peek() != QLatin1Char('\n'))
                advance();
        } else if (c == QLatin1Char('{') || (c == QLatin1Char('(') && peek(1) == QLatin1Char('*'))) {
            const bool brace = c == QLatin1Char('{');
            // Noted at the opening mark, so an unterminated comment is reported where it starts
            // and not at the end of the text.
            error.row = m_row;
            error.col = m_col;
            advance();
            // Steps over the star as well, so that (*) opens a comment instead of closing itself
            // with the same star.
            if (!brace)
                advance();
            for (;;) {
                if (peek().isNull()) {
                    error.kind = Tok::Error;
                    error.text = QStringLiteral("Unterminated comment");
                    return false;
                }
                // A comment ends just at the mark of its own style: in { *) } the first closing
                // mark is plain text. Comments of one style do not nest.
                if (brace && peek() == QLatin1Char('}')) {
                    advance();
                    break;
                }
                if (!brace && peek() == QLatin1Char('*') && peek(1) == QLatin1Char(')')) {
                    advance();
                    advance();
                    break;
                }
                advance();
            }
        } else {
            return true;
        }
    }
}

Token Lexer::next()
{
    Token t;
    if (!skipBlanksAndComments(t))
        return t;
    // Taken after the skipping, which may have left the position of a comment in the token.
    t.row = m_row;
    t.col = m_col;
    const QChar c = peek();
    if (c.isNull()) {
        t.kind = Tok::End;
        return t;
    }
    if (isIdentStart(c))
        return identifier();
    if (isDigit(c) || c == QLatin1Char('$'))
        return number();
    if (c == QLatin1Char('\'') || c == QLatin1Char('#'))
        return stringLiteral();
    // The first character is consumed here, so the checks below look at the second one. An illegal
    // character is consumed too, and the following call goes on behind it.
    advance();
    // Takes the longer symbol when the second character fits, so := is one token, while : before
    // something else stays a colon.
    auto two = [&](QChar second, Tok yes, Tok no) {
        if (peek() == second) {
            advance();
            return yes;
        }
        return no;
    };
    switch (c.unicode()) {
    case '+': t.kind = Tok::Plus; break;
    case '-': t.kind = Tok::Minus; break;
    case '*': t.kind = Tok::Star; break;
    case '/': t.kind = Tok::Slash; break;
    case '=': t.kind = Tok::Eq; break;
    case '<':
        if (peek() == QLatin1Char('>')) {
            advance();
            t.kind = Tok::Ne;
        } else {
            t.kind = two(QLatin1Char('='), Tok::Le, Tok::Lt);
        }
        break;
    case '>': t.kind = two(QLatin1Char('='), Tok::Ge, Tok::Gt); break;
    case ':': t.kind = two(QLatin1Char('='), Tok::Assign, Tok::Colon); break;
    case '(': t.kind = Tok::LParen; break;
    case ')': t.kind = Tok::RParen; break;
    case '[': t.kind = Tok::LBracket; break;
    case ']': t.kind = Tok::RBracket; break;
    case ',': t.kind = Tok::Comma; break;
    case ';': t.kind = Tok::Semi; break;
    case '.': t.kind = two(QLatin1Char('.'), Tok::DotDot, Tok::Dot); break;
    default:
        t.kind = Tok::Error;
        t.text = QStringLiteral("Illegal character in input file: '%1'").arg(c);
    }
    return t;
}

Token Lexer::identifier()
{
    Token t;
    t.row = m_row;
    t.col = m_col;
    const int start = m_pos;
    while (isIdentStart(peek()) || isDigit(peek()))
        advance();
    t.text = m_src.mid(start, m_pos - start);
    // The original spelling stays in text for messages, and the lowered one serves for comparing.
    t.lower = t.text.toLower();
    t.kind = keywords().value(t.lower, Tok::Ident);
    return t;
}

Token Lexer::number()
{
    Token t;
    t.row = m_row;
    t.col = m_col;
    if (peek() == QLatin1Char('$')) {
        advance();
        if (!isHexDigit(peek())) {
            t.kind = Tok::Error;
            t.text = QStringLiteral("Hexadecimal digit expected");
            return t;
        }
        quint64 v = 0;
        while (isHexDigit(peek())) {
            const ushort d = peek().unicode();
            // Setting bit 0x20 turns a capital into its small letter: 'A' becomes 'a', giving 10.
            const int digit = d <= '9' ? d - '0' : (d | 0x20) - 'a' + 10;
            // If one of the top four bits is set, another digit would push it out. Sixteen
            // significant digits fit, a seventeenth fails, and leading zeros do no harm.
            if (v >> 60) {
                t.kind = Tok::Error;
                t.text = QStringLiteral("Integer constant too large");
                return t;
            }
            v = v * 16 + quint64(digit);
            advance();
        }
        t.kind = Tok::IntLit;
        // The 64 bits are taken as they are, so $FFFFFFFFFFFFFFFF is -1.
        t.intValue = qint64(v);
        return t;
    }
    const int start = m_pos;
    while (isDigit(peek()))
        advance();
    bool real = false;
    // The point needs a digit behind it to belong to the number, so 1..5 reads as 1, the range
    // symbol and 5.
    if (peek() == QLatin1Char('.') && isDigit(peek(1))) {
        real = true;
        advance();
        while (isDigit(peek()))
            advance();
    }
    // The exponent is taken just when a digit follows, after a sign if there is one; 2e5 is a
    // real, but 2ex is the integer 2 and the name ex.
    if ((peek() == QLatin1Char('e') || peek() == QLatin1Char('E'))
        && (isDigit(peek(1))
            || ((peek(1) == QLatin1Char('+') || peek(1) == QLatin1Char('-')) && isDigit(peek(2))))) {
        real = true;
        advance();
        if (peek() == QLatin1Char('+') || peek() == QLatin1Char('-'))
            advance();
        while (isDigit(peek()))
            advance();
    }
    const QString text = m_src.mid(start, m_pos - start);
    if (real) {
        t.kind = Tok::RealLit;
        t.realValue = text.toDouble();
    } else {
        bool ok = false;
        // Fails above 9223372036854775807. A minus is a token of its own and has no part in this
        // check.
        t.intValue = text.toLongLong(&ok);
        if (!ok) {
            t.kind = Tok::Error;
            t.text = QStringLiteral("Integer constant too large");
            return t;
        }
        t.kind = Tok::IntLit;
    }
    return t;
}

// 'it''s' #13#10 'next': quoted parts and character codes next to each other make one string.
Token Lexer::stringLiteral()
{
    Token t;
    t.row = m_row;
    t.col = m_col;
    t.kind = Tok::StrLit;
    // Parts are joined while a quote or # follows at once: 'a'#66 gives aB. A blank or other
    // character ends the token.
    for (;;) {
        if (peek() == QLatin1Char('\'')) {
            advance();
            for (;;) {
                const QChar c = peek();
                // A quoted part cannot run over a line end; the line feed is left unread.
                if (c.isNull() || c == QLatin1Char('\n')) {
                    t.kind = Tok::Error;
                    t.text = QStringLiteral("Unterminated string");
                    return t;
                }
                advance();
                if (c == QLatin1Char('\'')) {
                    // Two quotes inside a string stand for one: '''' opens, adds a quote for the
                    // pair and closes.
                    if (peek() == QLatin1Char('\'')) {
                        advance();
                        t.strValue += QLatin1Char('\'');
                        continue;
                    }
                    break;
                }
                t.strValue += c;
            }
        } else if (peek() == QLatin1Char('#')) {
            advance();
            qint64 code = 0;
            if (peek() == QLatin1Char('$')) {
                advance();
                if (!isHexDigit(peek())) {
                    t.kind = Tok::Error;
                    t.text = QStringLiteral("Hexadecimal digit expected");
                    return t;
                }
                while (isHexDigit(peek())) {
                    const ushort d = peek().unicode();
                    code = code * 16 + (d <= '9' ? d - '0' : (d | 0x20) - 'a' + 10);
                    // Stopping at the first value above the limit keeps long digit runs from
                    // overflowing code; the check after the loops reports it.
                    if (code > 0xFFFF)
                        break;
                    advance();
                }
            } else {
                if (!isDigit(peek())) {
                    t.kind = Tok::Error;
                    t.text = QStringLiteral("Character code expected after '#'");
                    return t;
                }
                while (isDigit(peek()) && code <= 0xFFFF) {
                    // Builds the decimal code digit by digit: #13 goes from 0 to 1 to 13.
                    code = code * 10 + (peek().unicode() - '0');
                    advance();
                }
            }
            if (code > 0xFFFF) {
                t.kind = Tok::Error;
                t.text = QStringLiteral("Character code out of range");
                return t;
            }
            // One code makes one UTF-16 unit, so a character above 0xFFFF takes two codes, its
            // surrogate pair.
            t.strValue += QChar(char16_t(code));
        } else {
            return t;
        }
    }
}

// Names a token for use in messages; an error token gives its own message.
QString Lexer::describe(const Token &t)
{
    switch (t.kind) {
    case Tok::End: return QStringLiteral("end of file");
    case Tok::Ident: return QStringLiteral("identifier '%1'").arg(t.text);
    case Tok::IntLit: return QStringLiteral("integer constant");
    case Tok::RealLit: return QStringLiteral("real constant");
    case Tok::StrLit: return QStringLiteral("string constant");
    case Tok::Error: return t.text;
    default: break;
    }
    // Just names and keywords carry a lowered text, and names were dealt with above, so this is a
    // keyword.
    if (!t.lower.isEmpty())
        return QStringLiteral("'%1'").arg(t.lower);
    // Indexed by the distance from Tok::Plus, so the entries must keep the order of the Tok
    // values: distance 4 gives =. A symbol added between them in Tok needs an entry at the same
    // place.
    static const char *sym[] = {"+", "-", "*", "/", "=", "<>", "<", ">", "<=", ">=", ":=",
                                "(", ")", "[", "]", ",", ";", ":", ".", ".."};
    const int i = int(t.kind) - int(Tok::Plus);
    if (i >= 0 && i < int(sizeof sym / sizeof *sym))
        return QStringLiteral("'%1'").arg(QLatin1String(sym[i]));
    return QStringLiteral("token");
}

} // namespace ps
