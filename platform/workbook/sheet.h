#pragma once

#include "platform/workbook/cell.h"
#include "platform/workbook/cellsink.h"

#include <QList>
#include <QString>
#include <vector>

namespace wb {

// One sheet held in memory: the cells stored in the file (formatted blanks included), by row and
// column from 0. Cells that hold the same text share it.
class Sheet : public CellSink
{
public:
    explicit Sheet(const QString &name = QString());

    const QString &name() const { return m_name; }

    // Stores a cell; a later cell at the same place replaces the earlier one.
    void cell(int row, int column, const Cell &cell) override;
    // Puts the rows and cells in order; called once the reader has delivered every cell.
    void finish();

    // The cell at row and column; a Cell that does not exist when nothing is stored there.
    Cell cellAt(int row, int column) const;
    bool hasRow(int row) const;

    // Extent of the stored cells, -1 for an empty sheet.
    int firstRow() const;
    int lastRow() const;
    int firstColumn() const { return m_firstColumn; }
    int lastColumn() const { return m_lastColumn; }
    qint64 cellCount() const { return m_cellCount; }

    // The rows that hold stored cells, ascending, and the stored columns of one row.
    std::vector<int> rows() const;
    std::vector<int> columns(int row) const;

private:
    struct Stored
    {
        int column;
        int textIndex; // into m_texts, -1 without text
        const NumberFormat *format;
        double number;
        CellKind kind;
        bool formula;
    };
    struct Row
    {
        int row;
        std::vector<Stored> cells;
    };

    const Row *findRow(int row) const;
    Cell toCell(const Stored &s) const;

    QString m_name;
    std::vector<Row> m_rows;
    QList<QString> m_texts;
    QString m_lastText;
    int m_lastTextIndex = -1;
    bool m_sorted = true;
    int m_firstColumn = -1;
    int m_lastColumn = -1;
    qint64 m_cellCount = 0;
};

} // namespace wb
