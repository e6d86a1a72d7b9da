#pragma once

#include <QString>

namespace grid {
class GridView;
}
namespace ui {
class PivotModel;
}

// The exports of a result: the grid or the pivot, to tab-separated text or to an .xlsx
// workbook, through the typed exporter (texts, integers, floats, dates and Booleans keep
// their types in the workbook). Text: UTF-8, a TAB between values, a value quoted as the
// exporter quotes only when it holds a tab, a line break or a quote. Errors pass to the
// caller; a failed export leaves an earlier file as it was.
class ResultExport
{
public:
    enum class Format { Text, Workbook };

    // Every row the grid's filter lets through, in its order (groups opened).
    static void grid(const grid::GridView &view, const QString &fileName, Format format);
    // The pivot: the workbook as it shows, the text with every group opened. One column per
    // row field holding the headers of its level, then one column per value column.
    static void pivot(const ui::PivotModel &pivot, const QString &fileName, Format format);
    // The file name with the format's extension when it has none (".csv" for text).
    static QString withExtension(const QString &fileName, Format format);
};
