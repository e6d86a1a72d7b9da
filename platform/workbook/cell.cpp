/*
 * Builds cells through factories and turns a cell into a Variant or into display text. The
 * factories start from blank(), which marks the cell as stored, and then set the kind with its
 * content: numbers and Booleans in m_number, texts and error codes in m_text. value() and
 * displayText() choose by m_kind, the kind of the cached result, so a formula cell gives its
 * result.
 */
#include "platform/workbook/cell.h"

namespace wb {

namespace {
// One default format shared by the cells without their own; being static, it stays valid for the
// references handed out.
const NumberFormat &generalFormat()
{
    static const NumberFormat general;
    return general;
}
} // namespace

Cell Cell::blank(const NumberFormat *format)
{
    Cell c;
    c.m_format = format;
    c.m_exists = true;
    return c;
}

Cell Cell::text(const QString &text, const NumberFormat *format)
{
    Cell c = blank(format);
    c.m_kind = CellKind::Text;
    c.m_text = text;
    return c;
}

Cell Cell::number(double value, const NumberFormat *format)
{
    Cell c = blank(format);
    c.m_kind = CellKind::Number;
    c.m_number = value;
    return c;
}

Cell Cell::boolean(bool value, const NumberFormat *format)
{
    Cell c = blank(format);
    c.m_kind = CellKind::Boolean;
    // Kept as 1 or 0, so number() gives 1 for true, while the Variant from value() converts true
    // to -1.
    c.m_number = value ? 1 : 0;
    return c;
}

Cell Cell::error(const QString &code, const NumberFormat *format)
{
    Cell c = blank(format);
    c.m_kind = CellKind::Error;
    c.m_text = code;
    return c;
}

Cell Cell::asFormula() const
{
    Cell c = *this;
    c.m_formula = true;
    // Also marks a default-constructed cell as stored; with m_kind left at None it is a formula
    // without a cached result.
    c.m_exists = true;
    return c;
}

const NumberFormat &Cell::numberFormat() const
{
    return m_format ? *m_format : generalFormat();
}

Variant Cell::value() const
{
    switch (m_kind) {
    case CellKind::Text: return Variant(m_text);
    case CellKind::Number: return isDate() ? Variant(DateTime(m_number)) : Variant(m_number);
    case CellKind::Boolean: return Variant(m_number != 0);
    default: return Variant::null();
    }
}

QString Cell::frenchErrorText(const QString &code)
{
    if (code == QLatin1String("#VALUE!"))
        return QStringLiteral("#VALEUR!");
    if (code == QLatin1String("#NAME?"))
        return QStringLiteral("#NOM?");
    if (code == QLatin1String("#NUM!"))
        return QStringLiteral("#NOMBRE!");
    if (code == QLatin1String("#NULL!"))
        return QStringLiteral("#NUL!");
    return code; // #DIV/0!, #REF!, #N/A are spelt alike
}

QString Cell::displayText(const DisplayConventions &conventions) const
{
    switch (m_kind) {
    case CellKind::None:
    case CellKind::Formula:
        return QString();
    case CellKind::Text:
        return numberFormat().formatText(m_text);
    case CellKind::Number:
        return numberFormat().format(m_number, conventions);
    case CellKind::Boolean:
        return m_number != 0 ? conventions.trueText : conventions.falseText;
    case CellKind::Error:
        return frenchErrorText(m_text);
    }
    return QString();
}

} // namespace wb
