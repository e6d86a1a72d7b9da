/*
 * Turns parallel lists of names and values into a bound query, and answers questions about tables
 * for the statement helpers. prepare() checks the lists, then sends each value through
 * typedParam() or contentParam() according to the rules chosen. Both try plainParam() first and
 * differ only in what they do with the kinds it leaves over. A refusal is raised as an exception
 * before anything reaches the server.
 */
#include "core/statementparams.h"

#include "core/statementerror.h"
#include "shared/rudid32.h"

#include "platform/db/connection.h"
#include "platform/db/dberror.h"
#include "platform/db/query.h"

#include <limits>
#include <optional>

namespace {

// The limits themselves pass: 2147483647 is bound, 2147483648 raises the error instead of wrapping
// to a negative number.
int toInt32(const Variant &value)
{
    const qint64 number = value.toInt64();
    if (number < std::numeric_limits<qint32>::min() || number > std::numeric_limits<qint32>::max())
        throw StatementError(QStringLiteral("Range check error"));
    return int(number);
}

// The kinds both rules bind alike; nullopt for the others.
std::optional<db::Param> plainParam(const Variant &value)
{
    switch (value.type()) {
    case VarType::Int32:
    case VarType::Int64:
        return db::Param(toInt32(value));
    case VarType::Boolean:
        return db::Param(value.toBool());
    case VarType::Double:
    case VarType::Currency:
        return db::Param(value.toDouble());
    case VarType::Text:
        return db::Param(value.toString());
    // These kinds are listed without a default branch and lead to nullopt, so that each rule
    // decides about them itself.
    case VarType::Empty:
    case VarType::Null:
    case VarType::DateTime:
        break;
    }
    return std::nullopt;
}

// Refuses whatever plainParam() leaves over, dates and Null included. The index in the message
// counts from 0.
db::Param typedParam(const Variant &value, qsizetype index)
{
    if (std::optional<db::Param> param = plainParam(value))
        return *param;
    throw StatementError(QStringLiteral("doPrepareRequeteP: paramValues[%1] : type inconnu %2")
                             .arg(index)
                             .arg(Variant::typeName(value.type())));
}

db::Param contentParam(const Variant &value, const QString &name)
{
    if (std::optional<db::Param> param = plainParam(value))
        return *param;
    // Null binds as a parameter without a value and a date as a timestamp; a kind that matches
    // neither test is refused by name.
    if (value.isNull())
        return db::Param();
    if (value.type() == VarType::DateTime)
        return db::Param(value.toDateTime());
    throw StatementError(QStringLiteral("ExecRequete: type de variant \"%1\" non géré pour %2")
                             .arg(Variant::typeName(value.type()), name));
}

} // namespace

db::Query StatementParams::prepare(const QString &sql, const QStringList &names,
                                   const QList<Variant> &values, Rules rules)
{
    // Has to precede the loop, which uses one index for both lists.
    if (names.size() != values.size())
        throw StatementError(QStringLiteral("ExecRequete: Nombre de paramètres incohérent ") + sql);
    db::Query query(sql);
    const QStringList known = query.parameterNames();
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QString &name = names[i];
        // The name is lowered before the lookup, so "TableName" finds a parameter listed as
        // "tablename". Only the names given are checked: a parameter of the statement that is
        // absent from the list is not reported here.
        if (!known.contains(name.toLower()))
            throw db::DbError::usage(QStringLiteral("Paramètre \"%1\" non trouvé").arg(name), sql);
        query.bind(name, rules == Rules::Typed ? typedParam(values[i], i)
                                               : contentParam(values[i], name));
    }
    return query;
}

std::pair<QString, QString> StatementParams::splitTableName(const QString &tableName,
                                                            const QString &defaultSchema)
{
    if (!tableName.contains(QLatin1Char('.')))
        return {defaultSchema, tableName};
    return {ExtractField(tableName, 1, QLatin1Char('.')),
            ExtractAfterNth(tableName, 1, QLatin1Char('.'))};
}

bool StatementParams::tableExists(db::Connection &connection, const QString &schema,
                                  const QString &table)
{
    // The schema must match in exact case, while ILIKE ignores case in the table name: "Settings"
    // finds "settings". Views do not count, since their table_type differs.
    db::Query query("SELECT COUNT(*) cnt FROM information_schema.tables "
                    "WHERE table_schema=:schemaname AND table_type='BASE TABLE' "
                    "AND table_name ILIKE :tablename ");
    query.bind(QStringLiteral("schemaname"), schema);
    query.bind(QStringLiteral("tablename"), table);
    const db::Result result = connection.exec(query);
    return result.rowCount() > 0 && result.toInt64(0, QStringLiteral("cnt")) > 0;
}
