/*
 * Supplies the filter operators' labels, the operators that suit each kind of column, and the
 * matching of text against patterns in which * stands for any run of characters. A pattern is cut
 * at its stars once, when built, and its parts are then looked for in order in each value.
 * matchesUtf8() is the entry for raw UTF-8: an ASCII pattern is compared byte by byte through
 * matchAscii(), any other has the value decoded and goes through matches(). Both paths follow the
 * same steps, so a change to one belongs in the other.
 */
#include "platform/grid/filtercondition.h"

#include "platform/ui/languagemanager.h"

#include <cstring>

namespace grid {

namespace {

const ui::ResourceString OpEqual("@Grid.OpEqual", "égal à");
const ui::ResourceString OpNotEqual("@Grid.OpNotEqual", "différent de");
const ui::ResourceString OpLess("@Grid.OpLess", "inférieur à");
const ui::ResourceString OpLessOrEqual("@Grid.OpLessOrEqual", "inférieur ou égal à");
const ui::ResourceString OpGreater("@Grid.OpGreater", "supérieur à");
const ui::ResourceString OpGreaterOrEqual("@Grid.OpGreaterOrEqual", "supérieur ou égal à");
const ui::ResourceString OpContains("@Grid.OpContains", "contient");
const ui::ResourceString OpNotContains("@Grid.OpNotContains", "ne contient pas");
const ui::ResourceString OpBeginsWith("@Grid.OpBeginsWith", "commence par");
const ui::ResourceString OpEndsWith("@Grid.OpEndsWith", "finit par");
const ui::ResourceString OpIsEmpty("@Grid.OpIsEmpty", "est vide");
const ui::ResourceString OpIsNotEmpty("@Grid.OpIsNotEmpty", "n'est pas vide");

// Folds A to Z only: 'A' (65) becomes 'a' (97). Bytes of multi-byte UTF-8 characters pass
// unchanged.
inline char lowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c + 32) : c;
}

bool isAscii(const QString &text)
{
    for (QChar c : text) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

} // namespace

QString operatorText(FilterOperator op)
{
    switch (op) {
    case FilterOperator::Equal:
        return OpEqual;
    case FilterOperator::NotEqual:
        return OpNotEqual;
    case FilterOperator::Less:
        return OpLess;
    case FilterOperator::LessOrEqual:
        return OpLessOrEqual;
    case FilterOperator::Greater:
        return OpGreater;
    case FilterOperator::GreaterOrEqual:
        return OpGreaterOrEqual;
    case FilterOperator::Contains:
        return OpContains;
    case FilterOperator::NotContains:
        return OpNotContains;
    case FilterOperator::BeginsWith:
        return OpBeginsWith;
    case FilterOperator::EndsWith:
        return OpEndsWith;
    case FilterOperator::IsEmpty:
        return OpIsEmpty;
    case FilterOperator::IsNotEmpty:
        return OpIsNotEmpty;
    }
    return QString();
}

QList<FilterOperator> allOperators()
{
    return {FilterOperator::Equal,       FilterOperator::NotEqual,    FilterOperator::Less,
            FilterOperator::LessOrEqual, FilterOperator::Greater,     FilterOperator::GreaterOrEqual,
            FilterOperator::Contains,    FilterOperator::NotContains, FilterOperator::BeginsWith,
            FilterOperator::EndsWith,    FilterOperator::IsEmpty,     FilterOperator::IsNotEmpty};
}

// Text and Auto columns get the full list. Booleans have no order, so they keep equality and
// emptiness; the remaining kinds add the comparisons but not the four text searches.
QList<FilterOperator> operatorsFor(ColumnKind kind)
{
    if (kind == ColumnKind::Text || kind == ColumnKind::Auto)
        return allOperators();
    if (kind == ColumnKind::Boolean)
        return {FilterOperator::Equal, FilterOperator::NotEqual, FilterOperator::IsEmpty,
                FilterOperator::IsNotEmpty};
    return {FilterOperator::Equal,   FilterOperator::NotEqual,       FilterOperator::Less,
            FilterOperator::LessOrEqual, FilterOperator::Greater, FilterOperator::GreaterOrEqual,
            FilterOperator::IsEmpty, FilterOperator::IsNotEmpty};
}

bool operatorNeedsValue(FilterOperator op)
{
    return op != FilterOperator::IsEmpty && op != FilterOperator::IsNotEmpty;
}

// Splitting keeps empty parts: "ab*c" gives "ab" and "c", "*" gives two empty parts, and an empty
// pattern gives one. There is therefore always a first and a last part for the anchors to apply
// to.
TextPattern::TextPattern(const QString &pattern, bool anchoredStart, bool anchoredEnd,
                         Qt::CaseSensitivity cs)
    : m_parts(pattern.split(QLatin1Char('*')))
    , m_ascii(isAscii(pattern))
    , m_anchoredStart(anchoredStart)
    , m_anchoredEnd(anchoredEnd)
    , m_cs(cs)
{
    if (m_ascii) {
        for (const QString &part : m_parts) {
            QByteArray bytes = part.toLatin1();
            // The parts are lowered once here, so matchAscii() has to fold only the bytes of the
            // value.
            if (cs == Qt::CaseInsensitive)
                bytes = bytes.toLower();
            m_asciiParts.push_back(bytes);
        }
    }
}

// Takes the leftmost place for each part after the previous one, which leaves the most room for
// those that follow, so no backtracking is needed. Unanchored "a*c" on "xabcc" finds "a" at 1,
// then "c" at 3.
bool TextPattern::matches(QStringView text) const
{
    const int count = int(m_parts.size());
    qsizetype position = 0;
    for (int i = 0; i < count; ++i) {
        const QString &part = m_parts[i];
        const bool first = i == 0;
        const bool last = i == count - 1;
        if (first && m_anchoredStart) {
            if (!text.startsWith(part, m_cs))
                return false;
            position = part.size();
            // A single part anchored at both ends means the whole text must equal it, hence the
            // length test.
            if (last && m_anchoredEnd)
                return text.size() == part.size();
            continue;
        }
        if (last && m_anchoredEnd) {
            // Keeps the last part from overlapping what is already matched: "ab*ba" anchored at
            // both ends must refuse "aba", where one character is left after "ab" although the
            // text does end with "ba".
            if (text.size() - position < part.size())
                return false;
            return text.endsWith(part, m_cs);
        }
        if (part.isEmpty())
            continue;
        const qsizetype found = text.indexOf(part, position, m_cs);
        if (found < 0)
            return false;
        position = found + part.size();
    }
    return true;
}

// Needs an ASCII pattern: otherwise m_asciiParts is empty and every value would match. Working on
// bytes is sound because UTF-8 uses only bytes from 0x80 up inside multi-byte characters, so an
// ASCII part cannot match in the middle of one.
bool TextPattern::matchAscii(const char *data, int length) const
{
    const bool fold = m_cs == Qt::CaseInsensitive;
    // Does no bounds check: callers make sure that at + part.size() stays within length.
    auto equalAt = [&](int at, const QByteArray &part) {
        const char *p = part.constData();
        for (int k = 0; k < part.size(); ++k) {
            const char c = fold ? lowerAscii(data[at + k]) : data[at + k];
            if (c != p[k])
                return false;
        }
        return true;
    };
    auto find = [&](int from, const QByteArray &part) -> int {
        const int size = int(part.size());
        if (size == 0)
            return from;
        const char head = part[0];
        const bool bothCases = fold && head >= 'a' && head <= 'z';
        const char upper = bothCases ? char(head - 32) : head;
        // Negative when the part is longer than the value; the loop is then skipped and the search
        // fails without reading data.
        const int last = length - size; // the last position the part can start at
        int at = from;
        while (at <= last) {
            // The next place the first character stands, in either case.
            const int span = last - at + 1;
            const char *lower = static_cast<const char *>(std::memchr(data + at, head, size_t(span)));
            const char *other = bothCases ? static_cast<const char *>(
                                                std::memchr(data + at, upper, size_t(span)))
                                          : nullptr;
            // Takes the nearer of the two hits, so that an occurrence in the other case is not
            // jumped over.
            const char *next = !lower ? other : (!other ? lower : std::min(lower, other));
            if (!next)
                return -1;
            at = int(next - data);
            if (equalAt(at, part))
                return at;
            // Moves on by one byte only, since a match may start inside the failed attempt: "aab"
            // in "aaab" fails at 0 and is found at 1.
            ++at;
        }
        return -1;
    };
    const int count = int(m_asciiParts.size());
    int position = 0;
    for (int i = 0; i < count; ++i) {
        const QByteArray &part = m_asciiParts[size_t(i)];
        const int size = int(part.size());
        const bool first = i == 0;
        const bool last = i == count - 1;
        if (first && m_anchoredStart) {
            if (length < size || !equalAt(0, part))
                return false;
            position = size;
            if (last && m_anchoredEnd)
                return length == size;
            continue;
        }
        if (last && m_anchoredEnd)
            return length - position >= size && equalAt(length - size, part);
        const int found = find(position, part);
        if (found < 0)
            return false;
        position = found + size;
    }
    return true;
}

// Succeeds when the pattern amounts to "contains this one run": "abc" and "*abc*" both give "abc",
// while "a*b", "*" and anchored patterns are refused. The run is in lower case when case is
// ignored. It may have been written even when the result is false, so use it only on true.
bool TextPattern::plainAsciiRun(QByteArray &run) const
{
    if (!m_ascii || m_anchoredStart || m_anchoredEnd)
        return false;
    int found = 0;
    for (const QByteArray &part : m_asciiParts) {
        if (part.isEmpty())
            continue;
        if (++found > 1)
            return false;
        run = part;
    }
    // A NUL never stands in a value: such a pattern goes the general way.
    return found == 1 && !run.contains('\0');
}

bool TextPattern::matchesUtf8(const char *data, int length) const
{
    // An ASCII pattern is matched on the bytes: without regard to case, ASCII letters match
    // either case and every other character only itself.
    if (m_ascii)
        return matchAscii(data, length);
    return matches(QString::fromUtf8(data, length));
}

} // namespace grid
