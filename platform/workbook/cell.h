#pragma once

#include "platform/workbook/displayconventions.h"
#include "platform/workbook/numberformat.h"
#include "platform/value/variant.h"

#include <QString>
#include <QtGlobal>

namespace wb {

// What a cell holds. A formula cell reports Formula; its cached result is valueKind().
enum class CellKind : quint8 { None, Text, Number, Boolean, Error, Formula };

// One cell of a sheet, whatever the file format. Dates are numbers (the serial number of days
// since 30 December 1899, whatever the workbook's date system) with a date number format.
// The number format belongs to the workbook the cell was read from and lives as long as it.
class Cell
{
public:
    Cell() = default;

    static Cell blank(const NumberFormat *format = nullptr);
    static Cell text(const QString &text, const NumberFormat *format = nullptr);
    static Cell number(double value, const NumberFormat *format = nullptr);
    static Cell boolean(bool value, const NumberFormat *format = nullptr);
    // An error value by its code ("#DIV/0!", "#N/A", ...).
    static Cell error(const QString &code, const NumberFormat *format = nullptr);

    // The same value, marked as the cached result of a formula.
    Cell asFormula() const;

    // True for every cell stored in its sheet, a formatted blank cell too.
    bool exists() const { return m_exists; }
    CellKind kind() const { return m_formula ? CellKind::Formula : m_kind; }
    CellKind valueKind() const { return m_kind; }
    bool isFormula() const { return m_formula; }
    // No value: a missing cell, a formatted blank, or a formula without a cached result.
    bool isEmpty() const { return m_kind == CellKind::None; }

    double number() const { return m_number; }
    bool boolean() const { return m_kind == CellKind::Boolean && m_number != 0; }
    // A text value, or an error's code; empty for the other kinds.
    const QString &text() const { return m_text; }

    const NumberFormat &numberFormat() const;
    const QString &formatCode() const { return numberFormat().code(); }
    // A number shown as a date or time.
    bool isDate() const { return m_kind == CellKind::Number && numberFormat().isDate(); }
    bool isPercent() const { return numberFormat().isPercent(); }

    // The value as the program exchanges it: Text, Double, DateTime for a number shown as a
    // date, Boolean; Null for an empty cell and for an error.
    Variant value() const;

    // The text the spreadsheet shows for the cell: the number through its format, VRAI or FAUX,
    // error codes in their French spelling ("#DIV/0!", "#VALEUR!"), the text through a text
    // section; empty for an empty cell.
    QString displayText(const DisplayConventions &conventions = DisplayConventions::french()) const;

    // The French display of an error code ("#VALUE!" gives "#VALEUR!").
    static QString frenchErrorText(const QString &code);

private:
    const NumberFormat *m_format = nullptr;
    double m_number = 0;
    QString m_text;
    CellKind m_kind = CellKind::None;
    bool m_formula = false;
    bool m_exists = false;
};

} // namespace wb
