/*
 * Converts between a row's stored Variant and the text in its editor, in both directions, with the
 * EditorKind choosing the conversion. propertyText gives the display form and propertyEditText a
 * barer one for typing, which falls back to the display form for kinds that have none;
 * propertyValue turns typed text back into a value. NULL and blank text stand for each other. A
 * stored value that throws while being converted is shown through its plain toString().
 */
#include "platform/grid/propertyrow.h"

#include "platform/value/datetext.h"
#include "platform/value/numbertext.h"

namespace grid {

namespace {

// Kinds left to the default have no mask; formatOf is called only for the five listed here.
QString defaultFormat(EditorKind kind)
{
    switch (kind) {
    case EditorKind::Float:
        return QStringLiteral("#,##0.##########");
    case EditorKind::Money:
        return QStringLiteral("#,##0.00 €");
    case EditorKind::Percent:
        return QStringLiteral("0.00 %");
    case EditorKind::Date:
        return QStringLiteral("ddddd");
    case EditorKind::Time:
        return QStringLiteral("hh:nn:ss");
    default:
        return QString();
    }
}

QString formatOf(const PropertyRow &row)
{
    return row.format.isEmpty() ? defaultFormat(row.editor) : row.format;
}

// What was typed, without the grouping, the currency symbol or the percent sign.
QString plainNumber(const QString &text)
{
    // Both separators stay in, because which one marks the decimals is settled later by the format
    // settings: "12,50 €" becomes "12,50".
    QString out;
    for (QChar c : text) {
        if (c.isDigit() || c == u'-' || c == u'+' || c == u',' || c == u'.' || c == u'e' ||
            c == u'E')
            out.append(c);
    }
    return out;
}

bool readDouble(const QString &text, double &out)
{
    const QString plain = plainNumber(text);
    // The order matters: text that both settings accept takes the reading of the default ones, and
    // the invariant ones are tried only after those fail.
    return TryStrToFloat(plain, out) || TryStrToFloat(plain, out, FormatSettings::invariant());
}

} // namespace

QString propertyText(const PropertyRow &row, const Variant &value)
{
    if (value.isNullOrEmpty())
        return QString();
    try {
        switch (row.editor) {
        case EditorKind::Float:
        case EditorKind::Percent:
            return FormatFloat(formatOf(row), value.toDouble());
        case EditorKind::Money:
            return FormatFloat(formatOf(row), value.toCurrency().toDouble());
        case EditorKind::Date:
        case EditorKind::Time:
            return FormatDateTime(formatOf(row), value.toDateTime());
        case EditorKind::Choice:
            // The first choice with an equal value gives the text; a stored value that matches
            // none is shown as it is.
            for (const PropertyChoice &choice : row.choices) {
                if (choice.value == value)
                    return choice.text;
            }
            return value.toString();
        default:
            return value.toString();
        }
    } catch (...) {
        return value.toString();
    }
}

QString propertyEditText(const PropertyRow &row, const Variant &value)
{
    if (value.isNullOrEmpty())
        return QString();
    try {
        switch (row.editor) {
        case EditorKind::Float:
        case EditorKind::Percent:
            // No mask here, so digits that the display mask rounds away are still there to edit. A
            // percentage is not scaled either way: "12.5 %" reads as 12.5.
            return FloatToStr(value.toDouble());
        case EditorKind::Money:
            return CurrToStr(value.toCurrency());
        default:
            return propertyText(row, value);
        }
    } catch (...) {
        return value.toString();
    }
}

// On failure value is left untouched and the reason goes to error, which may be null.
bool propertyValue(const PropertyRow &row, const QString &text, Variant &value, QString *error)
{
    const QString t = text.trimmed();
    if (t.isEmpty()) {
        value = Variant::null();
        return true;
    }
    auto fail = [&](const QString &message) {
        if (error)
            *error = message;
        return false;
    };
    switch (row.editor) {
    case EditorKind::Integer: {
        qint64 n = 0;
        if (!TryStrToInt64(plainNumber(t), n))
            return fail(QStringLiteral("'%1' is not a valid integer value").arg(t));
        // The type follows the size: 2147483647 is stored as 32 bits, 2147483648 as 64.
        value = (n >= INT32_MIN && n <= INT32_MAX) ? Variant(qint32(n)) : Variant(n);
        return true;
    }
    case EditorKind::Float:
    case EditorKind::Percent: {
        double d = 0;
        if (!readDouble(t, d))
            return fail(QStringLiteral("'%1' is not a valid floating point value").arg(t));
        value = Variant(d);
        return true;
    }
    case EditorKind::Money: {
        Currency c;
        const QString plain = plainNumber(t);
        // The same two attempts as readDouble, but read into a Currency.
        if (!TryStrToCurr(plain, c) && !TryStrToCurr(plain, c, FormatSettings::invariant()))
            return fail(QStringLiteral("'%1' is not a valid floating point value").arg(t));
        value = Variant(c);
        return true;
    }
    case EditorKind::Date: {
        DateTime d;
        if (!TryStrToDate(t, d) && !TryStrToDateTime(t, d))
            return fail(QStringLiteral("'%1' is not a valid date").arg(t));
        value = Variant(d);
        return true;
    }
    case EditorKind::Time: {
        DateTime d;
        if (!TryStrToTime(t, d))
            return fail(QStringLiteral("'%1' is not a valid time").arg(t));
        // Stored as a fraction of a day, not as a DateTime: 06:00 gives 0.25.
        value = Variant(d.toDouble());
        return true;
    }
    case EditorKind::Choice:
        for (const PropertyChoice &choice : row.choices) {
            // Case is ignored, so of two choices differing only in case the first one wins.
            if (choice.text.compare(t, Qt::CaseInsensitive) == 0) {
                value = choice.value;
                return true;
            }
        }
        return fail(QStringLiteral("'%1' is not one of the choices").arg(t));
    default:
        // Takes the text untrimmed, so spaces around a typed word are kept; only wholly blank text
        // became NULL above.
        value = Variant(text);
        return true;
    }
}

} // namespace grid
