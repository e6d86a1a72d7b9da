/*
 * Builds three catalogue reports: the account balances, the summary of a beneficiary and the
 * castings of a support. Each one queries the given connection, wraps the results in report
 * sources, attaches these by name to an engine made from an XML layout, and returns the document
 * the engine produces. The summary works in two stages, since the contracts found first supply the
 * ids for five further queries. Its campaigns and tiers are also reshaped into in-memory tables,
 * whose rows must follow the order of campaignColumns and tierColumns. The database is only read.
 */
#include "catalogue/cataloguereports.h"

#include "catalogue/reporttexts.h"

#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "platform/db/result.h"
#include "platform/report/reportengine.h"
#include "platform/report/reportlayout.h"
#include "platform/report/reportsource.h"

// The layouts are compiled into this library; outside any namespace, as Qt wants it.
static void initCatalogueReports()
{
    // When the library is linked statically, its resources are not registered by themselves;
    // without this call the ":/reports/" paths could not be opened. The argument is the base name
    // of the resource file.
    Q_INIT_RESOURCE(catalogue_reports);
}

namespace {

// A single section, so a zero rate still prints, unlike with the next format.
const QString Percent = QStringLiteral("##0.00 %");
// Blank when zero.
const QString PercentOrBlank = QStringLiteral("##0.00 %;-##0.00 %;''");
// The three sections serve positive, negative and zero values; the empty last one leaves the cell
// of an unused limit blank.
const QString Quantity = QStringLiteral("# ### ##0;-# ### ##0;''");
const QString Amount = QStringLiteral("# ### ##0.00;-# ### ##0.00;''");
// Has no section for zero, so an upper bound of 0 in a campaign range still shows as a number.
const QString CampaignAmount = QStringLiteral("# ### ##0.00");

// Loads a layout by its bare name, "soldecomptes" giving ":/reports/soldecomptes.xml", and returns
// it with its texts already translated.
report::Layout layout(const QString &name)
{
    // A static local is initialised once, on the first call, so the resources are registered
    // before the first layout is read and not again afterwards.
    static const bool loaded = [] {
        initCatalogueReports();
        return true;
    }();
    // The variable exists for its initialiser alone; its value is not needed.
    Q_UNUSED(loaded)
    report::Layout layout = report::Layout::fromFile(QStringLiteral(":/reports/%1.xml").arg(name));
    // Changes the layout in place, so it has to come before the engine receives it.
    ReportTexts::translate(layout);
    return layout;
}

// A given time replaces the engine's clock before the run, which makes the output repeatable;
// without one the engine keeps its own clock.
report::Document run(report::Engine &engine, const std::optional<DateTime> &now)
{
    if (now)
        engine.setClock(*now);
    return engine.run();
}

// Finds the column by name at each call, so callers do not depend on the order of the select list.
Variant cell(const db::Result &rows, int row, const QString &column)
{
    return rows.value(row, rows.column(column));
}

// Null and empty both read as 0, so a caller cannot tell a missing value from a real zero.
// campaignLines relies on this to treat a missing minimum as no campaign.
double number(const db::Result &rows, int row, const QString &column)
{
    const Variant value = cell(rows, row, column);
    return value.isNullOrEmpty() ? 0 : value.toDouble();
}

// Runs a query that has one named parameter; `name` is written without the colon that marks it in
// the SQL. The value may be a list as well as a single id, which the queries on ANY(:ids::int[])
// use.
db::Result rowsOf(db::Connection &connection, const QString &sql, const QString &name,
                  const db::Param &value)
{
    db::Query query(sql);
    query.bind(name, value);
    return connection.exec(query);
}

} // namespace

// The left joins keep a balance even when its contract, artist or beneficiary is not found; the
// names then come out null.
report::Document CatalogueReports::accountBalances(db::Connection &connection,
                                                   std::optional<DateTime> now)
{
    const db::Result rows = connection.exec(QStringLiteral(
        "SELECT a.nom as nomad, b.nom as nombenef,c.numero,bc.solde FROM BenefContrats bc "
        "left join contrats c on c.idcontrat=bc.idcontrat left join artists a on c.idad=a.idad "
        "left join beneficiaires b on b.idbeneficiaire=bc.idbeneficiaire "
        "order by nomad, nombenef"));
    // The engine is given the address of the source, so the source must stay in scope until the
    // run is over.
    report::ResultSource source(rows);
    report::Engine engine(layout(QStringLiteral("soldecomptes")));
    engine.setSource(QStringLiteral("q1"), &source);
    return run(engine, now);
}

// campaignLines adds its values by position, so a change of order here must be made there too.
QStringList CatalogueReports::campaignColumns()
{
    return {QStringLiteral("idcontrat"), QStringLiteral("level"), QStringLiteral("range"),
            QStringLiteral("abatement"), QStringLiteral("limit")};
}

// Gives 21 columns: the contract, the name, ten rates and nine limits. tierTables fills them by
// position, so both must keep the same order.
QStringList CatalogueReports::tierColumns()
{
    QStringList columns{QStringLiteral("idcontrat"), QStringLiteral("name")};
    for (int k = 1; k <= 10; ++k)
        columns.append(QStringLiteral("rate%1").arg(k));
    // There is one limit fewer than there are rates: the tenth rate has none of its own.
    for (int k = 1; k <= 9; ++k)
        columns.append(QStringLiteral("limit%1").arg(k));
    return columns;
}

// Turns the four sets of campaign columns that a contract row holds side by side into four lines,
// so three contracts give twelve. A level without a campaign keeps its line, with an empty range
// and limit.
void CatalogueReports::campaignLines(const db::Result &contracts, report::TableSource &lines)
{
    for (int row = 0; row < contracts.rowCount(); ++row) {
        const Variant idcontrat = cell(contracts, row, QStringLiteral("idcontrat"));
        for (int level = 1; level <= 4; ++level) {
            // Level 2 with the suffix "montantmin" gives the column "cp2montantmin".
            const auto column = [level](const char *suffix) {
                return QStringLiteral("cp%1%2").arg(level).arg(QLatin1String(suffix));
            };
            const double minimum = number(contracts, row, column("montantmin"));
            // Formatted outside the test on the minimum, so the abatement is passed on for a level
            // without a campaign as well.
            const QString abatement =
                report::formatValue(cell(contracts, row, column("abatpct")), Percent);
            QString range;
            QString limit;
            // A null, empty or zero minimum means the level is not used, and both texts stay
            // empty.
            if (minimum != 0) {
                // The spaces around "€ à" belong to the text looked up for translation, so they
                // must match the translated entry exactly.
                range = report::formatValue(Variant(minimum), CampaignAmount) +
                        ReportTexts::translate(QStringLiteral(" € à ")) +
                        report::formatValue(Variant(number(contracts, row, column("montantmax"))),
                                            CampaignAmount) +
                        QStringLiteral(" €");
                // A null or empty flag counts as false and selects the "Prix facturé" wording.
                const Variant listPrice = cell(contracts, row, column("maxabatpt"));
                // With a quantity of 500, a percentage of 50 and the flag set, the untranslated
                // text reads "Qté 500  ou  50%  Prix tarif".
                limit = ReportTexts::translate(QStringLiteral("Qté ")) +
                        report::formatValue(cell(contracts, row, column("maxqte")), QString()) +
                        ReportTexts::translate(QStringLiteral("  ou  ")) +
                        report::formatValue(cell(contracts, row, column("maxabatpct")),
                                            QStringLiteral("0.##")) +
                        QStringLiteral("%  ") +
                        (!listPrice.isNullOrEmpty() && listPrice.toBool()
                             ? ReportTexts::translate(QStringLiteral("Prix tarif"))
                             : ReportTexts::translate(QStringLiteral("Prix facturé")));
            }
            // Same order as campaignColumns.
            lines.addRow({idcontrat, Variant(level), Variant(range), Variant(abatement),
                          Variant(limit)});
        }
    }
}

// Gives one row per tier, with rates and limits already turned into text. Blank cells are
// therefore decided here by the formats, not by the layout.
void CatalogueReports::tierTables(const db::Result &tiers, report::TableSource &tables)
{
    for (int row = 0; row < tiers.rowCount(); ++row) {
        QList<Variant> values{cell(tiers, row, QStringLiteral("idcontrat")),
                              cell(tiers, row, QStringLiteral("name"))};
        // If qpp1 and qpp3 are both zero, the first prints as a zero percentage and the third is
        // left blank.
        for (int k = 1; k <= 10; ++k) {
            // The first rate prints even when zero.
            values.append(Variant(report::formatValue(
                cell(tiers, row, QStringLiteral("qpp%1").arg(k)), k == 1 ? Percent : PercentOrBlank)));
        }
        // A null or empty flag means the tier is measured in quantities.
        const Variant onAmounts = cell(tiers, row, QStringLiteral("assessonamounts"));
        const bool amounts = !onAmounts.isNullOrEmpty() && onAmounts.toBool();
        // The flag holds for the whole tier: its nine limits come either from amountp1 to
        // amountp9, with two decimals, or from qtep1 to qtep9, without decimals. The two kinds are
        // not mixed in a row.
        for (int k = 1; k <= 9; ++k) {
            values.append(Variant(
                amounts ? report::formatValue(cell(tiers, row, QStringLiteral("amountp%1").arg(k)),
                                              Amount)
                        : report::formatValue(cell(tiers, row, QStringLiteral("qtep%1").arg(k)),
                                              Quantity)));
        }
        // The list now holds 2 + 10 + 9 values, matching tierColumns.
        tables.addRow(values);
    }
}

// Gathers the beneficiary, its contracts and their details into one document. The directory
// address is one text: carriage returns are removed, then it is cut at line feeds. PostgreSQL
// arrays start at 1 and give null past their end, so a three-line address leaves adr4 and adr5
// null, and a sixth line is not read.
report::Document CatalogueReports::beneficiarySummary(db::Connection &connection,
                                                      int idbeneficiaire,
                                                      std::optional<DateTime> now)
{
    // Bound by the four queries that filter on the beneficiary; the later ones filter on contract
    // ids.
    const QString id = QStringLiteral("idbeneficiaire");
    // The particulars of the main directory entry when there is one, as the lists and the
    // statements show them.
    const db::Result benef = rowsOf(
        connection,
        QStringLiteral(
            "SELECT b.idbeneficiaire, "
            "CASE WHEN a.idannuaire IS NULL THEN b.nom ELSE a.fullname END AS nom, "
            "CASE WHEN a.idannuaire IS NULL THEN b.adr1 ELSE adr.lines[1] END AS adr1, "
            "CASE WHEN a.idannuaire IS NULL THEN b.adr2 ELSE adr.lines[2] END AS adr2, "
            "CASE WHEN a.idannuaire IS NULL THEN b.adr3 ELSE adr.lines[3] END AS adr3, "
            "CASE WHEN a.idannuaire IS NULL THEN b.adr4 ELSE adr.lines[4] END AS adr4, "
            "CASE WHEN a.idannuaire IS NULL THEN b.adr5 ELSE adr.lines[5] END AS adr5, "
            "CASE WHEN a.idannuaire IS NULL THEN b.email ELSE a.email END AS email, "
            "b.proratan, b.proratad, "
            "CASE WHEN a.idannuaire IS NULL THEN b.issociete ELSE a.iscompany END AS issociete, "
            "b.calcchargessociales, b.calctva, "
            "CASE WHEN a.idannuaire IS NULL THEN b.isetranger ELSE a.isforeign END AS isetranger, "
            "CASE WHEN a.idannuaire IS NULL THEN b.prelevementsource ELSE a.withholdingtax END "
            "AS prelevementsource, "
            "CASE WHEN a.idannuaire IS NULL THEN b.numsecu ELSE a.socialsecuritynumber END "
            "AS numsecu, b.numerocomptable "
            "FROM beneficiaires b "
            "LEFT JOIN public.annuaire a ON a.idannuaire=b.idannuaire_main "
            "LEFT JOIN LATERAL (SELECT string_to_array(replace(a.address, E'\\r', ''), E'\\n') "
            "AS lines) adr ON true "
            "WHERE b.idbeneficiaire=:idbeneficiaire"),
        id, idbeneficiaire);
    // All contract columns are selected because campaignLines reads the cp1 to cp4 columns from
    // this same result. The join on the link table limits the rows to this beneficiary's
    // contracts, and a contract without a nature is kept.
    const db::Result contracts = rowsOf(
        connection,
        QStringLiteral("SELECT c.*, nc.libelle AS naturecontrat, lcb.idbeneficiaire FROM contrats c "
                       "JOIN liencontratbenef lcb USING(idcontrat) LEFT JOIN naturescontrats nc "
                       "ON c.idnaturecontrat=nc.idnaturecontrat "
                       "WHERE lcb.idbeneficiaire=:idbeneficiaire ORDER BY datedebut"),
        id, idbeneficiaire);
    // The inner join leaves out a balance without a contract, whereas the movements below use a
    // left join and keep those tied to none.
    const db::Result balances = rowsOf(
        connection,
        QStringLiteral("SELECT bc.idbeneficiaire, c.numero, bc.solde FROM benefcontrats bc "
                       "JOIN contrats c ON c.idcontrat=bc.idcontrat "
                       "WHERE bc.idbeneficiaire=:idbeneficiaire"),
        id, idbeneficiaire);
    const db::Result movements = rowsOf(
        connection,
        QStringLiteral("SELECT mf.idbeneficiaire, dateope, dateetat, libelle, montant, tva, "
                       "isnet, c.numero FROM mvtsfin mf LEFT JOIN contrats c ON "
                       "c.idcontrat=mf.idcontrat WHERE idbeneficiaire=:idbeneficiaire "
                       "ORDER BY dateope"),
        id, idbeneficiaire);

    // One list of ids lets each detail query cover all the contracts at once. Without any contract
    // it stays empty, and ANY over an empty array matches no row.
    QList<int> ids;
    for (int row = 0; row < contracts.rowCount(); ++row)
        ids.append(contracts.toInt(row, contracts.column(u"idcontrat")));
    const QString contractIds = QStringLiteral("ids");
    // Like the four results after it, this one carries idcontrat, which ties a row back to its
    // contract.
    const db::Result abatements = rowsOf(
        connection,
        QStringLiteral("SELECT lcc.idcontrat, cs.libelle, lcc.abattement FROM "
                       "lienscontratscategories lcc JOIN categoriessupports cs ON "
                       "cs.id_categoriesupport=lcc.idcategoriesupport "
                       "WHERE lcc.idcontrat = ANY(:ids::int[]) ORDER BY lcc.id"),
        contractIds, ids);
    // Countries and country groups share the idpays column of a sales channel, so touspays puts
    // both in one list and marks groups with " (Groupe)". A channel without its own tier shows the
    // contract's default one; that sub-select may return one row at most, so a contract needs a
    // single default tier. The backslashes in '?\?\?' keep the compiler from reading a trigraph;
    // the SQL receives three plain question marks.
    const db::Result channels = rowsOf(
        connection,
        QStringLiteral(
            "WITH touspays AS ( SELECT idpays, pays::VARCHAR(60) FROM pays UNION SELECT "
            "idgroupedepays as idpays, CAST(nom||' (Groupe)' AS VARCHAR(60)) as pays FROM "
            "groupesdepays ) SELECT cv.idcontrat, pays AS nompays, td.libelle AS typedistrib, "
            "COALESCE(bp.libelle,'?\?\?') AS nombaseprix, cv.coeff, franchirpaliers, "
            "beneficierpaliers, gererreserves, gerercpubs, gerersupports, gerertitres, "
            "COALESCE(p.name, (SELECT name from paliers p where cv.idcontrat=p.idcontrat AND "
            "p.isdefault)) AS nompalier, d.nom AS nomdistrib, cv.libelle, cv.gererstream, "
            "COALESCE(cv.tauxppdmini,0) AS tauxppdmini, cv.tauxppdmaxi FROM canauxvente cv "
            "LEFT JOIN baseprix bp ON bp.idbaseprix=cv.idbaseprix LEFT JOIN touspays USING "
            "(idpays) LEFT JOIN typesdistributeurs td USING(idtypedistributeur) LEFT JOIN "
            "paliers p USING(idpalier) LEFT JOIN distributeurs d ON "
            "d.iddistributeur=cv.iddistributeur WHERE cv.idcontrat = ANY(:ids::int[]) "
            "order by cv.iddistributeur,pays,typedistrib,COALESCE(tauxppdmini,0)"),
        contractIds, ids);
    const db::Result titles = rowsOf(
        connection,
        QStringLiteral("SELECT tc.idcontrat, t.nom, tc.ratio FROM titrecontrat tc LEFT JOIN "
                       "titres t USING(idtitre) WHERE tc.idcontrat = ANY(:ids::int[]) "
                       "ORDER BY nom"),
        contractIds, ids);
    // Goes through the castings, so a support appears once for each casting it has on a contract.
    const db::Result supports = rowsOf(
        connection,
        QStringLiteral("SELECT c.idcontrat, s.ref, s.nom, c.proratan, c.proratad, c.nbtitres "
                       "FROM castings c LEFT JOIN supports s ON s.idsupport=c.idsupport "
                       "WHERE c.idcontrat = ANY(:ids::int[]) ORDER BY nom"),
        contractIds, ids);
    // Descending order puts true before false, so a contract's default tier comes ahead of its
    // ordinary ones; tierTables keeps this order.
    const db::Result tiers = rowsOf(
        connection,
        QStringLiteral("SELECT * FROM paliers WHERE idcontrat = ANY(:ids::int[]) "
                       "ORDER BY isdefault DESC,idpalier"),
        contractIds, ids);

    // Both tables are created with their column names and filled before the engine runs.
    report::TableSource campaigns(campaignColumns());
    campaignLines(contracts, campaigns);
    report::TableSource tierSource(tierColumns());
    tierTables(tiers, tierSource);

    // These sources are locals whose addresses go to the engine, so they must outlive the run at
    // the end of the method.
    report::ResultSource benefSource(benef);
    report::ResultSource contractSource(contracts);
    report::ResultSource balanceSource(balances);
    report::ResultSource movementSource(movements);
    report::ResultSource abatementSource(abatements);
    report::ResultSource channelSource(channels);
    report::ResultSource titleSource(titles);
    report::ResultSource supportSource(supports);
    report::Engine engine(layout(QStringLiteral("fichebenef")));
    // The names given to setSource are those the layout uses to find its data; renaming one here
    // means changing the layout too.
    engine.setSource(QStringLiteral("benef"), &benefSource);
    engine.setSource(QStringLiteral("contrats"), &contractSource);
    engine.setSource(QStringLiteral("soldes"), &balanceSource);
    engine.setSource(QStringLiteral("mouvements"), &movementSource);
    engine.setSource(QStringLiteral("abattements"), &abatementSource);
    engine.setSource(QStringLiteral("canaux"), &channelSource);
    engine.setSource(QStringLiteral("titres"), &titleSource);
    engine.setSource(QStringLiteral("supports"), &supportSource);
    engine.setSource(QStringLiteral("campagnes"), &campaigns);
    engine.setSource(QStringLiteral("paliers"), &tierSource);
    // An unknown beneficiary gives an empty name here instead of a read from a missing row.
    engine.setVariable(QStringLiteral("nom"),
                       benef.rowCount() > 0 ? benef.text(0, benef.column(u"nom")) : QString());
    return run(engine, now);
}

// Lists the titles of a support with their contracts and passes along the title count stored on
// the support, which is read by a separate query so that it is available even when no title has a
// contract.
report::Document CatalogueReports::infoCastings(db::Connection &connection, int idsupport,
                                                std::optional<DateTime> now)
{
    const QString id = QStringLiteral("idsup");
    // A null count is turned into 0 by the query; a support that does not exist gives no row and
    // is handled further down.
    const db::Result forced = rowsOf(
        connection,
        QStringLiteral("SELECT coalesce(nbtitres,0) as nbtitres FROM supports WHERE "
                       "idsupport=:idsup"),
        id, idsupport);
    // A missing or zero ratio reads as 100, while 50 stays 50. A title under two contracts gives
    // two rows, and one without a contract gives none because the joins are inner.
    const db::Result rows = rowsOf(
        connection,
        QStringLiteral("SELECT t.nom, c.numero, case when coalesce(tc.ratio,100)=0 then 100 "
                       "else coalesce(tc.ratio,100) end as ratio FROM titres t JOIN TitreContrat "
                       "tc ON tc.idtitre=t.idtitre JOIN titresupport ts ON ts.idtitre=tc.idtitre "
                       "JOIN contrats c ON tc.idcontrat=c.idcontrat where ts.idtitre=tc.idtitre "
                       "and ts.idsupport=:idsup ORDER BY t.nom, c.numero"),
        id, idsupport);
    report::ResultSource source(rows);
    report::Engine engine(layout(QStringLiteral("infocastings")));
    engine.setSource(QStringLiteral("castings"), &source);
    // Falls back to "0" when the support was not found, the same text a null count gives.
    engine.setVariable(QStringLiteral("nbtitres"),
                       forced.rowCount() > 0 ? forced.text(0, 0) : QStringLiteral("0"));
    return run(engine, now);
}
