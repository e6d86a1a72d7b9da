/*
 * Rewrites SQL text in left-to-right passes, one for macros and one for named parameters. Each
 * pass first copies whatever SqlLexer::skipLiteral() steps over, then examines a single character.
 * Macros have to be expanded before parse() runs, so that a :name inside a fragment gets its
 * number too.
 */
#include "platform/db/namedsql.h"

#include "platform/db/sqllexer.h"

namespace db {

// For example "a = :x AND b = :Y OR c = :x" becomes "a = $1 AND b = $2 OR c = $1", with names x
// and y.
NamedSql NamedSql::parse(QStringView text)
{
    NamedSql out;
    out.sql.reserve(text.size() + 8);
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const qsizetype skipped = SqlLexer::skipLiteral(text, i);
        if (skipped > i) {
            out.sql += text.mid(i, skipped - i);
            i = skipped;
            continue;
        }
        const QChar c = text[i];
        if (c != u':') {
            out.sql += c;
            ++i;
            continue;
        }
        const QChar next = i + 1 < n ? text[i + 1] : QChar();
        // Both characters are consumed at once; otherwise the second colon of v::int would start a
        // parameter called int.
        if (next == u':' || next == u'=') {
            out.sql += text.mid(i, 2);
            i += 2;
            continue;
        }
        const qsizetype end = SqlLexer::identifierEnd(text, i + 1);
        if (end == i + 1) {
            out.sql += c;
            ++i;
            continue;
        }
        const QString name = text.mid(i + 1, end - i - 1).toString().toLower();
        qsizetype index = out.names.indexOf(name);
        if (index < 0) {
            out.names << name;
            index = out.names.size() - 1;
        }
        out.sql += QLatin1Char('$') + QString::number(index + 1);
        i = end;
    }
    return out;
}

QString NamedSql::expandMacros(QStringView text, const QHash<QString, SqlFragment> &macros)
{
    if (macros.isEmpty())
        return text.toString();
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const qsizetype skipped = SqlLexer::skipLiteral(text, i);
        if (skipped > i) {
            out += text.mid(i, skipped - i);
            i = skipped;
            continue;
        }
        if (text[i] == u'&') {
            const qsizetype end = SqlLexer::identifierEnd(text, i + 1);
            if (end > i + 1) {
                const auto found =
                    macros.constFind(text.mid(i + 1, end - i - 1).toString().toLower());
                if (found != macros.constEnd()) {
                    // The fragment is appended without being scanned again, so a macro inside it
                    // stays unexpanded and cannot recurse.
                    out += found->text();
                    i = end;
                    continue;
                }
            }
        }
        out += text[i];
        ++i;
    }
    return out;
}

} // namespace db
