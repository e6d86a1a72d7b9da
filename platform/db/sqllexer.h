#pragma once

#include <QStringView>

namespace db {

// The few lexical rules of PostgreSQL's SQL that the statement rewriter and the script
// splitter need: where quoted texts, quoted identifiers, comments and dollar quotes end.
class SqlLexer
{
public:
    static bool isIdentifierChar(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'$'; }
    static bool isIdentifierStart(QChar c) { return c.isLetter() || c == u'_'; }

    // When a quoted text ('...', E'...'), a quoted identifier ("..."), a comment (-- or a
    // nested /* */) or a dollar quote ($tag$...$tag$) starts at pos, the index just after
    // it (the end of the text when it is not closed); otherwise -1.
    static qsizetype skipLiteral(QStringView text, qsizetype pos);
    // The index after the identifier that starts at pos (pos itself when none starts there).
    static qsizetype identifierEnd(QStringView text, qsizetype pos);
};

} // namespace db
