#pragma once

#include "platform/db/result.h"
#include "platform/value/variant.h"

#include <QString>

namespace db {
class Connection;
}

// The single row of table `config`, read at start and kept: readers take the values of that
// row. A field that is NULL reads as false, 0 or an empty text through the typed getters.
class ConfigRow
{
public:
    explicit ConfigRow(db::Connection &connection);

    // Reads the row again; errors reach the caller.
    void open();
    void close();
    bool isOpen() const { return m_row.isValid(); }
    // True when the table holds its row.
    bool hasRow() const { return m_row.isValid() && m_row.rowCount() > 0; }

    // A column of the row by name, without regard to case: Null when NULL or when there is no
    // row. A name the table does not have raises db::DbError.
    Variant value(const QString &column) const;
    bool boolValue(const QString &column) const;
    QString textValue(const QString &column) const;

    bool checkAutoUpdate() const { return boolValue(QStringLiteral("checkautoupdate")); }
    bool listMultiInstances() const { return boolValue(QStringLiteral("listmultiinstances")); }
    QString lastVersionDbUpdate() const { return textValue(QStringLiteral("lastversiondbupdate")); }
    QString statementsVersion() const { return textValue(QStringLiteral("statementsversion")); }
    QString statementFileNameTemplate() const
    {
        return textValue(QStringLiteral("statementfilenametemplate"));
    }
    QString prefixBackup() const { return textValue(QStringLiteral("prefixbackup")); }

private:
    db::Connection &m_connection;
    db::Result m_row;
};
