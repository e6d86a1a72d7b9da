/*
 * Links the title lines of one sales batch to titles, first by set-based SQL rules and then key by
 * key for what is left. Lines still unmatched are grouped into keys of identical values, so one
 * decision serves every line sharing them. For each key a title is created, or one is chosen
 * through the asker, its codes are recorded, and the lines are updated, all in one transaction per
 * key. The codes recorded this way are what the first rules look up, so a later batch can match
 * without a question.
 */
#include "importers/titlematcher.h"

#include "importers/matchrules.h"

#include "core/codetable.h"

#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "platform/db/transaction.h"
#include "platform/notifier/notifier.h"
#include "platform/ui/languagemanager.h"

#include <QStringList>

namespace {

const ui::ResourceString AlertCaption("@MatchSales.TitlesCaption", "Création de titres");
const ui::ResourceString AlertText("@MatchSales.TitlesCreated", "%1 titre(s) créé(s)");

// Empty text becomes a typed null, so createTitle leaves the column null instead of storing an
// empty string.
db::Param textOrNull(const QString &text)
{
    return text.isEmpty() ? db::Param::null(db::Param::Type::Text) : db::Param(text);
}

// Unlike textOrNull, this keeps an empty string apart from an absent value; assign needs the
// difference to find the right lines.
db::Param optionalText(const std::optional<QString> &text)
{
    return text ? db::Param(*text) : db::Param::null(db::Param::Type::Text);
}

} // namespace

TitleMatcher::TitleMatcher(db::Connection &connection, Notifier &notifier,
                           const SalesMatching::Batch &batch)
    : m_connection(connection)
    , m_notifier(notifier)
    , m_batch(batch)
{
}

// Rewrites the codes in the sales lines themselves, as the first branch of runRules compares the
// stored values directly. Trimming must come first: it turns blank codes into null, which the
// later steps leave out.
void TitleMatcher::normaliseBatchCodes()
{
    const int id = m_batch.idImport;
    // IS DISTINCT FROM limits the update to rows that change, and unlike <> it also holds when a
    // blank becomes null. So ' 123 ' becomes '123', '  ' becomes null, and '123' is not touched.
    m_connection.exec(db::Query("UPDATE ventes SET upc=NULLIF(TRIM(upc),'') WHERE "
                                "idimport=:idimport AND upc IS DISTINCT FROM NULLIF(TRIM(upc),'')")
                          .bind(QStringLiteral("idimport"), id));
    m_connection.exec(db::Query("UPDATE ventes SET isrc=NULLIF(TRIM(isrc),'') WHERE "
                                "idimport=:idimport AND isrc IS DISTINCT FROM "
                                "NULLIF(TRIM(isrc),'')")
                          .bind(QStringLiteral("idimport"), id));
    // Each distinct code put in its normal form once.
    m_connection.exec(db::Query("UPDATE ventes v SET upc=n.sc FROM (SELECT raw, "
                                "public.shortcode(raw) AS sc FROM (SELECT DISTINCT upc AS raw FROM "
                                "ventes WHERE idimport=:idimport AND upc IS NOT NULL) k) n WHERE "
                                "v.idimport=:idimport AND v.upc=n.raw AND n.sc<>n.raw")
                          .bind(QStringLiteral("idimport"), id));
    // Lines are found by their raw value, so a code shared by a thousand lines goes through
    // shortcode once. Where the normal form equals the raw value, nothing is written.
    m_connection.exec(db::Query("UPDATE ventes v SET isrc=n.sc FROM (SELECT raw, "
                                "public.shortcode(raw) AS sc FROM (SELECT DISTINCT isrc AS raw "
                                "FROM ventes WHERE idimport=:idimport AND isrc IS NOT NULL) k) n "
                                "WHERE v.idimport=:idimport AND v.isrc=n.raw AND n.sc<>n.raw")
                          .bind(QStringLiteral("idimport"), id));
}

// Rule 1 only touches lines whose idtitre is null, so earlier matches stay. When several codes
// fit, DISTINCT ON with its ordering keeps the one with the lowest idcode, which makes the result
// repeatable. A match also clears idsupport.
void TitleMatcher::runRules()
{
    using MatchRules::Target;
    const int id = m_batch.idImport;
    // When an ISRC may belong to several titles, a line with a UPC needs the pair: '123' and
    // 'FRZ039800212' are looked up as '123+FRZ039800212'. Otherwise the ISRC is enough, and the
    // sales lines keep their raw codes because the normal form is computed inside the query. There
    // the regular expression takes 'FRZ039800212' out of '123+FRZ039800212'; a code it does not
    // fit comes back whole, and the length test of 12 then filters it.
    if (!m_batch.ISRCIsUnique) {
        normaliseBatchCodes();
        // 1: the ISRC alone for a line without UPC, else the UPC and the ISRC together.
        m_connection.exec(
            db::Query(
                "WITH k AS (SELECT DISTINCT upc, isrc FROM ventes WHERE idimport=:idimport AND "
                "tors='T' AND idtitre IS NULL AND isrc IS NOT NULL AND isrc<>''), "
                "cand AS (SELECT k.upc, k.isrc, c.idtitre AS id, c.idcode AS code_id FROM k JOIN "
                "codes c ON c.codetype='ISRC' AND public.shortcode(c.code)=k.isrc WHERE k.upc IS "
                "NULL AND c.idtitre IS NOT NULL UNION ALL SELECT k.upc, k.isrc, c.idtitre, "
                "c.idcode FROM k JOIN codes c ON c.codetype='UPC+ISRC' AND "
                "public.shortcode(c.code)=k.upc||'+'||k.isrc WHERE k.upc IS NOT NULL AND "
                "c.idtitre IS NOT NULL), "
                "m AS (SELECT DISTINCT ON (upc, isrc) COALESCE(upc,'') AS upck, upc IS NULL AS "
                "noupc, isrc AS isrck, id, code_id FROM cand ORDER BY upc, isrc, code_id) "
                "UPDATE ventes v SET idtitre=m.id, idsupport=NULL, idcode=m.code_id FROM m WHERE "
                "v.idimport=:idimport AND v.tors='T' AND v.idtitre IS NULL AND v.isrc=m.isrck "
                "AND COALESCE(v.upc,'')=m.upck AND (v.upc IS NULL)=m.noupc")
                .bind(QStringLiteral("idimport"), id));
    } else {
        // 1: an ISRC code, or the ISRC part of a UPC+ISRC code, of 12 characters.
        m_connection.exec(
            db::Query(
                "WITH k AS (SELECT DISTINCT isrc AS raw FROM ventes WHERE idimport=:idimport AND "
                "tors='T' AND idtitre IS NULL AND NULLIF(TRIM(isrc),'') IS NOT NULL), "
                "n AS (SELECT raw, public.shortcode(raw) AS sc FROM k), "
                "cand AS (SELECT n.raw, c.idtitre AS id, c.idcode AS code_id FROM n JOIN codes c "
                "ON c.codetype='ISRC' AND public.shortcode(c.code)=n.sc WHERE length(c.code)=12 "
                "AND c.idtitre IS NOT NULL UNION ALL SELECT n.raw, u.idtitre, u.idcode FROM n "
                "JOIN (SELECT idtitre, idcode, public.shortcode(part) AS sc FROM (SELECT idtitre, "
                "idcode, REGEXP_REPLACE(code,'^.*\\+(\\w{5}\\d{7})$','\\1','') AS part FROM codes "
                "WHERE codetype='UPC+ISRC' AND idtitre IS NOT NULL) p WHERE length(part)=12) u "
                "ON u.sc=n.sc WHERE n.sc<>''), "
                "m AS (SELECT DISTINCT ON (raw) raw, id, code_id FROM cand ORDER BY raw, code_id) "
                "UPDATE ventes v SET idtitre=m.id, idsupport=NULL, idcode=m.code_id FROM m WHERE "
                "v.idimport=:idimport AND v.tors='T' AND v.idtitre IS NULL AND v.isrc=m.raw")
                .bind(QStringLiteral("idimport"), id));
    }
    const Target target = Target::title();
    // 2: the distributor's own title code.
    m_connection.exec(MatchRules::codeRule(target, db::SqlFragment("tcode1"),
                                           db::SqlFragment("tcode1type"), id, false,
                                           m_batch.Signature));
    // 3: title and artists, for lines without ISRC or distributor code.
    m_connection.exec(MatchRules::titleArtistRule(
        target, db::SqlFragment("title"), db::SqlFragment("artists"),
        db::SqlFragment("NULLIF(TRIM(tcode1),'') IS NULL AND NULLIF(TRIM(isrc),'') IS NULL"), id,
        m_batch.Signature));
}

// Reads the keys once, after the rules, so the list does not change while matchAndCreate works
// through it. Six of the columns turn null into empty text, and assign compares them in the same
// way; the two lists of COALESCE must stay in step. Sorting by title first brings similar
// questions together.
QList<TitleMatcher::Key> TitleMatcher::unmatchedKeys()
{
    const db::Result r = m_connection.exec(
        db::Query("SELECT DISTINCT releasetitle, title, COALESCE(artists,'') AS ra, "
                  "COALESCE(label,'') AS la, COALESCE(upc,'') AS up, COALESCE(isrc,'') AS isr, "
                  "COALESCE(tcode1,'') AS r1, COALESCE(tcode1type,'') AS rt1 FROM ventes WHERE "
                  "idimport=:idimport AND tors='T' AND idtitre IS NULL ORDER BY 2, 1, 3, 4, 5, "
                  "6, 7, 8")
            .bind(QStringLiteral("idimport"), m_batch.idImport));
    QList<Key> keys;
    for (int row = 0; row < r.rowCount(); ++row) {
        Key k;
        if (!r.isNull(row, 0))
            k.releasetitle = r.text(row, 0);
        // A null title stays unset rather than empty, so that assign can look for null again.
        if (!r.isNull(row, 1))
            k.title = r.text(row, 1);
        k.artists = r.text(row, 2);
        k.label = r.text(row, 3);
        k.upc = r.text(row, 4);
        k.isrc = r.text(row, 5);
        k.tcode1 = r.text(row, 6);
        k.tcode1type = r.text(row, 7);
        keys.append(k);
    }
    return keys;
}

// The bare ISRC is added only when it identifies a title by itself; otherwise it could draw in
// lines of another title with the same ISRC. With UPC '123', ISRC 'FRZ039800212' and isrcIsUnique
// true, the list is 'UPC+ISRC:123+FRZ039800212,ISRC:FRZ039800212'. The distributor's code needs
// both its type and its value. A key without usable codes gives an empty string.
QString TitleMatcher::codeListForExisting(const Key &key, bool isrcIsUnique)
{
    QStringList items;
    if (!key.isrc.isEmpty()) {
        if (!key.upc.isEmpty())
            items.append(QStringLiteral("UPC+ISRC:") + key.upc + QLatin1Char('+') + key.isrc);
        if (isrcIsUnique)
            items.append(QStringLiteral("ISRC:") + key.isrc);
    }
    if (!key.tcode1type.isEmpty() && !key.tcode1.isEmpty())
        items.append(key.tcode1type + QLatin1Char(':') + key.tcode1);
    return items.join(QLatin1Char(','));
}

// Differs from codeListForExisting in adding no bare ISRC entry, whatever the batch says about
// uniqueness. Rule 1 can still get the ISRC out of the pair when ISRCs are unique.
QString TitleMatcher::codeListForCreated(const Key &key)
{
    QStringList items;
    if (!key.isrc.isEmpty())
        items.append(QStringLiteral("UPC+ISRC:") + key.upc + QLatin1Char('+') + key.isrc);
    if (!key.tcode1type.isEmpty() && !key.tcode1.isEmpty())
        items.append(key.tcode1type + QLatin1Char(':') + key.tcode1);
    return items.join(QLatin1Char(','));
}

// The title and artists keep their places even when empty, while the codes appear only when
// present, as in 'Song / Ann / FRZ039800212'.
QString TitleMatcher::describe(const Key &key)
{
    QStringList parts{key.title.value_or(QString()), key.artists};
    if (!key.isrc.isEmpty())
        parts.append(key.isrc);
    if (!key.tcode1.isEmpty())
        parts.append(key.tcode1type + QLatin1Char(':') + key.tcode1);
    return parts.join(QStringLiteral(" / "));
}

// Only the new title's row is shortened: a name of 230 characters is stored as its first 200,
// while the key keeps all of it. That matters because assign compares the key with the full text
// in the sales lines.
int TitleMatcher::createTitle(const Key &key)
{
    // Each value cut to its column's width.
    const db::Result r = m_connection.exec(
        db::Query("INSERT INTO titres (nom, interprete, label, idimport, upc, isrc) VALUES "
                  "(LEFT(:rt,200), LEFT(:ra,200), LEFT(:la,100), :idimport, LEFT(:up,40), "
                  "LEFT(:is,15)) RETURNING idtitre")
            .bind(QStringLiteral("rt"), textOrNull(key.title.value_or(QString())))
            .bind(QStringLiteral("ra"), textOrNull(key.artists))
            .bind(QStringLiteral("la"), textOrNull(key.label))
            .bind(QStringLiteral("up"), textOrNull(key.upc))
            .bind(QStringLiteral("is"), textOrNull(key.isrc))
            .bind(QStringLiteral("idimport"), m_batch.idImport));
    return r.toInt(0, 0);
}

// Updates every line of the batch that shares the key's values, not just one. The title is
// compared with IS NOT DISTINCT FROM because a plain = would find no line whose title is null. The
// test on idtitre keeps lines that already have a title from being reassigned. An idcode of zero
// or less is stored as null.
void TitleMatcher::assign(const Key &key, int idtitre, int idcode)
{
    m_connection.exec(
        db::Query("UPDATE ventes v SET idtitre=:idtitre, idsupport=NULL, idcode=:idcode WHERE "
                  "idimport=:idimport AND v.idtitre IS NULL AND v.tors='T' AND title IS NOT "
                  "DISTINCT FROM CAST(:rt AS varchar) AND COALESCE(artists,'')=:ra AND "
                  "COALESCE(label,'')=:la AND COALESCE(upc,'')=:up AND COALESCE(isrc,'')=:is AND "
                  "COALESCE(tcode1,'')=:r1 AND COALESCE(tcode1type,'')=:rt1")
            .bind(QStringLiteral("idtitre"), idtitre)
            .bind(QStringLiteral("idcode"),
                  idcode > 0 ? db::Param(idcode) : db::Param::null(db::Param::Type::Int4))
            .bind(QStringLiteral("idimport"), m_batch.idImport)
            .bind(QStringLiteral("rt"), optionalText(key.title))
            .bind(QStringLiteral("ra"), key.artists)
            .bind(QStringLiteral("la"), key.label)
            .bind(QStringLiteral("up"), key.upc)
            .bind(QStringLiteral("is"), key.isrc)
            .bind(QStringLiteral("r1"), key.tcode1)
            .bind(QStringLiteral("rt1"), key.tcode1type));
}

// The rules run in every mode. After them, Create makes a title for each remaining key, and Manual
// asks about each one if there is an asker. In other cases the keys are only counted and their
// lines stay unmatched.
TitleMatcher::Outcome TitleMatcher::matchAndCreate(Mode mode, IdentificationAsker *asker,
                                                   const MatchLoop::Hooks &hooks)
{
    Outcome outcome;
    runRules();
    const QList<Key> keys = unmatchedKeys();
    auto step = [&](int index) {
        const Key &key = keys[index];
        ++outcome.keys;
        bool create = mode == Mode::Create;
        // Negative means no title chosen; a chosen or created one replaces it before the codes are
        // recorded.
        int idtitre = -1;
        MatchLoop::Step next = MatchLoop::Step::Next;
        if (mode == Mode::Manual && asker) {
            IdentificationAsker::TitleQuestion q;
            q.progress = MatchLoop::progressText(index, keys.size());
            q.title = key.title.value_or(QString());
            q.artists = key.artists;
            q.release = key.releasetitle.value_or(QString());
            q.label = key.label;
            q.isrc = key.isrc;
            q.upc = key.upc;
            q.codeType = key.tcode1type;
            q.code = key.tcode1;
            // The answer decides two things: what happens to this key, through create and idtitre,
            // and how the loop goes on, through next.
            next = MatchLoop::answer(asker->askTitle(q), create, idtitre);
        }
        // Without a title to use or create there is nothing to write, but the loop must still obey
        // the step returned by the answer.
        if (!create && idtitre < 0)
            return next;
        // Covers the title, its codes and its lines together, so a failure midway does not leave a
        // new title without its sales. Opened after the question, so it is not held while the user
        // thinks.
        db::Transaction tx(m_connection);
        if (create)
            idtitre = createTitle(key);
        const QString list =
            create ? codeListForCreated(key) : codeListForExisting(key, m_batch.ISRCIsUnique);
        CodeTable codes(m_connection, m_notifier);
        // The codes come before assign because the lines store the returned idcode.
        const int idcode = codes.AddCodesForTitre(idtitre, m_batch.idImport, m_batch.Signature,
                                                  key.title.value_or(QString()), key.artists, list);
        assign(key, idtitre, idcode);
        tx.commit();
        // Counted after the commit, so a creation that fails is not included in the total shown at
        // the end.
        if (create)
            ++outcome.created;
        return next;
    };
    outcome.end = MatchLoop::run(
        keys.size(), step, [&keys](int index) { return describe(keys[index]); }, hooks, m_notifier);
    // The message also appears when no title was created, with a count of 0; only a failed run
    // goes without it.
    if (outcome.end != MatchLoop::End::Failed)
        m_notifier.alert(AlertCaption, QString(AlertText).arg(outcome.created), 2000);
    return outcome;
}
