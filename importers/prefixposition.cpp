/*
 * Searches for growing prefixes of a name and moves a grid's focus to the row where the longest
 * match ended.
 */
#include "importers/prefixposition.h"

#include "platform/grid/datagrid.h"
#include "platform/grid/gridtreeview.h"
#include "platform/grid/gridview.h"

int longestPrefixRow(const QString &name, int maxChars,
                     const std::function<int(const QString &prefix, int fromRow)> &find)
{
    int row = -1;
    const int length = std::min<int>(maxChars, name.size());
    for (int n = 1; n <= length; ++n) {
        const int found = find(name.left(n), row < 0 ? 0 : row);
        // No row can begin with a longer prefix once a shorter one has failed, so `row` keeps the
        // last hit: if "Dup" is found and "Dupo" is not, the row of "Dup" is returned.
        if (found < 0)
            break;
        row = found;
    }
    return row;
}

void focusLongestPrefix(grid::DataGrid &grid, QStringView field, const QString &name, int maxChars)
{
    grid::GridView &view = grid.view();
    const int column = view.columnIndex(field);
    const int viewRow =
        longestPrefixRow(name, maxChars, [&view, column](const QString &p, int from) {
            return view.findIncremental(column, p, from);
        });
    if (viewRow < 0)
        return;
    // The search answers in the view's row order, while the focus is set by source row.
    grid.setFocusedRow(view.sourceRow(viewRow));
    grid.treeView()->scrollTo(grid.treeView()->currentIndex(), QAbstractItemView::PositionAtCenter);
}
