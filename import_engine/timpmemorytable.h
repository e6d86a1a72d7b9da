#pragma once

#include "import_engine/qorvimporter.h"

#include <vector>

// A small in-memory dataset: typed columns found by name without regard to case, and rows of
// variants. Text columns with a size cut longer texts to that size, as a dataset field does.
class TImpMemoryTable
{
public:
    struct Column
    {
        QString name;
        impFieldType type = iftString;
        int size = 0; // text columns: maximum length, 0 for none
    };

    void AddColumn(const QString &AName, impFieldType AType, int ASize = 0);
    int ColumnCount() const { return static_cast<int>(m_columns.size()); }
    const Column &ColumnAt(int AIndex) const { return m_columns.at(std::size_t(AIndex)); }
    // Position of the column named AName (case-insensitive); -1 when none.
    int ColumnIndex(const QString &AName) const;

    // Appends a row of Null values and returns its position.
    int Append();
    int RecordCount() const { return static_cast<int>(m_rows.size()); }
    void SetValue(int ARow, int AColumn, const Variant &AValue);
    const Variant &GetValue(int ARow, int AColumn) const;
    // Removes every row; the columns stay.
    void ClearRecords() { m_rows.clear(); }

    // First row whose column AColumn holds a value equal to AValue (texts compared exactly,
    // numbers by value); -1 when none.
    int Locate(int AColumn, const Variant &AValue) const;

private:
    std::vector<Column> m_columns;
    std::vector<std::vector<Variant>> m_rows;
};
