#pragma once

#include "platform/value/currency.h"
#include "platform/value/formatsettings.h"

#include <QString>

// Numbers to text and back, always through a FormatSettings (the current one unless given).
//
// FloatToStr writes the general format with 15 significant digits: fixed notation while the
// decimal exponent lies between -4 and 15, scientific ("1E15", "1,5E-5") outside, no trailing
// zeros; "NAN", "INF", "-INF".
QString FloatToStr(double value, const FormatSettings &fs = FormatSettings::current());

enum class FloatFormat {
    General,  // shortest of fixed and scientific, `digits` the exponent's minimum width
    Exponent, // "-d,ddddE+dd": `precision` significant digits, `digits` exponent digits
    Fixed,    // `digits` decimals
    Number,   // as Fixed, with thousands separators
    Currency, // as Number, with the settings' currency symbol and placement
};

// Fixed, Number and Currency fall back to General when the whole part has more than
// `precision` digits. Precision is kept between 1 and 18 significant digits. A value that
// rounds to zero is written without a minus sign.
QString FloatToStrF(double value, FloatFormat format, int precision, int digits,
                    const FormatSettings &fs = FormatSettings::current());

// Formats with a pattern of up to three sections "positive;negative;zero": "0" a digit,
// "#" an optional digit, "." the decimal separator, "," anywhere before it turns on thousands
// grouping, "E+0"/"E-0" scientific notation, 'text' or "text" literal, anything else itself.
// Rounds half away from zero; an empty pattern gives FloatToStr.
QString FormatFloat(const QString &format, double value,
                    const FormatSettings &fs = FormatSettings::current());

// Blanks around the number are allowed; the decimal separator is the settings' one; no
// grouping; an optional exponent "E[+|-]digits". Throws EConvertError
// "'<text>' is not a valid floating point value".
double StrToFloat(const QString &text, const FormatSettings &fs = FormatSettings::current());
bool TryStrToFloat(const QString &text, double &out,
                   const FormatSettings &fs = FormatSettings::current());

// Leading blanks, a sign, decimal digits or hexadecimal after "$", "0x" or "x"; nothing after
// the digits. Throws EConvertError "'<text>' is not a valid integer value".
qint32 StrToInt(const QString &text);
bool TryStrToInt(const QString &text, qint32 &out);
bool TryStrToInt(QStringView text, qint32 &out);
qint64 StrToInt64(const QString &text);
bool TryStrToInt64(const QString &text, qint64 &out);

// The amount with up to four decimals, trailing zeros dropped.
QString CurrToStr(Currency value, const FormatSettings &fs = FormatSettings::current());
// The syntax of StrToFloat, read exactly and rounded half to even at the fourth decimal.
// Throws EConvertError "'<text>' is not a valid floating point value".
Currency StrToCurr(const QString &text, const FormatSettings &fs = FormatSettings::current());
bool TryStrToCurr(const QString &text, Currency &out,
                  const FormatSettings &fs = FormatSettings::current());
