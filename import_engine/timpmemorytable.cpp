/*
 * Stores rows as vectors of variants whose width equals the number of columns. AddColumn and
 * Append keep that rule, so a column position from ColumnIndex fits each row. Cell access goes
 * through at(), where a negative index becomes a huge unsigned one and throws std::out_of_range.
 */
#include "import_engine/timpmemorytable.h"

#include <stdexcept>

void TImpMemoryTable::AddColumn(const QString &AName, impFieldType AType, int ASize)
{
    m_columns.push_back({AName, AType, ASize});
    // Rows that already exist are widened with Null, or the new column's index would throw on
    // them.
    for (auto &row : m_rows)
        row.push_back(Variant::null());
}

int TImpMemoryTable::ColumnIndex(const QString &AName) const
{
    for (std::size_t i = 0; i < m_columns.size(); ++i) {
        if (m_columns[i].name.compare(AName, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return -1;
}

int TImpMemoryTable::Append()
{
    m_rows.emplace_back(m_columns.size(), Variant::null());
    return RecordCount() - 1;
}

void TImpMemoryTable::SetValue(int ARow, int AColumn, const Variant &AValue)
{
    const Column &column = m_columns.at(std::size_t(AColumn));
    Variant &cell = m_rows.at(std::size_t(ARow)).at(std::size_t(AColumn));
    // Only text values are cut: with size 3, "abcd" is stored as "abc", while a number put in the
    // same column is kept whole.
    if (column.type == iftString && column.size > 0 && AValue.type() == VarType::Text &&
        AValue.toString().size() > column.size)
        cell = Variant(AValue.toString().left(column.size));
    else
        cell = AValue;
}

const Variant &TImpMemoryTable::GetValue(int ARow, int AColumn) const
{
    return m_rows.at(std::size_t(ARow)).at(std::size_t(AColumn));
}

int TImpMemoryTable::Locate(int AColumn, const Variant &AValue) const
{
    // With no rows the column index is not checked, so a bad one gives -1 here instead of
    // throwing.
    for (std::size_t r = 0; r < m_rows.size(); ++r) {
        if (m_rows[r].at(std::size_t(AColumn)) == AValue)
            return int(r);
    }
    return -1;
}
