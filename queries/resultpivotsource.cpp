/*
 * Adapts a result to the interface the pivot reads: values and types come from the row source,
 * captions and visibility from the grid view. Only the two counts accept a null source; they then
 * answer 0, which leaves no valid index for the other methods, and those use the source directly.
 */
#include "queries/resultpivotsource.h"

#include "queries/resultchart.h"

#include "platform/grid/gridview.h"
#include "platform/grid/rowsource.h"

int ResultPivotSource::rowCount() const
{
    return m_rows ? m_rows->rowCount() : 0;
}

int ResultPivotSource::fieldCount() const
{
    return m_rows ? m_rows->fieldCount() : 0;
}

QString ResultPivotSource::fieldName(int field) const
{
    return m_rows->fieldName(field);
}

QString ResultPivotSource::fieldCaption(int field) const
{
    // The view's column is found by field name. Without a view or such a column, the field's own
    // name serves as caption.
    const int column = m_view ? m_view->columnIndex(m_rows->fieldName(field)) : -1;
    return column >= 0 ? m_view->column(column).displayCaption() : m_rows->fieldName(field);
}

bool ResultPivotSource::isFieldVisible(int field) const
{
    const int column = m_view ? m_view->columnIndex(m_rows->fieldName(field)) : -1;
    // A field with no column in the view counts as visible, so only a column hidden in the grid
    // hides it.
    return column < 0 || m_view->column(column).visible;
}

bool ResultPivotSource::isFieldNumeric(int field) const
{
    return ResultChart::isNumeric(m_rows, field);
}

QString ResultPivotSource::text(int row, int field) const
{
    // The server's text: numbers sort as numbers, dates (ISO) in their order.
    return m_rows->text(row, field);
}

bool ResultPivotSource::number(int row, int field, double &out) const
{
    return m_rows->number(row, field, out);
}

bool ResultPivotSource::isNull(int row, int field) const
{
    return m_rows->isNull(row, field);
}
