#pragma once

#include "platform/db/namedsql.h"
#include "platform/db/param.h"
#include "platform/db/sqlfragment.h"

#include <QHash>
#include <QString>

#include <vector>

namespace db {

// A statement with named parameters (:name) and text macros (&name), ready to run on a
// Connection. Values are always bound, never spliced into the text; macros take only
// fragments the program built (SqlFragment).
class Query
{
public:
    Query() = default;
    explicit Query(const QString &sql)
        : m_sql(sql)
    {
    }
    explicit Query(const char *sql)
        : m_sql(QString::fromUtf8(sql))
    {
    }

    const QString &sql() const { return m_sql; }
    // Replaces the text; bound values and macros stay.
    void setSql(const QString &sql);

    // Binds a value to a parameter; names are compared without regard to case.
    Query &bind(const QString &name, const Param &value);
    Query &setMacro(const QString &name, const SqlFragment &fragment);
    void clearBindings();

    bool hasValue(const QString &name) const;
    Param valueOf(const QString &name) const;

    // The names of the statement's parameters after macro expansion, in lower case.
    QStringList parameterNames() const;

    struct Prepared
    {
        QString sql; // with $1, $2, ...
        std::vector<Param> values;
    };
    // The statement as sent. Throws DbError (Usage) when a parameter of the statement has no
    // value, or a value was bound to a name the statement does not have.
    Prepared prepare() const;

private:
    const NamedSql &parsed() const;

    QString m_sql;
    QHash<QString, Param> m_values;
    QHash<QString, SqlFragment> m_macros;
    mutable bool m_parsedValid = false;
    mutable NamedSql m_parsed;
};

} // namespace db
