#pragma once

#include "queries/tsqlcolumn.h"

#include <QList>

namespace grid {
class DataGrid;
class RowSource;
} // namespace grid

// Shows a result in a grid as a saved query's column descriptions say: one column per field,
// the filter row comparing by "contains"; for each column whose field matches a description
// by name (without regard to case): hidden when invisible, its caption, read-only, a footer
// and group total (sum for `total`, count for `count`) shown with its format, grouped by it
// for `group`; "int", "dbl" and "dat" columns take the format as display format. The
// columns are fitted to their content when there are fewer than FitLimit rows.
class ColumnDescriptions
{
public:
    static constexpr int FitLimit = 1000;

    // Returns true when the column widths were fitted.
    static bool apply(grid::DataGrid &grid, grid::RowSource *rows,
                      const QList<TSQLColumn> &columns);
    // The description of a field name; nullptr when none.
    static const TSQLColumn *find(const QList<TSQLColumn> &columns, const QString &fieldName);
};
