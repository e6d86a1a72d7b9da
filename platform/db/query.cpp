/*
 * Holds a statement's text, values and macros apart and joins them when asked. The text is
 * expanded and parsed on first need and cached; changing the text or a macro drops the cache,
 * while bind() keeps it, so a query can run again with new values without a new parse.
 */
#include "platform/db/query.h"

#include "platform/db/dberror.h"

namespace db {

void Query::setSql(const QString &sql)
{
    m_sql = sql;
    m_parsedValid = false;
}

Query &Query::bind(const QString &name, const Param &value)
{
    m_values.insert(name.toLower(), value);
    return *this;
}

Query &Query::setMacro(const QString &name, const SqlFragment &fragment)
{
    m_macros.insert(name.toLower(), fragment);
    m_parsedValid = false;
    return *this;
}

void Query::clearBindings()
{
    m_values.clear();
    m_macros.clear();
    m_parsedValid = false;
}

bool Query::hasValue(const QString &name) const
{
    return m_values.contains(name.toLower());
}

// An unbound name yields a default Param, which is NULL; hasValue() tells it from a bound NULL.
Param Query::valueOf(const QString &name) const
{
    return m_values.value(name.toLower());
}

const NamedSql &Query::parsed() const
{
    if (!m_parsedValid) {
        m_parsed = NamedSql::parse(NamedSql::expandMacros(m_sql, m_macros));
        m_parsedValid = true;
    }
    return m_parsed;
}

QStringList Query::parameterNames() const
{
    return parsed().names;
}

Query::Prepared Query::prepare() const
{
    const NamedSql &named = parsed();
    // Stray names are looked for first, so a misspelt bind is reported as unknown rather than as a
    // missing value.
    for (auto it = m_values.constBegin(); it != m_values.constEnd(); ++it) {
        if (!named.names.contains(it.key()))
            throw DbError::usage(QStringLiteral("unknown parameter \"%1\"").arg(it.key()), m_sql);
    }
    Prepared prepared;
    prepared.sql = named.sql;
    prepared.values.reserve(named.names.size());
    // Following the order of names puts the value for $1 at index 0; a parameter used twice is
    // sent once.
    for (const QString &name : named.names) {
        const auto found = m_values.constFind(name);
        if (found == m_values.constEnd())
            throw DbError::usage(QStringLiteral("parameter \"%1\" has no value").arg(name), m_sql);
        prepared.values.push_back(*found);
    }
    return prepared;
}

} // namespace db
