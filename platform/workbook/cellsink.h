#pragma once

#include "platform/workbook/cell.h"

namespace wb {

// Receives the cells of a sheet as a reader streams them, in the order of the file (row by row
// in files that spreadsheets write); rows and columns from 0.
// Formatted blank cells are delivered too (Cell::exists() with no value).
class CellSink
{
public:
    virtual ~CellSink() = default;
    virtual void cell(int row, int column, const Cell &cell) = 0;
};

} // namespace wb
