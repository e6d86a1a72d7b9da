/*
 * Finds where quoted texts, comments, dollar quotes and identifiers end, without parsing the SQL
 * around them. skipLiteral() looks at the character at pos and its neighbours, then leaves the
 * search to the helper for that form. No state is kept between calls, so a caller must start
 * outside any literal and go on from the returned index. An unclosed literal reaches to the end of
 * the text.
 */
#include "platform/db/sqllexer.h"

namespace db {

namespace {

// For 'it''s' from 0, the pair at 3 and 4 is stepped over and the quote at 6 ends the text, which
// gives 7.
qsizetype quotedEnd(QStringView text, qsizetype pos, QChar quote, bool backslashEscapes)
{
    // pos is on the opening quote; a doubled quote stands for one.
    qsizetype i = pos + 1;
    const qsizetype n = text.size();
    while (i < n) {
        const QChar c = text[i];
        if (backslashEscapes && c == u'\\') {
            // Steps over the escaped character, so \' doesn't close the text. A backslash at the
            // very end takes i past n, which ends the loop.
            i += 2;
            continue;
        }
        if (c == quote) {
            if (i + 1 < n && text[i + 1] == quote) {
                i += 2;
                continue;
            }
            return i + 1;
        }
        ++i;
    }
    return n;
}

qsizetype blockCommentEnd(QStringView text, qsizetype pos)
{
    qsizetype i = pos + 2;
    int depth = 1;
    const qsizetype n = text.size();
    while (i < n) {
        if (text[i] == u'/' && i + 1 < n && text[i + 1] == u'*') {
            ++depth;
            i += 2;
        } else if (text[i] == u'*' && i + 1 < n && text[i + 1] == u'/') {
            i += 2;
            if (--depth == 0)
                return i;
        } else {
            ++i;
        }
    }
    return n;
}

qsizetype dollarQuoteEnd(QStringView text, qsizetype pos)
{
    // $$ or $tag$ where the tag is an identifier without $.
    qsizetype i = pos + 1;
    const qsizetype n = text.size();
    if (i < n && text[i] != u'$') {
        // This keeps a parameter such as $1 from being read as a dollar quote.
        if (!SqlLexer::isIdentifierStart(text[i]))
            return -1;
        while (i < n && (text[i].isLetterOrNumber() || text[i] == u'_'))
            ++i;
        if (i >= n || text[i] != u'$')
            return -1;
    }
    if (i >= n)
        return -1;
    // The tag includes both dollar signs, so inside $a$ a $b$ is plain content and only another
    // $a$ closes.
    const QStringView tag = text.mid(pos, i - pos + 1);
    const qsizetype close = text.indexOf(tag, i + 1);
    return close < 0 ? n : close + tag.size();
}

} // namespace

qsizetype SqlLexer::skipLiteral(QStringView text, qsizetype pos)
{
    const qsizetype n = text.size();
    const QChar c = text[pos];
    const QChar next = pos + 1 < n ? text[pos + 1] : QChar();
    // After an identifier character, "e" and "$" belong to that word: the last letter of like'x'
    // doesn't make an escape string.
    const bool afterIdentifier = pos > 0 && isIdentifierChar(text[pos - 1]);
    switch (c.unicode()) {
    case u'\'':
        return quotedEnd(text, pos, u'\'', false);
    case u'"':
        return quotedEnd(text, pos, u'"', false);
    case u'e':
    case u'E':
        if (next == u'\'' && !afterIdentifier)
            return quotedEnd(text, pos + 1, u'\'', true);
        return -1;
    case u'-':
        if (next == u'-') {
            const qsizetype eol = text.indexOf(u'\n', pos);
            // The newline itself is left to the caller.
            return eol < 0 ? n : eol;
        }
        return -1;
    case u'/':
        return next == u'*' ? blockCommentEnd(text, pos) : -1;
    case u'$':
        return afterIdentifier ? -1 : dollarQuoteEnd(text, pos);
    default:
        return -1;
    }
}

qsizetype SqlLexer::identifierEnd(QStringView text, qsizetype pos)
{
    if (pos >= text.size() || !isIdentifierStart(text[pos]))
        return pos;
    qsizetype i = pos + 1;
    while (i < text.size() && (text[i].isLetterOrNumber() || text[i] == u'_'))
        ++i;
    return i;
}

} // namespace db
