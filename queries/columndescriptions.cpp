/*
 * Sets up a grid for a new row source from a list of column descriptions. It first clears what the
 * view held for the previous rows, then matches descriptions to columns by field name and applies
 * captions, formats, totals and grouping.
 */
#include "queries/columndescriptions.h"

#include "platform/grid/datagrid.h"
#include "platform/grid/gridview.h"
#include "platform/grid/rowsource.h"

const TSQLColumn *ColumnDescriptions::find(const QList<TSQLColumn> &columns,
                                           const QString &fieldName)
{
    // The first match wins, and descriptions without a name are passed over. The result points
    // into the caller's list and is valid only as long as that list is unchanged.
    for (const TSQLColumn &column : columns) {
        if (!column.name.isEmpty() && column.name.compare(fieldName, Qt::CaseInsensitive) == 0)
            return &column;
    }
    return nullptr;
}

bool ColumnDescriptions::apply(grid::DataGrid &grid, grid::RowSource *rows,
                               const QList<TSQLColumn> &columns)
{
    grid::GridView &view = grid.view();
    view.setGroupFields({});
    view.clearGroupTotals();
    view.clearFilter();
    view.setSort({});
    view.clearColumns();
    grid.setSource(rows);
    // With null rows the grid has still been cleared and detached from its former source.
    if (!rows)
        return false;
    if (view.columnCount() == 0)
        view.createColumnsFromSource();
    QStringList groups;
    for (int c = 0; c < view.columnCount(); ++c) {
        grid::GridColumn &column = view.columnRef(c);
        column.filterOperator = grid::FilterOperator::Contains;
        const TSQLColumn *description = find(columns, column.fieldName);
        // A field without a description stays as created, apart from the Contains filter.
        if (!description) {
            view.columnChanged(c);
            continue;
        }
        column.visible = !description->isInvisible;
        if (!description->libelle.isEmpty())
            column.caption = description->libelle;
        column.readOnly = true;
        if (description->typ == QLatin1String("int") || description->typ == QLatin1String("dbl") ||
            description->typ == QLatin1String("dat"))
            column.displayFormat = description->format;
        view.columnChanged(c);
        // Total takes precedence: a description with both flags set gets a sum and no count.
        if (description->total) {
            view.setFooterTotal(c, grid::TotalKind::Sum);
            view.addGroupTotal(column.fieldName, grid::TotalKind::Sum);
        } else if (description->count) {
            view.setFooterTotal(c, grid::TotalKind::Count);
            view.addGroupTotal(column.fieldName, grid::TotalKind::Count);
        }
        if (description->group)
            groups.append(column.fieldName);
    }
    // Groups are set once, in column order, after the loop has handled every column.
    view.setGroupFields(groups);
    // Fitting is skipped from FitLimit rows upward; the return value tells whether it was done.
    if (rows->rowCount() < FitLimit) {
        grid.fitColumnsToContent();
        return true;
    }
    return false;
}
