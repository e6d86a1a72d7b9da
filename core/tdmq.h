#pragma once

#include "platform/db/result.h"
#include "platform/value/variant.h"

#include <QList>
#include <QStringList>

class Notifier;

namespace db {
class Connection;
class Query;
} // namespace db

// The quick-query data module, on the same shared connection as TDM. Values are bound by
// their content: Null gives an SQL NULL. ExecRequeteP shows a server error with its SQLSTATE
// and detail and goes on; an error that is not the database's is shown and raised again.
class TDMQ
{
public:
    TDMQ(db::Connection &connection, Notifier &notifier);

    // The result of the last OpenRequeteP or GetValueP; valid until the next call.
    const db::Result &q() const { return m_q; }

    void ExecRequeteP(const QString &sql, const QStringList &paramNames,
                      const QList<Variant> &paramValues);
    void OpenRequeteP(const QString &sql, const QStringList &paramNames,
                      const QList<Variant> &paramValues);
    // The first field of the first row (Null when there is none); Empty after an error.
    Variant GetValueP(const QString &sql, const QStringList &paramNames,
                      const QList<Variant> &paramValues);
    // A table of schema "public", or "schema.table".
    bool TableExists(const QString &tableName);

private:
    bool open(const QString &sql, const QStringList &paramNames, const QList<Variant> &paramValues);
    db::Query prepare(const QString &sql, const QStringList &paramNames,
                      const QList<Variant> &paramValues) const;

    db::Connection &m_connection;
    Notifier &m_notifier;
    db::Result m_q;
};
