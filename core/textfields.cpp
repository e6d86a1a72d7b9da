/*
 * Reads numbers and separated fields out of plain text without throwing: what cannot be read gives
 * 0 or an empty string. The three functions share no state and can be called in any order.
 */
#include "core/textfields.h"

#include <limits>

namespace textfields {

int strToIntZero(const QString &text)
{
    QStringView s(text);
    qsizetype i = 0;
    while (i < s.size() && s[i] == QLatin1Char(' '))
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == QLatin1Char('+') || s[i] == QLatin1Char('-'))) {
        negative = s[i] == QLatin1Char('-');
        ++i;
    }
    int base = 10;
    // The sign has been read by now, so "-0x1F" gives -31 and "$FF" gives 255. A prefix with no
    // digits behind it falls to the empty check below.
    if (s.mid(i).startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        base = 16;
        i += 2;
    } else if (i < s.size() &&
               (s[i] == QLatin1Char('$') || s[i] == QLatin1Char('x') || s[i] == QLatin1Char('X'))) {
        base = 16;
        ++i;
    }
    const QStringView digits = s.mid(i);
    if (digits.isEmpty())
        return 0;
    qlonglong magnitude = 0;
    for (const QChar c : digits) {
        const int digit =
            c.isDigit() && c.unicode() < 128 ? c.unicode() - '0'
            : base == 16 && c.toLower() >= QLatin1Char('a') && c.toLower() <= QLatin1Char('f')
                ? c.toLower().unicode() - 'a' + 10
                : -1;
        if (digit < 0)
            return 0;
        magnitude = magnitude * base + digit;
        // Checked after each digit, so the 64-bit magnitude cannot overflow however long the text
        // is. The limit is one above the largest int to let "-2147483648" through; the positive
        // 2147483648 is refused by the range check after the loop.
        if (magnitude > qlonglong(std::numeric_limits<int>::max()) + 1)
            return 0;
    }
    const qlonglong value = negative ? -magnitude : magnitude;
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return 0;
    return int(value);
}

QString extractField(const QString &text, int n, QChar sep)
{
    QString field;
    int counter = 1;
    bool escape = false;
    for (const QChar c : text) {
        // The backslash is held back until the next character decides its fate. With ';' as
        // separator, "a\;b;c" gives "a;b" for field 1 and "c" for field 2.
        if (!escape && c == QLatin1Char('\\')) {
            escape = true;
        } else if (!escape && c == sep) {
            ++counter;
        } else if (escape && c == sep) {
            if (counter == n)
                field.append(c);
            escape = false;
        } else if (escape) {
            if (counter == n) {
                field.append(QLatin1Char('\\'));
                field.append(c);
            }
            escape = false;
        } else if (counter == n) {
            field.append(c);
        }
    }
    return field;
}

QString extractAfterNth(const QString &text, int n, QChar c)
{
    // Starting at -1 makes the first search begin at 0, and n = 0 returns the whole text. For
    // "a.b.c" and n = 1 the result is "b.c".
    qsizetype at = -1;
    for (int i = 0; i < n; ++i) {
        at = text.indexOf(c, at + 1);
        if (at < 0)
            return QString();
    }
    return text.mid(at + 1);
}

} // namespace textfields
