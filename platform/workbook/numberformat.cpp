/*
 * Turns a spreadsheet format code into lists of tokens once, at construction, then renders values
 * from them. The code is cut at its semicolons, the parts become Sections of tokens with summary
 * flags, and the first Section decides how the format is classified. For a number, format() picks
 * a Section by the value's sign and the number of Sections, then hands over to general(),
 * formatNumber() or formatDate(); text goes through formatText(). A General code keeps no
 * Sections, and the empty list sends both paths to their plain output. Rendering changes no
 * member.
 */
#include "platform/workbook/numberformat.h"

#include <QDate>
#include <cmath>

namespace wb {

namespace {

// Month is provisional while a section is being read: a run of "m" is stored as Month, and the
// last pass of parseSection turns it into Minute where its neighbours call for that.
enum class TokenType {
    Literal,
    Digit0,
    DigitHash,
    DigitQuestion,
    DecimalPoint,
    Thousands,
    Percent,
    Exponent, // text holds "+" or "-"
    TextValue,
    Year,
    Month,
    Day,
    Hour,
    Minute,
    Second,
    SecondFraction, // width = number of digits
    AmPm,           // text holds "AM/PM" or "A/P"
    ElapsedHour,
    ElapsedMinute,
    ElapsedSecond,
};

struct Token
{
    // Not explicit, so that push_back can take a braced list; types that need neither text nor
    // width leave both at their defaults.
    Token(TokenType t, const QString &s = QString(), int w = 0)
        : type(t)
        , text(s)
        , width(w)
    {
    }
    TokenType type;
    QString text;
    int width = 0;
};

bool isDigitToken(TokenType t)
{
    return t == TokenType::Digit0 || t == TokenType::DigitHash || t == TokenType::DigitQuestion;
}

} // namespace

// The flags sum up the tokens so that format() can choose a renderer without scanning them. Two of
// them carry what the tokens don't: "General" leaves no token behind, and the "/" of a fraction is
// stored as a plain literal.
struct NumberFormat::Section
{
    std::vector<Token> tokens;
    bool date = false;
    bool text = false;     // holds @
    bool hasDigits = false;
    bool fraction = false; // "# ?/?"
    bool general = false;
};

namespace {

// Splits the code at the ";" that are not quoted or escaped.
QStringList splitSections(const QString &code)
{
    QStringList sections;
    QString current;
    bool quoted = false;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code.at(i);
        if (quoted) {
            // Quotes and backslashes stay in the section's text, because parseSection interprets
            // them later. Inside quotes a backslash has no special role.
            current += c;
            if (c == QLatin1Char('"'))
                quoted = false;
        } else if (c == QLatin1Char('"')) {
            quoted = true;
            current += c;
        } else if (c == QLatin1Char('\\') && i + 1 < code.size()) {
            // The escaped character is copied together with its backslash, so "\;" doesn't end the
            // section and an escaped quote doesn't open a quotation.
            current += c;
            current += code.at(++i);
        } else if (c == QLatin1Char(';')) {
            sections << current;
            current.clear();
        } else {
            current += c;
        }
    }
    // The last section is added even when empty, so the list has at least one entry, which parse()
    // relies on when it takes the front one. "0;" gives "0" and an empty section.
    sections << current;
    return sections;
}

void appendLiteral(std::vector<Token> &tokens, const QString &text)
{
    // Neighbouring literals are merged into one token, so a run of plain characters such as " kg"
    // costs a single step when rendering.
    if (!tokens.empty() && tokens.back().type == TokenType::Literal)
        tokens.back().text += text;
    else
        tokens.push_back({TokenType::Literal, text});
}

// Reads one section into tokens.
NumberFormat::Section parseSection(const QString &s)
{
    NumberFormat::Section section;
    std::vector<Token> &tokens = section.tokens;
    const qsizetype n = s.size();
    // Looks ahead without a bounds check at the call site: past the end it gives a null QChar,
    // which equals none of the characters tested for.
    auto lower = [&](qsizetype i) { return i < n ? s.at(i).toLower() : QChar(); };
    bool afterDecimal = false;
    for (qsizetype i = 0; i < n;) {
        const QChar c = s.at(i);
        const QChar lc = c.toLower();
        if (c == QLatin1Char('"')) {
            const qsizetype end = s.indexOf(QLatin1Char('"'), i + 1);
            // An unclosed quote runs to the end of the section; i then lands past n and the loop
            // stops.
            const qsizetype stop = end < 0 ? n : end;
            appendLiteral(tokens, s.mid(i + 1, stop - i - 1));
            i = stop + 1;
        } else if (c == QLatin1Char('\\')) {
            if (i + 1 < n)
                appendLiteral(tokens, QString(s.at(i + 1)));
            i += 2;
        } else if (c == QLatin1Char('_')) {
            // "_x" reserves the width of x in a spreadsheet; in plain text that becomes one space
            // whatever x is, and x itself is skipped.
            appendLiteral(tokens, QStringLiteral(" "));
            i += 2;
        } else if (c == QLatin1Char('*')) {
            i += 2;
        } else if (c == QLatin1Char('[')) {
            const qsizetype end = s.indexOf(QLatin1Char(']'), i + 1);
            const qsizetype stop = end < 0 ? n : end;
            const QString inner = s.mid(i + 1, stop - i - 1);
            const QString li = inner.toLower();
            if (inner.startsWith(QLatin1Char('$'))) {
                // The symbol lies between "$" and the first "-": "[$€-40C]" gives "€", while
                // "[$-40C]" gives an empty symbol and so no literal.
                const qsizetype dash = inner.indexOf(QLatin1Char('-'));
                const QString symbol = inner.mid(1, dash < 0 ? -1 : dash - 1);
                if (!symbol.isEmpty())
                    appendLiteral(tokens, symbol);
            } else if (!li.isEmpty() && li.count(li.at(0)) == li.size()
                       && (li.at(0) == QLatin1Char('h') || li.at(0) == QLatin1Char('m')
                           || li.at(0) == QLatin1Char('s'))) {
                // Reached only when the brackets hold one letter repeated, as in "[h]" or "[mm]".
                // This is what keeps "[Magenta]" from being read as elapsed minutes.
                const TokenType t = li.at(0) == QLatin1Char('h')   ? TokenType::ElapsedHour
                                    : li.at(0) == QLatin1Char('m') ? TokenType::ElapsedMinute
                                                                   : TokenType::ElapsedSecond;
                tokens.push_back({t, QString(), int(li.size())});
                section.date = true;
            }
            // colours and conditions are dropped
            i = stop + 1;
        } else if (c == QLatin1Char('0') || c == QLatin1Char('#') || c == QLatin1Char('?')) {
            // Zeros after a fraction of a second widen that token instead of becoming digit
            // placeholders: "ss.000" ends as Second followed by SecondFraction of width 3.
            if (afterDecimal && c == QLatin1Char('0') && !tokens.empty()
                && (tokens.back().type == TokenType::SecondFraction)) {
                ++tokens.back().width;
                ++i;
                continue;
            }
            tokens.push_back({c == QLatin1Char('0')   ? TokenType::Digit0
                              : c == QLatin1Char('#') ? TokenType::DigitHash
                                                      : TokenType::DigitQuestion});
            section.hasDigits = true;
            ++i;
        } else if (c == QLatin1Char('.')) {
            // ".0" right after seconds is a fraction of a second
            if (!tokens.empty() && tokens.back().type == TokenType::Second
                && lower(i + 1) == QLatin1Char('0')) {
                // The width starts at 0 because the zeros are still to be read, and the digit
                // branch counts them. The point belongs to this token, so formatDate writes the
                // separator along with the digits.
                tokens.push_back({TokenType::SecondFraction, QString(), 0});
                afterDecimal = true;
            } else {
                tokens.push_back({TokenType::DecimalPoint});
            }
            ++i;
        } else if (c == QLatin1Char(',')) {
            tokens.push_back({TokenType::Thousands});
            ++i;
        } else if (c == QLatin1Char('%')) {
            tokens.push_back({TokenType::Percent});
            ++i;
        } else if ((lc == QLatin1Char('e')) && (lower(i + 1) == QLatin1Char('+')
                                                 || lower(i + 1) == QLatin1Char('-'))
                   && section.hasDigits) {
            // An "e" counts as an exponent only with a sign after it and a placeholder before it
            // in the section; otherwise it falls through to the literals.
            tokens.push_back({TokenType::Exponent, QString(s.at(i + 1))});
            i += 2;
        } else if (c == QLatin1Char('@')) {
            tokens.push_back({TokenType::TextValue});
            section.text = true;
            ++i;
        } else if (lc == QLatin1Char('a')
                   && s.mid(i, 5).compare(QLatin1String("am/pm"), Qt::CaseInsensitive) == 0) {
            tokens.push_back({TokenType::AmPm, QStringLiteral("AM/PM")});
            section.date = true;
            i += 5;
        } else if (lc == QLatin1Char('a')
                   && s.mid(i, 3).compare(QLatin1String("a/p"), Qt::CaseInsensitive) == 0) {
            tokens.push_back({TokenType::AmPm, QStringLiteral("A/P")});
            section.date = true;
            i += 3;
        } else if (lc == QLatin1Char('y') || lc == QLatin1Char('m') || lc == QLatin1Char('d')
                   || lc == QLatin1Char('h') || lc == QLatin1Char('s')) {
            // The whole run of the same letter makes one token, and its length selects the form:
            // "d" and "dd" give the number, "ddd" and "dddd" the names.
            qsizetype j = i;
            while (j < n && s.at(j).toLower() == lc)
                ++j;
            const int width = int(j - i);
            const TokenType t = lc == QLatin1Char('y')   ? TokenType::Year
                                : lc == QLatin1Char('m') ? TokenType::Month
                                : lc == QLatin1Char('d') ? TokenType::Day
                                : lc == QLatin1Char('h') ? TokenType::Hour
                                                         : TokenType::Second;
            tokens.push_back({t, QString(), width});
            section.date = true;
            i = j;
        } else if (lc == QLatin1Char('g')
                   && s.mid(i, 7).compare(QLatin1String("general"), Qt::CaseInsensitive) == 0) {
            section.general = true;
            i += 7;
        } else if (c == QLatin1Char('/') && section.hasDigits && !section.date) {
            // Only a "/" that follows a digit placeholder outside a date marks a fraction; in
            // "dd/mm/yyyy" it stays an ordinary literal.
            section.fraction = true;
            appendLiteral(tokens, QString(c));
            ++i;
        } else {
            appendLiteral(tokens, QString(c));
            ++i;
        }
    }
    // "m" is a minute after an hour or before a second (literals in between are skipped).
    for (size_t k = 0; k < tokens.size(); ++k) {
        // Three or more letters always mean a month name, so only "m" and "mm" can turn into
        // minutes.
        if (tokens[k].type != TokenType::Month || tokens[k].width > 2)
            continue;
        bool minute = false;
        // Testing before decrementing starts the walk at k - 1 and ends it at 0 without wrapping
        // the unsigned index. The first token that isn't a literal settles the matter: in "h:mm"
        // the ":" is skipped and Hour is found.
        for (size_t b = k; b-- > 0;) {
            const TokenType t = tokens[b].type;
            if (t == TokenType::Literal)
                continue;
            minute = t == TokenType::Hour || t == TokenType::ElapsedHour;
            break;
        }
        // Searched only when the token before gave no answer. In "mm:ss" nothing precedes "mm",
        // and the Second after it makes it a minute.
        for (size_t a = k + 1; !minute && a < tokens.size(); ++a) {
            const TokenType t = tokens[a].type;
            if (t == TokenType::Literal)
                continue;
            minute = t == TokenType::Second || t == TokenType::ElapsedSecond;
            break;
        }
        if (minute)
            tokens[k].type = TokenType::Minute;
    }
    return section;
}

QString padded(qint64 v, int width)
{
    // The width is a minimum: padded(7, 2) gives "07", while padded(123, 2) keeps its three
    // digits. Elapsed hours depend on this.
    return QString::number(v).rightJustified(width, QLatin1Char('0'));
}

} // namespace

// Needs no parse(): the member initialisers already describe General, with no sections.
NumberFormat::NumberFormat()
    : m_code(QStringLiteral("General"))
{
}

NumberFormat::NumberFormat(const QString &code)
    : m_code(code)
{
    parse();
}

// Defaulted here rather than in the header because destroying or copying the vector needs the full
// definition of Section. Declaring the copy operations also means that no move operations are
// generated, so a move makes a copy.
NumberFormat::~NumberFormat() = default;
NumberFormat::NumberFormat(const NumberFormat &other) = default;
NumberFormat &NumberFormat::operator=(const NumberFormat &other) = default;

void NumberFormat::parse()
{
    m_sections.clear();
    const QString trimmed = m_code.trimmed();
    // An empty code counts as General, so the empty string that builtinCode returns for an unknown
    // id can be passed to the constructor.
    m_general = trimmed.isEmpty() || trimmed.compare(QLatin1String("General"), Qt::CaseInsensitive) == 0
                || trimmed.compare(QLatin1String("Standard"), Qt::CaseInsensitive) == 0;
    if (m_general) {
        m_date = m_percent = m_text = false;
        return;
    }
    for (const QString &s : splitSections(m_code))
        m_sections.push_back(parseSection(s));
    const Section &first = m_sections.front();
    m_date = first.date;
    // Only a code made of a single section is a text format. "0;@" has a text section too, but it
    // still formats numbers.
    m_text = m_sections.size() == 1 && first.text;
    m_percent = false;
    for (const Token &t : first.tokens)
        m_percent = m_percent || t.type == TokenType::Percent;
}

QString NumberFormat::builtinCode(int id, const DisplayConventions &c)
{
    // In the codes below, arg() replaces each "%1" with the symbol, which stands in quotes so that
    // its letters are not read as format codes.
    const QString cur = c.currencySymbol;
    switch (id) {
    case 0: return QStringLiteral("General");
    case 1: return QStringLiteral("0");
    case 2: return QStringLiteral("0.00");
    case 3: return QStringLiteral("#,##0");
    case 4: return QStringLiteral("#,##0.00");
    case 5: return QStringLiteral("#,##0 \"%1\";-#,##0 \"%1\"").arg(cur);
    case 6: return QStringLiteral("#,##0 \"%1\";[Red]-#,##0 \"%1\"").arg(cur);
    case 7: return QStringLiteral("#,##0.00 \"%1\";-#,##0.00 \"%1\"").arg(cur);
    case 8: return QStringLiteral("#,##0.00 \"%1\";[Red]-#,##0.00 \"%1\"").arg(cur);
    case 9: return QStringLiteral("0%");
    case 10: return QStringLiteral("0.00%");
    case 11: return QStringLiteral("0.00E+00");
    case 12: return QStringLiteral("# ?/?");
    case 13: return QStringLiteral("# ?\?/?\?");
    case 14: return c.shortDateFormat;
    case 15: return QStringLiteral("d-mmm-yy");
    case 16: return QStringLiteral("d-mmm");
    case 17: return QStringLiteral("mmm-yy");
    case 18: return QStringLiteral("h:mm AM/PM");
    case 19: return QStringLiteral("h:mm:ss AM/PM");
    case 20: return QStringLiteral("h:mm");
    case 21: return QStringLiteral("h:mm:ss");
    case 22: return c.dateTimeFormat;
    case 37: return QStringLiteral("#,##0 ;(#,##0)");
    case 38: return QStringLiteral("#,##0 ;[Red](#,##0)");
    case 39: return QStringLiteral("#,##0.00;(#,##0.00)");
    case 40: return QStringLiteral("#,##0.00;[Red](#,##0.00)");
    case 41: return QStringLiteral("_-* #,##0_-;-* #,##0_-;_-* \"-\"_-;_-@_-");
    case 42: return QStringLiteral("_-* #,##0 \"%1\"_-;-* #,##0 \"%1\"_-;_-* \"-\" \"%1\"_-;_-@_-").arg(cur);
    case 43: return QStringLiteral("_-* #,##0.00_-;-* #,##0.00_-;_-* \"-\"??_-;_-@_-");
    case 44: return QStringLiteral("_-* #,##0.00 \"%1\"_-;-* #,##0.00 \"%1\"_-;_-* \"-\"?? \"%1\"_-;_-@_-").arg(cur);
    case 45: return QStringLiteral("mm:ss");
    case 46: return QStringLiteral("[h]:mm:ss");
    case 47: return QStringLiteral("mm:ss.0");
    case 48: return QStringLiteral("##0.0E+0");
    case 49: return QStringLiteral("@");
    default: return QString();
    }
}

QString NumberFormat::general(double value, const DisplayConventions &c)
{
    if (std::isnan(value))
        return QStringLiteral("#NUM!");
    if (std::isinf(value))
        return QStringLiteral("#NUM!");
    // Tested before the magnitude because zero is below 1e-9 and would otherwise come out in
    // scientific form. Negative zero compares equal and loses its sign here too.
    if (value == 0)
        return QStringLiteral("0");
    const double a = std::fabs(value);
    QString s;
    if (a >= 1e11 || a < 1e-9) {
        s = QString::number(value, 'E', 5); // 1.23457E+11
        const qsizetype e = s.indexOf(QLatin1Char('E'));
        QString mantissa = s.left(e);
        QString exponent = s.mid(e + 1);
        // The mantissa has five decimals, so trimming stops at the point at the latest: 1E+11
        // arrives as "1.00000", becomes "1." and then "1".
        while (mantissa.endsWith(QLatin1Char('0')))
            mantissa.chop(1);
        if (mantissa.endsWith(QLatin1Char('.')))
            mantissa.chop(1);
        const QChar sign = exponent.at(0);
        exponent = exponent.mid(1);
        while (exponent.size() > 2 && exponent.startsWith(QLatin1Char('0')))
            exponent.remove(0, 1);
        s = mantissa + QLatin1Char('E') + sign + exponent;
    } else {
        // The decimals are what the integer digits leave of ten: 1234.5 has four integer digits,
        // so six decimals are asked for and "1234.500000" is then trimmed to "1234.5". Below 1 the
        // leading 0 counts as a digit. The lower bound of 0 matters from 1E+10 on, where the
        // difference is negative.
        const int intDigits = a >= 1 ? int(std::floor(std::log10(a))) + 1 : 1;
        const int decimals = std::max(0, 10 - intDigits);
        s = QString::number(value, 'f', decimals);
        // Without this test, trimming would eat the zeros of a whole number printed without
        // decimals: 20000000000 would become "2".
        if (s.contains(QLatin1Char('.'))) {
            while (s.endsWith(QLatin1Char('0')))
                s.chop(1);
            if (s.endsWith(QLatin1Char('.')))
                s.chop(1);
        }
        if (s == QLatin1String("-0"))
            s = QStringLiteral("0");
    }
    s.replace(QLatin1Char('.'), c.decimalSeparator);
    return s;
}

QString NumberFormat::format(double value, const DisplayConventions &c) const
{
    if (m_general || m_sections.empty())
        return general(value, c);
    if (std::isnan(value) || std::isinf(value))
        return QStringLiteral("#NUM!");
    // The sections that apply to numbers: the text-only section is left out.
    std::vector<const Section *> numeric;
    for (const Section &s : m_sections)
        numeric.push_back(&s);
    // A last section holding only "@" and literals is set aside, so that it isn't taken for the
    // negative or zero section. With "0;@", -5 therefore uses the first section and gives "-5".
    if (numeric.size() > 1 && numeric.back()->text && !numeric.back()->hasDigits
        && !numeric.back()->date)
        numeric.pop_back();
    const Section *section = numeric.front();
    bool withSign = true;
    // The negative section spells out its own sign, so it receives the absolute value and
    // formatNumber adds no minus: "0;(0)" shows -5 as "(5)".
    if (value < 0 && numeric.size() >= 2) {
        section = numeric[1];
        withSign = false;
        value = -value;
    } else if (value == 0 && numeric.size() >= 3) {
        section = numeric[2];
    }
    if (section->general)
        return (withSign || value >= 0 ? QString() : QStringLiteral("-")) + general(value, c);
    if (section->text && !section->hasDigits && !section->date) // "@" alone: a number shows General
        return general(value, c);
    if (section->date)
        return formatDate(*section, value, c);
    // General writes none of the section's literals, so the sign removed above is put back: "#
    // ?/?;-# ?/?" shows -0.5 as "-0,5".
    if (section->fraction)
        return general(withSign ? value : -value, c);
    return formatNumber(*section, value, withSign, c);
}

QString NumberFormat::formatText(const QString &text) const
{
    // With four or more sections the fourth is for text, even when it is empty: ";;;" hides text.
    // With fewer, the last one serves if it holds "@". Otherwise, and for General, the text is
    // returned unchanged.
    const Section *section = nullptr;
    if (m_sections.size() >= 4)
        section = &m_sections[3];
    else if (!m_sections.empty() && m_sections.back().text)
        section = &m_sections.back();
    if (!section)
        return text;
    QString out;
    for (const Token &t : section->tokens) {
        if (t.type == TokenType::TextValue)
            out += text;
        else if (t.type == TokenType::Literal)
            out += t.text;
    }
    return out;
}

// Works in two passes over the tokens. The first counts placeholders and finds grouping, scaling
// and the exponent; the value is then scaled and rounded to a string of digits; the second pass
// deals these digits out to the placeholders, so literals between them keep their places.
QString NumberFormat::formatNumber(const Section &section, double value, bool withSign,
                                   const DisplayConventions &c) const
{
    const std::vector<Token> &tokens = section.tokens;
    // Shape of the section.
    int intPlaces = 0, intZeros = 0, decPlaces = 0, percents = 0, scale = 0;
    bool grouping = false, seenDecimal = false, seenExponent = false;
    int expPlaces = 0, expZeros = 0;
    QString expSign;
    std::vector<TokenType> decKinds;
    for (size_t i = 0; i < tokens.size(); ++i) {
        const Token &t = tokens[i];
        if (isDigitToken(t.type)) {
            if (seenExponent) {
                ++expPlaces;
                expZeros += t.type == TokenType::Digit0;
            } else if (seenDecimal) {
                ++decPlaces;
                decKinds.push_back(t.type);
            } else {
                ++intPlaces;
                intZeros += t.type == TokenType::Digit0;
            }
        } else if (t.type == TokenType::Thousands && !seenDecimal && !seenExponent) {
            // between digit placeholders: grouping; after the last one: scaling by 1000
            bool digitAfter = false;
            for (size_t j = i + 1; j < tokens.size(); ++j) {
                if (tokens[j].type == TokenType::DecimalPoint || tokens[j].type == TokenType::Exponent)
                    break;
                if (isDigitToken(tokens[j].type)) {
                    digitAfter = true;
                    break;
                }
            }
            // In "#,##0" a placeholder follows the comma, which gives grouping. In "0,," none
            // does, so both commas scale and 2500000 is divided by 1000 twice. A comma before the
            // first placeholder has no effect.
            if (digitAfter && intPlaces > 0)
                grouping = true;
            else if (intPlaces > 0)
                ++scale;
        } else if (t.type == TokenType::DecimalPoint && !seenExponent) {
            seenDecimal = true;
        } else if (t.type == TokenType::Percent) {
            ++percents;
        } else if (t.type == TokenType::Exponent) {
            seenExponent = true;
            expSign = t.text;
        }
    }
    const bool negative = value < 0;
    double v = std::fabs(value);
    // Applied before rounding, so the decimals shown are those of the scaled value: 0.256 with
    // "0%" becomes 25.6 and then "26%".
    for (int i = 0; i < percents; ++i)
        v *= 100;
    for (int i = 0; i < scale; ++i)
        v /= 1000;

    int exponent = 0;
    // Zero is left out because its logarithm is minus infinity, which has no integer value; it
    // keeps exponent 0.
    if (seenExponent && v != 0) {
        exponent = int(std::floor(std::log10(v)));
        // Several integer places that are not all "0" make the exponent a multiple of their count.
        // "##0.0E+0" has three, so 12345 gets exponent 3 and mantissa 12.345. With "00.0E+0" the
        // step is 1 and the mantissa keeps two integer digits, here also with exponent 3.
        const int step = (intPlaces > 1 && intZeros < intPlaces) ? intPlaces : 1;
        const int lead = step > 1 ? 1 : std::max(1, intPlaces);
        // Divided as a double and floored so that negative exponents round downwards: for 0.05 the
        // exponent -2 becomes -3 and the mantissa 50. Integer division would give 0.
        if (step > 1)
            exponent = int(std::floor(double(exponent) / step)) * step;
        else
            exponent -= lead - 1;
        v /= std::pow(10.0, exponent);
        // rounding may carry into one more digit
        const double rounded = std::round(v * std::pow(10.0, decPlaces)) / std::pow(10.0, decPlaces);
        // 9.996 with "0.00E+00" would print as "10.00". Dividing by 10 and raising the exponent
        // gives "1.00" with exponent 1 instead.
        if (step == 1 && rounded >= std::pow(10.0, lead)) {
            v /= 10;
            ++exponent;
        }
    }

    QString fixed = QString::number(v, 'f', decPlaces);
    const qsizetype dot = fixed.indexOf(QLatin1Char('.'));
    QString intDigits = dot < 0 ? fixed : fixed.left(dot);
    QString decDigits = dot < 0 ? QString() : fixed.mid(dot + 1);
    // Without a "0" among the integer places, a lone zero is not shown: "#.##" writes 0.5 as ",5".
    if (intDigits == QLatin1String("0") && intZeros == 0)
        intDigits.clear();
    // Optional decimal places (#, ?) drop trailing zeros; ? keeps the room as a space.
    for (int k = decPlaces - 1; k >= 0; --k) {
        // The walk goes from the right and stops at the first "0" placeholder or nonzero digit, so
        // inner zeros survive. With "0.0#", 1.5 has the decimals "50" and keeps "5".
        if (decKinds[k] == TokenType::Digit0 || decDigits.at(k) != QLatin1Char('0'))
            break;
        // The null QChar only marks a digit for removal, which keeps the positions matching
        // decKinds until the loop is done.
        decDigits[k] = decKinds[k] == TokenType::DigitQuestion ? QLatin1Char(' ') : QChar();
    }
    decDigits.remove(QChar());
    bool zeroResult = true;
    // Checks the rounded digits rather than the value: -0.001 with "0.00" leaves only zeros, and
    // the sign test below then omits the minus.
    for (QChar ch : intDigits + decDigits)
        if (ch.isDigit() && ch != QLatin1Char('0'))
            zeroResult = false;
    if (intDigits.size() < intZeros)
        intDigits = intDigits.rightJustified(intZeros, QLatin1Char('0'));

    QString groupedInt;
    if (grouping) {
        for (qsizetype i = 0; i < intDigits.size(); ++i) {
            // A separator goes before a digit when a multiple of three digits remains, counting
            // that one: 1234567 gets them at i = 1 and i = 4. The zero padding is already in
            // place, so "0,000" shows 12 as "0 012".
            if (i > 0 && (intDigits.size() - i) % 3 == 0 && !c.thousandsSeparator.isNull())
                groupedInt += c.thousandsSeparator;
            groupedInt += intDigits.at(i);
        }
    }

    QString out;
    // The minus comes before the literals: "$0" shows -5 as "-$5".
    if (negative && withSign && !(zeroResult && exponent == 0))
        out += QLatin1Char('-');
    int intIndex = 0;  // integer placeholder being written
    int decIndex = 0;
    int expIndex = 0;
    bool inDecimal = false, inExponent = false;
    const QString expDigits = QString::number(std::abs(exponent)).rightJustified(
        std::max(1, expZeros), QLatin1Char('0'));
    for (const Token &t : tokens) {
        switch (t.type) {
        case TokenType::Literal:
            out += t.text;
            break;
        case TokenType::Digit0:
        case TokenType::DigitHash:
        case TokenType::DigitQuestion:
            if (inExponent) {
                // The first exponent placeholder also takes the digits that exceed the places:
                // with "E+00", 123 is split into "12" and "3". When there are fewer digits than
                // places, the leading placeholders write nothing.
                if (expIndex == 0)
                    out += expDigits.left(std::max<qsizetype>(0, expDigits.size() - expPlaces + 1));
                else if (expDigits.size() - expPlaces + expIndex >= 0)
                    out += expDigits.at(expDigits.size() - expPlaces + expIndex);
                ++expIndex;
            } else if (inDecimal) {
                // decDigits can be shorter than the number of places once trailing zeros are gone;
                // the placeholders left over write nothing.
                if (decIndex < decDigits.size())
                    out += decDigits.at(decIndex);
                ++decIndex;
            } else if (grouping) {
                // The first placeholder writes the whole grouped number and the following ones
                // write nothing.
                if (intIndex == 0)
                    out += groupedInt;
                ++intIndex;
            } else {
                // right-aligned: the first placeholder takes every extra leading digit
                const qsizetype offset = intDigits.size() - intPlaces;
                if (intIndex == 0 && offset > 0)
                    out += intDigits.left(offset + 1);
                else if (offset + intIndex >= 0)
                    out += intDigits.at(offset + intIndex);
                else if (t.type == TokenType::DigitQuestion)
                    out += QLatin1Char(' ');
                ++intIndex;
            }
            break;
        case TokenType::DecimalPoint:
            if (!inExponent) {
                inDecimal = true;
                out += c.decimalSeparator; // shown even with no decimal digit ("0.##" of 2: "2,")
            }
            break;
        case TokenType::Percent:
            out += QLatin1Char('%');
            break;
        case TokenType::Exponent:
            inExponent = true;
            inDecimal = false;
            out += QLatin1Char('E');
            // A negative exponent shows its sign with both "E+" and "E-"; a positive one shows it
            // only with "E+".
            if (exponent < 0)
                out += QLatin1Char('-');
            else if (t.text == QLatin1String("+"))
                out += QLatin1Char('+');
            break;
        case TokenType::TextValue:
        case TokenType::Thousands:
        default:
            break;
        }
    }
    return out;
}

QString NumberFormat::formatDate(const Section &section, double value,
                                 const DisplayConventions &c) const
{
    // Day 2958465 counted from 30 December 1899 is 31 December 9999. Negative and later serials
    // show as "#" signs.
    if (value < 0 || value > 2958465.99999999)
        return QStringLiteral("#####");
    int fractionDigits = 0;
    bool hasAmPm = false;
    for (const Token &t : section.tokens) {
        // The widest fraction sets the rounding for the whole section, and the AM/PM marker has to
        // be known beforehand because it usually comes after the hour it affects.
        if (t.type == TokenType::SecondFraction)
            fractionDigits = std::max(fractionDigits, t.width);
        hasAmPm = hasAmPm || t.type == TokenType::AmPm;
    }
    // Round to the shown precision (whole seconds unless fractions are shown). Past the
    // seventh digit a day number holds no more precision and the count of units would no
    // longer fit: those digits show as zeros.
    constexpr int MaxComputedDigits = 7;
    // At seven digits the largest serial gives about 2.6E+18 units, which a qint64 holds; an
    // eighth digit would go beyond its limit of about 9.2E+18.
    const int computedDigits = std::min(fractionDigits, MaxComputedDigits);
    const double unitsPerSecond = std::pow(10.0, computedDigits);
    // Rounded once, before the split into day and time, so that a carry reaches every part:
    // 0.999999 is 86399.9 seconds, becomes 86400 and shows as 00:00:00 of the next day instead of
    // a sixtieth second.
    const qint64 totalUnits = qint64(std::llround(value * 86400.0 * unitsPerSecond));
    const qint64 unitsPerDay = qint64(86400 * unitsPerSecond);
    const qint64 days = totalUnits / unitsPerDay;
    const qint64 dayUnits = totalUnits % unitsPerDay;
    const qint64 daySeconds = dayUnits / qint64(unitsPerSecond);
    const qint64 fraction = dayUnits % qint64(unitsPerSecond);
    // Serial 45366.4375, for example, gives 15 March 2024 and 37800 seconds, that is 10:30.
    const QDate date = QDate(1899, 12, 30).addDays(days);
    // Whole divisions, so a unit that isn't shown is cut off: 10:30:59 with "h:mm" stays "10:30".
    const int hour = int(daySeconds / 3600), minute = int(daySeconds / 60 % 60),
              second = int(daySeconds % 60);
    // Counted over the whole value rather than within the day, so "[h]:mm" shows 1.5 as "36:00".
    const qint64 totalSeconds = totalUnits / qint64(unitsPerSecond);

    QString out;
    for (const Token &t : section.tokens) {
        switch (t.type) {
        case TokenType::Literal:
            out += t.text;
            break;
        case TokenType::Year:
            out += t.width <= 2 ? padded(date.year() % 100, 2) : padded(date.year(), 4);
            break;
        case TokenType::Month:
            // The name lists start at 0 while months start at 1. value() gives an empty string
            // when a list has no such entry, so conventions without names leave a gap in the text.
            // Five letters or more give the initial alone.
            if (t.width <= 2)
                out += padded(date.month(), t.width);
            else if (t.width == 3)
                out += c.monthShortNames.value(date.month() - 1);
            else if (t.width == 4)
                out += c.monthNames.value(date.month() - 1);
            else
                out += c.monthNames.value(date.month() - 1).left(1);
            break;
        case TokenType::Day:
            if (t.width <= 2)
                out += padded(date.day(), t.width);
            else if (t.width == 3)
                out += c.dayShortNames.value(date.dayOfWeek() % 7);
            else
                out += c.dayNames.value(date.dayOfWeek() % 7);
            break;
        case TokenType::Hour: {
            int h = hour;
            if (hasAmPm) {
                // On the twelve-hour clock midnight and noon are both 12, and 13 becomes 1.
                h = hour % 12;
                if (h == 0)
                    h = 12;
            }
            out += padded(h, std::min(t.width, 2));
            break;
        }
        case TokenType::Minute:
            out += padded(minute, std::min(t.width, 2));
            break;
        case TokenType::Second:
            out += padded(second, std::min(t.width, 2));
            break;
        case TokenType::SecondFraction:
            out += c.decimalSeparator;
            // Leading zeros matter here: 5 hundredths with ".00" must give "05". Zeros then fill
            // the places past the seventh, and a token narrower than the widest one is cut, not
            // rounded again.
            out += (padded(fraction, computedDigits)
                    + QString(fractionDigits - computedDigits, QLatin1Char('0')))
                       .left(t.width);
            break;
        case TokenType::AmPm:
            if (t.text == QLatin1String("A/P"))
                out += hour < 12 ? QStringLiteral("A") : QStringLiteral("P");
            else
                out += hour < 12 ? QStringLiteral("AM") : QStringLiteral("PM");
            break;
        case TokenType::ElapsedHour:
            // The width only pads: "[hh]" gives "05" for five hours but lets 120 hours keep all
            // three digits.
            out += padded(totalSeconds / 3600, t.width);
            break;
        case TokenType::ElapsedMinute:
            out += padded(totalSeconds / 60, t.width);
            break;
        case TokenType::ElapsedSecond:
            out += padded(totalSeconds, t.width);
            break;
        case TokenType::DecimalPoint:
            out += c.decimalSeparator;
            break;
        case TokenType::Digit0:
            out += QLatin1Char('0');
            break;
        default:
            break;
        }
    }
    return out;
}

} // namespace wb
