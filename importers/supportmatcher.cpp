/*
 * Links the support lines of one batch to supports, first by set-based SQL rules, then key by key
 * for what is left. matchAndCreate() runs the rules, reads the distinct unmatched keys once and
 * passes a step to MatchLoop, which creates a support or takes the user's choice. Each step then
 * records the codes and writes the support's number onto the lines of its key. unmatchedKeys() and
 * assign() must treat NULL in the same way, otherwise a key would not find its own lines again.
 */
#include "importers/supportmatcher.h"

#include "importers/matchrules.h"

#include "core/codetable.h"

#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "platform/db/transaction.h"
#include "platform/notifier/notifier.h"
#include "platform/ui/languagemanager.h"

#include <QStringList>

namespace {

const ui::ResourceString AlertCaption("@MatchSales.SupportsCaption", "Correspondance de supports");
const ui::ResourceString AlertText("@MatchSales.SupportsCreated", "%1 support(s) créé(s)");

// Keeps an absent value as a typed NULL in the new support instead of storing an empty text.
db::Param textOrNull(const QString &text)
{
    return text.isEmpty() ? db::Param::null(db::Param::Type::Text) : db::Param(text);
}

} // namespace

SupportMatcher::SupportMatcher(db::Connection &connection, Notifier &notifier,
                               const SalesMatching::Batch &batch)
    : m_connection(connection)
    , m_notifier(notifier)
    , m_batch(batch)
{
}

// The second rule is a single statement. It takes the distinct references as written, computes the
// normal form of each once, and keeps the lowest idcode for each reference. When a line matches
// through both `ref` and `rcode1`, the lower idcode again decides: 12 through `ref` and 8 through
// `rcode1` give the support of 8. It touches only lines without a support, so a UPC match made
// before it stands, and it clears idtitre on the lines it links.
void SupportMatcher::runRules()
{
    using MatchRules::Target;
    const Target target = Target::support();
    const int id = m_batch.idImport;
    const QString &sig = m_batch.Signature;
    // 1: UPC, the distributor's own unless its UPC codes hold for every provider.
    m_connection.exec(MatchRules::codeRule(target, db::SqlFragment("upc"),
                                           db::SqlFragment("CAST('UPC' AS varchar)"), id,
                                           m_batch.UPCIsUniversal, sig));
    // 2: a reference in `ref`, or typed "REF" in rcode1, whoever recorded it.
    m_connection.exec(
        db::Query("WITH k AS (SELECT DISTINCT raw FROM (SELECT ref AS raw FROM ventes WHERE "
                  "idimport=:idimport AND tors='S' AND idsupport IS NULL UNION ALL SELECT rcode1 "
                  "FROM ventes WHERE idimport=:idimport AND tors='S' AND idsupport IS NULL AND "
                  "rcode1type='REF') x WHERE NULLIF(TRIM(raw),'') IS NOT NULL), "
                  "n AS (SELECT raw, public.shortcode(raw) AS sc FROM k), "
                  "m AS (SELECT DISTINCT ON (n.raw) n.raw, c.idsupport AS id, c.idcode AS code_id "
                  "FROM n JOIN codes c ON c.codetype='REF' AND public.shortcode(c.code)=n.sc "
                  "WHERE n.sc<>'' AND c.idsupport IS NOT NULL ORDER BY n.raw, c.idcode), "
                  "best AS (SELECT DISTINCT ON (idvente) idvente, id, code_id FROM (SELECT "
                  "v.idvente, m.id, m.code_id FROM ventes v JOIN m ON m.raw=v.ref WHERE "
                  "v.idimport=:idimport AND v.tors='S' AND v.idsupport IS NULL UNION ALL SELECT "
                  "v.idvente, m.id, m.code_id FROM ventes v JOIN m ON m.raw=v.rcode1 WHERE "
                  "v.idimport=:idimport AND v.tors='S' AND v.idsupport IS NULL AND "
                  "v.rcode1type='REF') x ORDER BY idvente, code_id) "
                  "UPDATE ventes v SET idsupport=best.id, idtitre=NULL, idcode=best.code_id FROM "
                  "best WHERE v.idvente=best.idvente")
            .bind(QStringLiteral("idimport"), id));
    // 3 and 4: the distributor's own codes.
    m_connection.exec(MatchRules::codeRule(target, db::SqlFragment("rcode1"),
                                           db::SqlFragment("rcode1type"), id, false, sig));
    // Comes after the rule on rcode1, which therefore gets the first chance at a line carrying
    // both codes.
    m_connection.exec(MatchRules::codeRule(target, db::SqlFragment("rcode2"),
                                           db::SqlFragment("rcode2type"), id, false, sig));
    // 5: release title and artists, for lines without any code.
    m_connection.exec(MatchRules::titleArtistRule(
        target, db::SqlFragment("releasetitle"), db::SqlFragment("releaseartists"),
        db::SqlFragment("NULLIF(TRIM(rcode1),'') IS NULL AND NULLIF(TRIM(rcode2),'') IS NULL "
                        "AND NULLIF(TRIM(upc),'') IS NULL"),
        id, sig));
}

// Lines that differ only by NULL or empty text in a column other than the title fall under one
// key. The release title is selected as it is, so a NULL title and an empty one make two keys.
QList<SupportMatcher::Key> SupportMatcher::unmatchedKeys()
{
    const db::Result r = m_connection.exec(
        db::Query("SELECT DISTINCT releasetitle, COALESCE(releaseartists,'') AS ra, "
                  "COALESCE(label,'') AS la, COALESCE(upc,'') AS up, COALESCE(rcode1,'') AS r1, "
                  "COALESCE(rcode1type,'') AS rt1, COALESCE(rcode2,'') AS r2, "
                  "COALESCE(rcode2type,'') AS rt2 FROM ventes WHERE idimport=:idimport AND "
                  "tors='S' AND idsupport IS NULL ORDER BY 1, 2, 3, 4, 5, 6, 7, 8")
            .bind(QStringLiteral("idimport"), m_batch.idImport));
    QList<Key> keys;
    for (int row = 0; row < r.rowCount(); ++row) {
        Key k;
        // The optional stays unset for NULL, which assign() needs to find the same lines.
        if (!r.isNull(row, 0))
            k.releasetitle = r.text(row, 0);
        k.releaseartists = r.text(row, 1);
        k.label = r.text(row, 2);
        k.upc = r.text(row, 3);
        k.rcode1 = r.text(row, 4);
        k.rcode1type = r.text(row, 5);
        k.rcode2 = r.text(row, 6);
        k.rcode2type = r.text(row, 7);
        keys.append(k);
    }
    return keys;
}

// A distributor code missing its type or its value is dropped: UPC "123", rcode1 "AB1" typed "REF"
// and rcode2 without a type give "UPC:123,REF:AB1".
QString SupportMatcher::codeList(const Key &key)
{
    QStringList items;
    if (!key.upc.isEmpty())
        items.append(QStringLiteral("UPC:") + key.upc);
    if (!key.rcode1type.isEmpty() && !key.rcode1.isEmpty())
        items.append(key.rcode1type + QLatin1Char(':') + key.rcode1);
    if (!key.rcode2type.isEmpty() && !key.rcode2.isEmpty())
        items.append(key.rcode2type + QLatin1Char(':') + key.rcode2);
    return items.join(QLatin1Char(','));
}

// Title and artists keep their places even when empty, while the codes are added only if there are
// some, as in "Album / Artist / UPC:123".
QString SupportMatcher::describe(const Key &key)
{
    QStringList parts{key.releasetitle.value_or(QString()), key.releaseartists};
    const QString codes = codeList(key);
    if (!codes.isEmpty())
        parts.append(codes);
    return parts.join(QStringLiteral(" / "));
}

int SupportMatcher::createSupport(const Key &key)
{
    // Each value cut to its column's width, so that a long release name cannot fail the key.
    const bool isRef = key.rcode1type == QLatin1String("REF") && !key.rcode1.isEmpty();
    // The reference is filled from rcode1 only when its type is exactly "REF"; under another type
    // the column stays NULL and the code is kept through the code list alone. LEFT of a NULL is
    // NULL, so absent values pass through unchanged.
    const db::Result r = m_connection.exec(
        db::Query("INSERT INTO supports (nom, interprete, label, idimport, codeean, ref) VALUES "
                  "(LEFT(:rt,200), LEFT(:ra,40), LEFT(:la,100), :idimport, LEFT(:up,20), "
                  "LEFT(:ref,40)) RETURNING idsupport")
            .bind(QStringLiteral("rt"), textOrNull(key.releasetitle.value_or(QString())))
            .bind(QStringLiteral("ra"), textOrNull(key.releaseartists))
            .bind(QStringLiteral("la"), textOrNull(key.label))
            .bind(QStringLiteral("up"), textOrNull(key.upc))
            .bind(QStringLiteral("ref"),
                  isRef ? db::Param(key.rcode1) : db::Param::null(db::Param::Type::Text))
            .bind(QStringLiteral("idimport"), m_batch.idImport));
    return r.toInt(0, 0);
}

// Lines that already have a support are left alone. An idcode of zero or less is stored as NULL.
// The COALESCE tests mirror those of unmatchedKeys(), so a column added to the key has to be added
// in both places.
void SupportMatcher::assign(const Key &key, int idsupport, int idcode)
{
    // Every member of the key compared so that a NULL release title finds its lines.
    m_connection.exec(
        db::Query("UPDATE ventes v SET idsupport=:idsupport, idcode=:idcode WHERE "
                  "idimport=:idimport AND v.idsupport IS NULL AND v.tors='S' AND releasetitle IS "
                  "NOT DISTINCT FROM CAST(:rt AS varchar) AND COALESCE(releaseartists,'')=:ra AND "
                  "COALESCE(label,'')=:la AND COALESCE(upc,'')=:up AND COALESCE(rcode1,'')=:r1 "
                  "AND COALESCE(rcode1type,'')=:rt1 AND COALESCE(rcode2,'')=:r2 AND "
                  "COALESCE(rcode2type,'')=:rt2")
            .bind(QStringLiteral("idsupport"), idsupport)
            .bind(QStringLiteral("idcode"),
                  idcode > 0 ? db::Param(idcode) : db::Param::null(db::Param::Type::Int4))
            .bind(QStringLiteral("idimport"), m_batch.idImport)
            .bind(QStringLiteral("rt"), key.releasetitle ? db::Param(*key.releasetitle)
                                                         : db::Param::null(db::Param::Type::Text))
            .bind(QStringLiteral("ra"), key.releaseartists)
            .bind(QStringLiteral("la"), key.label)
            .bind(QStringLiteral("up"), key.upc)
            .bind(QStringLiteral("r1"), key.rcode1)
            .bind(QStringLiteral("rt1"), key.rcode1type)
            .bind(QStringLiteral("r2"), key.rcode2)
            .bind(QStringLiteral("rt2"), key.rcode2type));
}

SupportMatcher::Outcome SupportMatcher::matchAndCreate(Mode mode, IdentificationAsker *asker,
                                                       const MatchLoop::Hooks &hooks)
{
    Outcome outcome;
    runRules();
    // Read after the rules, so only the lines they left unmatched are offered. The list is not
    // read again during the loop.
    const QList<Key> keys = unmatchedKeys();
    auto step = [&](int index) {
        const Key &key = keys[index];
        // Counted before any decision, so skipped keys are included.
        ++outcome.keys;
        bool create = mode == Mode::Create;
        // Stays at -1 until a support is chosen or created. In Manual mode without an asker
        // nothing sets it, and the key is passed over.
        int idsupport = -1;
        MatchLoop::Step next = MatchLoop::Step::Next;
        if (mode == Mode::Manual && asker) {
            IdentificationAsker::SupportQuestion q;
            q.progress = MatchLoop::progressText(index, keys.size());
            q.title = key.releasetitle.value_or(QString());
            q.artists = key.releaseartists;
            q.label = key.label;
            // The question carries only the first distributor code; the second is still recorded
            // through codeList() once a support is settled.
            q.codeType = key.rcode1type;
            q.code = key.rcode1;
            q.ean = key.upc;
            q.signature = m_batch.Signature;
            q.idimport = m_batch.idImport;
            next = MatchLoop::answer(asker->askSupport(q), create, idsupport);
        }
        // Neither a creation nor a chosen support: there is nothing to write, so no transaction is
        // opened.
        if (!create && idsupport < 0)
            return next;
        // Opened after the user has answered, so no transaction waits on the dialog.
        db::Transaction tx(m_connection);
        if (create)
            idsupport = createSupport(key);
        CodeTable codes(m_connection, m_notifier);
        // The order is fixed by the numbers passed along: the codes need the support's number, and
        // assign() needs the idcode returned here.
        const int idcode = codes.AddCodesForSupport(idsupport, m_batch.idImport, m_batch.Signature,
                                                    key.releasetitle.value_or(QString()),
                                                    key.releaseartists, codeList(key));
        assign(key, idsupport, idcode);
        tx.commit();
        // Counted after the commit, so the total holds only supports really kept.
        if (create)
            ++outcome.created;
        return next;
    };
    outcome.end = MatchLoop::run(
        keys.size(), step, [&keys](int index) { return describe(keys[index]); }, hooks, m_notifier);
    // Also shown when the loop ended early without a failure, since the keys committed until then
    // remain.
    if (outcome.end != MatchLoop::End::Failed)
        m_notifier.alert(AlertCaption, QString(AlertText).arg(outcome.created), 2000);
    return outcome;
}
