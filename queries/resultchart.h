#pragma once

#include <QString>

class QComboBox;

namespace grid {
class GridView;
class RowSource;
} // namespace grid
namespace ui {
class ChartPanel;
}

// The chart of a result as its windows make it: the chooser of the category (every field)
// and of two series (the numeric fields), and the chart of the grid's rows as it shows them.
class ResultChart
{
public:
    // Fills the three choosers, each with an empty choice first; a single numeric field
    // becomes the first series.
    static void fillChoosers(const grid::RowSource *rows, QComboBox *category, QComboBox *serie1,
                             QComboBox *serie2);
    // The chart of the category and the series chosen over the grid's rows, in its order
    // and filter. False, changing nothing, without rows, category or first series.
    static bool show(ui::ChartPanel &chart, const grid::GridView &view, const QString &category,
                     const QString &serie1, const QString &serie2);
    static bool isNumeric(const grid::RowSource *rows, int field);
};
