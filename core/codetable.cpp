/*
 * Finds or adds rows of `codes` for titles and supports, and rebuilds `castings` in SQL. A code
 * list is split into items; each is looked up, in the cache if one is loaded and otherwise in the
 * table, and inserted when nothing is found. The caches map a text key to an idcode, and the keys
 * built here must stay identical to those built by the SQL of the cache loads. A cache has to be
 * loaded before the additions it serves, and emptied once other code may have changed the table.
 */
#include "core/codetable.h"

#include "core/coretexts.h"

#include "shared/rudid32.h"

#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "platform/db/transaction.h"
#include "platform/notifier/notifier.h"
#include "platform/ui/toast.h"

#include <optional>

namespace {

constexpr int MaxItems = 50;
constexpr int MaxTextLength = 200;
constexpr int MaxProviderLength = 10;

db::Param importParam(int idimport)
{
    return idimport < 1 ? db::Param::null(db::Param::Type::Int4) : db::Param(idimport);
}

std::optional<int> firstId(const db::Result &result)
{
    if (result.rowCount() == 0 || result.isNull(0, 0))
        return std::nullopt;
    return result.toInt(0, 0);
}

} // namespace

CodeTable::CodeTable(db::Connection &connection, Notifier &notifier)
    : m_connection(connection)
    , m_notifier(notifier)
{
}

// Must match the hash in SyncCodesForTitles: title 12 with type "ISRC" and code "X1" gives
// "12|ISRC|X1".
QString CodeTable::titleKey(int idtitre, const QString &codeType, const QString &code)
{
    return QString::number(idtitre) + QLatin1Char('|') + codeType + QLatin1Char('|') + code;
}

bool CodeTable::releaseCodeWithoutProvider(const QString &codeType)
{
    return codeType == QLatin1String("UPC") || codeType == QLatin1String("REF");
}

// Support 7 with code "123" from provider "ABC" gives "7|UPC|123" for type UPC but "7|CAT|123|ABC"
// for type CAT. A change here needs the same change in the CASE of SyncCodesForReleases and in the
// lookup of releaseCode.
QString CodeTable::releaseKey(int idsupport, const QString &codeType, const QString &code,
                              const QString &provider)
{
    QString key =
        QString::number(idsupport) + QLatin1Char('|') + codeType + QLatin1Char('|') + code;
    if (!releaseCodeWithoutProvider(codeType))
        key += QLatin1Char('|') + provider;
    return key;
}

QList<CodeTable::Item> CodeTable::items(const QString &codes)
{
    const QString list = codes.isEmpty() ? QStringLiteral("T+A") : codes;
    QList<Item> result;
    // Fields count from 1. "UPC:123,REF:AB" gives (UPC, 123) and (REF, AB); "UPC:123,,REF:AB"
    // gives only the first, since an empty field ends the loop just as the end of the list does.
    for (int i = 1; i <= MaxItems; ++i) {
        const QString item = ExtractField(list, i, QLatin1Char(','));
        if (item.isEmpty())
            break;
        result.append(
            Item{ExtractField(item, 1, QLatin1Char(':')), ExtractField(item, 2, QLatin1Char(':'))});
    }
    return result;
}

int CodeTable::AddCodesForTitre(int idtitre, int idimport, const QString &signature,
                                const QString &titre, const QString &artiste, const QString &codes)
{
    int result = -1;
    for (const Item &item : items(codes)) {
        const int idcode = titleCode(idtitre, idimport, signature, titre.left(MaxTextLength),
                                     artiste.left(MaxTextLength), item);
        if (result == -1)
            result = idcode;
    }
    return result;
}

int CodeTable::AddCodesForSupport(int idsupport, int idimport, const QString &signature,
                                  const QString &titre, const QString &artiste,
                                  const QString &codes)
{
    int result = -1;
    for (const Item &item : items(codes)) {
        // The signature is cut before releaseCode sees it, so the cache key, the lookup and the
        // stored provider hold the same text of at most 10 characters.
        const int idcode =
            releaseCode(idsupport, idimport, signature.left(MaxProviderLength),
                        titre.left(MaxTextLength), artiste.left(MaxTextLength), item);
        if (result == -1)
            result = idcode;
    }
    return result;
}

int CodeTable::titleCode(int idtitre, int idimport, const QString &signature, const QString &titre,
                         const QString &artiste, const Item &item)
{
    const QString key = titleKey(idtitre, item.codeType, item.code);
    const bool cached = titlesCacheLoaded();
    // With a loaded cache, a missing key is taken as absent from the table and no query is made,
    // so the cache must be current.
    if (cached) {
        const auto found = m_titles.constFind(key);
        if (found != m_titles.constEnd())
            return found.value();
    } else {
        db::Query lookup("SELECT idcode FROM codes WHERE idtitre=:idtitre AND codetype=:codetype "
                         "AND code=:code LIMIT 1");
        lookup.bind(QStringLiteral("idtitre"), idtitre);
        lookup.bind(QStringLiteral("codetype"), item.codeType);
        lookup.bind(QStringLiteral("code"), item.code);
        if (const auto idcode = firstId(m_connection.exec(lookup)))
            return *idcode;
    }
    const int idcode =
        insertCode(QStringLiteral("idtitre"), idtitre, idimport, signature, titre, artiste, item);
    // Only a cache that was loaded beforehand grows. Adding to an empty one would make it count as
    // loaded with a single entry, and later calls would miss the codes already in the table and
    // insert them again.
    if (cached)
        m_titles.insert(key, idcode);
    return idcode;
}

int CodeTable::releaseCode(int idsupport, int idimport, const QString &signature,
                           const QString &titre, const QString &artiste, const Item &item)
{
    const QString key = releaseKey(idsupport, item.codeType, item.code, signature);
    const bool cached = releasesCacheLoaded();
    if (cached) {
        const auto found = m_releases.constFind(key);
        if (found != m_releases.constEnd())
            return found.value();
    } else {
        const bool withoutProvider = releaseCodeWithoutProvider(item.codeType);
        // Taking the lowest idcode gives the same row that SyncCodesForReleases keeps for a key,
        // so the result does not depend on whether the cache is loaded.
        db::Query lookup(withoutProvider
                             ? "SELECT idcode FROM codes WHERE idsupport=:idsupport AND "
                               "codetype=:codetype AND code=:code ORDER BY idcode LIMIT 1"
                             : "SELECT idcode FROM codes WHERE idsupport=:idsupport AND "
                               "codetype=:codetype AND code=:code AND provider=:provider "
                               "ORDER BY idcode LIMIT 1");
        lookup.bind(QStringLiteral("idsupport"), idsupport);
        lookup.bind(QStringLiteral("codetype"), item.codeType);
        lookup.bind(QStringLiteral("code"), item.code);
        if (!withoutProvider)
            lookup.bind(QStringLiteral("provider"), signature);
        if (const auto idcode = firstId(m_connection.exec(lookup)))
            return *idcode;
    }
    const int idcode = insertCode(QStringLiteral("idsupport"), idsupport, idimport, signature,
                                  titre, artiste, item);
    if (cached)
        m_releases.insert(key, idcode);
    return idcode;
}

int CodeTable::insertCode(const QString &keyColumn, int id, int idimport, const QString &signature,
                          const QString &titre, const QString &artiste, const Item &item)
{
    // keyColumn is one of the program's own two names, never outside input.
    db::Query insert(QStringLiteral("INSERT INTO codes (%1,idimport,codetype,code,provider,title,"
                                    "artist) VALUES (:id, :idimport, :codetype,:code, :sig, "
                                    ":titre, :interprete) RETURNING idcode ")
                         .arg(keyColumn));
    insert.bind(QStringLiteral("id"), id);
    insert.bind(QStringLiteral("idimport"), importParam(idimport));
    insert.bind(QStringLiteral("codetype"), item.codeType);
    insert.bind(QStringLiteral("code"), item.code);
    insert.bind(QStringLiteral("sig"), signature);
    insert.bind(QStringLiteral("titre"), titre);
    insert.bind(QStringLiteral("interprete"), artiste);
    return m_connection.exec(insert).toInt(0, 0);
}

void CodeTable::SyncCodesForTitles()
{
    m_titles.clear();
    // In SQL a NULL operand makes the whole concatenation NULL, so rows without a code or type are
    // left out. The order by idcode together with the contains test below keeps the lowest idcode
    // of a repeated key.
    const db::Result rows = m_connection.exec(
        QStringLiteral("SELECT idtitre||'|'||codetype||'|'||code AS hash,idcode FROM codes "
                       "WHERE idtitre IS NOT NULL and code IS NOT NULL and codetype IS NOT NULL "
                       "ORDER BY idcode"));
    for (int row = 0; row < rows.rowCount(); ++row) {
        const QString hash = rows.text(row, 0);
        if (!m_titles.contains(hash))
            m_titles.insert(hash, rows.toInt(row, 1));
    }
}

void CodeTable::SyncCodesForReleases()
{
    m_releases.clear();
    // For UPC and REF the provider stays out of both the key and the NULL test, so such a row is
    // loaded even without a provider; the other types need one for their key.
    const db::Result rows = m_connection.exec(
        QStringLiteral("SELECT CASE WHEN codetype IN ('UPC','REF') "
                       "            THEN idsupport||'|'||codetype||'|'||code "
                       "            ELSE idsupport||'|'||codetype||'|'||code||'|'||provider "
                       "       END AS hash,idcode FROM codes "
                       "WHERE idsupport IS NOT NULL AND codetype IS NOT NULL AND code IS NOT NULL "
                       "AND (codetype IN ('UPC','REF') OR provider IS NOT NULL) ORDER BY idcode"));
    for (int row = 0; row < rows.rowCount(); ++row) {
        const QString hash = rows.text(row, 0);
        if (!m_releases.contains(hash))
            m_releases.insert(hash, rows.toInt(row, 1));
    }
}

void CodeTable::CleanDuplicateCodes()
{
    // The self-join picks each row that has an equal one with a lower idcode: of equal rows 3, 7
    // and 9, the pairs (7,3), (9,3) and (9,7) mark 7 and 9. IS NOT DISTINCT FROM treats two NULLs
    // as equal, whereas the plain = on idsupport and idtitre does not.
    m_connection.exec(QStringLiteral(
        "DELETE FROM codes WHERE idcode IN (   SELECT a.idcode   FROM codes a   JOIN codes b ON "
        "(a.idsupport=b.idsupport OR a.idtitre=b.idtitre) "
        "AND a.codetype IS NOT DISTINCT FROM b.codetype "
        "AND a.provider IS NOT DISTINCT FROM b.provider AND a.title IS NOT DISTINCT FROM b.title "
        "AND a.artist IS NOT DISTINCT FROM b.artist AND a.code IS NOT DISTINCT FROM b.code "
        "  WHERE a.idcode>b.idcode ) "));
    m_notifier.alert(CoreTexts::CodesCleanupTitle, CoreTexts::CodesCleanupDone,
                     ui::Toast::LongDurationMs);
}

void CodeTable::SkipAuditOn()
{
    // The last argument FALSE makes the setting outlive the current transaction, though a rollback
    // of the transaction that set it still undoes it.
    m_connection.exec(QStringLiteral("SELECT set_config('myvars.skipaudit','TRUE',FALSE); "));
}

void CodeTable::SkipAuditOff()
{
    m_connection.exec(QStringLiteral("SELECT set_config('myvars.skipaudit','FALSE',FALSE); "));
}

// A contract's share of a support is the sum of its ratios divided by the support's title count,
// or by forcenbtitrescontrolled where that is above 0. Ratios of 100 on 3 titles out of 10 give
// 300 / 10 = 30, stored as 30 over 100 with nbtitres 3; a forced count of 12 gives 25. The cast to
// numeric keeps the fraction, and the divisor cannot be 0 because only supports with at least one
// title pass the joins.
void CodeTable::RecalculCastings(int idsup)
{
    Q_UNUSED(idsup)
    static const QString rebuild = QStringLiteral(
        "WITH tras AS ("
        "  SELECT idsupport, count(idtitre) AS cnt FROM titresupport GROUP BY idsupport"
        ") "
        "INSERT INTO castings (idcontrat, idsupport, proratan, proratad, nbtitres) "
        "SELECT idcontrat, idsupport, tot, 100, cnt FROM ("
        "  SELECT x.idcontrat, x.idsupport, x.tot, count(tc2.idtitre) AS cnt FROM ("
        "    SELECT s.idsupport, s.nbtitressup, tc.idcontrat,"
        "           sum(tc.ratio)::numeric / s.nbtitressup AS tot"
        "    FROM ("
        "      SELECT s2.idsupport,"
        "             CASE WHEN coalesce(s2.forcenbtitrescontrolled,0)>0"
        "                  THEN s2.forcenbtitrescontrolled ELSE coalesce(tras.cnt,0)"
        "             END AS nbtitressup"
        "      FROM supports s2 LEFT JOIN tras USING (idsupport)"
        "    ) AS s"
        "    JOIN titresupport ts ON ts.idsupport=s.idsupport"
        "    JOIN titrecontrat tc ON tc.idtitre=ts.idtitre"
        "    GROUP BY s.idsupport, tc.idcontrat, s.nbtitressup"
        "  ) AS x"
        "  JOIN titrecontrat tc2 ON tc2.idcontrat=x.idcontrat"
        "  JOIN titresupport ts ON ts.idtitre=tc2.idtitre"
        "  WHERE ts.idsupport=x.idsupport"
        "  GROUP BY x.idcontrat, x.idsupport, x.tot"
        ") AS x2");

    SkipAuditOn();
    try {
        // Declared inside the try so that, on an error, its destructor has run before the handler
        // calls SkipAuditOff. If the caller already has a transaction open, the rebuild joins it
        // and leaves the commit to the caller.
        std::optional<db::Transaction> own;
        if (!m_connection.inTransaction())
            own.emplace(m_connection);
        // Held until the end of the transaction: readers go on, a second rebuild waits.
        m_connection.exec(QStringLiteral("LOCK TABLE castings IN SHARE ROW EXCLUSIVE MODE"));
        // Has to come before the insert, whose rows all have an nbtitres of at least 1 and would
        // be deleted too. Rows with 0 or NULL stay.
        m_connection.exec(QStringLiteral("DELETE FROM castings WHERE coalesce(nbtitres,0)>0"));
        m_connection.exec(rebuild);
        if (own)
            own->commit();
    } catch (...) {
        try {
            SkipAuditOff();
        } catch (const std::exception &) {
            // The caller's transaction failed; its rollback puts the setting back.
        }
        // Passes on the error of the rebuild itself; one from SkipAuditOff has been absorbed by
        // the inner handler.
        throw;
    }
    SkipAuditOff();
}
