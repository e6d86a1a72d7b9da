/*
 * Turns pattern text into compiled expressions held in one table per option set, and runs tests
 * and replacements with them, avoiding the expression engine where plain text comparison gives the
 * same answer. A request first scans a small ring of recent patterns, then the hash table, and
 * compiles only if both miss. The ring holds bare pointers into the tables, so whatever empties a
 * table must empty the ring too. References and Test values handed out point into the tables as
 * well and last only until such a clearing.
 */
#include "import_engine/timpregexcache.h"

#include "import_engine/eimporterexception.h"

namespace {
// The limit applies to each option set's table separately, not to the cache as a whole.
constexpr std::size_t kMaxPatterns = 4096;

bool isSpecial(QChar c)
{
    switch (c.unicode()) {
    case u'\\':
    case u'^':
    case u'$':
    case u'.':
    case u'|':
    case u'?':
    case u'*':
    case u'+':
    case u'(':
    case u')':
    case u'[':
    case u']':
    case u'{':
    case u'}':
        return true;
    default:
        return false;
    }
}

// True for valid surrogate pairs as well as lone halves; both send the text to the expression
// engine, which is slower but decides validity itself.
bool hasSurrogate(QStringView s)
{
    for (const QChar c : s) {
        if (c.isSurrogate())
            return true;
    }
    return false;
}
} // namespace

TImpRegexCache::Compiled::Compiled(QRegularExpression ARe) : m_re(std::move(ARe))
{
    // Other options (case, multiline, extended syntax) change what plain characters match.
    const QRegularExpression::PatternOptions options = m_re.patternOptions();
    // The dot option is harmless here because a pattern containing a dot is rejected below. Any
    // early return leaves m_literal false, so HasMatch uses the expression.
    if ((options & ~QRegularExpression::PatternOptions(
                       QRegularExpression::DotMatchesEverythingOption)) !=
        QRegularExpression::NoPatternOption)
        return;
    // The view outlives the string pattern() returns because m_re shares the same character data.
    QStringView body(m_re.pattern());
    const bool atStart = body.startsWith(QLatin1Char('^'));
    if (atStart)
        body = body.mid(1);
    // An escaped dollar is not mistaken for an anchor: cutting it from "a\$" leaves "a\", whose
    // backslash fails the check below.
    const bool atEnd = body.endsWith(QLatin1Char('$'));
    if (atEnd)
        body.chop(1);
    for (const QChar c : body) {
        if (isSpecial(c))
            return;
    }
    m_literal = true;
    m_atStart = atStart;
    m_atEnd = atEnd;
    m_body = body.toString();
}

bool TImpRegexCache::Compiled::HasMatch(const QString &AText) const
{
    // A text that is not valid UTF-16 is left to the expression engine, which refuses it.
    if (!m_literal || hasSurrogate(AText))
        return m_re.match(AText).hasMatch();
    // Without the multiline option "$" matches at the very end or before a final newline.
    const QStringView text(AText);
    // With no body only the anchors count: "", "^" and "$" match any text, while "^$" accepts just
    // an empty text or a single newline.
    if (m_body.isEmpty())
        return !(m_atStart && m_atEnd) || text.isEmpty() || text == QLatin1String("\n");
    if (m_atEnd) {
        const bool finalNewline = text.endsWith(QLatin1Char('\n'));
        // For "^abc$" both "abc" and "abc\n" pass, but "abc\n\n" does not, since one newline at
        // most is dropped.
        if (m_atStart)
            return text == m_body || (finalNewline && text.chopped(1) == m_body);
        return text.endsWith(m_body) || (finalNewline && text.chopped(1).endsWith(m_body));
    }
    if (m_atStart)
        return text.startsWith(m_body);
    return text.contains(m_body);
}

const TImpRegexCache::Compiled &TImpRegexCache::Compile(const QString &APattern,
                                                        QRegularExpression::PatternOptions AOptions)
{
    // The filter's own patterns come back as the very texts kept here, which a copy held in
    // the list keeps alive: the same characters need no comparison.
    for (const Recent &r : m_recent) {
        // An unused slot holds an empty pattern, so without the null test a request for an empty
        // pattern could dereference a null pointer.
        if (r.compiled && r.options == AOptions && r.pattern.size() == APattern.size() &&
            (r.pattern.constData() == APattern.constData() || r.pattern == APattern))
            return *r.compiled;
    }
    const Compiled &c = Find(APattern, AOptions);
    // Written only after Find returns, because Find may reset the ring. The slot filled longest
    // ago is overwritten, however recently it was hit.
    m_recent[m_nextRecent] = {APattern, AOptions, &c};
    m_nextRecent = (m_nextRecent + 1) % m_recent.size();
    return c;
}

const TImpRegexCache::Compiled &TImpRegexCache::Compile(QStringView APattern,
                                                        QRegularExpression::PatternOptions AOptions)
{
    for (const Recent &r : m_recent) {
        if (r.compiled && r.options == AOptions && QStringView(r.pattern) == APattern)
            return *r.compiled;
    }
    // Only a miss pays for the copy; the other overload then does the lookup and records the
    // pattern in the ring.
    return Compile(APattern.toString(), AOptions);
}

const TImpRegexCache::Compiled &TImpRegexCache::Find(const QString &APattern,
                                                     QRegularExpression::PatternOptions AOptions)
{
    Patterns *patterns = nullptr;
    for (auto &entry : m_cache) {
        if (entry.first == AOptions) {
            patterns = &entry.second;
            break;
        }
    }
    // Appending to a deque does not move its elements, so expressions already handed out from
    // other tables stay valid.
    if (!patterns)
        patterns = &m_cache.emplace_back(AOptions, Patterns()).second;
    auto it = patterns->find(APattern);
    if (it != patterns->end())
        return it->second;
    QRegularExpression re(APattern, AOptions);
    // A failing pattern is never stored, so each request for it compiles again and raises again.
    if (!re.isValid())
        throw ERegexError(QStringLiteral("Invalid regular expression \"%1\": %2 (offset %3)")
                              .arg(APattern, re.errorString())
                              .arg(re.patternErrorOffset()));
    re.optimize();
    // Patterns made at run time (zone groups) could grow the cache without end.
    if (patterns->size() >= kMaxPatterns) {
        // This destroys every expression in this option set's table. The ring is emptied with it
        // because its pointers would dangle; slots for other option sets are simply refilled on
        // demand.
        patterns->clear();
        m_recent = {};
    }
    // Map nodes stay in place when the table rehashes, so the returned reference survives later
    // insertions.
    return patterns->emplace(APattern, Compiled(std::move(re))).first->second;
}

std::size_t TImpRegexCache::Size() const
{
    std::size_t n = 0;
    for (const auto &entry : m_cache)
        n += entry.second.size();
    return n;
}

// The prefixes do not combine: "!/i/x" is a negated, case-sensitive search for the text "/i/x".
TImpRegexCache::Test TImpRegexCache::Prefixed(const QString &AExpression)
{
    Test t;
    if (AExpression.startsWith(QLatin1Char('!'))) {
        t.negate = true;
        t.re = &Compile(QStringView(AExpression).mid(1),
                        QRegularExpression::DotMatchesEverythingOption);
    } else if (AExpression.startsWith(QLatin1String("/i/"))) {
        t.re = &Compile(QStringView(AExpression).mid(3), QRegularExpression::CaseInsensitiveOption);
    } else {
        t.re = &Compile(AExpression, QRegularExpression::DotMatchesEverythingOption);
    }
    return t;
}

bool TImpRegexCache::Matches(const QString &AExpression, const QString &AText)
{
    const Test t = Prefixed(AExpression);
    // The inequality flips the result when negate is set: "!abc" on "xabc" finds a match and
    // returns false.
    return t.re->HasMatch(AText) != t.negate;
}

QString TImpRegexCache::Replace(const QString &ASubject, const Compiled &ARe,
                                const QString &AReplacement)
{
    // Anchored patterns need positions and an empty one matches between characters, so both go to
    // the general replacement, as does a replacement that may hold references.
    if (ARe.m_literal && !ARe.m_atStart && !ARe.m_atEnd && !ARe.m_body.isEmpty() &&
        !AReplacement.contains(QLatin1Char('$')) && !AReplacement.contains(QLatin1Char('\\')))
    {
        if (ARe.m_body.size() == 1 && AReplacement.size() == 1)
            return QString(ASubject).replace(ARe.m_body.at(0), AReplacement.at(0));
        return QString(ASubject).replace(ARe.m_body, AReplacement);
    }
    return Replace(ASubject, ARe.re(), AReplacement);
}

QString TImpRegexCache::Replace(const QString &ASubject, const QRegularExpression &ARe,
                                const QString &AReplacement)
{
    // A pattern without any special character, with a replacement without references, is a
    // plain text replacement (the usual decimal comma to point, for example).
    static const QString special = QStringLiteral("\\^$.|?*+()[]{}");
    const QString &pattern = ARe.pattern();
    if (!pattern.isEmpty() &&
        !ARe.patternOptions().testFlag(QRegularExpression::CaseInsensitiveOption) &&
        !ARe.patternOptions().testFlag(QRegularExpression::ExtendedPatternSyntaxOption) &&
        !AReplacement.contains(QLatin1Char('$')) && !AReplacement.contains(QLatin1Char('\\'))) {
        bool literal = true;
        for (const QChar c : pattern) {
            if (special.contains(c)) {
                literal = false;
                break;
            }
        }
        if (literal)
            return QString(ASubject).replace(pattern, AReplacement);
    }
    QString out;
    qsizetype last = 0;
    QRegularExpressionMatchIterator it = ARe.globalMatch(ASubject);
    if (!it.hasNext())
        return ASubject;
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        // Copies the gap since the previous match. With "\d+" and "<$0>", "a1b22" gives "a",
        // "<1>", "b", "<22>".
        out += QStringView(ASubject).mid(last, m.capturedStart() - last);
        const QString &r = AReplacement;
        for (qsizetype i = 0; i < r.size(); ++i) {
            const QChar c = r.at(i);
            const bool next = i + 1 < r.size();
            if ((c == QLatin1Char('$') || c == QLatin1Char('\\')) && next &&
                r.at(i + 1).isDigit()) {
                qsizetype j = i + 1;
                int group = r.at(j).digitValue();
                // Two digits when that group exists.
                if (j + 1 < r.size() && r.at(j + 1).isDigit()) {
                    // With three groups, "$12" means group 1 followed by a literal "2"; with
                    // twelve or more it means group 12.
                    const int two = group * 10 + r.at(j + 1).digitValue();
                    if (two <= ARe.captureCount()) {
                        group = two;
                        ++j;
                    }
                }
                out += m.captured(group);
                i = j;
            } else if (c == QLatin1Char('$') && next && r.at(i + 1) == QLatin1Char('{')) {
                const qsizetype close = r.indexOf(QLatin1Char('}'), i + 2);
                if (close < 0) {
                    // Without a closing brace the dollar is copied and the rest follows as
                    // ordinary text.
                    out += c;
                    continue;
                }
                const QString name = r.mid(i + 2, close - i - 2);
                bool isNumber = false;
                const int group = name.toInt(&isNumber);
                // Braces separate a group from a following digit, as in "${1}0". An unknown number
                // or name inserts nothing.
                out += isNumber ? m.captured(group) : m.captured(name);
                i = close;
            } else if (c == QLatin1Char('$') && next && r.at(i + 1) == QLatin1Char('&')) {
                out += m.captured(0);
                ++i;
            } else if (c == QLatin1Char('$') && next && r.at(i + 1) == QLatin1Char('$')) {
                // Skipping the second dollar keeps "$$1" from being read as a reference; it yields
                // "$1".
                out += QLatin1Char('$');
                ++i;
            } else {
                // Also reached by a backslash not followed by a digit and by a dollar at the very
                // end, which are kept as they are.
                out += c;
            }
        }
        last = m.capturedEnd();
    }
    out += QStringView(ASubject).mid(last);
    return out;
}
