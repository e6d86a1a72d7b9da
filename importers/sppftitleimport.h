#pragma once

#include "importers/importprogress.h"

#include <QList>
#include <QString>
#include <QStringList>

class Notifier;

namespace db {
class Connection;
}

// The collecting society's title workbook: its header found within the first ten rows by
// the column patterns, one title per new ISRC with its ISRC and the society's key recorded
// as codes; with "Mettre à jour", known titles get an empty title or performer filled.
// One transaction per run.
class SppfTitleImport
{
public:
    enum Column { Isrc, SppfKey, Title, Artist1Name, Artist1FirstName, Artist2Name,
                  Artist2FirstName, Duration, ColumnCount };

    struct HeaderSearch
    {
        int headerRow = -1; // -1 when a column is still missing after the tenth row
        QList<int> columns;
        QStringList missing;
    };
    // Rows are the texts of the sheet's first rows (at most ten are examined).
    static HeaderSearch findHeader(const QList<QStringList> &rows);

    SppfTitleImport(db::Connection &connection, Notifier &notifier);

    ImportProgress &progress() { return m_progress; }
    void setUpdate(bool update) { m_update = update; }
    bool run(const QString &fileName);

    int created() const { return m_created; }
    int updated() const { return m_updated; }

private:
    bool import(const QString &fileName);

    db::Connection &m_connection;
    Notifier &m_notifier;
    ImportProgress m_progress;
    bool m_update = false;
    int m_created = 0;
    int m_updated = 0;
};
