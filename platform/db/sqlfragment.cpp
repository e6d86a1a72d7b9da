/*
 * Builds pieces of SQL text from values that are quoted, formatted as numbers or checked first.
 * Each factory makes its text and hands it to the private constructor, whose unnamed int only sets
 * it apart from the public one for literals. Joining works on finished fragments and adds no
 * quoting.
 */
#include "platform/db/sqlfragment.h"

#include "platform/db/dberror.h"

namespace db {

QString quoteIdentifier(const QString &name)
{
    QString quoted = name;
    // The name a"b becomes "a""b", so a quote inside cannot end the identifier.
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

SqlFragment SqlFragment::identifier(const QString &name)
{
    return SqlFragment(quoteIdentifier(name), 0);
}

// A dot inside either argument stays part of that name: only the dot added here separates schema
// and name.
SqlFragment SqlFragment::identifier(const QString &schema, const QString &name)
{
    if (schema.isEmpty())
        return identifier(name);
    return SqlFragment(quoteIdentifier(schema) + QLatin1Char('.') + quoteIdentifier(name), 0);
}

SqlFragment SqlFragment::identifierList(const QStringList &names)
{
    QStringList quoted;
    quoted.reserve(names.size());
    for (const QString &name : names)
        quoted << quoteIdentifier(name);
    return SqlFragment(quoted.join(QLatin1Char(',')), 0);
}

SqlFragment SqlFragment::integer(qint64 value)
{
    return SqlFragment(QString::number(value), 0);
}

SqlFragment SqlFragment::integerList(const QList<qint64> &values)
{
    QString text;
    for (qint64 value : values) {
        // A number is never empty text, so this is false only before the first value.
        if (!text.isEmpty())
            text += QLatin1Char(',');
        text += QString::number(value);
    }
    return SqlFragment(text, 0);
}

SqlFragment SqlFragment::integerList(const QList<int> &values)
{
    QList<qint64> wide(values.begin(), values.end());
    return integerList(wide);
}

SqlFragment SqlFragment::parameter(const QString &name)
{
    // Letters and digits are meant in the Unicode sense. "id_1" gives ":id_1", while "1id" and an
    // empty name are refused.
    bool valid = !name.isEmpty() && (name.at(0).isLetter() || name.at(0) == QLatin1Char('_'));
    for (QChar c : name)
        valid = valid && (c.isLetterOrNumber() || c == QLatin1Char('_'));
    if (!valid)
        throw DbError::usage(QStringLiteral("invalid parameter name \"%1\"").arg(name));
    return SqlFragment(QLatin1Char(':') + name, 0);
}

// An empty list gives an empty fragment; an empty part still gets its separators.
SqlFragment SqlFragment::join(const QList<SqlFragment> &parts, SqlCode separator)
{
    const QString sep = QString::fromUtf8(separator.text);
    QString text;
    for (int i = 0; i < parts.size(); ++i) {
        if (i > 0)
            text += sep;
        text += parts.at(i).m_text;
    }
    return SqlFragment(text, 0);
}

} // namespace db
