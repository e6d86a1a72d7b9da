#pragma once

#include <QString>
#include <QStringList>

class QSettings;

namespace grid {

class DataGrid;
class GridView;

// A grid's layout in the settings, under one key (a group of values): the columns' order,
// widths and visibility, the sort, the groups, the footer and group totals and, for a
// DataGrid, whether the filter box shows ("ViewFilterBox"). The filter itself is never
// stored.
//
// Restoring follows the rows the grid has now: a stored column whose field the source lacks
// is left out (no column is made for it), columns the layout does not name keep their place
// after the stored ones, and a column that is never shown stays hidden.
class LayoutStore
{
public:
    static void save(const GridView &view, QSettings &settings, const QString &key);
    // False when nothing is stored under the key (the view is left as it is). The stored
    // columns that were left out go to `missing`.
    static bool restore(GridView &view, QSettings &settings, const QString &key,
                        QStringList *missing = nullptr);

    // The same, with the filter box's setting: a missing "ViewFilterBox" leaves it as it is.
    static void save(const DataGrid &grid, QSettings &settings, const QString &key);
    static bool restore(DataGrid &grid, QSettings &settings, const QString &key,
                        QStringList *missing = nullptr);
};

} // namespace grid
