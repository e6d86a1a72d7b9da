#pragma once

#include <QString>

#include <functional>

// Where the identification dialogs put their list's focus for a name: the incremental search
// is given the first 1, 2, 3 ... characters of the name in turn, up to `maxChars`, each search
// going on from the row the previous one found, so that the focus ends on the first row whose
// name shares the longest prefix with the name. `find(prefix, fromRow)` is the list's
// incremental search (-1 when no row begins with the prefix). The row found, -1 when not even
// the first character matches.
int longestPrefixRow(const QString &name, int maxChars,
                     const std::function<int(const QString &prefix, int fromRow)> &find);

namespace grid {
class DataGrid;
}

// Focuses the grid's row found that way in the column of `field`, in the middle of the
// visible rows; nothing when no row matches.
void focusLongestPrefix(grid::DataGrid &grid, QStringView field, const QString &name, int maxChars);
