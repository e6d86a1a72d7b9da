/*
 * Applies the two reading rules to a sheet that is already loaded: its extent, the type of a cell,
 * percentage formats and displayed text. The extent and percentage rules depend on the profile's
 * kind, while each typing function serves one kind and needs no profile object.
 */
#include "platform/workbook/readprofile.h"

namespace wb {

namespace {
bool blankText(const QString &text)
{
    // An empty string counts as blank; a no-break space, code 160, does not.
    for (QChar c : text)
        if (c.unicode() > 32)
            return false;
    return true;
}
} // namespace

bool ReadProfile::rowHasData(const Sheet &sheet, int row)
{
    for (int column : sheet.columns(row)) {
        const Cell c = sheet.cellAt(row, column);
        if (c.isEmpty())
            continue;
        if (c.valueKind() == CellKind::Text && blankText(c.text()))
            continue;
        return true;
    }
    return false;
}

int ReadProfile::lastRow(const Sheet &sheet) const
{
    if (m_kind == Kind::XlsRw)
        return sheet.lastRow();
    // Relies on the rows being listed in ascending order. With rows 0, 4 and 9, where 9 holds only
    // spaces, the backward scan rejects 9 and returns 4.
    const std::vector<int> rows = sheet.rows();
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        if (rowHasData(sheet, *it))
            return *it;
    return -1;
}

int ReadProfile::lastColumn(const Sheet &sheet) const
{
    return sheet.lastColumn();
}

ReadProfile::XlsRwType ReadProfile::xlsRwType(const Cell &cell)
{
    if (!cell.exists())
        return XlsRwType::None;
    const bool f = cell.isFormula();
    switch (cell.valueKind()) {
    case CellKind::Text: return f ? XlsRwType::TextFormula : XlsRwType::Text;
    case CellKind::Number: return f ? XlsRwType::NumberFormula : XlsRwType::Number;
    case CellKind::Boolean: return f ? XlsRwType::BooleanFormula : XlsRwType::Boolean;
    case CellKind::Error: return f ? XlsRwType::ErrorFormula : XlsRwType::Error;
    // A formula whose result is blank is typed as Blank too, as there is no formula variant for
    // it.
    default: return XlsRwType::Blank;
    }
}

ReadProfile::CxType ReadProfile::cxType(const Cell &cell)
{
    if (!cell.exists())
        return CxType::None;
    // Tested before the value kind, so a formula giving a date is Formula and not DateTime.
    if (cell.isFormula())
        return CxType::Formula;
    switch (cell.valueKind()) {
    case CellKind::Text: return CxType::Text;
    case CellKind::Number: return cell.isDate() ? CxType::DateTime : CxType::Float;
    case CellKind::Boolean: return CxType::Boolean;
    case CellKind::Error: return CxType::Error;
    default: return CxType::Blank;
    }
}

bool ReadProfile::isPercent(const Cell &cell) const
{
    // Any percent sign in the code counts, even one inside quoted text.
    const bool inCode = cell.formatCode().contains(QLatin1Char('%'));
    return m_kind == Kind::XlsRw ? inCode : inCode || cell.isPercent();
}

std::optional<QString> ReadProfile::text(const Sheet &sheet, int row, int column,
                                         const DisplayConventions &conventions) const
{
    const Cell c = sheet.cellAt(row, column);
    if (!c.exists())
        return std::nullopt;
    return c.displayText(conventions);
}

} // namespace wb
