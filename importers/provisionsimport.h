#pragma once

#include "importers/importprogress.h"

#include <QList>
#include <QString>
#include <QStringList>

class Notifier;

namespace db {
class Connection;
}

// Provisions for returns per contract, from a workbook made from a beneficiaries' summary:
// columns found by their exact headers; each row replaces the provision of its contract and
// constitution date. A row without constitution date is skipped and logged. One transaction
// per run.
class ProvisionsImport
{
public:
    enum Column { Contract, Amount, Constitution, Release, ColumnCount };

    // The column of each header (the last of several equal ones), -1 when missing.
    static QList<int> findColumns(const QStringList &header);

    ProvisionsImport(db::Connection &connection, Notifier &notifier);

    ImportProgress &progress() { return m_progress; }
    bool run(const QString &fileName);

    int written() const { return m_written; }
    int skipped() const { return m_skipped; }

private:
    bool import(const QString &fileName);

    db::Connection &m_connection;
    Notifier &m_notifier;
    ImportProgress m_progress;
    int m_written = 0;
    int m_skipped = 0;
};
