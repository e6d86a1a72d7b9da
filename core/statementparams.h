#pragma once

#include "platform/db/param.h"
#include "platform/value/variant.h"

#include <QList>
#include <QStringList>

namespace db {
class Connection;
class Query;
} // namespace db

// The binding rules of the shared statement helpers, from a list of names and a list of
// values of the same length.
class StatementParams
{
public:
    enum class Rules {
        // Values of a known kind only (no Null): whole numbers as int4 (a 64-bit value out of
        // that range is refused), Boolean as boolean, Double and Currency as float8, texts.
        Typed,
        // By content: Null as NULL, text, whole numbers as int4, Boolean as boolean, Double
        // and Currency as float8, dates as timestamps.
        ByContent,
    };

    // The statement with every pair bound. Raises StatementError for lists of different
    // lengths or a value the rules refuse, and db::DbError (Usage) for a name the statement
    // does not have.
    static db::Query prepare(const QString &sql, const QStringList &names,
                             const QList<Variant> &values, Rules rules);

    // Schema and table of "schema.table", or of a plain table name in `defaultSchema`.
    static std::pair<QString, QString> splitTableName(const QString &tableName,
                                                      const QString &defaultSchema);
    // Whether a base table of that schema matches the name (ILIKE). Errors are not caught.
    static bool tableExists(db::Connection &connection, const QString &schema,
                            const QString &table);
};
