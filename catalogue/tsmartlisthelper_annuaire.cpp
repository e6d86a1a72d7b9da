/*
 * Defines the columns a directory list can offer, their captions and the SQL of the computed ones.
 * CreateSLTable() makes the fields by name, then walks over them and copies the caption texts in,
 * so the finished table carries readable texts and not lookup keys. AddFieldCallback() works
 * later, while a query is being built, and replaces a requested field that has a rule. The two
 * steps meet only in the field names, which must therefore be spelled alike in the captions, the
 * rules and the field list.
 */
#include "catalogue/tsmartlisthelper_annuaire.h"

#include "catalogue/captionunit.h"
#include "catalogue/fieldrule.h"
#include "catalogue/listquerybuilder.h"
#include "catalogue/textfieldtable.h"
#include "catalogue/tsltable.h"

namespace {

// CreateSLTable() reads its texts from this unit, slh_Annuaire, and not from the one that
// CaptionUnitName() returns.
const CaptionUnit
    captions("slh_Annuaire",
             {
                 {"idannuaire", nullptr, nullptr},
                 {"fullname", nullptr, nullptr},
                 {"email", nullptr, nullptr},
                 {"isforeign", "Étranger", "Réside à l'étranger"},
                 {"issociete", nullptr, nullptr},
                 {"enanglais", nullptr, nullptr},
                 {"postalrecipient", "destinatairepostal", "destinatairepostal"},
                 {"nbconnectedbenefs", "Nb bénéfs", "Nombre de bénéficiaires liés"},
                 {"artistsnames", "Artistes", "Artistes"},
                 {"socialsecuritynumber", "numsecu", "numsecu"},
                 {"intracommunityvatnumber", "N° TVA", "N° de TVA intracommunautaire"},
                 {"iban", "IBAN", "IBAN"},
                 {"bic", "BIC", "BIC"},
                 {"address", "Adresse", "Adresse"},
                 {"tel1", "Tél1", "N° tél 1"},
                 {"notes", "Notes", "Notes"},
                 {"AssujettiTvaMaster", nullptr, "Assujetti à la TVA sur droits Master"},
                 {"WithholdingTax", "Retenue src", "Retenue à la source"},
                 {"dispenseretenuetva", "Disp. TVA", "Dispense de retenue de TVA"},
                 {"DispensePrecompteAgessa", "Disp. AGESSA", "Dispense de précompte AGESSA"},
             });

// The aggregates are grouped by idannuaire before they are joined, so an entry with 3 linked
// beneficiaries stays one row. An entry without links has no row in the aggregate; the LEFT JOIN
// keeps it and COALESCE turns the NULL into 0, or into an empty text for artistsnames.
// USING(idannuaire) merges the column of both tables, which is why it can be selected and grouped
// without an alias. nbconnectedactors is not in the field list below, but its rule applies when a
// query asks for it.
const FieldRule fieldRules[] = {
    {"issociete", "ann.iscompany", nullptr, nullptr},
    {"enanglais", "ann.wantsenglish", nullptr, nullptr},
    {"nbconnectedbenefs", "COALESCE(ncb.nbconnectedbenefs,0) AS nbconnectedbenefs",
     "mynbconnectedbenefs AS (   SELECT idannuaire, COUNT(*) AS nbconnectedbenefs   "
     "FROM liensbenefsannuaire laa   JOIN myselect ms USING(idannuaire)   GROUP BY idannuaire )",
     "LEFT JOIN mynbconnectedbenefs ncb ON ncb.idannuaire=ann.idannuaire"},
    {"artistsnames", "COALESCE(myartists.artistsnames,'') AS artistsnames",
     "myartists AS (   SELECT idannuaire, STRING_AGG(a.nom,', ') AS artistsnames   "
     "FROM liensbenefsannuaire laa   "
     "JOIN beneficiaires b ON b.idbeneficiaire=laa.idbeneficiaire   "
     "JOIN artists a ON a.idad=b.idad   JOIN myselect ms USING(idannuaire)   GROUP BY idannuaire )",
     "LEFT JOIN myartists ON myartists.idannuaire=ann.idannuaire"},
    {"nbconnectedactors", "COALESCE(nca.nbconnectedactors,0) AS nbconnectedactors",
     "mynbconnectedactors AS (   SELECT idannuaire, COUNT(*) AS nbconnectedactors   "
     "FROM liensacteursannuaire laa   JOIN myselect ms USING(idannuaire)   GROUP BY idannuaire )",
     "LEFT JOIN mynbconnectedactors nca ON nca.idannuaire=ann.idannuaire"},
};

} // namespace

TSLTable *TSmartListHelper_Annuaire::CreateSLTable()
{
    TSLTable *table = NewTextFieldTable({"idannuaire",
                                         "fullname",
                                         "email",
                                         "isforeign",
                                         "issociete",
                                         "enanglais",
                                         "postalrecipient",
                                         "nbconnectedbenefs",
                                         "artistsnames",
                                         "socialsecuritynumber",
                                         "intracommunityvatnumber",
                                         "iban",
                                         "bic",
                                         "address",
                                         "tel1",
                                         "notes",
                                         "AssujettiTvaMaster",
                                         "WithholdingTax",
                                         "dispenseretenuetva",
                                         "DispensePrecompteAgessa"});
    // The directory's fields hold the texts themselves, in the language of the moment.
    for (int i = 0; i < table->Count(); ++i) {
        TSLField *field = table->GetField(i);
        // The field name without an ending is the caption's key; the second argument picks the
        // short or the long text.
        field->descr_short = captions.text(field->fieldname, "_short");
        field->descr_long = captions.text(field->fieldname, "_long");
        // descr_long is already a text here, so when TranslateFields() finds nothing under it, its
        // last fallback copies this same text again.
        field->descr_long_translated = field->descr_long;
    }
    return table;
}

void TSmartListHelper_Annuaire::AddFieldCallback(ListQueryBuilder &Sender, QString &fieldname)
{
    ApplyFieldRules(Sender, fieldname, fieldRules);
}
