/*
 * Fetches the row of `config` once and answers later reads from that kept result, without another
 * query, until open or close replaces it.
 */
#include "core/configrow.h"

#include "platform/db/connection.h"
#include "platform/db/dberror.h"

ConfigRow::ConfigRow(db::Connection &connection)
    : m_connection(connection)
{
}

void ConfigRow::open()
{
    m_row = m_connection.exec(QStringLiteral("SELECT * FROM config LIMIT 1"));
}

void ConfigRow::close()
{
    m_row = db::Result();
}

Variant ConfigRow::value(const QString &column) const
{
    if (!m_row.isValid())
        throw db::DbError::usage(QStringLiteral("config: the row is not open"));
    // Looked up before the row count is tested, so an unknown column name raises even when the
    // table is empty.
    const int index = m_row.column(column);
    if (m_row.rowCount() == 0)
        return Variant::null();
    return m_row.value(0, index);
}

bool ConfigRow::boolValue(const QString &column) const
{
    const Variant v = value(column);
    return !v.isNullOrEmpty() && v.toBool();
}

QString ConfigRow::textValue(const QString &column) const
{
    const Variant v = value(column);
    return v.isNullOrEmpty() ? QString() : v.toString();
}
