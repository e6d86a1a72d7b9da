#pragma once

#include "platform/workbook/readlimits.h"
#include "platform/workbook/xlsxpatch.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <vector>

namespace wb {

// Writes numbers and texts into cells of an existing .xlsx workbook in place. Writes are queued
// per sheet and save() rewrites only the parts they change (the sheets, the style part when a
// cell is highlighted, the calculation chain when a formula is overwritten); every other zip
// entry keeps its compressed bytes and its place. The new file is written beside the original
// and renamed over it, so a failure leaves the original whole. Texts go in as inline strings,
// so the shared strings stay as they were.
//
// The constructor refuses a file that is not an .xlsx package (.xls, .ods) before anything is
// written. Every failure raises WorkbookError; a failed write has the code CannotWrite.
class XlsxPatcher
{
public:
    explicit XlsxPatcher(const QString &path, const ReadLimits &limits = ReadLimits());

    const QString &path() const { return m_path; }
    const QStringList &sheetNames() const { return m_sheetNames; }

    // Queue a value for a cell (0-based row and column) of a sheet (0-based, in workbook order).
    void setNumber(int sheet, int row, int column, double value, bool highlight = false);
    void setText(int sheet, int row, int column, const QString &text, bool highlight = false);
    bool hasChanges() const { return !m_writes.isEmpty(); }

    // Writes the queued values and empties the queue.
    void save();

private:
    struct SheetEntry
    {
        QString name;
        QByteArray sheetId;
        QString part;
    };
    void queue(int sheet, CellWrite write);

    QString m_path;
    ReadLimits m_limits;
    QStringList m_sheetNames;
    std::vector<SheetEntry> m_sheets;
    QString m_workbookRels;
    QString m_stylesPart;
    QString m_calcChainPart;
    QString m_calcChainTarget; // the relationship's Target as written
    QHash<int, std::vector<CellWrite>> m_writes;
};

} // namespace wb
