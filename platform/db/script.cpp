/*
 * Cuts a script into statements in one forward pass. The outer loop passes over what lies between
 * statements, the inner one runs to the closing semicolon, with the lexer jumping over quoted
 * texts and comments so that their semicolons don't count. A COPY statement then takes its data
 * lines, and the pass goes on after them. A cursor follows behind to turn positions into line
 * numbers and byte offsets.
 */
#include "platform/db/script.h"

#include "platform/db/sqllexer.h"

#include <QRegularExpression>

namespace db {

namespace {

// Counts UTF-8 bytes and lines over a text, moving forward only.
class Cursor
{
public:
    explicit Cursor(QStringView text)
        : m_text(text)
    {
    }

    void advanceTo(qsizetype pos)
    {
        for (; m_pos < pos; ++m_pos) {
            const char16_t c = m_text[m_pos].unicode();
            if (c == u'\n')
                ++m_line;
            // A surrogate counts 2, so a pair makes the 4 bytes of its UTF-8 form; other
            // characters take 1, 2 or 3, such as 3 for the euro sign.
            m_bytes += c < 0x80 ? 1 : c < 0x800 ? 2 : (c >= 0xD800 && c < 0xE000) ? 2 : 3;
        }
    }
    int line() const { return m_line; }
    qint64 bytes() const { return m_bytes; }

private:
    QStringView m_text;
    qsizetype m_pos = 0;
    int m_line = 1;
    qint64 m_bytes = 0;
};

bool isCopyFromStdin(const QString &sql)
{
    // The anchor at the start suffices because split() has already passed over leading blanks and
    // comments.
    static const QRegularExpression pattern(QStringLiteral("^COPY\\b.*\\bFROM\\s+STDIN\\b"),
                                            QRegularExpression::CaseInsensitiveOption |
                                                QRegularExpression::DotMatchesEverythingOption);
    return pattern.match(sql).hasMatch();
}

qsizetype lineEnd(QStringView text, qsizetype pos)
{
    const qsizetype eol = text.indexOf(u'\n', pos);
    return eol < 0 ? text.size() : eol;
}

} // namespace

std::vector<ScriptStatement> Script::split(QStringView text)
{
    std::vector<ScriptStatement> statements;
    Cursor cursor(text);
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        // Find the start of the next statement: skip blanks, comments and meta-command lines.
        const QChar c = text[i];
        if (c.isSpace()) {
            ++i;
            continue;
        }
        const bool lineStart = i == 0 || text[i - 1] == u'\n';
        if (c == u'\\' && lineStart) {
            i = lineEnd(text, i);
            continue;
        }
        // Only comments are passed over here; a quote or dollar quote belongs to a statement. A
        // lone "-" or "/" gives -1 and starts one too.
        if ((c == u'-' || c == u'/') && SqlLexer::skipLiteral(text, i) > i) {
            i = SqlLexer::skipLiteral(text, i);
            continue;
        }
        if (c == u';') {
            ++i;
            continue;
        }
        const qsizetype start = i;
        int depth = 0;
        while (i < n) {
            const qsizetype skipped = SqlLexer::skipLiteral(text, i);
            if (skipped > i) {
                i = skipped;
                continue;
            }
            const QChar d = text[i];
            // A stray ")" leaves the depth at 0, so that later semicolons still split.
            if (d == u'(')
                ++depth;
            else if (d == u')' && depth > 0)
                --depth;
            else if (d == u';' && depth == 0)
                break;
            ++i;
        }
        ScriptStatement statement;
        cursor.advanceTo(start);
        statement.line = cursor.line();
        statement.sql = text.mid(start, i - start).trimmed().toString();
        if (i < n)
            ++i; // the semicolon
        statement.copyFromStdin = isCopyFromStdin(statement.sql);
        if (statement.copyFromStdin) {
            // The data starts on the line after the statement and ends before "\.".
            qsizetype pos = lineEnd(text, i);
            // Text after the semicolon on the same line is dropped; without a following line the
            // data stays empty.
            pos = pos < n ? pos + 1 : n;
            QString data;
            while (pos < n) {
                const qsizetype end = lineEnd(text, pos);
                QStringView line = text.mid(pos, end - pos);
                if (line.endsWith(u'\r'))
                    line.chop(1);
                pos = end < n ? end + 1 : n;
                if (line == u"\\.")
                    break;
                data += line;
                data += QLatin1Char('\n');
            }
            statement.copyData = data.toUtf8();
            i = pos;
        }
        // The end includes the semicolon and any COPY data: "SELECT 1; SELECT 2" gives 9 and 18.
        cursor.advanceTo(i);
        statement.endByte = cursor.bytes();
        statements.push_back(std::move(statement));
    }
    return statements;
}

} // namespace db
