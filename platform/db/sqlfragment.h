#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace db {

// A piece of SQL text that the program itself wrote, ready to stand in for a text macro
// (&name) of a statement. There is no way to make one from arbitrary runtime text: it is
// either code written in the program (a string literal, checked at compile time), or built
// from values that cannot carry SQL (integers, quoted identifiers, parameter markers), or
// joined from such fragments. User text goes into statements as bound parameters only.
class SqlFragment
{
public:
    // Only a string literal (or another constant expression) converts to SqlCode.
    struct SqlCode
    {
        consteval SqlCode(const char *text)
            : text(text)
        {
        }
        const char *text;
    };

    SqlFragment() = default;
    SqlFragment(SqlCode code)
        : m_text(QString::fromUtf8(code.text))
    {
    }

    static SqlFragment code(SqlCode code) { return SqlFragment(code); }
    // A quoted identifier: "name", with embedded quotes doubled.
    static SqlFragment identifier(const QString &name);
    // A schema-qualified quoted identifier: "schema"."name" (just "name" when schema is empty).
    static SqlFragment identifier(const QString &schema, const QString &name);
    // Quoted identifiers joined by commas.
    static SqlFragment identifierList(const QStringList &names);
    static SqlFragment integer(qint64 value);
    // Integers joined by commas ("1,2,3"); empty for an empty list.
    static SqlFragment integerList(const QList<qint64> &values);
    static SqlFragment integerList(const QList<int> &values);
    // A named parameter marker ":name"; the name may hold letters, digits and underscores
    // only, anything else is refused with a DbError.
    static SqlFragment parameter(const QString &name);
    // The fragments joined by a separator written in the program.
    static SqlFragment join(const QList<SqlFragment> &parts, SqlCode separator);

    SqlFragment &operator+=(const SqlFragment &other)
    {
        m_text += other.m_text;
        return *this;
    }
    friend SqlFragment operator+(SqlFragment left, const SqlFragment &right)
    {
        left += right;
        return left;
    }

    bool isEmpty() const { return m_text.isEmpty(); }
    const QString &text() const { return m_text; }

private:
    explicit SqlFragment(const QString &text, int)
        : m_text(text)
    {
    }
    QString m_text;
};

// Quotes an identifier for SQL text: "name", with embedded quotes doubled.
QString quoteIdentifier(const QString &name);

} // namespace db
