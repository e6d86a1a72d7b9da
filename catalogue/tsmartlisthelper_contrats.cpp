/*
 * Defines the columns a contract list can offer and the SQL of the computed ones. CreateSLTable()
 * makes a field for each name and then replaces idcontrat with a fuller one that refers to a
 * second column, idcontrat_isdisabled, telling whether the contract is inactive. While a query is
 * being built, AddFieldCallback() looks a requested name up in the rules and puts the SQL
 * expression in its place, together with the join or common table expression it reads from. Field
 * names tie the captions, the rules and the table together, so a rename has to be made in all of
 * them.
 */
#include "catalogue/tsmartlisthelper_contrats.h"

#include "catalogue/captionunit.h"
#include "catalogue/fieldrule.h"
#include "catalogue/listquerybuilder.h"
#include "catalogue/textfieldtable.h"
#include "catalogue/tsltable.h"

namespace {

// The unit name equals what CaptionUnitName() returns. Keys are bare field names, without the
// _short and _long endings seen in caption keys such as idcontrat_long.
const CaptionUnit captions("slh_contrats", {
                                               {"idcontrat", nullptr, nullptr},
                                               {"idsociete", nullptr, nullptr},
                                               {"idad", nullptr, nullptr},
                                               {"territoire", nullptr, nullptr},
                                               {"datedebut", nullptr, nullptr},
                                               {"datefin", nullptr, nullptr},
                                               {"pctretours", nullptr, nullptr},
                                               {"pctretourssupcourts", nullptr, nullptr},
                                               {"abatsupcourts", nullptr, nullptr},
                                               {"baseredevance", nullptr, nullptr},
                                               {"qtereserve", nullptr, nullptr},
                                               {"qpsynchro", nullptr, nullptr},
                                               {"soldeanterieur", nullptr, nullptr},
                                               {"lettrage", "X-Collat", "Cross-collatéralisation"},
                                               {"numero", nullptr, nullptr},
                                               {"abatcompil", nullptr, nullptr},
                                               {"idnaturecontrat", nullptr, nullptr},
                                               {"categoriesupport", nullptr, nullptr},
                                               {"abattementcategorie", nullptr, nullptr},
                                               {"tauxmini", nullptr, nullptr},
                                               {"memocontrat", nullptr, nullptr},
                                               {"date_saisie", nullptr, nullptr},
                                               {"equivtitre", nullptr, nullptr},
                                               {"isactive", nullptr, nullptr},
                                               {"datefinreversements", nullptr, nullptr},
                                               {"notes", nullptr, nullptr},
                                               {"equivstream", nullptr, nullptr},
                                               {"nbmoisreintegrationreserves", nullptr, nullptr},
                                               {"datedebutreversements", nullptr, nullptr},
                                               {"nbtitres", "Nb titres",
                                                "Nombre de titres auxquels le contrat est lié"},
                                               {"nbbenefs", "Nb Bénéf.", "Nombre de bénéficiaires"},
                                               {"nomsbenefs", "Bénéfs.", "Noms des bénéficiaires"},
                                               {"nomexterne", "Nom externe", "Nom externe"},
                                           });

// nbtitres, nbbenefs and nomsbenefs are grouped by idcontrat before they are joined: a contract
// with 3 titles and 2 beneficiaries stays one row showing 3 and 2, where joining both link tables
// directly would give 6 rows. myselect must hold an idcontrat only once, since a repeated id would
// double the count, 3 titles becoming 6. Contracts without links are kept by the LEFT JOIN and
// show NULL. DISTINCT makes two beneficiaries of the same name appear once in nomsbenefs, while
// nbbenefs still says 2. Outer aliases must differ between rules, because one list may use
// several.
const FieldRule fieldRules[] = {
    {"nomsociete", "soc.nom AS nomsociete", nullptr,
     "LEFT JOIN societes soc ON soc.idsociete=c.idsociete"},
    {"idcontrat_isdisabled", "c.IsActive IS NOT TRUE AS idcontrat_isdisabled", nullptr, nullptr},
    {"nomad", "a.nom AS nomad", nullptr, "LEFT JOIN artists a ON a.idad=c.idad"},
    {"libellenaturecontrat", "nc.libelle AS libellenaturecontrat", nullptr,
     "LEFT JOIN naturescontrats nc ON nc.idnaturecontrat=c.idnaturecontrat"},
    {"nbtitres", "nbt.nbtitres AS nbtitres",
     "mynbtitres AS (   SELECT tc.idcontrat, COUNT(*) AS nbtitres   FROM titrecontrat tc   "
     "JOIN myselect ms ON ms.idcontrat=tc.idcontrat   GROUP BY tc.idcontrat )",
     "LEFT JOIN mynbtitres nbt ON nbt.idcontrat=c.idcontrat"},
    {"nbbenefs", "nbb.nbbenefs AS nbbenefs",
     "mynbbenefs AS (   SELECT lcb.idcontrat, COUNT(*) AS nbbenefs   FROM liencontratbenef lcb   "
     "JOIN myselect ms ON ms.idcontrat=lcb.idcontrat   GROUP BY lcb.idcontrat )",
     "LEFT JOIN mynbbenefs nbb ON nbb.idcontrat=c.idcontrat"},
    {"nomsbenefs", "nomsb.nomsbenefs AS nomsbenefs",
     "mynomsbenefs AS (   SELECT lcb.idcontrat, STRING_AGG(DISTINCT b.nom,', ') AS nomsbenefs   "
     "FROM liencontratbenef lcb   JOIN beneficiaires b USING(idbeneficiaire)   "
     "JOIN myselect ms ON ms.idcontrat=lcb.idcontrat   GROUP BY lcb.idcontrat )",
     "LEFT JOIN mynomsbenefs nomsb ON nomsb.idcontrat=c.idcontrat"},
};

} // namespace

// Builds the fields by name, then swaps the one at position 0 for a fuller idcontrat field. That
// field names idcontrat_isdisabled, which is absent from the list but has a rule above: an
// IsActive of TRUE gives FALSE, while FALSE and NULL both give TRUE, so a contract with no value
// there also counts as inactive. The name has to be the same in the field and in the rule.
TSLTable *TSmartListHelper_Contrats::CreateSLTable()
{
    // idcontrat must stay first. SetField() below frees whatever is at position 0, so if idsociete
    // stood there, that field would be lost and idcontrat would appear twice.
    TSLTable *table = NewTextFieldTable({"idcontrat",
                                         "idsociete",
                                         "idad",
                                         "territoire",
                                         "datedebut",
                                         "datefin",
                                         "pctretours",
                                         "pctretourssupcourts",
                                         "abatsupcourts",
                                         "baseredevance",
                                         "qtereserve",
                                         "qpsynchro",
                                         "soldeanterieur",
                                         "lettrage",
                                         "numero",
                                         "abatcompil",
                                         "idnaturecontrat",
                                         "categoriesupport",
                                         "abattementcategorie",
                                         "tauxmini",
                                         "memocontrat",
                                         "date_saisie",
                                         "equivtitre",
                                         "isactive",
                                         "datefinreversements",
                                         "notes",
                                         "equivstream",
                                         "nbmoisreintegrationreserves",
                                         "datedebutreversements",
                                         "nomsociete",
                                         "nomad",
                                         "libellenaturecontrat",
                                         "nbtitres",
                                         "nbbenefs",
                                         "nomsbenefs",
                                         "nomexterne"});
    // Inactive contracts are struck out in every list.
    table->SetField(
        0, TSLField::createFull(QStringLiteral("idcontrat"), QStringLiteral("str"),
                                QStringLiteral("idcontrat_short"), QStringLiteral("idcontrat_long"),
                                QStringLiteral("idcontrat_isdisabled"), QString(), QString(),
                                QString(), QString(), true, false, true, false, QString()));
    return table;
}

// fieldname is both input and output: nomad comes back as a.nom AS nomad, and the AS part keeps
// the result column under the name the table knows. Names without a rule, such as numero or
// datedebut, come back unchanged.
void TSmartListHelper_Contrats::AddFieldCallback(ListQueryBuilder &Sender, QString &fieldname)
{
    ApplyFieldRules(Sender, fieldname, fieldRules);
}
