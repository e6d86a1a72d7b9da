#pragma once

#include "platform/workbook/sheet.h"

#include <QString>

// How the importers read a cell of a workbook: its text as the spreadsheet gives it (a whole
// number in the general format with all its digits, as codes are written), its whole-number
// value, and whether it holds a number or a text, a formula's result included.
namespace WorkbookCells {

QString text(const wb::Cell &cell);
inline QString text(const wb::Sheet &sheet, int row, int column)
{
    return text(sheet.cellAt(row, column));
}
// A number truncated, a text read as a whole number; 0 for anything else.
int integer(const wb::Cell &cell);
bool isText(const wb::Cell &cell);
bool isNumber(const wb::Cell &cell);

} // namespace WorkbookCells
