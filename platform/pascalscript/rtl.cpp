/*
 * Implements the library routines that a script can call, from number and date conversion to
 * Format and string editing. Each routine reads its arguments from an array of value pointers and
 * writes its answer to the result, or, like Delete, Insert and DecodeDate, writes back through the
 * arguments. The arguments arrive already converted, so the bodies read them without checking
 * their kinds again unless they accept several. Routines that can lengthen a string measure it
 * with Rt::checkLength, which throws past the limit. A table ties each lower-case name to its
 * argument counts, type codes and function, and findBuiltin looks names up in it through a hash
 * built on first use.
 */
#include "platform/pascalscript/rtl.h"

#include "platform/pascalscript/nodes.h"

#include "platform/value/datetext.h"
#include "platform/value/datetime.h"
#include "platform/value/numbertext.h"

#include <QDate>
#include <QDateTime>
#include <QHash>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

namespace ps {

namespace {

QString str(Value **a, int i) { return a[i]->s(); }
qint64 num(Value **a, int i) { return a[i]->i(); }
double real(Value **a, int i) { return a[i]->r(); }

// Wraps a string already built as a result. The check comes before the value is made, so a text
// over the limit never reaches a script variable.
Value text(Rt &rt, QString s)
{
    rt.checkLength(s.size());
    return Value::fromString(std::move(s));
}

[[noreturn]] void invalidFloat() { floatError(true); }

qint64 toInt64Checked(double r)
{
    // Written as a negated range so that NaN, for which both comparisons are false, is refused
    // too. The lower bound, -2^63, fits a qint64 exactly; the upper one, 2^63, is one too many and
    // is therefore excluded.
    if (!(r >= -9.2233720368547758e18 && r < 9.2233720368547758e18))
        invalidFloat();
    return qint64(r);
}

// The characters up to the space are blanks to Trim; a string without any at its ends comes
// back as it is, without a copy.
QString trimmed(const QString &s, bool left, bool right)
{
    // The text kept is the half-open range from..to. "  a " trimmed on both sides gives from 2 and
    // to 3, so one character; a string of blanks ends with both equal and gives an empty one.
    qsizetype from = 0, to = s.size();
    if (left)
        while (from < to && s[from] <= QLatin1Char(' '))
            ++from;
    if (right)
        while (to > from && s[to - 1] <= QLatin1Char(' '))
            --to;
    return from == 0 && to == s.size() ? s : s.mid(from, to - from);
}

// Changes the 26 unaccented Latin letters only, so "é" stays as it is in both directions. The
// first loop looks for a letter that needs changing, and without one the argument is returned
// still sharing its data.
QString asciiCase(const QString &s, bool upper)
{
    const char16_t from = upper ? u'a' : u'A';
    qsizetype i = 0;
    while (i < s.size() && !(s[i].unicode() >= from && s[i].unicode() <= from + 25))
        ++i;
    if (i == s.size())
        return s;
    QString out = s;
    // data() detaches the copy from s, so writing through p leaves the argument untouched.
    QChar *p = out.data();
    for (; i < out.size(); ++i) {
        const char16_t u = p[i].unicode();
        if (u >= from && u <= from + 25)
            p[i] = QChar(char16_t(upper ? u - 32 : u + 32));
    }
    return out;
}

void fIntToStr(Rt &rt, Value **a, int, Value &r) { r = text(rt, QString::number(num(a, 0))); }

void fStrToInt(Rt &, Value **a, int, Value &r) { r = Value::fromInt(StrToInt(str(a, 0))); }

void fStrToIntDef(Rt &, Value **a, int, Value &r)
{
    qint32 v;
    r = Value::fromInt(TryStrToInt(str(a, 0), v) ? v : num(a, 1));
}

void fFloatToStr(Rt &rt, Value **a, int, Value &r) { r = text(rt, FloatToStr(real(a, 0), *rt.formats)); }

void fStrToFloat(Rt &rt, Value **a, int, Value &r)
{
    r = Value::fromReal(StrToFloat(str(a, 0), *rt.formats));
}

// ---- Format

// The value rounded to `decimals` decimals, half away from zero, on its shortest decimal form
// (the digits that read back as the same double): 2.5 gives 3 and 1.005 gives 1.01, as a
// reader of the number expects, where the binary value lies just below the half.
double roundShortest(double v, int decimals)
{
    // NaN and infinity must leave here: to_chars writes them without an exponent, and the parsing
    // below needs one.
    if (!std::isfinite(v))
        return v;
    char buf[64];
    // Without a precision argument, to_chars gives the shortest digits that read back as v: 1.005
    // becomes "1.005e+00".
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    const std::string text(buf, res.ptr);
    const size_t e = text.find('e');
    std::string digits;
    for (size_t i = 0; i < e; ++i)
        if (text[i] >= '0' && text[i] <= '9')
            digits.push_back(text[i]);
    // value = 0.d1 d2 ... * 10^point
    const int point = std::stoi(text.substr(e + 1)) + 1;
    // The number of leading digits that survive. For 1.005 to two decimals the digits are 1005,
    // point is 1 and keep is 3; the digit after them is 5, so 100 becomes 101 and the result is
    // read from "0.101e1".
    const int keep = point + decimals;
    // There are no digits beyond the decimals asked for, so v is exact enough as it stands. Zero
    // leaves here too, when decimals is not negative.
    if (keep >= int(digits.size()))
        return v;
    // The first digit lies at least two places below the last one kept, so the value is under half
    // a unit: 0.04 to no decimals has keep -1. With keep 0 the first digit still decides, and 0.6
    // rounds up to 1.
    if (keep < 0)
        return std::signbit(v) ? -0.0 : 0.0;
    const bool up = digits[size_t(keep)] >= '5';
    digits.resize(size_t(keep));
    int exponent = point;
    if (up) {
        int i = keep - 1;
        // Carries through trailing nines. 9.99 to one decimal keeps 99, which turns to 00 and runs
        // off the front; a 1 is put before it and the exponent goes from 1 to 2, giving "0.100e2",
        // which is 10.
        while (i >= 0 && digits[size_t(i)] == '9')
            digits[size_t(i--)] = '0';
        if (i < 0) {
            digits.insert(digits.begin(), '1');
            ++exponent;
        } else {
            ++digits[size_t(i)];
        }
    }
    // Nothing was kept and nothing rounded up, as for 0.4 to no decimals. The sign survives as
    // negative zero.
    if (digits.empty())
        return std::signbit(v) ? -0.0 : 0.0;
    const std::string rounded = std::string(v < 0 ? "-0." : "0.") + digits + "e"
                                + std::to_string(exponent);
    double out = 0;
    // from_chars reads a point whatever the locale, which matches the text put together above.
    std::from_chars(rounded.data(), rounded.data() + rounded.size(), out);
    return out;
}

// %f, %n and %m: the program's fixed, number and currency texts of the value rounded first
// on its shortest form.
QString fixed(double v, int prec, const FormatSettings &f, FloatFormat format)
{
    return FloatToStrF(roundShortest(v, prec), format, 18, prec, f);
}

// Here prec counts significant digits, one of them before the point, hence prec - 1 for snprintf.
// 1234 with prec 3 is printed as 1.23E+03 and comes back as 1.23E+003.
QString scientific(double v, int prec, const FormatSettings &f)
{
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.*E", prec > 0 ? prec - 1 : 0, v);
    QString s = QString::fromLatin1(buf);
    const qsizetype e = s.indexOf(QLatin1Char('E'));
    QString mant = s.left(e);
    QString exp = s.mid(e + 1);
    const QChar sign = exp[0];
    exp = exp.mid(1);
    // C prints at least two exponent digits; this form has at least three.
    while (exp.size() < 3)
        exp.prepend(QLatin1Char('0'));
    mant.replace(QLatin1Char('.'), f.decimalSeparator);
    return mant + QLatin1Char('E') + sign + exp;
}

// Expands each specifier, written as %[index:][-][width][.precision]type, with the next argument
// of the array. `next` is the argument to take and `i` the position in the format; the lambdas
// share both.
QString formatText(Rt &rt, const QString &fmt, const Array &args)
{
    const FormatSettings &f = *rt.formats;
    QString out;
    qsizetype i = 0;
    int next = 0;
    const qsizetype n = fmt.size();
    auto bad = [&]() -> RuntimeError {
        return RuntimeError(
            QStringLiteral("Format '%1' invalid or incompatible with argument").arg(fmt));
    };
    // Reads digits, or for '*' takes the value of the next argument, which must be an integer.
    // Returns false with the number set to 0 when neither is there. Its parameter hides the outer
    // `out`, the text being built.
    auto readNumber = [&](int &out) -> bool {
        if (i < n && fmt[i] == QLatin1Char('*')) {
            ++i;
            if (next >= int(args.size()) || args[next].kind() != Value::Kind::Integer)
                throw bad();
            out = int(args[next++].i());
            return true;
        }
        bool any = false;
        out = 0;
        while (i < n && fmt[i].isDigit()) {
            out = out * 10 + fmt[i].digitValue();
            // Tested at every digit, so the multiplication by ten cannot overflow an int.
            if (out > 100000)
                throw bad();
            ++i;
            any = true;
        }
        return any;
    };
    while (i < n) {
        const QChar c = fmt[i++];
        if (c != QLatin1Char('%')) {
            out += c;
            continue;
        }
        if (i < n && fmt[i] == QLatin1Char('%')) {
            out += QLatin1Char('%');
            ++i;
            continue;
        }
        int number = 0;
        bool left = false;
        int width = -1, prec = -1;
        const qsizetype save = i;
        // Digits are an argument index only if a colon follows. In "%1:5d" the 1 moves `next` and
        // the 5 is the width; in "%5d" the position goes back and the 5 is read again as the
        // width. Later specifiers carry on from the index given.
        if (readNumber(number) && i < n && fmt[i] == QLatin1Char(':')) {
            next = number;
            ++i;
        } else {
            i = save;
        }
        if (i < n && fmt[i] == QLatin1Char('-')) {
            left = true;
            ++i;
        }
        if (readNumber(number))
            width = number;
        if (i < n && fmt[i] == QLatin1Char('.')) {
            ++i;
            // The return value is not needed: a point without digits leaves number at 0, so "%.f"
            // means no decimals, while a missing point leaves prec at -1 and selects the default
            // of the type.
            readNumber(number);
            prec = number;
        }
        if (i >= n)
            throw bad();
        const QChar type = fmt[i++].toLower();
        if (next >= int(args.size()))
            throw bad();
        const Value &v = args[next++];
        // Kinds are matched strictly: an integer given to %f or a real given to %d is an error,
        // while a date passes as a real.
        const bool isInt = v.kind() == Value::Kind::Integer;
        const bool isReal = v.kind() == Value::Kind::Real || v.kind() == Value::Kind::Date;
        QString piece;
        switch (type.unicode()) {
        case 'd':
        case 'u': {
            if (!isInt)
                throw bad();
            qint64 x = v.i();
            // A negative value is shown as its low 32 bits, so -1 gives 4294967295.
            if (type == QLatin1Char('u') && x < 0)
                x = qint64(quint32(x));
            QString digits = QString::number(x < 0 ? -x : x);
            // For integers the precision is a minimum digit count. The sign is added after the
            // zeros, so -5 under "%.3d" gives -005.
            if (prec > 0)
                digits = digits.rightJustified(prec, QLatin1Char('0'));
            piece = x < 0 ? QLatin1Char('-') + digits : digits;
            break;
        }
        case 'x': {
            if (!isInt)
                throw bad();
            // Negative numbers show their 64-bit pattern: -1 gives sixteen F digits.
            piece = QString::number(quint64(v.i()), 16).toUpper();
            if (prec > 0)
                piece = piece.rightJustified(prec, QLatin1Char('0'));
            break;
        }
        case 'f':
        case 'n':
            if (!isReal)
                throw bad();
            piece = fixed(v.r(), prec < 0 ? 2 : qMin(prec, 18), f,
                          type == QLatin1Char('n') ? FloatFormat::Number : FloatFormat::Fixed);
            break;
        case 'm':
            if (!isReal)
                throw bad();
            piece = fixed(v.r(), prec < 0 ? f.currencyDecimals : qMin(prec, 18), f,
                          FloatFormat::Currency);
            break;
        case 'e':
            if (!isReal)
                throw bad();
            piece = scientific(v.r(), prec < 0 ? 15 : qMin(prec, 18), f);
            break;
        case 'g':
            if (!isReal)
                throw bad();
            // The same text as FloatToStr; a precision in the specifier has no effect here.
            piece = FloatToStr(v.r(), f);
            break;
        case 's':
            if (v.kind() != Value::Kind::String)
                throw bad();
            // For strings the precision is a maximum length: "%.2s" of 'abc' gives 'ab'.
            piece = prec >= 0 ? v.s().left(prec) : v.s();
            break;
        default: throw bad();
        }
        // The width pads with spaces and never cuts a longer piece.
        if (width > piece.size())
            piece = left ? piece.leftJustified(width) : piece.rightJustified(width);
        out += piece;
        // Checked after every specifier, so a format that grows too far stops early; plain
        // characters at the end are covered by the check in text().
        rt.checkLength(out.size());
    }
    return out;
}

void fFormat(Rt &rt, Value **a, int, Value &r)
{
    r = text(rt, formatText(rt, str(a, 0), *a[1]->a()));
}

// ---- strings

void fCopy(Rt &rt, Value **a, int n, Value &r)
{
    const QString &s = a[0]->s();
    qint64 index = num(a, 1);
    // The form with two arguments copies to the end of the string, as the count is cut to what
    // remains below.
    qint64 count = n > 2 ? num(a, 2) : INT32_MAX;
    if (index < 1)
        index = 1;
    if (index > s.size() || count <= 0) {
        r = Value::fromString(QString());
        return;
    }
    // Positions count from 1. Copy('hello', 4, 10) takes the smaller of 10 and 5 - 4 + 1 = 2
    // characters, 'lo'. The minimum is taken in 64 bits, before the count is passed on as a string
    // size.
    r = text(rt, s.mid(index - 1, qMin<qint64>(count, s.size() - index + 1)));
}

void fPos(Rt &, Value **a, int, Value &r)
{
    const QString &sub = a[0]->s();
    // A failed search gives -1 and so 0. The empty string is handled apart because Qt finds it at
    // index 0, which would give 1.
    r = Value::fromInt(sub.isEmpty() ? 0 : a[1]->s().indexOf(sub) + 1);
}

void fDelete(Rt &, Value **a, int, Value &)
{
    QString &s = a[0]->s();
    const qint64 index = num(a, 1), count = num(a, 2);
    // An index outside the string leaves the variable as it is, whereas Copy and Insert move an
    // index below 1 up to 1.
    if (index < 1 || index > s.size() || count <= 0)
        return;
    s.remove(index - 1, qMin<qint64>(count, s.size() - index + 1));
}

void fInsert(Rt &rt, Value **a, int, Value &)
{
    QString &s = a[1]->s();
    qint64 index = num(a, 2);
    if (index < 1)
        index = 1;
    // Brings an index past the end back to just behind the last character. Without this,
    // QString::insert would fill the gap with spaces.
    if (index > s.size() + 1)
        index = s.size() + 1;
    // Comes before the change, so a string that would be too long leaves the variable with its old
    // text.
    rt.checkLength(s.size() + a[0]->s().size());
    s.insert(index - 1, a[0]->s());
}

// Low and High as the run reads them: the checker folds the bounds known before it.
void fLow(Rt &, Value **a, int, Value &r)
{
    r = Value::fromInt(a[0]->kind() == Value::Kind::Array ? 0 : 1);
}

void fHigh(Rt &, Value **a, int, Value &r)
{
    const Value &v = *a[0];
    // An array of three elements gives 2 and a string of three characters gives 3. Empty ones give
    // -1 and 0, one below their Low, so a loop from Low to High does not run.
    r = Value::fromInt(v.kind() == Value::Kind::Array ? qint64(v.a()->size()) - 1 : v.s().size());
}

void fLength(Rt &, Value **a, int, Value &r)
{
    const Value &v = *a[0];
    r = Value::fromInt(v.kind() == Value::Kind::Array ? qint64(v.a()->size()) : v.s().size());
}

// Neither trimming nor changing case lengthens a string, so these five need no length check.
void fTrim(Rt &, Value **a, int, Value &r) { r = Value::fromString(trimmed(a[0]->s(), true, true)); }
void fTrimLeft(Rt &, Value **a, int, Value &r) { r = Value::fromString(trimmed(a[0]->s(), true, false)); }
void fTrimRight(Rt &, Value **a, int, Value &r) { r = Value::fromString(trimmed(a[0]->s(), false, true)); }
void fUpperCase(Rt &, Value **a, int, Value &r) { r = Value::fromString(asciiCase(a[0]->s(), true)); }
void fLowerCase(Rt &, Value **a, int, Value &r) { r = Value::fromString(asciiCase(a[0]->s(), false)); }

void fStringOfChar(Rt &rt, Value **a, int, Value &r)
{
    const qint64 count = num(a, 1);
    if (count <= 0) {
        r = Value::fromString(QString());
        return;
    }
    // The check stands before the allocation, so a huge count is refused without claiming the
    // memory.
    rt.checkLength(count);
    r = Value::fromString(QString(qsizetype(count), a[0]->s().at(0)));
}

void fStringReplace(Rt &rt, Value **a, int, Value &r)
{
    int flags = 0;
    for (const Value &f : *a[3]->a())
        flags |= int(f.i());
    QString s = str(a, 0);
    const QString &from = a[1]->s();
    const QString &to = a[2]->s();
    // An empty pattern would match between all characters, so the string is returned unchanged.
    if (from.isEmpty()) {
        r = Value::fromString(s);
        return;
    }
    const Qt::CaseSensitivity cs = (flags & IgnoreCase) ? Qt::CaseInsensitive : Qt::CaseSensitive;
    if (flags & ReplaceAll) {
        const qsizetype count = s.count(from, cs);
        // QString::count includes overlapping matches, so for a longer `to` this is an upper
        // bound: 'aa' to 'bbb' in 'aaa' reckons 3 + 2 * 1 = 5, while the result has 4 characters.
        // A shorter `to` can only shrink the string.
        rt.checkLength(s.size() + count * (to.size() - from.size()));
        s.replace(from, to, cs);
    } else {
        const qsizetype at = s.indexOf(from, 0, cs);
        if (at >= 0) {
            rt.checkLength(s.size() + to.size() - from.size());
            s.replace(at, from.size(), to);
        }
    }
    r = Value::fromString(std::move(s));
}

void fChr(Rt &, Value **a, int, Value &r)
{
    const qint64 c = num(a, 0);
    // A character is one UTF-16 unit, hence 0 to 65535. The exception gets a class name of its own
    // here.
    if (c < 0 || c > 0xFFFF) {
        RuntimeError e(QStringLiteral("Range check error: Chr(%1)").arg(c));
        e.className = QStringLiteral("ERangeError");
        throw e;
    }
    r = Value::fromString(QString(QChar(char16_t(c))));
}

void fOrd(Rt &, Value **a, int, Value &r)
{
    const Value &v = *a[0];
    // A string stands for its first character, and an empty one gives 0.
    if (v.kind() == Value::Kind::String)
        r = Value::fromInt(v.s().isEmpty() ? 0 : v.s().at(0).unicode());
    else if (v.kind() == Value::Kind::Boolean)
        r = Value::fromInt(v.b() ? 1 : 0);
    else
        r = Value::fromInt(v.i());
}

// ---- numbers

void fRound(Rt &, Value **a, int, Value &r) { r = Value::fromInt(toInt64Checked(std::nearbyint(real(a, 0)))); }
// Cuts toward zero, so -2.7 gives -2. Round, just above, follows the floating-point rounding mode,
// by default half to even: 2.5 gives 2 and 3.5 gives 4, unlike the rounding in Format. Both raise
// an error for results outside 64 bits.
void fTrunc(Rt &, Value **a, int, Value &r) { r = Value::fromInt(toInt64Checked(std::trunc(real(a, 0)))); }
void fInt(Rt &, Value **a, int, Value &r) { r = Value::fromReal(std::trunc(real(a, 0))); }
// The sign stays with the fraction: -2.75 gives -0.75.
void fFrac(Rt &, Value **a, int, Value &r) { r = Value::fromReal(real(a, 0) - std::trunc(real(a, 0))); }

void fAbs(Rt &, Value **a, int, Value &r)
{
    const Value &v = *a[0];
    // Integers are kept apart from reals because the result has the argument's type, and because a
    // double loses digits above 2^53.
    r = v.kind() == Value::Kind::Integer ? Value::fromInt(v.i() < 0 ? -v.i() : v.i())
                                         : Value::fromReal(std::fabs(v.r()));
}

void fSqrt(Rt &, Value **a, int, Value &r)
{
    // std::sqrt would return NaN for a negative number; the script gets an error instead.
    if (real(a, 0) < 0)
        invalidFloat();
    r = Value::fromReal(std::sqrt(real(a, 0)));
}

void fVarIsNull(Rt &, Value **a, int, Value &r) { r = Value::fromBool(a[0]->isNull()); }
void fVarIsEmpty(Rt &, Value **a, int, Value &r) { r = Value::fromBool(a[0]->isEmpty()); }

// ---- dates

void fEncodeDate(Rt &, Value **a, int, Value &r)
{
    auto part = [&](int i) {
        const qint64 v = num(a, i);
        // A plain narrowing could turn a wild number into a plausible one, 4294967297 into 1; 0 is
        // passed to EncodeDate instead.
        return v < INT32_MIN || v > INT32_MAX ? 0 : int(v);
    };
    r = Value::fromReal(EncodeDate(part(0), part(1), part(2)).toDouble());
}

void checkDate(double dt)
{
    // The negated form refuses NaN as well. The upper bound itself is excluded.
    if (!(dt >= DateTime::MinValue && dt < DateTime::MaxValue))
        throw RuntimeError(QStringLiteral("Invalid argument to date decode"));
}

void fDecodeDate(Rt &, Value **a, int, Value &)
{
    // Done before the three variables are written, so they keep their values when the date is
    // refused.
    checkDate(real(a, 0));
    int y = 0, m = 0, d = 0;
    DecodeDate(DateTime(real(a, 0)), y, m, d);
    *a[1] = Value::fromInt(y);
    *a[2] = Value::fromInt(m);
    *a[3] = Value::fromInt(d);
}

void fFormatDateTime(Rt &rt, Value **a, int, Value &r)
{
    checkDate(real(a, 1));
    r = text(rt, FormatDateTime(str(a, 0), DateTime(real(a, 1)), *rt.formats));
}

void fDate(Rt &, Value **, int, Value &r)
{
    r = Value::fromReal(DateTime::fromDate(QDate::currentDate()).toDouble());
}

void fNow(Rt &, Value **, int, Value &r)
{
    r = Value::fromReal(DateTime::fromDateTime(QDateTime::currentDateTime()).toDouble());
}

// Names must be in lower case, since the lookup compares them exactly. Each params string has
// maxArgs codes, and minArgs is lower where the last argument may be left out, as in Copy, Inc and
// Dec. SetLength, Inc and Dec have no function, so fn must be tested before a call.
const Builtin table[] = {
    {"inttostr", 1, 1, "I", 'S', fIntToStr},
    {"strtoint", 1, 1, "S", 'I', fStrToInt},
    {"strtointdef", 2, 2, "SI", 'I', fStrToIntDef},
    {"floattostr", 1, 1, "R", 'S', fFloatToStr},
    {"strtofloat", 1, 1, "S", 'R', fStrToFloat},
    {"format", 2, 2, "SA", 'S', fFormat},
    {"copy", 2, 3, "SII", 'S', fCopy},
    {"pos", 2, 2, "SS", 'I', fPos},
    {"delete", 3, 3, "vII", '0', fDelete},
    {"insert", 3, 3, "SvI", '0', fInsert},
    {"length", 1, 1, "L", 'I', fLength},
    {"low", 1, 1, "L", 'I', fLow},
    {"high", 1, 1, "L", 'I', fHigh},
    {"setlength", 2, 2, "lI", '0', nullptr},
    {"trim", 1, 1, "S", 'S', fTrim},
    {"trimleft", 1, 1, "S", 'S', fTrimLeft},
    {"trimright", 1, 1, "S", 'S', fTrimRight},
    {"uppercase", 1, 1, "S", 'S', fUpperCase},
    {"lowercase", 1, 1, "S", 'S', fLowerCase},
    {"stringofchar", 2, 2, "CI", 'S', fStringOfChar},
    {"stringreplace", 4, 4, "SSSA", 'S', fStringReplace},
    {"chr", 1, 1, "I", 'C', fChr},
    {"ord", 1, 1, "O", 'I', fOrd},
    {"inc", 1, 2, "oI", '0', nullptr},
    {"dec", 1, 2, "oI", '0', nullptr},
    {"round", 1, 1, "R", 'J', fRound},
    {"trunc", 1, 1, "R", 'J', fTrunc},
    {"int", 1, 1, "R", 'R', fInt},
    {"frac", 1, 1, "R", 'R', fFrac},
    {"abs", 1, 1, "N", 'N', fAbs},
    {"sqrt", 1, 1, "R", 'R', fSqrt},
    {"varisnull", 1, 1, "V", 'B', fVarIsNull},
    {"varisempty", 1, 1, "V", 'B', fVarIsEmpty},
    {"encodedate", 3, 3, "III", 'D', fEncodeDate},
    {"decodedate", 4, 4, "Dwww", '0', fDecodeDate},
    {"formatdatetime", 2, 2, "SD", 'S', fFormatDateTime},
    {"date", 0, 0, "", 'D', fDate},
    {"now", 0, 0, "", 'D', fNow},
};

} // namespace

const Builtin *findBuiltin(const QString &lowerName)
{
    // Built once, on the first call. The pointers stay valid because the table lives as long as
    // the program.
    static const QHash<QString, const Builtin *> byName = [] {
        QHash<QString, const Builtin *> h;
        for (const Builtin &b : table)
            h.insert(QLatin1String(b.name), &b);
        return h;
    }();
    // An unknown name gives null. The caller must have lower-cased the name.
    return byName.value(lowerName, nullptr);
}

void Rt::stepsExceeded() const
{
    // Rt::tick comes here when the count passes the limit, so exactly maxSteps steps are allowed.
    throw RuntimeError(QStringLiteral("Execution stopped: more than %1 steps")
                           .arg(limits.maxSteps),
                       true);
}

void Rt::lengthExceeded() const
{
    // checkLength comes here only for a length above the limit; a string of exactly
    // maxStringLength characters is accepted.
    throw RuntimeError(QStringLiteral("Execution stopped: a string longer than %1 characters")
                           .arg(limits.maxStringLength),
                       true);
}

} // namespace ps
