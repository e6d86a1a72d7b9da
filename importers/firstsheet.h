#pragma once

#include "platform/workbook/readprofile.h"
#include "platform/workbook/workbook.h"

#include <QString>
#include <QStringList>

// The first sheet of a workbook file, read whole, with its extent under a read profile.
// Raises the reader's error for a file it cannot read or a workbook without sheets.
class FirstSheet
{
public:
    FirstSheet(const QString &fileName, wb::ReadProfile::Kind profile);

    const wb::Sheet &sheet() const { return *m_sheet; }
    int lastRow() const { return m_lastRow; }
    int lastColumn() const { return m_lastColumn; }
    // The texts of one row, from column A to the last column.
    QStringList rowTexts(int row) const;

private:
    wb::Workbook m_workbook;
    const wb::Sheet *m_sheet = nullptr;
    int m_lastRow = -1;
    int m_lastColumn = -1;
};
