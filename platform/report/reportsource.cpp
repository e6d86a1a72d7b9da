/*
 * Gives reports their rows, either by passing calls on to a database result or by searching a
 * table held in memory.
 */
#include "platform/report/reportsource.h"

#include "platform/db/result.h"

namespace report {

int ResultSource::rowCount() const
{
    return m_result.rowCount();
}

int ResultSource::columnIndex(const QString &name) const
{
    return m_result.columnIndex(name);
}

Variant ResultSource::value(int row, int column) const
{
    return m_result.value(row, column);
}

int TableSource::columnIndex(const QString &name) const
{
    for (int i = 0; i < m_columns.size(); ++i) {
        if (m_columns.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

Variant TableSource::value(int row, int column) const
{
    // A row may be shorter than the column list; its missing cells read as NULL, as does column -1
    // from a failed lookup.
    if (row < 0 || row >= m_rows.size() || column < 0 || column >= m_rows.at(row).size())
        return Variant::null();
    return m_rows.at(row).at(column);
}

} // namespace report
