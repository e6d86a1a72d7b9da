/*
 * Supplies the title list with its field names, its captions and the SQL behind its computed
 * fields. CreateSLTable gives the names, and AddFieldCallback looks up one name at a time in
 * fieldRules, so a join or a count enters the query through the field that uses it. The counting
 * expressions join myselect, so they rely on the builder providing that common table expression
 * with an idtitre column.
 */
#include "catalogue/tsmartlisthelper_titres.h"

#include "catalogue/captionunit.h"
#include "catalogue/fieldrule.h"
#include "catalogue/listquerybuilder.h"
#include "catalogue/textfieldtable.h"
#include "catalogue/tsltable.h"

namespace {

// The unit's name has to stay equal to what CaptionUnitName() returns. A null stands where this
// unit gives no text of its own.
const CaptionUnit captions("slh_titres",
                           {
                               {"idtitre", nullptr, nullptr},
                               {"nom", nullptr, nullptr},
                               {"notes", nullptr, nullptr},
                               {"isrc", nullptr, nullptr},
                               {"interprete", nullptr, nullptr},
                               {"minutage", nullptr, nullptr},
                               {"projet", nullptr, nullptr},
                               {"date_saisie", nullptr, nullptr},
                               {"idprojet", nullptr, nullptr},
                               {"version", nullptr, nullptr},
                               {"label", nullptr, nullptr},
                               {"upc", nullptr, nullptr},
                               {"uniquesppfid", nullptr, nullptr},
                               {"declarsppf", nullptr, nullptr},
                               {"hasventes", "Ventes?", "Ventes ?"},
                               {"nbcontrats", nullptr, "Nb de contrats"},
                               {"nbcontratsactifs", "nbcontrats actifs", "Nb de contrats actifs"},
                               {"nbsupports", nullptr, nullptr},
                           });

// Each row holds the field, its expression, its common table expression and its join. Joining
// myselect keeps the grouping to the selected titles. A title without contracts has no row in
// mynbcontrats, so the LEFT JOIN yields NULL, not 0; with three contracts, one of them active,
// nbcontrats is 3 and nbcontratsactifs is 1. myhasventes has a row for each selected title, so
// hasventes is true or false. The label column shows the linked labels row, while oldlabel keeps
// the text stored in titres.
const FieldRule fieldRules[] = {
    {"nbcontrats", "nc.nbcontrats",
     "mynbcontrats AS (   SELECT tc.idtitre, COUNT(*) AS nbcontrats   FROM titrecontrat tc   "
     "JOIN contrats c USING(idcontrat)   JOIN myselect ms ON ms.idtitre=tc.idtitre   "
     "GROUP BY tc.idtitre )",
     "LEFT JOIN mynbcontrats nc ON nc.idtitre=t.idtitre"},
    {"nbcontratsactifs", "nca.nbcontratsactifs",
     "mynbcontratsactifs AS (   SELECT tc.idtitre, COUNT(*) AS nbcontratsactifs   "
     "FROM titrecontrat tc   JOIN contrats c USING(idcontrat)   "
     "JOIN myselect ms ON ms.idtitre=tc.idtitre   WHERE c.isactive   GROUP BY tc.idtitre )",
     "LEFT JOIN mynbcontratsactifs nca ON nca.idtitre=t.idtitre"},
    {"nbsupports", "ns.nbsupports",
     "mynbsupports AS (   SELECT ts.idtitre, COUNT(*) AS nbsupports   FROM titresupport ts   "
     "JOIN myselect ms ON ms.idtitre=ts.idtitre   GROUP BY ts.idtitre )",
     "LEFT JOIN mynbsupports ns ON ns.idtitre=t.idtitre"},
    {"hasventes", "mhv.hasventes AS hasventes",
     "myhasventes AS (   "
     "select t.idtitre, exists (select 1 from ventes v where v.idtitre=t.idtitre) AS HasVentes   "
     "from titres t   JOIN myselect ms ON ms.idtitre=t.idtitre )",
     "LEFT JOIN myhasventes mhv ON mhv.idtitre=t.idtitre"},
    {"nomprojet", "np.nom AS nomprojet", nullptr, "LEFT JOIN projets np ON np.idprojet=t.idprojet"},
    {"oldlabel", "t.label AS oldlabel", nullptr, nullptr},
    {"label", "lab.name AS label", nullptr, "LEFT JOIN labels lab ON lab.idlabel=t.idlabel"},
};

} // namespace

TSLTable *TSmartListHelper_Titres::CreateSLTable()
{
    // These names are matched as text with fieldRules, so renaming a computed field means changing
    // both. A plain column such as isrc needs no rule.
    return NewTextFieldTable({"idtitre",    "nom",          "notes",      "isrc",
                              "interprete", "minutage",     "projet",     "date_saisie",
                              "idprojet",   "version",      "oldlabel",   "label",
                              "upc",        "uniquesppfid", "declarsppf", "nomprojet",
                              "hasventes",  "idimport",     "nbcontrats", "nbcontratsactifs"});
}

void TSmartListHelper_Titres::AddFieldCallback(ListQueryBuilder &Sender, QString &fieldname)
{
    ApplyFieldRules(Sender, fieldname, fieldRules);
}
