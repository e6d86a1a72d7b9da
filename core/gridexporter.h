#pragma once

#include <QString>

namespace grid {
class GridView;
}

// Typed exports of a grid through TQorvExporter: one column per visible column of the view,
// in the column list's order, the caption as its header, declared by the type of its field
// (texts as strings, 32- and 64-bit integers as integers, Booleans, floats and numerics as
// floats, dates and moments as dates); a field of another type (small integer, time, binary,
// arrays, ...) is announced with "Unknown field type %d " and its number, and the column
// left out. The rows are those the view's filter lets through, in the view's order, with the
// stored values (not the texts shown).
class GridExporter
{
public:
    // The field-type numbers of the data-access layer that the message names: 1 fixed
    // text, 2 small integer, 3 integer, 5 Boolean, 6 float, 9 date, 10 time, 11 date-time,
    // 15 binary, 24 text, 25 64-bit integer, 0 unknown.
    static int fieldTypeNumber(unsigned int oid);

    // Writes the workbook (or, when `workbook` is false, tab-separated text, a value quoted
    // only when it holds a tab, a line break or a quote) to `fileName` as given. Errors of the
    // exporter pass to the caller; nothing is left half-written in memory.
    static void exportView(const grid::GridView &view, const QString &fileName,
                           bool workbook = true);
};

// The mapping windows' export: the same, to `fileName` with ".xlsx" appended unless it ends
// with ".xls" or ".xlsx" (without regard to case).
void ExportGridViewToExcel(const QString &AFileName, const grid::GridView &AView);
