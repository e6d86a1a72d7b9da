/*
 * Gives C++ code one compile-time spelling for the name of each statement work table and column,
 * so that a misspelt constant stops the build instead of failing later in a query. The inner
 * namespaces share one shape: `table`, a constant per column, and `columns`, whose entries point
 * at those same constants. Short names such as `table`, `idcontrat` and `brut` recur from one
 * namespace to the next, so callers have to qualify them. Nothing here creates or checks the
 * views: a column renamed, added or moved in the SQL has to be followed here by hand.
 */
#pragma once

// Names of the statement work tables and their columns, as the statement windows, the closure,
// the printed statement and the exports read them. Each is a view over the login role's own
// rows (tmpw_* base tables); the server functions of sql/decomptes-*.sql fill them. Amounts,
// units and bases are numerics with fractions (read them as numbers, never as integers);
// beneficiary amounts are in cents.
namespace worktables {

// Per listed beneficiary: summary figures over all companies.
namespace listebenefs {
// The view's name is kept out of `columns`, which holds column names only. These constants are
// character arrays, so `==` between two of them, or with a `const char *`, compares addresses and
// not text; compare them through a string type.
inline constexpr const char table[] = "tmplistebenefs";
// With one row per beneficiary here and one per beneficiary and contract in benef, a join on this
// column repeats the row. A beneficiary with 3 contracts and a brutp of 100 would sum to 300 after
// such a join, so total this table before joining.
inline constexpr const char idbeneficiaire[] = "idbeneficiaire";
// Beneficiary amounts are in cents and may carry a fraction: 1234.5 stands for 12.345 in the
// currency's main unit. Divide by 100 only for display, and round after summing rather than row by
// row.
inline constexpr const char brutp[] = "brutp";
inline constexpr const char brutn[] = "brutn";
inline constexpr const char reserves[] = "reserves";
inline constexpr const char isdone[] = "isdone";
// A new column needs both a constant and an entry in `columns`, at the place it has in the view;
// the compiler does not notice when the second is forgotten. The array's length follows its
// initializer, so a range-based loop picks up the added entry by itself.
inline constexpr const char soldectr[] = "soldectr";
// Every column, in the view's order.
inline constexpr const char *const columns[] = {idbeneficiaire, brutp,  brutn,
                                                reserves,       isdone, soldectr};
} // namespace listebenefs

// Per listed beneficiary x contract: shares, balances and what the closure pays.
namespace benef {
// A row is identified by beneficiary and contract together. Filtering on idcontrat alone can
// return several beneficiaries, and filtering on idbeneficiaire alone can return several
// contracts.
inline constexpr const char table[] = "tmpbenef";
// This column comes first, so idbeneficiaire is at index 1 of `columns` here but at index 0 in
// listebenefs. An index worked out for one table must not be reused for another; look columns up
// by name.
inline constexpr const char idtmpbenef[] = "idtmpbenef";
inline constexpr const char idbeneficiaire[] = "idbeneficiaire";
inline constexpr const char idcontrat[] = "idcontrat";
// The spelling differs from ctr::idsociete, so neither constant can stand in for the other in a
// query on the wrong view.
inline constexpr const char idsoc[] = "idsoc";
inline constexpr const char idartist[] = "idartist";
inline constexpr const char numctr[] = "numctr";
inline constexpr const char nombenef[] = "nombenef";
inline constexpr const char lettrage[] = "lettrage";
inline constexpr const char partn[] = "partn";
inline constexpr const char partd[] = "partd";
// benef, ctr and ven each have a column with this very text. A query that joins two of them must
// prefix it with the table or its alias, or the server rejects the name as ambiguous; the C++
// namespace does not appear in the SQL.
inline constexpr const char brut[] = "brut";
inline constexpr const char droits[] = "droits";
inline constexpr const char benefshare[] = "benefshare";
inline constexpr const char soldepre[] = "soldepre";
inline constexpr const char mvts[] = "mvts";
inline constexpr const char solde[] = "solde";
// soldepre, solde and nsolde are separate columns, as are res and ret below. All these constants
// are plain text to the compiler, so taking one for its neighbour builds and runs, and simply
// reads another figure.
inline constexpr const char nsolde[] = "nsolde";
inline constexpr const char retenuesource[] = "retenuesource";
inline constexpr const char res[] = "res";
inline constexpr const char ret[] = "ret";
inline constexpr const char sdrm[] = "sdrm";
// Every column, in the view's order.
inline constexpr const char *const columns[] = {
    idtmpbenef, idbeneficiaire, idcontrat, idsoc,         idartist, numctr,     nombenef,
    lettrage,   partn,          partd,     brut,          droits,   benefshare, soldepre,
    mvts,       solde,          nsolde,    retenuesource, res,      ret,        sdrm};
} // namespace benef

// Per contract of the run, with or without sales: totals, reserves, mechanical rights.
namespace ctr {
// Contracts without sales have a row here but no piece in ven. An inner join between the two drops
// them, so a list of all the run's contracts must start from this table and use an outer join.
inline constexpr const char table[] = "tmpctr";
inline constexpr const char idtmpctr[] = "idtmpctr";
inline constexpr const char idcontrat[] = "idcontrat";
inline constexpr const char idsociete[] = "idsociete";
inline constexpr const char lettrage[] = "lettrage";
inline constexpr const char nom[] = "nom";
inline constexpr const char memocontrat[] = "memocontrat";
inline constexpr const char baseredevance[] = "baseredevance";
// This name is also the beginning of the next one, pctretourssupcourts. Code that looks a column
// up by text must compare whole names, since a prefix match would accept both.
inline constexpr const char pctretours[] = "pctretours";
inline constexpr const char pctretourssupcourts[] = "pctretourssupcourts";
inline constexpr const char datedernierecloture[] = "datedernierecloture";
inline constexpr const char datedebutdecompte[] = "datedebutdecompte";
inline constexpr const char datefindecompte[] = "datefindecompte";
inline constexpr const char idcalculation[] = "idcalculation";
// This is a figure per contract, while ven::brut is per piece. Joined to ven, it is repeated for
// each piece: a contract with 4 pieces and a value of 50 would sum to 200.
inline constexpr const char brut[] = "brut";
inline constexpr const char retours[] = "retours";
inline constexpr const char ppr[] = "ppr";
// idprovision and idprovisions are two distinct columns that differ only by the final letter; both
// are in `columns`, at indexes 16 and 17.
inline constexpr const char idprovision[] = "idprovision";
inline constexpr const char idprovisions[] = "idprovisions";
// The four tauxsdrm names join fr or etr directly to the stem, whereas the assiettesdrm names in
// ven put an underscore before it. One set therefore cannot be built from the other by swapping
// the stem; use the constants.
inline constexpr const char tauxsdrmfr[] = "tauxsdrmfr";
inline constexpr const char tauxsdrmetr[] = "tauxsdrmetr";
inline constexpr const char tauxsdrmfr_special[] = "tauxsdrmfr_special";
inline constexpr const char tauxsdrmetr_special[] = "tauxsdrmetr_special";
inline constexpr const char totalsdrm[] = "totalsdrm";
inline constexpr const char soldeanterieur[] = "soldeanterieur";
inline constexpr const char nouveausolde[] = "nouveausolde";
// Every column, in the view's order.
inline constexpr const char *const columns[] = {idtmpctr,
                                                idcontrat,
                                                idsociete,
                                                lettrage,
                                                nom,
                                                memocontrat,
                                                baseredevance,
                                                pctretours,
                                                pctretourssupcourts,
                                                datedernierecloture,
                                                datedebutdecompte,
                                                datefindecompte,
                                                idcalculation,
                                                brut,
                                                retours,
                                                ppr,
                                                idprovision,
                                                idprovisions,
                                                tauxsdrmfr,
                                                tauxsdrmetr,
                                                tauxsdrmfr_special,
                                                tauxsdrmetr_special,
                                                totalsdrm,
                                                soldeanterieur,
                                                nouveausolde};
} // namespace ctr

// Per piece of a sale taken into a contract (sale x contract x object x tier).
namespace ven {
// One sale can give many rows, since it is split by contract, object and tier. A sale of one
// object taken into 2 contracts, over 3 tiers in each, gives 2 x 3 = 6 pieces, so counting rows
// does not count sales.
inline constexpr const char table[] = "tmpven";
inline constexpr const char idtmpven[] = "idtmpven";
inline constexpr const char id[] = "id";
inline constexpr const char idcontrat[] = "idcontrat";
inline constexpr const char idprojet[] = "idprojet";
inline constexpr const char iddistributeur[] = "iddistributeur";
inline constexpr const char idtypedistributeur[] = "idtypedistributeur";
inline constexpr const char uniqueobjectid[] = "uniqueobjectid";
inline constexpr const char provenance[] = "provenance";
inline constexpr const char typedistrib[] = "typedistrib";
inline constexpr const char pays[] = "pays";
inline constexpr const char poidspays[] = "poidspays";
inline constexpr const char datevente[] = "datevente";
inline constexpr const char dateorigin[] = "dateorigin";
inline constexpr const char isstream[] = "isstream";
inline constexpr const char issynchro[] = "issynchro";
inline constexpr const char libellecanal[] = "libellecanal";
inline constexpr const char baseprix[] = "baseprix";
inline constexpr const char coeff[] = "coeff";
inline constexpr const char taux[] = "taux";
inline constexpr const char prixu[] = "prixu";
inline constexpr const char prix[] = "prix";
// Units can be fractional because a sale is cut into pieces. Three pieces of 0.4 make 1.2, but
// read as integers each becomes 0 and so does the total.
inline constexpr const char qte[] = "qte";
inline constexpr const char qteinitiale[] = "qteinitiale";
inline constexpr const char qteaj[] = "qteaj";
inline constexpr const char qteiszero[] = "qteiszero";
inline constexpr const char montant[] = "montant";
inline constexpr const char drm[] = "drm";
inline constexpr const char brut[] = "brut";
inline constexpr const char brutad[] = "brutad";
inline constexpr const char retours[] = "retours";
inline constexpr const char pubindicator[] = "pubindicator";
inline constexpr const char refsupport[] = "refsupport";
inline constexpr const char typesupport[] = "typesupport";
inline constexpr const char nomsupport[] = "nomsupport";
inline constexpr const char supportcourt[] = "supportcourt";
// projets has a column of the same name, so a query joining both views has to qualify it.
inline constexpr const char titles[] = "titles";
inline constexpr const char equivalence[] = "equivalence";
inline constexpr const char proratan[] = "proratan";
inline constexpr const char proratad[] = "proratad";
inline constexpr const char prorata[] = "prorata";
inline constexpr const char ajustsup[] = "ajustsup";
inline constexpr const char numpalier[] = "numpalier";
inline constexpr const char cumulventes[] = "cumulventes";
inline constexpr const char qteeqtoadd[] = "qteeqtoadd";
inline constexpr const char capourventesanterieures[] = "capourventesanterieures";
// In this group the underscore before fr and etr is part of the column name, unlike in
// ctr::tauxsdrmfr and ctr::tauxsdrmetr. The order, plain pair first and then the _special pair, is
// the same in both tables.
inline constexpr const char assiettesdrm_fr[] = "assiettesdrm_fr";
inline constexpr const char assiettesdrm_etr[] = "assiettesdrm_etr";
inline constexpr const char assiettesdrm_fr_special[] = "assiettesdrm_fr_special";
inline constexpr const char assiettesdrm_etr_special[] = "assiettesdrm_etr_special";
// Here `debug` is a column of the pieces, whereas worktables::debug is the namespace of the trace
// table, whose view bears the same name. Write ven::debug in full to keep them apart.
inline constexpr const char debug[] = "debug";
// Every column, in the view's order.
inline constexpr const char *const columns[] = {idtmpven,
                                                id,
                                                idcontrat,
                                                idprojet,
                                                iddistributeur,
                                                idtypedistributeur,
                                                uniqueobjectid,
                                                provenance,
                                                typedistrib,
                                                pays,
                                                poidspays,
                                                datevente,
                                                dateorigin,
                                                isstream,
                                                issynchro,
                                                libellecanal,
                                                baseprix,
                                                coeff,
                                                taux,
                                                prixu,
                                                prix,
                                                qte,
                                                qteinitiale,
                                                qteaj,
                                                qteiszero,
                                                montant,
                                                drm,
                                                brut,
                                                brutad,
                                                retours,
                                                pubindicator,
                                                refsupport,
                                                typesupport,
                                                nomsupport,
                                                supportcourt,
                                                titles,
                                                equivalence,
                                                proratan,
                                                proratad,
                                                prorata,
                                                ajustsup,
                                                numpalier,
                                                cumulventes,
                                                qteeqtoadd,
                                                capourventesanterieures,
                                                assiettesdrm_fr,
                                                assiettesdrm_etr,
                                                assiettesdrm_fr_special,
                                                assiettesdrm_etr_special,
                                                debug};
} // namespace ven

// Per (project, contract) with pieces, no project included.
namespace projets {
// Join to ven on idprojet and idcontrat together. For a project with 5 pieces in each of 2
// contracts, joining on idprojet alone matches all 10 pieces with both rows and yields 20 lines
// instead of 10.
inline constexpr const char table[] = "tmpprojets";
inline constexpr const char idprojet[] = "idprojet";
inline constexpr const char idcontrat[] = "idcontrat";
inline constexpr const char nom[] = "nom";
inline constexpr const char interprete[] = "interprete";
inline constexpr const char titles[] = "titles";
inline constexpr const char totalventes[] = "totalventes";
// Every column, in the view's order.
inline constexpr const char *const columns[] = {idprojet,   idcontrat, nom,
                                                interprete, titles,    totalventes};
} // namespace projets

// Data problems and notices of the run (sales not taken, late sales, shares...).
namespace errors {
// Sales that were not taken are reported here and are not among the pieces of ven, so a total made
// from ven alone leaves them out. The table also holds mere notices: a row does not by itself mean
// that the run failed.
inline constexpr const char table[] = "tmperrors";
inline constexpr const char ser[] = "ser";
inline constexpr const char idvente[] = "idvente";
inline constexpr const char idcontrat[] = "idcontrat";
inline constexpr const char iddistributeur[] = "iddistributeur";
inline constexpr const char idtypedistributeur[] = "idtypedistributeur";
inline constexpr const char idpays[] = "idpays";
inline constexpr const char idtitre[] = "idtitre";
inline constexpr const char idsupport[] = "idsupport";
// As in ven, qte and montant can carry fractions and must be read as numbers, even when they are
// only shown in a message.
inline constexpr const char qte[] = "qte";
inline constexpr const char montant[] = "montant";
inline constexpr const char typ[] = "typ";
inline constexpr const char msg[] = "msg";
// Every column, in the view's order.
inline constexpr const char *const columns[] = {ser,
                                                idvente,
                                                idcontrat,
                                                iddistributeur,
                                                idtypedistributeur,
                                                idpays,
                                                idtitre,
                                                idsupport,
                                                qte,
                                                montant,
                                                typ,
                                                msg};
} // namespace errors

// The run's trace.
namespace debug {
// This view has no tmp prefix, unlike the other tables named here, so code that recognises work
// tables by that prefix would pass over it.
inline constexpr const char table[] = "debug";
// errors has a ser column too; qualify it when both views appear in one query.
inline constexpr const char ser[] = "ser";
inline constexpr const char dt[] = "dt";
inline constexpr const char t[] = "t";
// Every column, in the view's order.
inline constexpr const char *const columns[] = {ser, dt, t};
} // namespace debug

} // namespace worktables
