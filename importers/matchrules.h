#pragma once

#include "platform/db/query.h"
#include "platform/db/sqlfragment.h"

#include <QString>

// The statements of the automatic matching rules, shared by support and title matching. Each
// updates the batch's unmatched lines of one kind from the code table and works on the
// batch's distinct values: a code is put in its normal form (public.SHORTCODE) once, looked
// up once, and the lines take the result by the value they carry. When several code rows fit
// a value, the lowest idcode wins; a code whose normal form is empty matches nothing.
namespace MatchRules {

// What a rule matches: supports on support lines, or titles on title lines.
struct Target
{
    db::SqlFragment column; // idsupport or idtitre
    db::SqlFragment other;  // the column the match clears
    QString tors;           // "S" or "T"

    static Target support();
    static Target title();
};

// Lines whose `codeColumn` is not blank take the target of a code row whose type is
// `lineType` (a column of the line, or a quoted type) and whose normal form is the line's;
// with `anyProvider` false only the rows of `signature`.
db::Query codeRule(const Target &target, const db::SqlFragment &codeColumn,
                   const db::SqlFragment &lineType, int idimport, bool anyProvider,
                   const QString &signature);

// Lines for which `blanks` holds take the target of a row of `signature` whose title is the
// line's `titleColumn` and whose artist is its `artistColumn` (NULL read as empty), any type.
db::Query titleArtistRule(const Target &target, const db::SqlFragment &titleColumn,
                          const db::SqlFragment &artistColumn, const db::SqlFragment &blanks,
                          int idimport, const QString &signature);

} // namespace MatchRules
