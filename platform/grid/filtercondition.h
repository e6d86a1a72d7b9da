#pragma once

#include "platform/grid/gridcolumn.h"

#include <QString>
#include <QStringList>

namespace grid {


// One condition on a field of the rows, as the filter row or a caller sets it. The value is a
// text as the user types it: numbers and dates are read with the current FormatSettings and
// compared as such in columns of those kinds (a text that does not read compares as text);
// texts compare with or without regard to case. In texts "*" stands for any run of
// characters: "=" with a "*" matches the whole text against the pattern, "contains",
// "begins with" and "ends with" take it inside their part.
struct FilterCondition
{
    QString fieldName;
    FilterOperator op = FilterOperator::Equal;
    QString value;

    friend bool operator==(const FilterCondition &, const FilterCondition &) = default;
};

// The operator's French name as the filter row and the filter box show it.
QString operatorText(FilterOperator op);
QList<FilterOperator> allOperators();
// The operators that make sense for a column kind (no "contains" on numbers and dates).
QList<FilterOperator> operatorsFor(ColumnKind kind);
bool operatorNeedsValue(FilterOperator op);

// A text pattern with "*" wildcards, compiled once for many rows.
class TextPattern
{
public:
    TextPattern() = default;
    // anchoredStart/anchoredEnd: the text must start/end with the pattern's first/last part.
    TextPattern(const QString &pattern, bool anchoredStart, bool anchoredEnd,
                Qt::CaseSensitivity cs);

    bool matches(QStringView text) const;
    // The same on UTF-8 bytes; pure ASCII patterns are matched on the bytes without decoding.
    bool matchesUtf8(const char *data, int length) const;

    // The pattern is one run of ASCII characters looked for anywhere in a text (no anchor,
    // no part besides empty ones around it): that run, lower-cased when case-insensitive.
    // Then a text matches when it holds the run, its ASCII letters folded to lower case
    // first when case-insensitive.
    bool plainAsciiRun(QByteArray &run) const;
    Qt::CaseSensitivity caseSensitivity() const { return m_cs; }

private:
    bool matchAscii(const char *data, int length) const;

    QStringList m_parts;
    std::vector<QByteArray> m_asciiParts; // lower-cased when case-insensitive
    bool m_ascii = false;
    bool m_anchoredStart = false;
    bool m_anchoredEnd = false;
    Qt::CaseSensitivity m_cs = Qt::CaseInsensitive;
};

} // namespace grid
