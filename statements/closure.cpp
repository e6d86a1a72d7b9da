/*
 * Turns the work tables of one calculation into permanent closure rows for a beneficiary and a
 * company. CloturerBeneficiaire opens the transaction and close() does the work inside it, from
 * the checks of run and period to the statements that write balances, provisions, project totals
 * and paid sales. A failure leaves close() as an exception, so the commit is skipped and the
 * caller gets false, with the reason kept in m_lastError and logged. setCalculation must have
 * named the run first, because the checks compare the work tables with m_idcalculation.
 */
#include "statements/closure.h"

#include "platform/db/connection.h"
#include "platform/db/dberror.h"
#include "platform/db/transaction.h"
#include "platform/ui/languagemanager.h"
#include "platform/value/datetime.h"

#include <stdexcept>

namespace {

using ui::ResourceString;

// arg() fills the lowest-numbered place left at each call, so a reworded or translated text must
// keep the same %n numbers with the same meaning.
const ResourceString LogBenefSoc("@Decomptes.ClotureBenefSoc",
                                 "Clôture du bénéficiaire %1 (%2) pour la société %3 (%4)");
const ResourceString LogBenef("@Decomptes.ClotureBenef", "  Bénef %1 (%2)");
// %1 is filled by a first arg() call and %2 to %5 together by one four-argument call, in the order
// total, balance, threshold, new balance.
const ResourceString LogContrat(
    "@Decomptes.ClotureContrat",
    "    contrat: %1, TotAPayer=%2, Solde=%3, Seuil=%4, NSolde=%5");
const ResourceString LogNegatif("@Decomptes.SoldeNegatif", "      Solde négatif");
const ResourceString LogNePasPayer("@Decomptes.OnNePayePas", "      On ne paye pas");
const ResourceString LogPayer("@Decomptes.OnPaye", "      On paye");
const ResourceString LogSoldeNul("@Decomptes.SoldeNul", "      Solde nul");
const ResourceString LogSousSeuil("@Decomptes.SoldeSousSeuil", "      Solde positif < Seuil");
const ResourceString LogProvision("@Decomptes.NouvelleProvision",
                                  "  Nouvelle provision pour \"%1\" (%2) : %3");
const ResourceString LogVentesProjets("@Decomptes.VentesProjets",
                                      "  VentesProjets pour bénef %1, soc %2");
const ResourceString LogAvortee("@Decomptes.ClotureAvortee", "Clôture avortée : ");
const ResourceString NoResults("@Decomptes.ClotureSansResultat",
                               "aucun résultat de calcul pour ce bénéficiaire et cette société");
const ResourceString OtherRun(
    "@Decomptes.ClotureAutreCalcul",
    "les tables de travail tiennent les résultats d'un autre calcul (n° %1) que celui de cette "
    "fenêtre (n° %2) : calculez à nouveau avant de clôturer");
const ResourceString OtherEnd(
    "@Decomptes.ClotureAutreFin",
    "la fin de période (%1) n'est plus celle du calcul (%2) : calculez à nouveau avant de "
    "clôturer");

// The beneficiary's contracts of the company, as a sub-query on :idbenef and :idsoc. Rows
// of a closing date are replaced only for the contracts the run holds: a contract the run left
// out (inactive, say) keeps what an earlier closure wrote at that date.
const char *const CompanyContracts =
    "(SELECT idcontrat FROM liencontratbenef lcb JOIN contrats c USING(idcontrat) "
    "WHERE lcb.idbeneficiaire=:idbenef AND c.idsociete=:idsoc)";

// Expands &contracts by plain text replacement. It has to run before query(), because the inserted
// sub-query brings :idbenef and :idsoc with it and query() looks for these names in the final
// text.
QString withContracts(const char *sql)
{
    return QString::fromUtf8(sql).replace(QLatin1String("&contracts"),
                                          QLatin1String(CompanyContracts));
}

// Thrown by close() only before its first write. It keeps the QString beside the base class's
// what(), so the handler can show the text without converting it back.
class Refusal : public std::runtime_error
{
public:
    explicit Refusal(const QString &text)
        : std::runtime_error(text.toStdString())
        , m_text(text)
    {
    }
    QString text() const { return m_text; }

private:
    QString m_text;
};

// Two fixed decimals for the log, so 1234.5 reads "1234.50". Amounts written to the database don't
// pass through here.
QString money(double value)
{
    return QString::number(value, 'f', 2);
}

// Binds each of the two keys only when the text names it, so one helper serves statements that use
// both and those that use one, such as the beneficiary query without :idsoc. Other parameters are
// left for the caller to bind.
db::Query query(const QString &sql, int idbenef, int idsoc)
{
    db::Query q(sql);
    if (sql.contains(QLatin1String(":idbenef"), Qt::CaseInsensitive))
        q.bind(QStringLiteral("idbenef"), idbenef);
    if (sql.contains(QLatin1String(":idsoc"), Qt::CaseInsensitive))
        q.bind(QStringLiteral("idsoc"), idsoc);
    return q;
}

} // namespace

Closure::Closure(db::Connection &shared, Log log)
    : m_connection(shared)
    , m_log(std::move(log))
{
}

// An empty callback is allowed and drops the line. Lines go out while the transaction is still
// open, so those of a closure that fails later describe work that was not kept; the final aborted
// line tells the reader so.
void Closure::log(const QString &line) const
{
    if (m_log)
        m_log(line);
}

bool Closure::CloturerBeneficiaire(int idbenef, int idsoc, int DoWePay, const QDate &datemax)
{
    // Cleared first, so that lastError() is empty after a success and never shows the reason of an
    // earlier call.
    m_lastError.clear();
    try {
        // Declared inside the try block, so it is already destroyed, uncommitted, when a handler
        // runs after an exception.
        db::Transaction transaction(m_connection);
        close(idbenef, idsoc, DoWePay, datemax);
        transaction.commit();
        return true;
    } catch (const Refusal &refusal) {
        m_lastError = refusal.text();
    } catch (const db::DbError &error) {
        m_lastError = error.message();
    } catch (const std::exception &error) {
        m_lastError = QString::fromUtf8(error.what());
    }
    log(LogAvortee + m_lastError);
    return false;
}

// The checks come before any write. The later steps delete what the same closing date already
// holds for the run's contracts and then insert, so closing again at that date replaces rows
// instead of doubling them.
void Closure::close(int idbenef, int idsoc, int DoWePay, const QDate &datemax)
{
    // Whose results the work tables hold, and the period they close.
    const db::Result run = m_connection.exec(query(
        QStringLiteral("SELECT DISTINCT t.idcalculation, t.datefindecompte FROM tmpctr t "
                       "WHERE t.idcontrat IN (SELECT idcontrat FROM tmpbenef "
                       "WHERE idbeneficiaire=:idbenef AND idsoc=:idsoc) ORDER BY 1, 2"),
        idbenef, idsoc));
    // No row means the run holds no contract for this pair, which is refused rather than closed as
    // an empty statement.
    if (run.rowCount() == 0)
        throw Refusal(NoResults);
    QDate datecloture;
    for (int r = 0; r < run.rowCount(); ++r) {
        // A null run number is refused like a foreign one and shown as "?". While setCalculation
        // has not been called the expected number is 0.
        if (run.isNull(r, 0) || run.toInt(r, 0) != m_idcalculation)
            throw Refusal(QString(OtherRun)
                              .arg(run.isNull(r, 0) ? QStringLiteral("?") : run.text(r, 0))
                              .arg(m_idcalculation));
        const QDate end = run.toDateTime(r, 1).date();
        // DISTINCT gives one row per pair of run and end, so contracts with different ends give
        // several rows. With ends 30/06 and 31/12 the second row is refused; two times on the same
        // day pass, since only the date is compared.
        if (datecloture.isValid() && end != datecloture)
            throw Refusal(QString(OtherEnd).arg(end.toString(QStringLiteral("dd/MM/yyyy")),
                                                datecloture.toString(QStringLiteral("dd/MM/yyyy"))));
        datecloture = end;
    }
    // An invalid date is tested on its own: without that, a run with no end and a window with no
    // date would compare equal and pass.
    if (!datecloture.isValid() || datecloture != datemax)
        throw Refusal(QString(OtherEnd).arg(datemax.toString(QStringLiteral("dd/MM/yyyy")),
                                            datecloture.toString(QStringLiteral("dd/MM/yyyy"))));
    const db::Param closing = db::Param::date(DateTime::fromDate(datecloture));
    // Adds the closing date to the two keys. It binds the date unconditionally, so it is meant for
    // texts that contain :datecloture; the others call query() directly.
    auto dated = [&](const QString &sql) {
        db::Query q = query(sql, idbenef, idsoc);
        q.bind(QStringLiteral("datecloture"), closing);
        return q;
    };

    // 1. Names.
    const db::Result names = m_connection.exec(query(
        QStringLiteral("SELECT b.nom AS nombenef, s.nom AS nomsoc FROM beneficiaires b JOIN "
                       "societes s ON TRUE WHERE b.idbeneficiaire=:idbenef AND s.idsociete=:idsoc"),
        idbenef, idsoc));
    // A missing name only costs this log line; the closure goes on.
    if (names.rowCount() > 0)
        log(QString(LogBenefSoc)
                .arg(names.text(0, 0))
                .arg(idbenef)
                .arg(names.text(0, 1))
                .arg(idsoc));

    // 2. Balances.
    const db::Result benef = m_connection.exec(query(
        QStringLiteral("SELECT b.idbeneficiaire AS idbenef, COALESCE(ann.isforeign,FALSE) AS "
                       "isetranger, coalesce(b.nom,'<null-'||cast(b.idbeneficiaire as "
                       "VARCHAR(10))||'>') as nom FROM beneficiaires b LEFT JOIN public.annuaire "
                       "ann ON ann.idannuaire=b.idannuaire_main WHERE b.idbeneficiaire=:idbenef"),
        idbenef, idsoc));
    for (int b = 0; b < benef.rowCount(); ++b) {
        log(QString(LogBenef).arg(benef.text(b, u"nom")).arg(idbenef));
        // The LEFT JOIN and COALESCE make a beneficiary without a directory entry count as local,
        // which selects the local threshold below.
        const bool foreign = benef.toBool(b, u"isetranger");
        m_connection.exec(dated(withContracts(
            "DELETE FROM benefcontrats WHERE idbeneficiaire=:idbenef AND "
            "datecloture=:datecloture::DATE AND idcontrat IN &contracts AND idcontrat IN "
            "(SELECT idcontrat FROM tmpbenef WHERE idbeneficiaire=:idbenef AND idsoc=:idsoc)")));
        // The total to pay adds up the lettrage groups whose summed solde is positive; negative
        // groups do not reduce it. With group A holding 100 and -30 and group B holding -20, the
        // total is 70: a threshold of 50 is reached, one of 80 is not. Every line carries this
        // same total, and the server compares it as numeric, away from floating-point rounding.
        db::Query rows = query(
            QStringLiteral(
                "WITH tot AS (SELECT COALESCE(SUM(sld),0) totapayer FROM (   SELECT "
                "lettrage,COALESCE(SUM(COALESCE(solde,0)),0) sld   FROM tmpbenef   WHERE "
                "idbeneficiaire=:idbenef   AND idsoc=:idsoc   GROUP BY lettrage ) cc WHERE sld>0) "
                "SELECT t.idtmpbenef, t.idcontrat, t.solde, t.nsolde, tot.totapayer, x.seuil, "
                "x.seuil::numeric <= tot.totapayer AS paidbythreshold "
                "FROM tmpbenef t JOIN societes s ON s.idsociete=t.idsoc CROSS JOIN tot "
                "CROSS JOIN LATERAL (SELECT CASE WHEN :isetranger "
                "THEN COALESCE(s.seuildereglementetranger,0) "
                "ELSE COALESCE(s.seuildereglementlocal,0) END AS seuil) x "
                "WHERE t.idsoc=:idsoc AND t.idbeneficiaire=:idbenef ORDER BY t.lettrage, "
                "t.numctr"),
            idbenef, idsoc);
        rows.bind(QStringLiteral("isetranger"), foreign);
        const db::Result lines = m_connection.exec(rows);
        for (int r = 0; r < lines.rowCount(); ++r) {
            const int idcontrat = lines.toInt(r, u"idcontrat");
            // As a double this value serves only the log and the sign test below.
            const double nsolde = lines.toDouble(r, u"nsolde");
            log(QString(LogContrat)
                    .arg(idcontrat)
                    .arg(money(lines.toDouble(r, u"totapayer")),
                         money(lines.toDouble(r, u"solde")), money(lines.toDouble(r, u"seuil")),
                         money(nsolde)));
            bool paid = false;
            // The sign is tested before the decision, so even Pay leaves a negative balance
            // unpaid: -12.50 is carried forward as -12.50. Values of DoWePay other than DoNotPay
            // and Pay fall through to the threshold.
            if (nsolde < 0) {
                log(LogNegatif);
            } else if (DoWePay == DoNotPay) {
                log(LogNePasPayer);
            } else if (DoWePay == Pay) {
                paid = true;
                log(LogPayer);
            } else if (lines.toBool(r, u"paidbythreshold")) {
                paid = true;
                log(LogSoldeNul);
            } else {
                log(LogSousSeuil);
            }
            // The balance goes from the work table to the closure as the server holds it.
            db::Query insert = dated(QStringLiteral(
                "INSERT INTO benefcontrats (idbeneficiaire, idcontrat, solde, datecloture) "
                "SELECT :idbenef, idcontrat, CASE WHEN :paid THEN 0 ELSE nsolde END, "
                ":datecloture FROM tmpbenef WHERE idtmpbenef=:idtmpbenef"));
            // A paid line is stored as 0, while an unpaid one keeps its nsolde, for example 70
            // under a threshold of 80.
            insert.bind(QStringLiteral("paid"), paid);
            // Selecting by the line's own key copies exactly that work line, even if the contract
            // has several.
            insert.bind(QStringLiteral("idtmpbenef"), lines.toInt64(r, u"idtmpbenef"));
            m_connection.exec(insert);
            // The last-closure date moves whatever the payment decision was, since an unpaid
            // contract is closed too.
            db::Query moved("UPDATE contrats SET datedernierecloture=:ddc WHERE idcontrat=:idcontrat");
            moved.bind(QStringLiteral("ddc"), closing);
            moved.bind(QStringLiteral("idcontrat"), idcontrat);
            m_connection.exec(moved);
        }
    }

    // 3. Provisions: the new reserve of each contract, and every provision the run released.
    m_connection.exec(dated(withContracts(
        "DELETE FROM Provisions WHERE datecloture=:datecloture AND idcontrat IN (SELECT "
        "idcontrat FROM tmpctr WHERE idcontrat IN &contracts)")));
    // Read for the log alone; the insert below takes retours straight from tmpctr, unrounded.
    const db::Result provisions = m_connection.exec(query(
        withContracts("SELECT nom, idcontrat, retours FROM tmpctr WHERE idcontrat IN &contracts "
                      "ORDER BY idcontrat"),
        idbenef, idsoc));
    for (int r = 0; r < provisions.rowCount(); ++r)
        log(QString(LogProvision)
                .arg(provisions.text(r, 0))
                .arg(provisions.toInt(r, 1))
                .arg(money(provisions.toDouble(r, 2))));
    m_connection.exec(dated(withContracts(
        "INSERT INTO Provisions (idcontrat, datecloture, montant) SELECT idcontrat, "
        ":datecloture, retours FROM tmpctr WHERE idcontrat IN &contracts")));
    // unnest turns each contract's array into keys, so {12,15} releases provisions 12 and 15, and
    // an empty or null array releases none.
    m_connection.exec(dated(withContracts(
        "UPDATE Provisions SET dateliberation=:datecloture WHERE idprov IN (SELECT "
        "unnest(idprovisions) FROM tmpctr WHERE idcontrat IN &contracts)")));

    // 4. Running totals of the projects: the total before the contract's statement plus the
    // run's units and turnover, exact; a project without pieces is carried forward.
    m_connection.exec(dated(withContracts(
        "DELETE FROM VentesProjets WHERE datecloture=:datecloture AND idcontrat IN (SELECT "
        "idcontrat FROM tmpctr WHERE idcontrat IN &contracts)")));
    log(QString(LogVentesProjets).arg(idbenef).arg(idsoc));
    // prev takes each project's latest total strictly before the statement's start, with the
    // highest idvp deciding between equal dates. The FULL JOIN keeps projects found on one side
    // only: 100 before and 20 in the run give 120, 100 alone stays 100, and 20 alone gives 20.
    m_connection.exec(dated(withContracts(
        "WITH ctr AS (SELECT idcontrat, datedebutdecompte FROM tmpctr WHERE idcontrat IN "
        "&contracts), "
        "run AS (SELECT v.idcontrat, v.idprojet, SUM(v.qteeqtoadd) AS qte, "
        "SUM(v.capourventesanterieures) AS ca FROM tmpven v JOIN ctr USING (idcontrat) "
        "WHERE v.idprojet IS NOT NULL GROUP BY v.idcontrat, v.idprojet), "
        "prev AS (SELECT DISTINCT ON (vp.idcontrat, vp.idprojet) vp.idcontrat, vp.idprojet, "
        "vp.qte, vp.ca FROM ventesprojets vp JOIN ctr ON ctr.idcontrat = vp.idcontrat "
        "AND vp.datecloture < ctr.datedebutdecompte WHERE vp.idprojet IS NOT NULL "
        "ORDER BY vp.idcontrat, vp.idprojet, vp.datecloture DESC, vp.idvp DESC) "
        "INSERT INTO ventesprojets (idprojet, idcontrat, datecloture, qte, ca) "
        "SELECT idprojet, idcontrat, :datecloture, COALESCE(p.qte, 0) + COALESCE(r.qte, 0), "
        "COALESCE(p.ca, 0) + COALESCE(r.ca, 0) "
        "FROM run r FULL JOIN prev p USING (idcontrat, idprojet)")));

    // 5. The sales this statement paid, late or not.
    m_connection.exec(dated(withContracts(
        "DELETE FROM ventespayees WHERE datecloture=:datecloture AND idcontrat IN (SELECT "
        "idcontrat FROM tmpctr WHERE idcontrat IN &contracts)")));
    // Grouping gives one row per sale and contract even when tmpven holds the sale several times.
    // bool_or marks it late as soon as one of those rows predates the period: with a start of
    // 01/07, a sale of 15/06 is late.
    m_connection.exec(dated(withContracts(
        "INSERT INTO ventespayees (idvente, idcontrat, datecloture, tardive, idcalculation) "
        "SELECT v.id, v.idcontrat, :datecloture, bool_or(v.datevente < c.datedebutdecompte), "
        "c.idcalculation FROM tmpven v JOIN tmpctr c USING (idcontrat) "
        "WHERE c.idcontrat IN &contracts GROUP BY v.id, v.idcontrat, c.idcalculation")));
}
