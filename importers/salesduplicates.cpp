/*
 * Finds groups of sales lines that agree on five characteristics and folds a chosen group into one
 * line. search() binds optional filters to a fixed statement, where a NULL parameter switches its
 * filter off. The digest computed there comes back through the Line values given to merge(), which
 * uses it to refuse lines of different groups. merge() adds up the amounts in memory, then updates
 * the first line and deletes the rest in one transaction.
 */
#include "importers/salesduplicates.h"

#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "platform/db/transaction.h"
#include "platform/notifier/notifier.h"
#include "platform/ui/languagemanager.h"
#include "platform/value/datetime.h"

#include <QStringList>

namespace {

const ui::ResourceString DifferentGroups("@SalesDuplicates.DifferentGroups",
                                         "Vous ne pouvez fusionner que des ventes qui partagent "
                                         "les mêmes caractéristiques");
const ui::ResourceString ErrorText("@SalesDuplicates.Error", "Erreur: %1");

// An absent filter becomes a NULL with an explicit type, since the statement both tests the
// parameter for NULL and compares it with an integer column.
db::Param optionalInt(const std::optional<int> &value)
{
    return value ? db::Param(*value) : db::Param::null(db::Param::Type::Int4);
}

db::Param optionalDate(const std::optional<QDate> &value)
{
    return value ? db::Param::date(DateTime::fromDate(*value))
                 : db::Param::null(db::Param::Type::Date);
}

} // namespace

SalesDuplicates::SalesDuplicates(db::Connection &connection, Notifier &notifier)
    : m_connection(connection)
    , m_notifier(notifier)
{
}

db::Result SalesDuplicates::imports()
{
    return m_connection.exec(QStringLiteral(
        "SELECT i.idimport, i.datevente, d.nom AS nomdistributeur, i.filename FROM imports i "
        "LEFT JOIN distributeurs d ON d.iddistributeur=i.iddistributeur WHERE i.type='VENTES' "
        "ORDER BY i.idimport DESC"));
}

db::Result SalesDuplicates::distributors()
{
    return m_connection.exec(
        QStringLiteral("SELECT iddistributeur, nom FROM distributeurs ORDER BY nom"));
}

QStringList SalesDuplicates::salesColumns()
{
    // The grid reads the result by this order after the digest, and searchSql() selects from the
    // same list, so a column is added or moved here for both.
    return QStringLiteral(
               "idvente idsupport qte montant datevente source ppd idpays iddistributeur idtitre "
               "idimport isstream date_saisie issynchro ispub idtypedistributeur drm codeclient "
               "country_text upc isrc ref tors originalamount rcode1 rcode1type tcode1 tcode1type "
               "title artists releasetitle releaseartists label tmpzoneid currency originalppd "
               "originalsource idcode rcode2 rcode2type rcode3 rcode3type dateorigin ratepaid "
               "linenumber")
        .split(QLatin1Char(' '));
}

QString SalesDuplicates::searchSql()
{
    QStringList columns;
    for (const QString &c : salesColumns())
        columns.append(QStringLiteral("a.") + c);
    // Each part of the digest is COALESCEd, so that lines without a distributor still have
    // one and do not fall together across supports and quantities.
    return QStringLiteral(
               "SELECT md5(COALESCE(a.qte::text,'')||','||COALESCE(a.idsupport::text,'')||','||"
               "COALESCE(a.idpays::text,'')||','||COALESCE(a.iddistributeur::text,'')||','||"
               "COALESCE(a.idtypedistributeur::text,'')) AS digest, %1 FROM ventes a WHERE "
               "a.tors='S' AND (CAST(:idimport AS integer) IS NULL OR a.idimport=:idimport) AND "
               "(CAST(:iddistributeur AS integer) IS NULL OR a.iddistributeur=:iddistributeur) "
               "AND (CAST(:datemin AS date) IS NULL OR a.datevente BETWEEN :datemin AND "
               ":datemax) AND EXISTS (SELECT 1 FROM ventes b WHERE b.idvente<>a.idvente AND "
               "b.tors='S' AND b.idsupport=a.idsupport AND b.qte=a.qte AND b.idpays=a.idpays AND "
               "b.idtypedistributeur IS NOT DISTINCT FROM a.idtypedistributeur AND "
               "b.iddistributeur IS NOT DISTINCT FROM a.iddistributeur AND (CAST(:datemin AS "
               "date) IS NULL OR b.datevente BETWEEN :datemin AND :datemax)) ORDER BY digest, "
               "a.idvente")
        .arg(columns.join(QStringLiteral(", ")));
}

db::Result SalesDuplicates::search(const Criteria &criteria)
{
    // With one date alone, BETWEEN against a NULL bound would reject all lines, so a single date
    // is treated like none and both parameters are sent as NULL.
    const bool dates = criteria.datemin && criteria.datemax;
    db::Query q(searchSql());
    q.bind(QStringLiteral("idimport"), optionalInt(criteria.idimport));
    q.bind(QStringLiteral("iddistributeur"), optionalInt(criteria.iddistributeur));
    q.bind(QStringLiteral("datemin"), dates ? optionalDate(criteria.datemin) : optionalDate({}));
    q.bind(QStringLiteral("datemax"), dates ? optionalDate(criteria.datemax) : optionalDate({}));
    return m_connection.exec(q);
}

bool SalesDuplicates::merge(const QList<Line> &lines)
{
    if (lines.size() < 2)
        return false;
    double montant = 0;
    double original = 0;
    QList<int> all;
    for (const Line &line : lines) {
        // The digest is checked against the first line during the summing, before any statement
        // runs, so a refused merge leaves the table as it was.
        if (line.digest != lines.first().digest) {
            m_notifier.showWarning(DifferentGroups);
            return false;
        }
        montant += line.montant;
        original += line.originalamount;
        all.append(line.idvente);
    }
    // The first line in display order survives with its own quantity, which the others share by
    // their digest; montant and originalamount are the values that change.
    const int first = lines.first().idvente;
    try {
        db::Transaction tx(m_connection);
        m_connection.exec(db::Query("UPDATE ventes SET montant=:montant, "
                                    "originalAmount=:original WHERE idvente=:idvente")
                              .bind(QStringLiteral("montant"), montant)
                              .bind(QStringLiteral("original"), original)
                              .bind(QStringLiteral("idvente"), first));
        // The list holds the surviving line as well, so it has to be excluded by number or its new
        // sums would be deleted with the others.
        m_connection.exec(db::Query("DELETE FROM ventes WHERE idvente<>:first AND "
                                    "idvente=ANY(:all)")
                              .bind(QStringLiteral("first"), first)
                              .bind(QStringLiteral("all"), all));
        // The commit is reached when both statements have passed; an exception from either leaves
        // the block before it, so the sums are not committed without the deletions.
        tx.commit();
    } catch (const std::exception &e) {
        m_notifier.showError(QString(ErrorText).arg(QString::fromUtf8(e.what())));
        return false;
    }
    return true;
}
