#pragma once

#include <QtGlobal>

namespace wb {

// Caps applied while reading a workbook that comes from outside. Passing one raises
// WorkbookError(ErrorCode::TooLarge).
struct ReadLimits
{
    qint64 maxFileBytes = qint64(512) << 20;   // a compound file (.xls) is read whole
    qint64 maxPartBytes = qint64(2) << 30;     // uncompressed bytes of one zip entry
    qint64 maxCellsPerSheet = 50'000'000;      // stored cells of one sheet (repeats expanded)
    qint64 maxSharedStrings = 10'000'000;
    int maxStringLength = 1 << 20;             // characters of one cell text
    int maxRows = 16 << 20;                    // row index of a cell holding a value
    int maxColumns = 1 << 16;                  // column index of a cell holding a value
    int maxSheets = 4096;
};

} // namespace wb
