/*
 * Converts doubles, integers and fixed-point amounts to text and back, under the separators and
 * layouts of a FormatSettings. On the way out a double becomes a Decimal of at most 18 digits, is
 * rounded there in decimal, and is then laid out by the general, exponent, fixed or pattern
 * writer. On the way in parseNumber splits the text into sign, digits and exponent, which the
 * float and currency readers each turn into a value, while parseInteger serves both integer
 * widths. The Try functions write their result only on success; the throwing ones wrap them.
 * Nothing here keeps state between calls.
 */
#include "platform/value/numbertext.h"

#include "platform/value/econverterror.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace {

// A finite double as decimal digits: value = 0.d1 d2 d3 ... * 10^exponent. No trailing zeros;
// no digits at all for zero.
struct Decimal
{
    bool negative = false;
    // Characters '0' to '9'; empty is the test for zero throughout, whatever the other two fields
    // hold.
    std::string digits;
    // Position of the decimal point relative to the first digit: 12.5 is "125" with 2, 0.05 is "5"
    // with -1. A positive value is therefore the number of digits in the whole part.
    int exponent = 0;
};

// The value correctly rounded to `significant` digits (1 to 18).
Decimal exactDecimal(double value, int significant)
{
    Decimal d;
    d.negative = std::signbit(value);
    if (value == 0.0) {
        // Negative zero becomes plain zero, so it never prints a minus sign.
        d.negative = false;
        return d;
    }
    char buffer[64];
    // to_chars ignores the locale, so the point is '.' whatever the program's settings are. Its
    // precision counts the digits after the point, hence one less than the significant digits. The
    // value must be finite: the parsing below relies on finding an 'e'.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                                      std::chars_format::scientific, significant - 1);
    const std::string text(buffer, result.ptr);
    const auto e = text.find('e');
    for (std::size_t i = 0; i < e; ++i) {
        if (text[i] != '.') {
            d.digits.push_back(text[i]);
        }
    }
    // Scientific text has one digit in front of the point and Decimal has none, so the exponent
    // grows by one: 1.25e+01 gives "125" and 2.
    d.exponent = std::stoi(text.substr(e + 1)) + 1;
    while (!d.digits.empty() && d.digits.back() == '0') {
        d.digits.pop_back();
    }
    return d;
}

// Keeps the digits in front of position `keep` (counted from the first digit), rounding half
// away from zero on the digit that follows.
void roundDigits(Decimal &d, int keep)
{
    if (keep >= static_cast<int>(d.digits.size())) {
        return;
    }
    // The first dropped position lies left of the first digit, so the result is zero whatever the
    // digits are: 0.04 to no decimals has exponent -1 and keep -1. Sign and exponent stay as they
    // were, which is why callers test the digits before using either.
    if (keep < 0) {
        d.digits.clear();
        return;
    }
    // Only this one digit decides, since the digits are a magnitude and anything from 5 up moves
    // away from zero. With keep 0 it is the first digit itself: 0.6 to no decimals rounds up to 1.
    const bool up = d.digits[static_cast<std::size_t>(keep)] >= '5';
    d.digits.resize(static_cast<std::size_t>(keep));
    if (up) {
        int i = keep - 1;
        while (i >= 0 && d.digits[static_cast<std::size_t>(i)] == '9') {
            d.digits[static_cast<std::size_t>(i)] = '0';
            --i;
        }
        // The carry ran through every kept digit, or none were kept. A new leading 1 moves the
        // point: 9.99 to two digits goes from "999" with exponent 1 to "100" with exponent 2,
        // stored as "1", which is 10.
        if (i < 0) {
            d.digits.insert(d.digits.begin(), '1');
            ++d.exponent;
        } else {
            ++d.digits[static_cast<std::size_t>(i)];
        }
    }
    // Restores the rule of no trailing zeros, which a carry or the cut itself can break.
    while (!d.digits.empty() && d.digits.back() == '0') {
        d.digits.pop_back();
    }
    if (d.digits.empty()) {
        d.exponent = 0;
        d.negative = false;
    }
}

// The value to `significant` digits as the text routines round: from its first 18 digits,
// half away from zero.
Decimal toDecimal(double value, int significant)
{
    Decimal d = exactDecimal(value, 18);
    roundDigits(d, significant);
    return d;
}

// Widens the ASCII digits of a std::string, which need no decoding.
QString latin(const std::string &s)
{
    return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size()));
}

// Writes the digits it is given without rounding, so `d` must already be cut to `precision`. That
// number serves here only as the limit where fixed notation ends.
QString generalText(const Decimal &d, int precision, int exponentDigits, const FormatSettings &fs)
{
    if (d.digits.empty()) {
        return QStringLiteral("0");
    }
    QString out;
    if (d.negative) {
        out.append(u'-');
    }
    const int count = static_cast<int>(d.digits.size());
    // With precision 15, 1E14 has exponent 15 and stays fixed while 1E15 has 16 and turns
    // scientific. At the small end 0.0001 has exponent -3 and stays fixed, 0.00001 has -4 and
    // becomes "1E-5".
    if (d.exponent > precision || d.exponent < -3) {
        out.append(QChar(d.digits[0]));
        if (count > 1) {
            out.append(fs.decimalSeparator);
            out.append(latin(d.digits.substr(1)));
        }
        out.append(u'E');
        // Back to one digit in front of the point. A positive exponent gets no plus sign here,
        // unlike in exponentText.
        const int exponent = d.exponent - 1;
        if (exponent < 0) {
            out.append(u'-');
        }
        out.append(QString::number(std::abs(exponent)).rightJustified(exponentDigits, u'0'));
    } else if (d.exponent <= 0) {
        // The value is below 1, so the zeros between the point and the first digit come from the
        // exponent: "5" with -1 gives "0", the separator, "0" and "5".
        out.append(u'0');
        out.append(fs.decimalSeparator);
        out.append(QString(-d.exponent, u'0'));
        out.append(latin(d.digits));
    } else if (count <= d.exponent) {
        out.append(latin(d.digits));
        out.append(QString(d.exponent - count, u'0'));
    } else {
        out.append(latin(d.digits.substr(0, static_cast<std::size_t>(d.exponent))));
        out.append(fs.decimalSeparator);
        out.append(latin(d.digits.substr(static_cast<std::size_t>(d.exponent))));
    }
    return out;
}

// Keeps trailing zeros, unlike generalText, so the mantissa has exactly `precision` digits.
// `precision` must be at least 1, because the first mantissa digit is read unconditionally.
QString exponentText(double value, int precision, int exponentDigits, const FormatSettings &fs)
{
    const Decimal d = toDecimal(value, precision);
    std::string mantissa = d.digits;
    mantissa.resize(static_cast<std::size_t>(precision), '0');
    // Zero has no digits; its mantissa is all zeros and its exponent is written as 0 instead of
    // -1.
    const int exponent = d.digits.empty() ? 0 : d.exponent - 1;
    QString out;
    if (d.negative) {
        out.append(u'-');
    }
    out.append(QChar(mantissa[0]));
    if (precision > 1) {
        out.append(fs.decimalSeparator);
        out.append(latin(mantissa.substr(1)));
    }
    out.append(exponent < 0 ? QStringLiteral("E-") : QStringLiteral("E+"));
    out.append(QString::number(std::abs(exponent)).rightJustified(exponentDigits, u'0'));
    return out;
}

// Expects whole-part digits only, without sign or decimals, because groups are counted from the
// right end of the string.
QString groupDigits(const QString &digits, QChar separator)
{
    if (separator.isNull()) {
        return digits;
    }
    QString out;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        // A separator goes in front of a digit when a multiple of three digits remains, itself
        // included: for "1234567" that is at index 1 and index 4. The test on `i` keeps one from
        // leading the text when the length is itself a multiple of three.
        if (i > 0 && (digits.size() - i) % 3 == 0) {
            out.append(separator);
        }
        out.append(digits[i]);
    }
    return out;
}

// Takes the amount without its sign, since the negative layouts place the minus or the parentheses
// themselves. Format numbers without a case of their own, 0 among them, use the default layout.
QString currencyText(const QString &amount, bool negative, const FormatSettings &fs)
{
    const QString &c = fs.currencyString;
    if (!negative) {
        switch (fs.currencyFormat) {
        case 1:
            return amount + c;
        case 2:
            return c + u' ' + amount;
        case 3:
            return amount + u' ' + c;
        default:
            return c + amount;
        }
    }
    switch (fs.negCurrFormat) {
    case 1:
        return u'-' + c + amount;
    case 2:
        return c + u'-' + amount;
    case 3:
        return c + amount + u'-';
    case 4:
        return u'(' + amount + c + u')';
    case 5:
        return u'-' + amount + c;
    case 6:
        return amount + u'-' + c;
    case 7:
        return amount + c + u'-';
    case 8:
        return u'-' + amount + u' ' + c;
    case 9:
        return u'-' + c + u' ' + amount;
    case 10:
        return amount + u' ' + c + u'-';
    case 11:
        return c + u' ' + amount + u'-';
    case 12:
        return c + u' ' + u'-' + amount;
    case 13:
        return amount + u'-' + u' ' + c;
    case 14:
        return u'(' + c + u' ' + amount + u')';
    case 15:
        return u'(' + amount + u' ' + c + u')';
    default:
        return u'(' + c + amount + u')';
    }
}

// Fixed, Number and Currency text of a value already rounded to `decimals` decimals.
QString fixedText(const Decimal &d, FloatFormat format, int decimals, const FormatSettings &fs)
{
    std::string whole;
    std::string fraction;
    const int count = static_cast<int>(d.digits.size());
    if (d.exponent > 0) {
        // Whole-part digits are the first `exponent` ones, filled up with zeros when fewer are
        // stored. 12.345 splits into "12" and "345"; 1200, stored as "12" with exponent 4, gives
        // "1200" and no fraction.
        whole = d.digits.substr(0, std::min<std::size_t>(d.digits.size(), d.exponent));
        whole.resize(static_cast<std::size_t>(d.exponent), '0');
        if (count > d.exponent) {
            fraction = d.digits.substr(static_cast<std::size_t>(d.exponent));
        }
    } else if (count > 0) {
        // Below 1 the exponent counts the zeros after the point: 0.05, stored as "5" with -1,
        // gives the fraction "05".
        fraction = std::string(static_cast<std::size_t>(-d.exponent), '0') + d.digits;
    }
    if (whole.empty()) {
        whole.push_back('0');
    }
    // Pads with zeros to the requested decimals. It cuts nothing as long as the caller has already
    // rounded to that many, which is why rounding must come first.
    fraction.resize(static_cast<std::size_t>(decimals), '0');
    QString amount = latin(whole);
    if (format != FloatFormat::Fixed) {
        amount = groupDigits(amount, fs.thousandSeparator);
    }
    if (decimals > 0) {
        amount.append(fs.decimalSeparator);
        amount.append(latin(fraction));
    }
    // A value rounded away to nothing may still carry its sign, so the digits are tested too;
    // -0.04 with no decimals is written 0.
    const bool negative = d.negative && !d.digits.empty();
    if (format == FloatFormat::Currency) {
        return currencyText(amount, negative, fs);
    }
    return negative ? u'-' + amount : amount;
}

// The parts of a number as StrToFloat reads it.
struct NumberSyntax
{
    bool negative = false;
    // Digits as typed, leading zeros included; one of the two digit strings may be empty, as in
    // ",5" or "5,".
    std::string intDigits;
    std::string fracDigits;
    // Power of ten from the text's exponent part, not adjusted for the digits in `fracDigits`.
    long long exponent = 0;
};

// Only the space counts as blank; tabs and line breaks make a number invalid.
bool isBlank(QChar c)
{
    return c == u' ';
}

// Splits the text without computing a value, so that the float and currency readers share one
// syntax but convert separately. `out` must be freshly constructed, because digits are appended to
// it, and it may be partly filled when the result is false.
bool parseNumber(const QString &text, const FormatSettings &fs, NumberSyntax &out)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && isBlank(text[i])) {
        ++i;
    }
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        out.negative = text[i] == u'-';
        ++i;
    }
    while (i < n && text[i] >= u'0' && text[i] <= u'9') {
        out.intDigits.push_back(static_cast<char>(text[i].unicode()));
        ++i;
    }
    if (i < n && text[i] == fs.decimalSeparator) {
        ++i;
        while (i < n && text[i] >= u'0' && text[i] <= u'9') {
            out.fracDigits.push_back(static_cast<char>(text[i].unicode()));
            ++i;
        }
    }
    // Digits on one side of the separator are enough, but a lone sign or separator is no number. A
    // blank between sign and digits ends here too, as no digit follows the sign.
    if (out.intDigits.empty() && out.fracDigits.empty()) {
        return false;
    }
    if (i < n && (text[i] == u'E' || text[i] == u'e')) {
        ++i;
        bool negativeExponent = false;
        if (i < n && (text[i] == u'+' || text[i] == u'-')) {
            negativeExponent = text[i] == u'-';
            ++i;
        }
        if (i >= n || text[i] < u'0' || text[i] > u'9') {
            return false;
        }
        long long e = 0;
        while (i < n && text[i] >= u'0' && text[i] <= u'9') {
            // Stops growing once it has six digits, so it can't overflow however long the exponent
            // is, while the loop still consumes the remaining digits. 999999 is the largest
            // result, far outside the range of a double.
            if (e < 100000) {
                e = e * 10 + (text[i].unicode() - u'0');
            }
            ++i;
        }
        out.exponent = negativeExponent ? -e : e;
    }
    while (i < n && isBlank(text[i])) {
        ++i;
    }
    // Anything left over, such as a thousands separator or a unit, makes the whole text invalid.
    return i == n;
}

// Collects the magnitude in the unsigned type of the same width and applies the sign at the end,
// so the lowest value of T can be read without signed overflow. Unlike parseNumber it accepts no
// trailing blanks. `out` is untouched on failure.
template<typename T> bool parseInteger(QStringView text, T &out)
{
    using Unsigned = std::make_unsigned_t<T>;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && isBlank(text[i])) {
        ++i;
    }
    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    bool hex = false;
    // The sign comes before the prefix, so "-$10" is read as -16. "0x" is tested as a pair, which
    // leaves a plain "0" decimal.
    if (i < n && text[i] == u'$') {
        hex = true;
        ++i;
    } else if (i + 1 < n && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        hex = true;
        i += 2;
    } else if (i < n && (text[i] == u'x' || text[i] == u'X')) {
        hex = true;
        ++i;
    }
    // No digits after the sign or the prefix: "", "-", "$" and "0x" all fail here.
    if (i >= n) {
        return false;
    }
    Unsigned value = 0;
    const Unsigned base = hex ? 16 : 10;
    for (; i < n; ++i) {
        const char16_t c = text[i].unicode();
        unsigned digit = 0;
        if (c >= u'0' && c <= u'9') {
            digit = c - u'0';
        } else if (hex && c >= u'a' && c <= u'f') {
            digit = c - u'a' + 10;
        } else if (hex && c >= u'A' && c <= u'F') {
            digit = c - u'A' + 10;
        } else {
            return false;
        }
        // Tests before multiplying whether value * base + digit still fits. For 32 bits, 429496729
        // followed by 5 passes, as (4294967295 - 5) / 10 is 429496729; followed by 6 the bound is
        // 429496728 and the text is refused.
        if (value > (std::numeric_limits<Unsigned>::max() - digit) / base) {
            return false;
        }
        value = value * base + digit;
    }
    if (hex) {
        // Hexadecimal digits give the bit pattern, which may be a negative number.
        const auto bits = static_cast<T>(value);
        // The full unsigned width is allowed, so "$FFFFFFFF" is -1 for 32 bits, and a minus sign
        // negates that pattern: "-$FFFFFFFF" is 1. The negation is done unsigned, where wrapping
        // is defined.
        out = negative ? static_cast<T>(Unsigned(0) - static_cast<Unsigned>(bits)) : bits;
        return true;
    }
    const auto limit = static_cast<Unsigned>(std::numeric_limits<T>::max());
    if (negative) {
        // The negative range reaches one further than the positive one: "-2147483648" is accepted
        // for 32 bits, "2147483648" is not.
        if (value > limit + 1) {
            return false;
        }
        out = static_cast<T>(Unsigned(0) - value);
    } else {
        if (value > limit) {
            return false;
        }
        out = static_cast<T>(value);
    }
    return true;
}

// Also the message for currency text, which follows the same syntax.
QString invalidFloat(const QString &text)
{
    return QStringLiteral("'%1' is not a valid floating point value").arg(text);
}

QString invalidInteger(const QString &text)
{
    return QStringLiteral("'%1' is not a valid integer value").arg(text);
}

// One section of a FormatFloat pattern, read once before the value is written.
struct Section
{
    // The pattern with its quotes still in place; applySection walks it again.
    QString text;
    // Counts '0' and '#' in front of the point. In scientific notation it is also the number of
    // whole digits of the mantissa.
    int intPlaceholders = 0;
    int forcedIntDigits = 0; // placeholders from the first '0' in front of the point
    // Position of the last '0' after the point, so a '#' in front of it is forced as well: "0.0#"
    // gives 1, "0.#0" gives 2.
    int minDecimals = 0;
    int maxDecimals = 0;
    bool grouping = false;
    bool scientific = false;
    bool exponentSign = false; // "E+": sign also for positive exponents
    int exponentDigits = 0;
};

// Splits at semicolons outside quotes. The quote characters stay in the sections because analyse
// and applySection need them to recognise literals. The list has at least one entry, and an
// unclosed quote takes in the rest of the pattern, semicolons included.
QStringList splitSections(const QString &format)
{
    QStringList sections;
    QString current;
    // The quote character that opened the current literal, null outside one; the other kind of
    // quote is ordinary text inside it.
    QChar quote;
    for (const QChar c : format) {
        if (!quote.isNull()) {
            if (c == quote) {
                quote = QChar();
            }
        } else if (c == u'\'' || c == u'"') {
            quote = c;
        } else if (c == u';') {
            sections.append(current);
            current.clear();
            continue;
        }
        current.append(c);
    }
    sections.append(current);
    return sections;
}

// Counts placeholders and flags before any output, since rounding and padding depend on the whole
// section. "#,##0.00" gives 4 whole placeholders with 1 forced digit, 2 minimum and 2 maximum
// decimals, and grouping.
Section analyse(const QString &text)
{
    Section s;
    s.text = text;
    bool afterPoint = false;
    bool seenZero = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\'' || c == u'"') {
            // Skips the literal, so a '0' or '.' inside it isn't taken for a placeholder. Without
            // a closing quote the literal runs to the end. applySection must skip in the same way,
            // or the two passes would disagree on the counts.
            const qsizetype end = text.indexOf(c, i + 1);
            i = end < 0 ? text.size() : end;
        } else if (c == u'0' || c == u'#') {
            if (afterPoint) {
                ++s.maxDecimals;
                if (c == u'0') {
                    s.minDecimals = s.maxDecimals;
                }
            } else {
                ++s.intPlaceholders;
                if (c == u'0') {
                    seenZero = true;
                }
                if (seenZero) {
                    ++s.forcedIntDigits;
                }
            }
        } else if (c == u'.') {
            afterPoint = true;
        } else if (c == u',' && !afterPoint) {
            // Where the comma stands in front of the point doesn't matter; groups are always of
            // three, counted from the right.
            s.grouping = true;
        } else if ((c == u'E' || c == u'e') && i + 1 < text.size() &&
                   (text[i + 1] == u'+' || text[i + 1] == u'-')) {
            s.scientific = true;
            s.exponentSign = text[i + 1] == u'+';
            qsizetype j = i + 2;
            while (j < text.size() && text[j] == u'0') {
                ++s.exponentDigits;
                ++j;
            }
            // Placeholders behind the exponent are left out of the counts.
            break;
        }
    }
    return s;
}

// Writes the value (already rounded, without its sign) through the section's layout.
QString applySection(const Section &s, const std::string &intDigits, const std::string &fraction,
                     const QString &exponentText, const FormatSettings &fs)
{
    // Leading zeros are added only up to the first '0' of the pattern: "000" writes 5 as 005,
    // "##0" writes it as 5. With "#" alone and an empty whole part the width is 0 and no whole
    // digit appears.
    const int width = std::max(static_cast<int>(intDigits.size()), s.forcedIntDigits);
    const std::string padded =
        std::string(static_cast<std::size_t>(width) - intDigits.size(), '0') + intDigits;
    QString out;
    int placeholder = 0;
    bool afterPoint = false;
    bool digitWritten = false;
    int decimalIndex = 0;
    auto putDigit = [&](int index) {
        out.append(QChar(padded[static_cast<std::size_t>(index)]));
        digitWritten = true;
        // Number of digits still to come on the right. The separator follows a digit when that is
        // a nonzero multiple of three, which holds for leading zeros too.
        const int fromRight = width - 1 - index;
        if (s.grouping && fromRight > 0 && fromRight % 3 == 0 && !fs.thousandSeparator.isNull()) {
            out.append(fs.thousandSeparator);
        }
    };
    const QString &t = s.text;
    for (qsizetype i = 0; i < t.size(); ++i) {
        const QChar c = t[i];
        if (c == u'\'' || c == u'"') {
            const qsizetype end = t.indexOf(c, i + 1);
            const qsizetype stop = end < 0 ? t.size() : end;
            // A literal among the placeholders is dropped while no digit has been written before
            // it, so "##-##" shows 5 as "5", not "-5". Literals in front of the first placeholder
            // are kept. The same test governs unquoted characters further down.
            if (afterPoint || digitWritten || placeholder == 0) {
                out.append(t.mid(i + 1, stop - i - 1));
            }
            i = stop;
        } else if (c == u'0' || c == u'#') {
            if (afterPoint) {
                if (decimalIndex < static_cast<int>(fraction.size())) {
                    out.append(QChar(fraction[static_cast<std::size_t>(decimalIndex)]));
                }
                ++decimalIndex;
                continue;
            }
            const int place = s.intPlaceholders - 1 - placeholder; // from the right
            // Digits the pattern has no room for go out at the first placeholder, so a large
            // number is never truncated: 1234 through "0" writes 1, 2 and 3 here and the 4 below.
            if (placeholder == 0) {
                for (int k = 0; k < width - s.intPlaceholders; ++k) {
                    putDigit(k);
                }
            }
            // Placeholders left of the number's first digit write nothing.
            if (place < width) {
                putDigit(width - 1 - place);
            }
            ++placeholder;
        } else if (c == u'.') {
            // Without decimals the separator disappears, so "0.##" writes 5 as "5"; a further
            // point in the pattern writes nothing.
            if (!afterPoint && !fraction.empty()) {
                out.append(fs.decimalSeparator);
            }
            afterPoint = true;
        } else if (c == u',') {
            // grouping marker, already taken into account
        } else if (s.scientific && (c == u'E' || c == u'e') && i + 1 < t.size() &&
                   (t[i + 1] == u'+' || t[i + 1] == u'-')) {
            out.append(c);
            // Already holds its sign and padding, so the pattern's own sign and zeros are skipped
            // after it.
            out.append(exponentText);
            qsizetype j = i + 2;
            while (j < t.size() && t[j] == u'0') {
                ++j;
            }
            i = j - 1;
            afterPoint = true; // what follows the exponent is written as it stands
        } else if (afterPoint || digitWritten || placeholder == 0) {
            out.append(c);
        }
    }
    return out;
}

} // namespace

// Fifteen digits hide binary noise: 0.1 + 0.2 is written as 0.3. The text may therefore not read
// back to the identical double.
QString FloatToStr(double value, const FormatSettings &fs)
{
    return FloatToStrF(value, FloatFormat::General, 15, 0, fs);
}

QString FloatToStrF(double value, FloatFormat format, int precision, int digits,
                    const FormatSettings &fs)
{
    // These must go first, as exactDecimal can't take apart a value without digits. The three
    // names don't depend on the settings, and StrToFloat doesn't read them back.
    if (std::isnan(value)) {
        return QStringLiteral("NAN");
    }
    if (std::isinf(value)) {
        return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    }
    // 18 is as many digits as exactDecimal delivers here, and a precision below 1 would leave
    // exponentText without a first digit.
    precision = std::clamp(precision, 1, 18);
    digits = std::max(digits, 0);
    if (format == FloatFormat::Exponent) {
        return exponentText(value, precision, digits, fs);
    }
    if (format != FloatFormat::General) {
        Decimal d = exactDecimal(value, 18);
        // The exponent of a value of 1 or more is its count of whole digits. When that exceeds
        // `precision`, control drops to the general form, where `digits` becomes the exponent's
        // width: 1E7 with precision 5 and digits 2 gives "1E07".
        if (d.exponent <= precision) {
            // Decimals beyond the precision are rounded away and later written as zeros: 1234.5678
            // with precision 6 and 4 digits keeps six digits and comes out as 1234.5700.
            roundDigits(d, std::min(precision, d.exponent + digits));
            return fixedText(d, format, digits, fs);
        }
    }
    return generalText(toDecimal(value, precision), precision, digits, fs);
}

// Picks a section, rounds to what it can show, splits the digits at the point and lets
// applySection lay them out. The order matters, because the section for zero can be chosen only
// after rounding.
QString FormatFloat(const QString &format, double value, const FormatSettings &fs)
{
    if (format.isEmpty() || !std::isfinite(value)) {
        return FloatToStr(value, fs);
    }
    const QStringList sections = splitSections(format);
    int index = 0;
    // An empty or absent negative section means the first one, with a minus sign put in front at
    // the end.
    if (value < 0 && sections.size() > 1 && !sections[1].isEmpty()) {
        index = 1;
    }
    Section section = analyse(sections[index]);

    auto roundFor = [&](const Section &s) {
        Decimal d = exactDecimal(value, 18);
        if (s.scientific) {
            // Scientific notation rounds to significant digits, fixed notation to a place after
            // the point, which is why the latter adds the exponent: 12.345 with two decimals keeps
            // 2 + 2 digits.
            roundDigits(d, std::max(s.intPlaceholders, 1) + s.maxDecimals);
        } else {
            roundDigits(d, d.exponent + s.maxDecimals);
        }
        return d;
    };
    Decimal d = roundFor(section);
    // Zero as displayed, not as stored: 0.001 through "0.00;;none" rounds to nothing and gives
    // "none". The value is rounded again from the start, since the third section may show more
    // decimals.
    if (d.digits.empty() && sections.size() > 2 && !sections[2].isEmpty()) {
        index = 2;
        section = analyse(sections[2]);
        d = roundFor(section);
    }

    std::string intDigits;
    std::string fraction;
    QString exponentText;
    const int count = static_cast<int>(d.digits.size());
    if (section.scientific) {
        // The mantissa has as many whole digits as the pattern has placeholders, and the exponent
        // makes up for them: 1234.5 through "00.0E+0" keeps "123", splits it into 12 and 3, and
        // has exponent 4 - 2, giving 12.3E+2.
        const int lead = std::max(section.intPlaceholders, 1);
        std::string digits = d.digits;
        digits.resize(static_cast<std::size_t>(std::max(count, lead)), '0');
        intDigits = digits.substr(0, static_cast<std::size_t>(lead));
        fraction = digits.substr(static_cast<std::size_t>(lead));
        const int exponent = d.digits.empty() ? 0 : d.exponent - lead;
        QString number = QString::number(std::abs(exponent))
                             .rightJustified(std::max(section.exponentDigits, 1), u'0');
        if (exponent < 0) {
            number.prepend(u'-');
        } else if (section.exponentSign) {
            number.prepend(u'+');
        }
        exponentText = number;
    } else if (count > 0) {
        if (d.exponent > 0) {
            std::string whole =
                d.digits.substr(0, std::min<std::size_t>(d.digits.size(), d.exponent));
            whole.resize(static_cast<std::size_t>(d.exponent), '0');
            intDigits = whole;
            if (count > d.exponent) {
                fraction = d.digits.substr(static_cast<std::size_t>(d.exponent));
            }
        } else {
            // The whole part stays empty below 1, so "#.##" writes 0.5 without a leading zero
            // while "0.##" has applySection add one.
            fraction = std::string(static_cast<std::size_t>(-d.exponent), '0') + d.digits;
        }
    }
    if (static_cast<int>(fraction.size()) < section.minDecimals) {
        fraction.resize(static_cast<std::size_t>(section.minDecimals), '0');
    }
    while (static_cast<int>(fraction.size()) > section.minDecimals && fraction.back() == '0') {
        fraction.pop_back();
    }
    QString out = applySection(section, intDigits, fraction, exponentText, fs);
    // The negative section draws its own sign, and a value that rounded to zero has none.
    if (index == 0 && d.negative && !d.digits.empty()) {
        out.prepend(u'-');
    }
    return out;
}

// Rebuilds the number with '.' as its point, the form from_chars reads in every locale, and
// applies the sign afterwards. The conversion is correctly rounded from all the digits typed.
bool TryStrToFloat(const QString &text, double &out, const FormatSettings &fs)
{
    NumberSyntax n;
    if (!parseNumber(text, fs, n)) {
        return false;
    }
    std::string ascii = n.intDigits.empty() ? std::string("0") : n.intDigits;
    if (!n.fracDigits.empty()) {
        ascii += '.';
        ascii += n.fracDigits;
    }
    ascii += 'e';
    ascii += std::to_string(n.exponent);
    double value = 0.0;
    const auto result = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
    if (result.ec == std::errc::result_out_of_range) {
        // Too small rounds to zero, too large does not fit.
        const auto first = n.intDigits.find_first_not_of('0');
        // from_chars reports too large and too small with the same code, so the position of the
        // leading digit tells them apart: 1E400 gives 1 + 400 and is refused, 1E-400 gives 1 - 400
        // and becomes zero.
        const long long magnitude =
            first == std::string::npos
                ? n.exponent - 1
                : static_cast<long long>(n.intDigits.size() - first) + n.exponent;
        if (magnitude > 0) {
            return false;
        }
        value = 0.0;
    } else if (result.ec != std::errc()) {
        return false;
    }
    out = n.negative ? -value : value;
    return true;
}

double StrToFloat(const QString &text, const FormatSettings &fs)
{
    double value = 0.0;
    if (!TryStrToFloat(text, value, fs)) {
        throw EConvertError(invalidFloat(text));
    }
    return value;
}

bool TryStrToInt(const QString &text, qint32 &out)
{
    return parseInteger(QStringView(text), out);
}

bool TryStrToInt(QStringView text, qint32 &out)
{
    return parseInteger(text, out);
}

qint32 StrToInt(const QString &text)
{
    qint32 value = 0;
    if (!TryStrToInt(text, value)) {
        throw EConvertError(invalidInteger(text));
    }
    return value;
}

bool TryStrToInt64(const QString &text, qint64 &out)
{
    return parseInteger(QStringView(text), out);
}

qint64 StrToInt64(const QString &text)
{
    qint64 value = 0;
    if (!TryStrToInt64(text, value)) {
        throw EConvertError(invalidInteger(text));
    }
    return value;
}

QString CurrToStr(Currency value, const FormatSettings &fs)
{
    const qint64 raw = value.raw();
    // Negated as unsigned, because the lowest qint64 has no positive counterpart. The sign is
    // written from `raw`, so amounts between -1 and 0 keep their minus.
    const quint64 magnitude = raw < 0 ? 0 - static_cast<quint64>(raw) : static_cast<quint64>(raw);
    QString out;
    if (raw < 0) {
        out.append(u'-');
    }
    out.append(QString::number(magnitude / Currency::Scale));
    // The remainder needs its leading zeros back before the trailing ones go: 500 ten-thousandths
    // become "0500" and then "05".
    QString fraction = QString::number(magnitude % Currency::Scale).rightJustified(4, u'0');
    while (!fraction.isEmpty() && fraction.endsWith(u'0')) {
        fraction.chop(1);
    }
    if (!fraction.isEmpty()) {
        out.append(fs.decimalSeparator);
        out.append(fraction);
    }
    return out;
}

// Works on the digits alone and never passes through a double, so decimal fractions are read
// exactly.
bool TryStrToCurr(const QString &text, Currency &out, const FormatSettings &fs)
{
    NumberSyntax n;
    if (!parseNumber(text, fs, n)) {
        return false;
    }
    // value = digits * 10^shift ten-thousandths
    std::string digits = n.intDigits + n.fracDigits;
    const auto first = digits.find_first_not_of('0');
    // Zero whatever its sign or exponent; the steps below can count on a nonzero first digit.
    if (first == std::string::npos) {
        out = Currency();
        return true;
    }
    digits.erase(0, first);
    const long long shift = n.exponent - static_cast<long long>(n.fracDigits.size()) + 4;
    const long long length = static_cast<long long>(digits.size());
    // length + shift is the number of digits in the result, and the largest qint64 has 19. Testing
    // it here also keeps a huge exponent from appending that many zeros, and bounds `magnitude`.
    if (length + shift > 19) {
        return false;
    }
    std::string kept = digits;
    std::string dropped;
    // "1.25" has digits "125" and shift 0 - 2 + 4, so two zeros are appended: 12500
    // ten-thousandths. With a negative shift the digits past the fourth decimal move to `dropped`.
    if (shift >= 0) {
        kept.append(static_cast<std::size_t>(shift), '0');
    } else if (-shift >= length) {
        kept.clear();
        // Every digit lies past the fourth decimal. The zeros keep the first dropped digit in the
        // fifth place, so that 0.000009 isn't taken for something to round up.
        dropped = std::string(static_cast<std::size_t>(-shift - length), '0') + digits;
    } else {
        kept = digits.substr(0, static_cast<std::size_t>(length + shift));
        dropped = digits.substr(static_cast<std::size_t>(length + shift));
    }
    unsigned __int128 magnitude = 0;
    for (const char c : kept) {
        magnitude = magnitude * 10 + static_cast<unsigned>(c - '0');
    }
    if (!dropped.empty() && dropped[0] >= '5') {
        const bool exactlyHalf =
            dropped[0] == '5' && dropped.find_first_not_of('0', 1) == std::string::npos;
        // An exact half goes to the even neighbour: 0.00025 becomes 0.0002 and 0.00015 also
        // 0.0002. Any further nonzero digit, as in 0.000251, rounds up.
        if (!exactlyHalf || magnitude % 2 == 1) {
            ++magnitude;
        }
    }
    const auto max = static_cast<unsigned __int128>(std::numeric_limits<qint64>::max());
    // Checked after rounding, which can push the amount past the limit. The negative side reaches
    // one further.
    if (magnitude > max + (n.negative ? 1 : 0)) {
        return false;
    }
    const auto raw = n.negative ? static_cast<qint64>(0 - static_cast<quint64>(magnitude))
                                : static_cast<qint64>(magnitude);
    out = Currency::fromRaw(raw);
    return true;
}

Currency StrToCurr(const QString &text, const FormatSettings &fs)
{
    Currency value;
    if (!TryStrToCurr(text, value, fs)) {
        throw EConvertError(invalidFloat(text));
    }
    return value;
}
