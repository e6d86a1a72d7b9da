/*
 * Computes an arithmetic expression while parsing it, with no tree in between. Value() starts at
 * the first character and calls Expr, which goes down through Term and Factor to a number, a name
 * or a parenthesised Expr. FLook holds the one character of lookahead they share; a method leaves
 * it on the first character that it could not use, after skipping blanks. Names are resolved
 * through the named values, OnGetValue, the built-in functions and OnUserFunction, in that order.
 * Syntax errors leave as EssExpressionError.
 */
#include "import_engine/tssexpressionevaluator.h"

#include "import_engine/essexpressionerror.h"
#include "import_engine/qorvimporter.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// Position 0 stands for "not built in".
const std::array<const char *, 41> kBuiltIns = {
    "",        "ArcCos",   "ArcCosD",   "ArcCosH",   "ArcSin", "ArcSinD", "ArcSinH",
    "ArcTanH", "Cosecant", "CosH",      "Cotan",     "Log10",  "Log2",    "Ln",
    "Secant",  "SinH",     "GradToRad", "RadToGrad", "Ceil",   "Floor",   "Abs",
    "ArcTan",  "ArcTanD",  "Cos",       "CosD",      "Exp",    "Frac",    "Round",
    "Sin",     "SinD",     "Sqr",       "Sqrt",      "Tan",    "TanD",    "TanH",
    "Trunc",   "DegToRad", "RadToDeg",  "Min",       "Max",    "Power"};

constexpr int kMaxNesting = 256;
// These are positions in kBuiltIns, as are the case numbers in BuiltIn(). Inserting or moving a
// name in the table means renumbering both.
constexpr int kMin = 38;
constexpr int kMax = 39;
constexpr int kPower = 40;

constexpr double kRadToDeg = 57.29577951308232;
constexpr double kDegToRad = 0.017453292519943295;

// Returns 0 for an unknown name, which is why the search starts at 1. Case is ignored here
// whatever FCaseSensitive says.
int builtInIndex(const QString &name)
{
    const QString wanted = UpperAZ(name);
    for (int i = 1; i < int(kBuiltIns.size()); ++i) {
        if (UpperAZ(QLatin1String(kBuiltIns[std::size_t(i)])) == wanted)
            return i;
    }
    return 0;
}

bool isLetter(QChar c)
{
    const ushort u = c.unicode();
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z');
}

bool isDigit(QChar c)
{
    return c.unicode() >= '0' && c.unicode() <= '9';
}

double power(double base, double exponent)
{
    // This test comes first, so 0 to the power 0 gives 1.
    if (exponent == 0.0)
        return 1.0;
    if (base == 0.0 && exponent > 0.0)
        return 0.0;
    // Whole exponents are handled before the sign of the base is checked, so -2 with exponent 3 is
    // accepted. With exponent 0.5 it reaches the exception below, as the logarithm needs a base
    // that is not negative.
    if (std::trunc(exponent) == exponent && std::fabs(exponent) <= 2147483647.0)
        return IntPower(base, qint64(exponent));
    if (base < 0.0)
        throw EssExpressionError(QStringLiteral("Invalid floating point operation"));
    return std::exp(exponent * std::log(base));
}

// A whole number that must fit in the integer type of the function's result: a value outside
// it (or NaN) is an error instead of a wrapped or undefined number.
template<typename Int> double toInteger(double x, const char *name)
{
    // Both limits are powers of two and exact as doubles, whereas the largest 64-bit integer is
    // not. For 32 bits, Ceil(2147483647.5) gives 2147483648, which equals hi and is refused. The
    // negated test also catches NaN, for which both comparisons are false.
    constexpr double lo = double(std::numeric_limits<Int>::min());
    constexpr double hi = -lo; // 2^31 or 2^63: the first value above the range
    if (!(x >= lo && x < hi))
        throw EssExpressionError(
            QStringLiteral("%1: value out of integer range").arg(QLatin1String(name)));
    return double(Int(x));
}

} // namespace

TssExpressionEvaluator::TssExpressionEvaluator()
{
    FNamedValues.SetCaseSensitive(FCaseSensitive);
    FTempVariables.SetCaseSensitive(FCaseSensitive);
}

void TssExpressionEvaluator::SetExpression(const QString &AValue)
{
    // Setting the same text again does not fire OnChange. No result is stored: Value() evaluates
    // afresh on each call.
    if (AValue == FExpression)
        return;
    FExpression = AValue;
    changed();
}

void TssExpressionEvaluator::SetCaseSensitive(bool AValue)
{
    if (AValue == FCaseSensitive)
        return;
    FCaseSensitive = AValue;
    // Both lists follow the flag, so that a name is matched alike in either.
    FNamedValues.SetCaseSensitive(AValue);
    FTempVariables.SetCaseSensitive(AValue);
    changed();
}

void TssExpressionEvaluator::SetNamedValues(const TssNamedValues &AValues)
{
    FNamedValues.Assign(AValues);
    FCaseSensitive = FNamedValues.CaseSensitive();
}

bool TssExpressionEvaluator::IsBuiltIn(const QString &FuncName)
{
    return builtInIndex(FuncName) > 0;
}

double TssExpressionEvaluator::Value()
{
    // Answers from OnGetValue are kept for one evaluation only. The destructor clears them even
    // when parsing ends in an exception.
    struct ClearTemps
    {
        TssNamedValues &temps;
        ~ClearTemps() { temps.Clear(); }
    } clearTemps{FTempVariables};

    // An earlier evaluation may have thrown midway, so the state is set anew. FDepth needs it too:
    // when the nesting limit throws inside the guard's constructor, its destructor does not run
    // and the count stays raised.
    FPtr = 0;
    FDepth = 0;
    GetChar();
    const double r = Expr();
    // Anything left over is an error: in "2 3", Expr returns after the 2 with FLook on the 3.
    if (FLook != QChar(0))
        throw EssExpressionError(QStringLiteral("incomplete expression"));
    return r;
}

// FPtr counts the characters taken, so FLook is the one at FPtr - 1. A null character marks the
// end, and further calls keep returning it.
void TssExpressionEvaluator::GetChar()
{
    if (FPtr < FExpression.size()) {
        ++FPtr;
        FLook = FExpression.at(FPtr - 1);
    } else {
        FLook = QChar(0);
    }
}

void TssExpressionEvaluator::SkipWhite()
{
    while (FLook == QLatin1Char(' ') || FLook == QLatin1Char('\t'))
        GetChar();
}

void TssExpressionEvaluator::Match(QChar c)
{
    if (FLook != c)
        Expected(QStringLiteral("'%1'").arg(c));
    GetChar();
    SkipWhite();
}

void TssExpressionEvaluator::Expected(const QString &s)
{
    throw EssExpressionError(s + QStringLiteral(" expected"));
}

double TssExpressionEvaluator::Expr()
{
    double r = 0.0;
    // With a leading sign r stays 0 and the loop applies the sign: "-3+5" is 0 - 3 + 5 = 2. Signs
    // are read only here, so a negative factor needs parentheses, as in 2*(-3).
    if (FLook != QLatin1Char('+') && FLook != QLatin1Char('-'))
        r = Term();
    while (FLook == QLatin1Char('+') || FLook == QLatin1Char('-')) {
        if (FLook == QLatin1Char('+')) {
            Match(QLatin1Char('+'));
            r += Term();
        } else {
            Match(QLatin1Char('-'));
            r -= Term();
        }
    }
    return r;
}

double TssExpressionEvaluator::Term()
{
    double r = Factor();
    // The three operators share one level and are applied from left to right: 2*3^2 gives 36 and
    // 2^3^2 gives 64.
    for (;;) {
        if (FLook == QLatin1Char('*')) {
            Match(QLatin1Char('*'));
            r *= Factor();
        } else if (FLook == QLatin1Char('/')) {
            Match(QLatin1Char('/'));
            r /= Factor(); // IEEE: x/0 is an infinity, 0/0 NaN
        } else if (FLook == QLatin1Char('^')) {
            Match(QLatin1Char('^'));
            r = power(r, Factor());
        } else {
            return r;
        }
    }
}

double TssExpressionEvaluator::Factor()
{
    // Expressions come from the files being imported: a run of parentheses must not exhaust
    // the stack.
    struct Nesting
    {
        int &depth;
        explicit Nesting(int &d)
            : depth(d)
        {
            // Function arguments count as well, because Identifier() runs while this guard is
            // alive.
            if (++depth > kMaxNesting)
                throw EssExpressionError(QStringLiteral("expression too deeply nested"));
        }
        ~Nesting() { --depth; }
    } nesting(FDepth);

    if (FLook == QLatin1Char('(')) {
        Match(QLatin1Char('('));
        const double r = Expr();
        Match(QLatin1Char(')'));
        return r;
    }
    if (isLetter(FLook))
        return Identifier();
    return Number();
}

double TssExpressionEvaluator::Number()
{
    // A number must begin with a digit, so ".5" is refused while "5." is read as 5.
    if (!isDigit(FLook))
        Expected(QStringLiteral("Value"));
    double v = 0.0;
    while (isDigit(FLook)) {
        v = v * 10.0 + (FLook.unicode() - '0');
        GetChar();
    }
    if (FLook == QLatin1Char('.')) {
        Match(QLatin1Char('.'));
        // d is the weight of the next decimal: for "3.25", v goes from 3 to 3.2 with d at 10, then
        // to 3.25 with d at 100.
        double d = 10.0;
        while (isDigit(FLook)) {
            v += (FLook.unicode() - '0') / d;
            d *= 10.0;
            GetChar();
        }
    }
    SkipWhite();
    return v;
}

double TssExpressionEvaluator::Identifier()
{
    QString name;
    while (isLetter(FLook) || isDigit(FLook)) {
        name += FLook;
        GetChar();
    }
    SkipWhite();

    // Named values come first, so one called Max hides the built-in function.
    const int named = FNamedValues.IndexOf(name);
    if (named >= 0)
        return FNamedValues.GetValueByIndex(named);

    if (OnGetValue) {
        // The handler is asked once per name and evaluation, so a name used twice has the same
        // value in both places.
        const int temp = FTempVariables.IndexOf(name);
        if (temp >= 0)
            return FTempVariables.GetValueByIndex(temp);
        double value = 0.0;
        // The handler must clear this flag to supply a value; otherwise the search goes on with
        // the functions.
        bool undefined = true;
        OnGetValue(this, name, value, undefined);
        if (!undefined) {
            FTempVariables.Add(name, value);
            return value;
        }
    }

    if (const int index = builtInIndex(name))
        return BuiltIn(index);

    // The single argument is passed in a, which the handler overwrites with its result. An unknown
    // name without a parenthesis fails in Match(), before the handler is called.
    if (OnUserFunction) {
        Match(QLatin1Char('('));
        double a = Expr();
        bool undefined = true;
        OnUserFunction(this, name, a, undefined);
        Match(QLatin1Char(')'));
        if (!undefined)
            return a;
    }

    throw EssExpressionError(QStringLiteral("Undefined identifier \"%1\"").arg(name));
}

double TssExpressionEvaluator::BuiltIn(int index)
{
    Match(QLatin1Char('('));
    const double x = Expr();
    double y = 0.0;
    // Only these three take a second argument; for the others a comma fails at the closing
    // parenthesis.
    if (index == kMin || index == kMax || index == kPower) {
        Match(QLatin1Char(','));
        y = Expr();
    }
    Match(QLatin1Char(')'));

    // Arguments outside a function's domain follow the floating-point rules, so Sqrt(0-1) gives
    // NaN. Exceptions come only from the integer conversions and from power().
    switch (index) {
    case 1:
        return std::acos(x);
    case 2:
        return std::acos(x) * kRadToDeg;
    case 3:
        return std::acosh(x);
    case 4:
        return std::asin(x);
    case 5:
        return std::asin(x) * kRadToDeg;
    case 6:
        return std::asinh(x);
    case 7:
        return std::atanh(x);
    case 8:
        return 1.0 / std::sin(x);
    case 9:
        return std::cosh(x);
    case 10:
        return 1.0 / std::tan(x);
    case 11:
        return std::log10(x);
    case 12:
        return std::log2(x);
    case 13:
        return std::log(x);
    case 14:
        return 1.0 / std::cos(x);
    case 15:
        return std::sinh(x);
    case 16:
        return x * 0.015707963267948967;
    case 17:
        return x * 63.66197723675813;
    case 18:
        // Ceil and Floor are held to the 32-bit range, Round and Trunc to the 64-bit one.
        return toInteger<std::int32_t>(std::ceil(x), "Ceil");
    case 19:
        return toInteger<std::int32_t>(std::floor(x), "Floor");
    case 20:
        return std::fabs(x);
    case 21:
        return std::atan(x);
    case 22:
        return std::atan(x) * kRadToDeg;
    case 23:
        return std::cos(x);
    case 24:
        return std::cos(x * kDegToRad);
    case 25:
        return std::exp(x);
    case 26:
        // The sign is kept: -2.75 gives -0.75.
        return x - std::trunc(x);
    case 27:
        // In the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives
        // 4.
        return toInteger<std::int64_t>(std::nearbyint(x), "Round");
    case 28:
        return std::sin(x);
    case 29:
        return std::sin(x * kDegToRad);
    case 30:
        return x * x;
    case 31:
        return std::sqrt(x);
    case 32:
        return std::tan(x);
    case 33:
        return std::tan(x * kDegToRad);
    case 34:
        return std::tanh(x);
    case 35:
        return toInteger<std::int64_t>(std::trunc(x), "Trunc");
    case 36:
        return x * kDegToRad;
    case 37:
        return x * kRadToDeg;
    case kMin:
        // If either argument is NaN the comparison is false and y is returned; the same holds for
        // kMax.
        return x <= y ? x : y;
    case kMax:
        return y <= x ? x : y;
    case kPower:
        return power(x, y);
    }
    return 0.0;
}

void TssExpressionEvaluator::changed()
{
    if (OnChange)
        OnChange();
}
