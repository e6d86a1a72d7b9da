/*
 * Maps field types to column kinds and turns values into the text a cell shows. A column's own
 * display format wins over the default of its kind, and a value that fails to convert falls back
 * to its plain text instead of raising an error to the painter.
 */
#include "platform/grid/gridcolumn.h"

#include "platform/value/datetext.h"
#include "platform/value/numbertext.h"

namespace grid {

// Date, Time and Buttons never result from a field type, so a column has to name those kinds
// itself. Types without a case of their own show as text.
ColumnKind columnKindOf(VarType type)
{
    switch (type) {
    case VarType::Boolean:
        return ColumnKind::Boolean;
    case VarType::Int32:
    case VarType::Int64:
        return ColumnKind::Integer;
    case VarType::Double:
        return ColumnKind::Float;
    case VarType::Currency:
        return ColumnKind::Currency;
    case VarType::DateTime:
        return ColumnKind::DateTime;
    default:
        return ColumnKind::Text;
    }
}

// Auto counts as not numeric, so the kind has to be resolved before asking.
bool isNumericKind(ColumnKind kind)
{
    return kind == ColumnKind::Integer || kind == ColumnKind::Float ||
           kind == ColumnKind::Currency;
}

// Expects a resolved kind: Auto and Buttons have no case and take the plain text like Text does.
QString formatValue(const Variant &value, ColumnKind kind, const QString &displayFormat,
                    const QString &nullText)
{
    // Tested before any conversion, so an empty value also gives nullText and never turns into a
    // zero or a date.
    if (value.isNullOrEmpty())
        return nullText;
    try {
        switch (kind) {
        case ColumnKind::Integer:
            // Without a mask the value's own text is used, which keeps a large Int64 from passing
            // through a double.
            if (displayFormat.isEmpty())
                return value.toString();
            return FormatFloat(displayFormat, value.toDouble());
        case ColumnKind::Float:
            if (displayFormat.isEmpty())
                return FloatToStr(value.toDouble());
            return FormatFloat(displayFormat, value.toDouble());
        case ColumnKind::Currency:
            // Currency always gets a mask: 1234.5 shows with a thousands separator and two
            // decimals.
            if (displayFormat.isEmpty())
                return FormatFloat(QStringLiteral("#,##0.00"), value.toCurrency().toDouble());
            return FormatFloat(displayFormat, value.toCurrency().toDouble());
        case ColumnKind::Date:
            return FormatDateTime(displayFormat.isEmpty() ? QStringLiteral("ddddd") : displayFormat,
                                  value.toDateTime());
        case ColumnKind::DateTime: {
            if (!displayFormat.isEmpty())
                return FormatDateTime(displayFormat, value.toDateTime());
            return DateTimeToStr(value.toDateTime());
        }
        case ColumnKind::Time:
            return FormatDateTime(displayFormat.isEmpty() ? QStringLiteral("t") : displayFormat,
                                  value.toDateTime());
        case ColumnKind::Boolean:
            return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
        default:
            return value.toString();
        }
    } catch (...) {
        // A value that does not read as the column's kind shows as it is.
        return value.toString();
    }
}

} // namespace grid
