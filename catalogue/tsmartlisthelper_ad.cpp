/*
 * Defines the columns an artist list can offer and the SQL behind its two counts. CreateSLTable()
 * builds the fields and then points nom at shared caption keys. While a query is being built,
 * AddFieldCallback() swaps a requested count for its expression and gives the builder what that
 * expression reads from.
 */
#include "catalogue/tsmartlisthelper_ad.h"

#include "catalogue/captionunit.h"
#include "catalogue/fieldrule.h"
#include "catalogue/listquerybuilder.h"
#include "catalogue/textfieldtable.h"
#include "catalogue/tsltable.h"

namespace {

const CaptionUnit captions("slh_ad", {
                                         {"idad", nullptr, nullptr},
                                         {"prenom", "Prénom", "Prénom"},
                                         {"date_saisie", nullptr, nullptr},
                                         {"datedernierecloture", nullptr, nullptr},
                                         {"ensommeil", "EnSommeil", "En sommeil"},
                                         {"nbcontrats", "NbContrats", "Nombre de contrats"},
                                         {"nbbeneficiaires", "NbBenef", "Nombre de bénéficiaires"},
                                     });

// Counts are grouped before they are joined, so an artist with 3 contracts and 2 beneficiaries
// stays one row showing 3 and 2, not 6 joined rows. The LEFT JOIN keeps artists without either,
// with NULL as the count.
const FieldRule fieldRules[] = {
    {"nbcontrats", "nc.nbcontrats",
     "mynbcontrats AS (   SELECT c.idad AS idad, COUNT(*) AS nbcontrats   FROM contrats c   "
     "JOIN myselect ms ON ms.idad=c.idad   GROUP BY c.idad )",
     "LEFT JOIN mynbcontrats nc ON nc.idad=a.idad"},
    {"nbbeneficiaires", "nb.nbbeneficiaires",
     "mynbbeneficiaires AS (   SELECT b.idad, COUNT(*) AS nbbeneficiaires   "
     "FROM beneficiaires b   JOIN myselect ms ON ms.idad=b.idad   GROUP BY b.idad )",
     "LEFT JOIN mynbbeneficiaires nb ON nb.idad=a.idad"},
};

} // namespace

TSLTable *TSmartListHelper_Ad::CreateSLTable()
{
    TSLTable *table =
        NewTextFieldTable({"idad", "nom", "prenom", "date_saisie", "datedernierecloture",
                           "ensommeil", "nbcontrats", "nbbeneficiaires"});
    // The artist's name takes the shared captions of an artist's name.
    TSLField *nom = table->FindField(QStringLiteral("nom"));
    // nom must stay in the list above, since the result of FindField() is dereferenced at once.
    nom->descr_short = QStringLiteral("nomad_short");
    nom->descr_long = QStringLiteral("nomad_long");
    // Holds the key until TranslateFields() replaces it.
    nom->descr_long_translated = nom->descr_long;
    return table;
}

void TSmartListHelper_Ad::AddFieldCallback(ListQueryBuilder &Sender, QString &fieldname)
{
    ApplyFieldRules(Sender, fieldname, fieldRules);
}
