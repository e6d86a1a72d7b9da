#pragma once

#include "platform/grid/rowsource.h"
#include "platform/value/datetime.h"

#include <QList>
#include <QString>

class TDebugEventList;

// The events of an event list as an in-memory table that a grid shows, one row per event,
// refilled from the list as a whole: the table of problems of the exports window.
class DebugEventRowSource : public grid::RowSource
{
    Q_OBJECT

public:
    enum Field {
        FieldId,
        FieldTimestamp,
        FieldSeverity,
        FieldProcessName,
        FieldElementType,
        FieldIdElement,
        FieldTimeStampText,
        FieldMessage,
        FieldCount
    };

    struct Row
    {
        int id = 0;         // the event's position in the list, from 0
        DateTime timestamp; // the time elapsed since the list was made
        int severity = 0;   // the severity's ordinal: Fatal 0 ... Trace 5
        QString processname;
        QString elementtype;
        int idelement = 0;
        QString TimeStampText; // the time stamp as "hh:nn:ss.zzz"
        QString message;
    };

    using grid::RowSource::RowSource;

    // Empties the table, then inserts every event of the list.
    void refill(const TDebugEventList &events);
    const QList<Row> &rows() const { return m_rows; }

    int rowCount() const override { return int(m_rows.size()); }
    int fieldCount() const override { return FieldCount; }
    QString fieldName(int field) const override;
    VarType fieldType(int field) const override;
    bool isNull(int row, int field) const override;
    Variant value(int row, int field) const override;

private:
    QList<Row> m_rows;
};
