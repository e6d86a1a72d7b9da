#pragma once

#include "platform/value/datetime.h"

#include <QAbstractTableModel>
#include <QList>
#include <QString>

class TDebugEventList;

// The events of an event list as a table, one row per event, refilled from the list as a
// whole: the grid of problems of the exports window.
class DebugEventTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column {
        ColId,
        ColTimestamp,
        ColSeverity,
        ColProcessName,
        ColElementType,
        ColIdElement,
        ColTimeStampText,
        ColMessage,
        ColumnCount
    };

    struct Row
    {
        int id = 0;               // the event's position in the list, from 0
        DateTime timestamp;       // the time elapsed since the list was made
        int severity = 0;         // the severity's ordinal: Fatal 0 ... Trace 5
        QString processname;
        QString elementtype;
        int idelement = 0;
        QString TimeStampText;    // the time stamp as "hh:nn:ss.zzz"
        QString message;
    };

    explicit DebugEventTableModel(QObject *parent = nullptr);

    // The field names of the columns, in their order.
    static QString fieldName(int column);

    // Empties the table, then inserts every event of the list.
    void refill(const TDebugEventList &events);
    const QList<Row> &rows() const { return m_rows; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    QList<Row> m_rows;
};
