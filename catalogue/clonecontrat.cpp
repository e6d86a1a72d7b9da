/*
 * Duplicates a contract and its dependent rows entirely on the server, by INSERT ... SELECT
 * statements that replace a few columns of each row and keep the others. The contract goes first,
 * because its new key is bound into every later copy; tiers go before the step that points the
 * copied sales channels to them. All statements share one transaction or savepoint, and the text
 * of the current one is kept for the error message.
 */
#include "catalogue/clonecontrat.h"

#include "platform/db/connection.h"
#include "platform/db/dberror.h"
#include "platform/db/savepoint.h"
#include "platform/db/transaction.h"
#include "platform/notifier/notifier.h"

#include <memory>

namespace {

// The hstore replacements act on the whole row, so columns not named here are copied as they are.
// Number "A12" becomes "A12-DUP", the key comes from the table's own sequence, and RETURNING hands
// it back.
const char *const CopyContract =
    "INSERT INTO contrats SELECT (subalias).* FROM (   SELECT t #= hstore('idcontrat', "
    "nextval(pg_get_serial_sequence('contrats','idcontrat'))::TEXT)            "
    "#= hstore('date_saisie', CURRENT_TIMESTAMP::TEXT)            "
    "#= hstore('numero', numero || '-DUP')            "
    "#= hstore('datedernierecloture', NULL)            #= hstore('notes', NULL)   "
    "AS subalias   FROM contrats t   WHERE idcontrat = :oldidcontrat ) sub RETURNING idcontrat ";

// The copy of a contract's rows of `table` whose key column is `key`, pointed to the new
// contract; `extra` replaces further columns first.
QString copyRows(const char *table, const char *key, const char *extra = "")
{
    // Placeholder %3 stands right after the row alias, so `extra` must be empty or start with its
    // own "#=" operator. Each copied row draws a new key from its table's sequence.
    return QStringLiteral("INSERT INTO %1 SELECT (subalias).* FROM (   SELECT t %3#= "
                          "hstore('%2', nextval(pg_get_serial_sequence('%1','%2'))::TEXT)"
                          "            #= hstore('idcontrat', :newidcontrat :: TEXT)   "
                          "AS subalias   FROM %1 t   WHERE idcontrat = :oldidcontrat ) sub ")
        .arg(QLatin1String(table), QLatin1String(key), QLatin1String(extra));
}

// Copied channels still hold the old tier keys. If tier 12 was copied as 40 with
// idpalier_clonedfrom 12, a copied channel holding 12 is moved to 40; channels without a tier are
// left out.
const char *const RepointChannels =
    "UPDATE canauxvente cv SET idpalier=(SELECT idpalier FROM paliers p WHERE p.idcontrat=:new "
    "AND cv.idpalier=p.idpalier_clonedfrom) WHERE cv.idpalier IS NOT NULL AND idcontrat=:new";

} // namespace

std::optional<int> CloneContrat(db::Connection &connection, int oldidcontrat, Notifier &notifier)
{
    // Declared outside the try so that the handler can still show the statement that failed.
    QString sql;
    try {
        std::unique_ptr<db::Transaction> transaction;
        std::unique_ptr<db::Savepoint> savepoint;
        if (connection.inTransaction())
            savepoint = std::make_unique<db::Savepoint>(connection);
        else
            transaction = std::make_unique<db::Transaction>(connection);

        sql = QString::fromUtf8(CopyContract);
        db::Query copy(sql);
        copy.bind(QStringLiteral("oldidcontrat"), oldidcontrat);
        const db::Result inserted = connection.exec(copy);
        // An unknown contract inserts no row without any server error; throwing here sends that
        // case through the same undo and message.
        if (inserted.rowCount() != 1)
            throw db::DbError(db::DbError::Kind::Usage,
                              QStringLiteral("no contract %1").arg(oldidcontrat), sql);
        const int newidcontrat = inserted.toInt(0, 0);

        auto run = [&](const QString &text) {
            sql = text;
            db::Query query(text);
            query.bind(QStringLiteral("oldidcontrat"), oldidcontrat);
            query.bind(QStringLiteral("newidcontrat"), newidcontrat);
            connection.exec(query);
        };
        run(copyRows("equivalences", "idequivalence"));
        // The old key is noted in idpalier_clonedfrom, the only trace by which RepointChannels can
        // match a copied tier to its source.
        run(copyRows("paliers", "idpalier",
                     "#= hstore('idpalier_clonedfrom', t.idpalier::TEXT)            "));
        run(copyRows("canauxvente", "idcanalvente"));

        sql = QString::fromUtf8(RepointChannels);
        db::Query repoint(sql);
        repoint.bind(QStringLiteral("new"), newidcontrat);
        connection.exec(repoint);

        run(copyRows("lienscontratscategories", "id"));
        run(copyRows("liencontratbenef", "idliencontratbenef"));

        // Leaving the block before this point destroys the guard unreleased or uncommitted, which
        // undoes the copies before the handler shows its message.
        if (savepoint)
            savepoint->release();
        else
            transaction->commit();
        return newidcontrat;
    } catch (const db::DbError &error) {
        notifier.showError(QStringLiteral("CloneContrat: ") + error.message() +
                           QStringLiteral("\r\n") + sql);
        return std::nullopt;
    }
}
