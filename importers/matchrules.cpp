/*
 * Builds the SQL text and parameters of two set-based matching rules and hands them back
 * unexecuted. A Target supplies the column to fill, the column to clear and the kind of line, so
 * that one statement serves supports and titles alike. Column names and conditions go in as
 * macros, since SQL cannot bind identifiers, while values are bound as parameters. Both statements
 * reduce the unmatched lines to distinct keys, pick one code row per key and join the result back
 * to the lines.
 */
#include "importers/matchrules.h"

namespace MatchRules {

Target Target::support()
{
    return {db::SqlFragment("idsupport"), db::SqlFragment("idtitre"), QStringLiteral("S")};
}

Target Target::title()
{
    return {db::SqlFragment("idtitre"), db::SqlFragment("idsupport"), QStringLiteral("T")};
}

db::Query codeRule(const Target &target, const db::SqlFragment &codeColumn,
                   const db::SqlFragment &lineType, int idimport, bool anyProvider,
                   const QString &signature)
{
    // The stages go from distinct type and raw code (k), to its normal form (n), to one code row
    // per key (m). DISTINCT ON keeps the first row of its ORDER BY: when code rows 7 and 12 both
    // fit, row 7 is taken. The UPDATE then joins on the raw text, so the normal form is not
    // computed again for the lines.
    db::Query q(
        "WITH k AS (SELECT DISTINCT &linetype AS t, &col AS raw FROM ventes WHERE "
        "idimport=:idimport AND tors=:tors AND &target IS NULL AND NULLIF(TRIM(&col),'') IS "
        "NOT NULL), "
        "n AS (SELECT t, raw, public.shortcode(raw) AS sc FROM k), "
        "m AS (SELECT DISTINCT ON (n.t, n.raw) n.t, n.raw, c.&target AS id, c.idcode AS code_id "
        "FROM n JOIN codes c ON c.codetype=n.t AND public.shortcode(c.code)=n.sc WHERE "
        "n.sc<>'' AND c.&target IS NOT NULL AND (:anyprovider OR c.provider=:signature) "
        "ORDER BY n.t, n.raw, c.idcode) "
        "UPDATE ventes v SET &target=m.id, &other=NULL, idcode=m.code_id FROM m WHERE "
        "v.idimport=:idimport AND v.tors=:tors AND v.&target IS NULL AND v.&col=m.raw AND "
        "&linetype=m.t");
    q.setMacro(QStringLiteral("target"), target.column);
    q.setMacro(QStringLiteral("other"), target.other);
    q.setMacro(QStringLiteral("col"), codeColumn);
    q.setMacro(QStringLiteral("linetype"), lineType);
    q.bind(QStringLiteral("idimport"), idimport);
    q.bind(QStringLiteral("tors"), target.tors);
    q.bind(QStringLiteral("anyprovider"), anyProvider);
    q.bind(QStringLiteral("signature"), signature);
    return q;
}

db::Query titleArtistRule(const Target &target, const db::SqlFragment &titleColumn,
                          const db::SqlFragment &artistColumn, const db::SqlFragment &blanks,
                          int idimport, const QString &signature)
{
    // The `blanks` condition stands in k and again in the UPDATE: without the second one, a line
    // that fails it would be updated through another line carrying the same title and artist.
    db::Query q(
        "WITH k AS (SELECT DISTINCT &titlecol AS t, COALESCE(&artistcol,'') AS a FROM ventes "
        "WHERE idimport=:idimport AND tors=:tors AND &target IS NULL AND &blanks), "
        "m AS (SELECT DISTINCT ON (k.t, k.a) k.t, k.a, c.&target AS id, c.idcode AS code_id "
        "FROM k JOIN codes c ON c.title=k.t AND COALESCE(c.artist,'')=k.a WHERE c.&target IS "
        "NOT NULL AND c.provider=:signature ORDER BY k.t, k.a, c.idcode) "
        "UPDATE ventes v SET &target=m.id, &other=NULL, idcode=m.code_id FROM m WHERE "
        "v.idimport=:idimport AND v.tors=:tors AND v.&target IS NULL AND &blanks AND "
        "v.&titlecol=m.t AND COALESCE(v.&artistcol,'')=m.a");
    q.setMacro(QStringLiteral("target"), target.column);
    q.setMacro(QStringLiteral("other"), target.other);
    q.setMacro(QStringLiteral("titlecol"), titleColumn);
    q.setMacro(QStringLiteral("artistcol"), artistColumn);
    q.setMacro(QStringLiteral("blanks"), blanks);
    q.bind(QStringLiteral("idimport"), idimport);
    q.bind(QStringLiteral("tors"), target.tors);
    q.bind(QStringLiteral("signature"), signature);
    return q;
}

} // namespace MatchRules
