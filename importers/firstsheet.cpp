/*
 * Opens a workbook and measures its first sheet once, in the constructor, so that later row reads
 * rely on the stored pointer and bounds.
 */
#include "importers/firstsheet.h"

#include "importers/workbookcells.h"

#include "platform/workbook/workbookerror.h"

FirstSheet::FirstSheet(const QString &fileName, wb::ReadProfile::Kind profile)
    : m_workbook(wb::Workbook::open(fileName))
{
    if (m_workbook.sheetCount() == 0)
        throw wb::WorkbookError(wb::ErrorCode::NoSuchSheet, fileName);
    m_sheet = &m_workbook.sheet(0);
    const wb::ReadProfile readProfile(profile);
    m_lastRow = readProfile.lastRow(*m_sheet);
    m_lastColumn = readProfile.lastColumn(*m_sheet);
}

QStringList FirstSheet::rowTexts(int row) const
{
    QStringList texts;
    // The bound is inclusive: a last column of 2 gives three texts, -1 none.
    for (int column = 0; column <= m_lastColumn; ++column)
        texts.append(WorkbookCells::text(*m_sheet, row, column));
    return texts;
}
