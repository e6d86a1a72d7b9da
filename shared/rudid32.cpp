/*
 * Implements the text, number, path and logging routines as plain functions that pass values in
 * and out. Some rest on others: both field extractors share one scan, ExtractDir ends in
 * ExcludeBackslash, and DebugFmt goes through DebugStr. Input that does not fit is handled in one
 * of two ways: a neutral value such as 0 or an empty text, or an exception, as with checkByte and
 * ElapsedSeconds. Callers need to know which applies before changing one.
 */
#include "shared/rudid32.h"

#include "platform/value/eassertionfailed.h"
#include "platform/value/eintoverflow.h"
#include "platform/value/erangeerror.h"
#include "platform/value/format.h"
#include "platform/value/numbertext.h"

#include <QFileInfo>
#include <QLoggingCategory>

#include <cmath>
#include <limits>

namespace {

Q_LOGGING_CATEGORY(lcDebugOutput, "mirvo.debug")

constexpr QChar Backslash = u'\\';

// Takes qsizetype so that an int and a text's length can both be checked without narrowing. 0 and
// 255 pass; -1 and 256 throw.
void checkByte(qsizetype value)
{
    if (value < 0 || value > 255) {
        throw ERangeError();
    }
}

// The scan shared by ExtractField and ExtractFieldAny.
template<typename IsSep> QString extractField(const QString &S, int N, IsSep isSep)
{
    QString result;
    int field = 1;
    bool escaped = false;
    for (const QChar c : S) {
        if (!escaped && c == Backslash) {
            escaped = true;
        } else if (!escaped && isSep(c)) {
            ++field;
        } else if (!escaped) {
            if (field == N) {
                result.append(c);
            }
        } else {
            if (field == N) {
                if (!isSep(c)) {
                    result.append(Backslash);
                }
                result.append(c);
            }
            escaped = false;
        }
    }
    return result;
}

// The plain letters of the accented Latin letters and ligatures; null for other characters.
const char *plainLetters(char16_t c)
{
    if (c >= 0xC0 && c <= 0xFF) {
        // One entry per code from U+00C0, so É (U+00C9) is at index 9. nullptr marks the
        // characters left as they are, such as × and ß; entries must not be added or removed
        // without keeping all 64 places.
        static const char *const latin1[64] = {
            "A", "A", "A", "A",     "A",     "A",     "AE", "C", "E", "E", "E",     "E", "I",
            "I", "I", "I", "D",     "N",     "O",     "O",  "O", "O", "O", nullptr, "O", "U",
            "U", "U", "U", "Y",     nullptr, nullptr, "a",  "a", "a", "a", "a",     "a", "ae",
            "c", "e", "e", "e",     "e",     "i",     "i",  "i", "i", "d", "n",     "o", "o",
            "o", "o", "o", nullptr, "o",     "u",     "u",  "u", "u", "y", nullptr, "y"};
        return latin1[c - 0xC0];
    }
    switch (c) {
    case 0x0152:
        return "OE";
    case 0x0153:
        return "oe";
    case 0x0160:
        return "S";
    case 0x0161:
        return "s";
    // Ÿ (U+0178) needs a case here although its small form ÿ (U+00FF) is covered by the table.
    case 0x0176:
    case 0x0178:
        return "Y";
    case 0x0177:
        return "y";
    case 0x017D:
        return "Z";
    case 0x017E:
        return "z";
    default:
        return nullptr;
    }
}

} // namespace

QString ExtractField(const QString &S, int N, QChar Sep)
{
    return extractField(S, N, [Sep](QChar c) { return c == Sep; });
}

QString ExtractFieldAny(const QString &S, int N, const QString &Seps)
{
    QString separators = Seps;
    // "$3B" is read as hexadecimal 59 and separates at ";". When the code is 0 or unreadable, as
    // in "$zz", the three characters themselves remain the separators.
    if (Seps.size() == 3 && Seps.startsWith(u'$')) {
        const int code = StrToIntZero(Seps);
        if (code > 0) {
            separators = QString(QChar(code));
        }
    }
    return extractField(S, N, [&separators](QChar c) { return separators.contains(c); });
}

QString icwq(const QString &S, int N, QChar Sep, QChar Quote)
{
    // A text of one character or none comes back whole, whatever N, Sep and Quote are.
    if (S.size() <= 1) {
        return S;
    }
    QString result;
    int field = 1;
    bool quoted = false;
    // Counts the characters of the current field, whether or not it is field N, because a quote
    // opens a quoted field only at its very start. With ";" and N = 1, the line "a;b";c opens at
    // the first quote, copies a;b with its separator, closes, and ends at the next ";".
    int count = 0;
    bool skip = false;
    const qsizetype n = S.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (skip) {
            skip = false;
            continue;
        }
        const QChar c = S[i];
        const bool nextIsQuote = i + 1 < n && S[i + 1] == Quote;
        auto copy = [&](QChar ch) {
            if (field == N) {
                result.append(ch);
            }
            ++count;
        };
        if (c == Quote && !quoted && count == 0) {
            quoted = true;
        } else if (c == Quote && !quoted) {
            // Inside a field that began without a quote, a quote is ordinary text and a pair still
            // counts as one: ab""c gives ab"c.
            copy(c);
            skip = nextIsQuote;
        } else if (c == Quote) {
            // Within quotes the next character decides: a second quote makes the pair one literal
            // quote and is skipped, anything else closes the quoted part.
            if (nextIsQuote) {
                copy(Quote);
                skip = true;
            } else {
                quoted = false;
            }
        } else if (c == Sep && !quoted) {
            ++field;
            count = 0;
        } else {
            copy(c);
        }
        // Later fields need no scan. For N below 1 this returns an empty text after the first
        // character.
        if (field > N) {
            return result;
        }
    }
    if (result == QStringLiteral("§§ERROR§§")) {
        throw EAssertionFailed(QStringLiteral("Erreur !!! icwq(%1,%2,%3,%4)")
                                   .arg(S, QString::number(N), QString(Sep), QString(Quote)));
    }
    return result;
}

QString ExtractAfterNth(const QString &S, int N, QChar C)
{
    checkByte(N);
    int seen = 0;
    for (qsizetype i = 0; i < S.size(); ++i) {
        // Tested before the current character is counted, so the result starts just after the N-th
        // C: "a;b;c" with N = 1 gives "b;c". If that C is the last character, the loop ends and
        // the result is empty.
        if (seen == N) {
            return S.mid(i);
        }
        if (S[i] == C) {
            ++seen;
        }
    }
    return QString();
}

bool StrStartsWith(const QString &S, const QString &Prefix)
{
    return S.startsWith(Prefix, Qt::CaseSensitive);
}

QString RepeatChar(QChar C, int N)
{
    return N > 0 ? QString(N, C) : QString();
}

QString TwoDigits(int N)
{
    // The range check comes first, so 300 throws while 100 to 255 give "++".
    checkByte(N);
    if (N >= 100) {
        return QStringLiteral("++");
    }
    return QString::number(N).rightJustified(2, u'0');
}

QString PadLeft(const QString &S, QChar C, int Len)
{
    // Cutting before padding makes the length exact: with "0" and 3, "7" gives "007" and "12345"
    // gives "123".
    return Len > 0 ? S.left(Len).rightJustified(Len, C) : QString();
}

QString PadRight(const QString &S, QChar C, int Len)
{
    return Len > 0 ? S.left(Len).leftJustified(Len, C) : QString();
}

void AppendWithSep(QString &S, const QString &Sep, const QString &Item)
{
    // Only S is tested: an empty Item still adds a separator to a non-empty S, while an empty
    // first item leaves no trace.
    if (!S.isEmpty()) {
        S.append(Sep);
    }
    S.append(Item);
}

QString IfStr(bool Cond, const QString &IfTrue, const QString &IfFalse)
{
    return Cond ? IfTrue : IfFalse;
}

QString RemoveQuotes(const QString &S)
{
    // The size test keeps a lone quote, which is both start and end, from being taken for a pair.
    if (S.size() > 1 && S.startsWith(u'"') && S.endsWith(u'"')) {
        return S.mid(1, S.size() - 2);
    }
    return S;
}

QString RemoveAccents(const QString &S)
{
    QString out;
    out.reserve(S.size());
    for (const QChar c : S) {
        // Works on single code units, so an accent stored as a separate combining character stays.
        if (const char *plain = plainLetters(c.unicode())) {
            out.append(QLatin1StringView(plain));
        } else {
            out.append(c);
        }
    }
    return out;
}

QString XmlEscape(const QString &S)
{
    QString out;
    out.reserve(S.size());
    // One pass over the source means the "&" of an inserted entity is not escaped again. Text that
    // is already escaped is, though: "&lt;" becomes "&amp;lt;".
    for (const QChar c : S) {
        switch (c.unicode()) {
        case u'&':
            out.append(QLatin1StringView("&amp;"));
            break;
        case u'<':
            out.append(QLatin1StringView("&lt;"));
            break;
        case u'>':
            out.append(QLatin1StringView("&gt;"));
            break;
        case u'\'':
            out.append(QLatin1StringView("&apos;"));
            break;
        case u'"':
            out.append(QLatin1StringView("&quot;"));
            break;
        default:
            out.append(c);
        }
    }
    return out;
}

QString JsonEscape(const QString &S)
{
    QString out;
    out.reserve(S.size());
    for (const QChar c : S) {
        switch (c.unicode()) {
        case 8:
            out.append(QLatin1StringView("\\b"));
            break;
        case 9:
            out.append(QLatin1StringView("\\t"));
            break;
        case 10:
            out.append(QLatin1StringView("\\n"));
            break;
        case 12:
            out.append(QLatin1StringView("\\f"));
            break;
        case 13:
            out.append(QLatin1StringView("\\r"));
            break;
        case u'"':
            out.append(QLatin1StringView("\\\""));
            break;
        case u'\\':
            out.append(QLatin1StringView("\\\\"));
            break;
        default:
            if (c.unicode() < 0x20) {
                // Raw control characters are not allowed inside a JSON string.
                out.append(QLatin1StringView("\\u00"));
                out.append(QString::number(c.unicode(), 16).toUpper().rightJustified(2, u'0'));
            } else {
                out.append(c);
            }
        }
    }
    return out;
}

QString ColumnLetters(int Index)
{
    if (Index < 0) {
        return QStringLiteral("?");
    }
    QString out;
    // 64 bits, because adding 1 to the largest int would overflow.
    qint64 n = static_cast<qint64>(Index) + 1;
    while (n > 0) {
        // The letters have no zero, so each step shifts 1..26 to 0..25 first. Index 27: n is 28,
        // then 27, which gives B and leaves 1; that becomes 0, gives A and ends the loop with
        // "AB".
        --n;
        out.prepend(QChar(u'A' + static_cast<char16_t>(n % 26)));
        n /= 26;
    }
    return out;
}

int StrToIntZero(const QString &S)
{
    qint32 value = 0;
    return TryStrToInt(S, value) ? value : 0;
}

double StrToFloatZero(const QString &S)
{
    // Read as a whole: blanks after the number are characters left unread.
    if (S.endsWith(u' ')) {
        return 0.0;
    }
    QString text = S;
    // A comma is always a decimal sign here, not a thousands separator: "1,234" reads as 1.234.
    text.replace(u',', u'.');
    double value = 0.0;
    return TryStrToFloat(text, value, FormatSettings::invariant()) ? value : 0.0;
}

double VarToFloatZero(const Variant &V)
{
    return V.isNull() ? 0.0 : V.toDouble();
}

bool VarToBoolFalse(const Variant &V)
{
    return V.isNull() ? false : V.toBool();
}

QString VarToStrDefault(const Variant &V, const QString &ADefault)
{
    if (V.isNull()) {
        return ADefault;
    }
    const QString text = V.toString();
    qsizetype first = 0;
    while (first < text.size() && text[first].unicode() <= 0x20) {
        ++first;
    }
    return first == text.size() ? ADefault : text;
}

QString FloatToStr2Dec(double X)
{
    // From 18 whole digits on FloatToStrF falls back to an exponent; such a double has no
    // fraction left, so the fixed text of its exact value is the one wanted.
    if (std::isfinite(X) && std::fabs(X) >= 1e18) {
        return QString::number(X, 'f', 2);
    }
    return FloatToStrF(X, FloatFormat::Fixed, 18, 2, FormatSettings::invariant());
}

Currency RoundCurrency2(Currency Value)
{
    // On the exact count of ten-thousandths: through a double, 2.675 reads 2.67499... and
    // would go down.
    const qint64 raw = Value.raw();
    qint64 cents = raw / 100;
    const qint64 rest = raw % 100; // same sign as raw
    // 2.675 is raw 26750: 267 cents, rest 50, odd, so 2.68. 2.665 has 266, even, and stays 2.66.
    // Division truncates toward zero, so negative values need the mirrored branch: -2.675 gives
    // -2.68.
    if (rest > 50 || (rest == 50 && (cents % 2) != 0))
        ++cents;
    else if (rest < -50 || (rest == -50 && (cents % 2) != 0))
        --cents;
    return Currency::fromRaw(cents * 100);
}

Currency RoundToCurrency8(double X)
{
    // nearbyint follows the floating-point rounding mode, which sends ties to even by default.
    // Noise past the eighth decimal is removed before fromDouble does its own rounding.
    const double scaled = std::nearbyint(X * 1e8);
    return Currency::fromDouble(scaled / 1e8);
}

int ElapsedSeconds(DateTime AStart, DateTime AEnd)
{
    const double span = AEnd.toDouble() - AStart.toDouble();
    if (span < 0) {
        return -ElapsedSeconds(AEnd, AStart);
    }
    // Beyond this many days the seconds cannot fit in 32 bits anyway.
    if (!std::isfinite(span) || span > 30000.0) {
        throw EIntOverflow();
    }
    // Rounding to milliseconds first keeps a span stored as 1999.9996 ms from being cut to one
    // second; a true 1999 ms still gives 1.
    const auto msecs = static_cast<qint64>(std::nearbyint(span * DateTime::MSecsPerDay));
    const qint64 seconds =
        msecs / DateTime::MSecsPerDay * 86400 + msecs % DateTime::MSecsPerDay / 1000;
    if (seconds > std::numeric_limits<int>::max()) {
        throw EIntOverflow();
    }
    return static_cast<int>(seconds);
}

QString ExcludeBackslash(const QString &S)
{
    if (S.size() > 1 && S.endsWith(Backslash) && S[S.size() - 2] != u':') {
        return S.left(S.size() - 1);
    }
    return S;
}

QString IncludeBackslash(const QString &S)
{
    if (S.isEmpty()) {
        return QStringLiteral(".\\");
    }
    if (S.endsWith(u':')) {
        return S + QStringLiteral(".\\");
    }
    if (S.endsWith(Backslash)) {
        return S;
    }
    return S + Backslash;
}

QString ExtractDir(const QString &Path)
{
    checkByte(Path.size());
    for (qsizetype i = Path.size() - 1; i >= 0; --i) {
        if (Path[i] == Backslash || Path[i] == u':') {
            return ExcludeBackslash(Path.left(i + 1));
        }
    }
    return QString();
}

bool HasExtension(const QString &Path)
{
    checkByte(Path.size());
    // Whichever comes first from the end decides, so a point in a folder name does not count:
    // a.b\c is false, while "name." is true.
    for (qsizetype i = Path.size() - 1; i >= 0; --i) {
        if (Path[i] == u'.') {
            return true;
        }
        if (Path[i] == Backslash) {
            return false;
        }
    }
    return false;
}

QString ExtractExtNoDot(const QString &Path)
{
    // Unlike HasExtension this does not stop at a backslash: a.b\c gives b\c.
    const qsizetype dot = Path.lastIndexOf(u'.');
    return dot < 0 ? QString() : Path.mid(dot + 1);
}

QString CleanFileName(const QString &S)
{
    static const QString forbidden = QStringLiteral("\"*/:<>?\\|");
    QString out = S;
    for (QChar &c : out) {
        if (c.unicode() < 0x20 || forbidden.contains(c)) {
            c = u'_';
        }
    }
    // A run of points loses three at a time: five leave two, six leave none. Each pass shortens
    // the text, so the loop ends.
    for (qsizetype at = out.indexOf(QLatin1StringView("...")); at >= 0;
         at = out.indexOf(QLatin1StringView("..."))) {
        out.remove(at, 3);
    }
    return out;
}

bool DirExists(const QString &Path)
{
    if (Path.isEmpty()) {
        return false;
    }
    const QFileInfo info(Path);
    return info.isDir() && info.isExecutable();
}

void DebugStr(const QString &S)
{
    // noquote writes the text as it is, without the quotes and escapes QDebug puts around a
    // QString.
    qCDebug(lcDebugOutput).noquote() << S;
}

void DebugFmt(const QString &AFormat, const QList<Variant> &AArgs)
{
    // The text is built before the category is tested, so Format runs even when the output is
    // switched off.
    DebugStr(Format(AFormat, AArgs));
}
