/*
 * Converts workbook cells to strings and integers according to the kind of value each one holds.
 */
#include "importers/workbookcells.h"

#include "shared/rudid32.h"

#include <cmath>

namespace WorkbookCells {

QString text(const wb::Cell &cell)
{
    switch (cell.valueKind()) {
    case wb::CellKind::Text:
        return cell.text();
    case wb::CellKind::Number: {
        const double value = cell.number();
        // Below 1e15 a double holds whole numbers exactly, so 3760001234567 keeps all its digits;
        // fractions and numbers in another format give their display text.
        if (cell.numberFormat().isGeneral() && std::floor(value) == value
            && std::fabs(value) < 1e15)
            return QString::number(qint64(value));
        return cell.displayText();
    }
    case wb::CellKind::None:
        return QString();
    default:
        return cell.displayText();
    }
}

int integer(const wb::Cell &cell)
{
    switch (cell.valueKind()) {
    case wb::CellKind::Number: {
        // The range is tested before the cast, which is undefined for a double that int cannot
        // hold: 3000000000 gives 0, -2.7 gives -2.
        const double value = std::trunc(cell.number());
        if (value > 2147483647.0 || value < -2147483648.0)
            return 0;
        return int(value);
    }
    case wb::CellKind::Text:
        return StrToIntZero(cell.text().trimmed());
    default:
        return 0;
    }
}

bool isText(const wb::Cell &cell)
{
    return cell.valueKind() == wb::CellKind::Text;
}

bool isNumber(const wb::Cell &cell)
{
    return cell.valueKind() == wb::CellKind::Number;
}

} // namespace WorkbookCells
