#pragma once

#include "platform/workbook/sheet.h"

#include <QString>
#include <optional>

namespace wb {

// The two ways the import engine reads a workbook ("eeXlsRW" and "eeCx"), as rules over one
// cell model: how far a sheet goes, how a cell is typed, when its format is a percentage, and
// what text a cell gives.
//
// XlsRw: the last row and column are those of every stored cell, formatted blanks included;
//   cells are typed as text, number, Boolean or error, each plain or as a formula's result;
//   a format is a percentage when its code contains "%".
// Cx: the last row is the last one holding a cell that is neither blank nor a text made only of
//   characters of code 32 or less; the last column is that of every stored cell; numbers shown
//   as dates are date-times, formulas are formulas whatever their result; a format is a
//   percentage when its code contains "%" or its first section shows a percentage.
class ReadProfile
{
public:
    enum class Kind { XlsRw, Cx };
    enum class XlsRwType {
        None, // no cell there
        Blank,
        Text,
        Number,
        Boolean,
        Error,
        TextFormula,
        NumberFormula,
        BooleanFormula,
        ErrorFormula,
    };
    enum class CxType { None, Blank, Float, DateTime, Text, Boolean, Error, Formula };

    explicit ReadProfile(Kind kind)
        : m_kind(kind)
    {
    }
    Kind kind() const { return m_kind; }

    // Index of the last row and last column (from 0), -1 for an empty sheet.
    int lastRow(const Sheet &sheet) const;
    int lastColumn(const Sheet &sheet) const;
    // Whether a row holds a cell with data in the Cx sense.
    static bool rowHasData(const Sheet &sheet, int row);

    static XlsRwType xlsRwType(const Cell &cell);
    static CxType cxType(const Cell &cell);
    bool isPercent(const Cell &cell) const;

    // The cell's displayed text; nothing when no cell is stored there.
    std::optional<QString> text(const Sheet &sheet, int row, int column,
                                const DisplayConventions &conventions = DisplayConventions::french()) const;

private:
    Kind m_kind;
};

} // namespace wb
