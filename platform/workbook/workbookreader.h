#pragma once

#include "platform/workbook/cellsink.h"

#include <QStringList>

namespace wb {

// What each file-format reader provides behind Workbook.
class WorkbookReader
{
public:
    virtual ~WorkbookReader() = default;
    virtual QStringList sheetNames() const = 0;
    // Streams the cells of one sheet, row by row, to the sink.
    virtual void readSheet(int index, CellSink &sink) = 0;
    virtual bool dateSystem1904() const { return false; }
};

} // namespace wb
