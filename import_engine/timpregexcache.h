#pragma once

#include "import_engine/eimporterexception.h"

#include <QRegularExpression>
#include <QString>

#include <array>
#include <deque>
#include <unordered_map>
#include <utility>

// A filter expression that does not compile: a fault of the filter, never of one line's data.
class ERegexError : public EImporterException
{
public:
    using EImporterException::EImporterException;
};

// Regular expressions of a filter, compiled once per pattern and options and kept for the
// engine's life, so that loops over lines and cells reuse them.
class TImpRegexCache
{
public:
    // A compiled expression. A pattern of ordinary characters only, perhaps anchored at its
    // start or end, is tested as plain text, with the same outcome as the expression.
    class Compiled
    {
    public:
        explicit Compiled(QRegularExpression ARe);
        const QRegularExpression &re() const { return m_re; }
        bool HasMatch(const QString &AText) const;

    private:
        friend class TImpRegexCache;
        QRegularExpression m_re;
        bool m_literal = false;
        bool m_atStart = false; // a leading "^"
        bool m_atEnd = false;   // a trailing "$"
        QString m_body;         // the pattern's text between its anchors
    };

    // Raises ERegexError for a pattern that does not compile.
    const Compiled &Compile(const QString &APattern, QRegularExpression::PatternOptions AOptions);
    // The same for a pattern that is part of a longer text: no copy when it was asked lately.
    const Compiled &Compile(QStringView APattern, QRegularExpression::PatternOptions AOptions);
    const QRegularExpression &Get(const QString &APattern,
                                  QRegularExpression::PatternOptions AOptions)
    {
        return Compile(APattern, AOptions).re();
    }

    // A filter expression with its prefixes: a leading "!" negates the test; otherwise a
    // leading "/i/" matches without regard to case; else the dot matches line breaks too.
    struct Test
    {
        const Compiled *re = nullptr;
        bool negate = false;
    };
    Test Prefixed(const QString &AExpression);
    // Whether the test finds its pattern in AText, negated for "!". An empty pattern matches.
    bool Matches(const QString &AExpression, const QString &AText);

    // Every match of ARe in ASubject replaced by AReplacement, in which $n, ${n} and \n stand
    // for group n, $& for the whole match and $$ for a dollar sign.
    static QString Replace(const QString &ASubject, const QRegularExpression &ARe,
                           const QString &AReplacement);
    static QString Replace(const QString &ASubject, const Compiled &ARe,
                           const QString &AReplacement);

    void Clear()
    {
        m_cache.clear();
        m_recent = {};
    }
    // Number of compiled expressions held.
    std::size_t Size() const;

private:
    const Compiled &Find(const QString &APattern, QRegularExpression::PatternOptions AOptions);
    using Patterns = std::unordered_map<QString, Compiled>;
    // One table of patterns per set of options.
    std::deque<std::pair<QRegularExpression::PatternOptions, Patterns>> m_cache; // stable elements
    // The last patterns asked for, compared as text before any hashing: a line asks for the
    // same few again and again.
    struct Recent
    {
        QString pattern;
        QRegularExpression::PatternOptions options;
        const Compiled *compiled = nullptr;
    };
    std::array<Recent, 8> m_recent;
    std::size_t m_nextRecent = 0;
};
