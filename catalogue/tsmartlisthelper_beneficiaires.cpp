/*
 * Defines the columns a beneficiary list can offer and the SQL of the computed ones. Several of
 * those columns read the same directory entry under the alias ann, so their rules carry a flag in
 * place of a join. AddFieldCallback() applies the rule, sees the flag and calls AddAnnuaire(),
 * which adds the shared join and leaves a mark on the builder so that later columns do not add it
 * again. Reset() removes that mark.
 */
#include "catalogue/tsmartlisthelper_beneficiaires.h"

#include "catalogue/captionunit.h"
#include "catalogue/fieldrule.h"
#include "catalogue/listquerybuilder.h"
#include "catalogue/textfieldtable.h"
#include "catalogue/tsltable.h"

namespace {

// Values are tested with &, so a further need must take its own bit: 2, then 4.
enum Needs : unsigned { NeedsAnnuaire = 1 };

// The mark is kept by the builder and not in this class, so two builders do not affect each other.
const char *const MarkAnnuaire = "slh_beneficiaires.annuaire";

// In comment_short the ending belongs to the field name itself and does not denote a short
// caption.
const CaptionUnit
    captions("slh_beneficiaires",
             {
                 {"idbeneficiaire", nullptr, nullptr},
                 {"idad", nullptr, nullptr},
                 {"nom", nullptr, "Nom"},
                 {"pseudo", "Pseudo", "Pseudonyme"},
                 {"calcchargessociales", nullptr, nullptr},
                 {"prelevementsource", nullptr, nullptr},
                 {"isetranger", nullptr, nullptr},
                 {"issociete", nullptr, nullptr},
                 {"calctva", nullptr, nullptr},
                 {"numsecu", nullptr, nullptr},
                 {"enanglais", nullptr, nullptr},
                 {"objetdecompte", nullptr, nullptr},
                 {"email", nullptr, nullptr},
                 {"numerocomptable", nullptr, nullptr},
                 {"numtvaintracomm", nullptr, nullptr},
                 {"nbcontrats", "Nb contrats", "Nombre de contrats"},
                 {"comment_short", "Commentaire", "Commentaire (court)"},
                 {"nbfichesannuaire", "Nb ann", "Nombre de fiches annuaire rattachées"},
             });

// Rules flagged NeedsAnnuaire must use the alias ann, which AddAnnuaire() introduces. For a
// beneficiary without a main directory entry, the COALESCE columns give FALSE, while email,
// numsecu, prelevementsource and numtvaintracomm stay NULL.
const FieldRule fieldRules[] = {
    {"nomad", "a.nom AS nomad", nullptr, "LEFT JOIN artists a ON a.idad=b.idad"},
    {"nbcontrats", "nbc.nbcontrats AS nbcontrats",
     "mynbcontrats AS (   SELECT lcb.idbeneficiaire, COUNT(*) AS nbcontrats   "
     "FROM liencontratbenef lcb   JOIN myselect ms ON ms.idbeneficiaire=lcb.idbeneficiaire   "
     "GROUP BY lcb.idbeneficiaire )",
     "LEFT JOIN mynbcontrats nbc ON nbc.idbeneficiaire=b.idbeneficiaire"},
    {"nbfichesannuaire", "nbfa.nb AS nbfichesannuaire",
     "mynbfichesannuaire AS (   SELECT lba.idbeneficiaire, COUNT(*) AS nb   "
     "FROM liensbenefsannuaire lba   JOIN myselect ms ON ms.idbeneficiaire=lba.idbeneficiaire   "
     "GROUP BY 1 )",
     "LEFT JOIN mynbfichesannuaire nbfa ON nbfa.idbeneficiaire=b.idbeneficiaire"},
    {"enanglais", "COALESCE(ann.wantsenglish,FALSE) AS enanglais", nullptr, nullptr, NeedsAnnuaire},
    {"email", "ann.email AS email", nullptr, nullptr, NeedsAnnuaire},
    {"isetranger", "COALESCE(ann.isforeign,FALSE) AS isetranger", nullptr, nullptr, NeedsAnnuaire},
    {"issociete", "COALESCE(ann.iscompany,FALSE) AS issociete", nullptr, nullptr, NeedsAnnuaire},
    {"numsecu", "ann.socialsecuritynumber AS numsecu", nullptr, nullptr, NeedsAnnuaire},
    {"prelevementsource", "ann.withholdingtax AS prelevementsource", nullptr, nullptr,
     NeedsAnnuaire},
    {"numtvaintracomm", "ann.intracommunityvatnumber AS numtvaintracomm", nullptr, nullptr,
     NeedsAnnuaire},
};

} // namespace

TSLTable *TSmartListHelper_Beneficiaires::CreateSLTable()
{
    return NewTextFieldTable({"idbeneficiaire", "idad", "nom", "pseudo", "calcchargessociales",
                              "prelevementsource", "isetranger", "issociete", "calctva", "numsecu",
                              "enanglais", "objetdecompte", "email", "numerocomptable",
                              "numtvaintracomm", "nomad", "nbcontrats", "comment_short",
                              "nbfichesannuaire"});
}

void TSmartListHelper_Beneficiaires::AddFieldCallback(ListQueryBuilder &Sender, QString &fieldname)
{
    const FieldRule *rule = ApplyFieldRules(Sender, fieldname, fieldRules);
    // The rule is null for a field that has none, so it is tested before its flags.
    if (rule && (rule->needs & NeedsAnnuaire))
        AddAnnuaire(Sender, false);
}

// Call this before the join is added: clearing the mark afterwards would let a second join with
// the alias ann into the same query.
void TSmartListHelper_Beneficiaires::Reset(ListQueryBuilder &Sender)
{
    Sender.clearMark(QString::fromLatin1(MarkAnnuaire));
}

// The first call in a build decides AddToWith, because later ones return at the mark. With
// enanglais and email both listed, enanglais adds the join and email finds it there.
void TSmartListHelper_Beneficiaires::AddAnnuaire(ListQueryBuilder &Sender, bool AddToWith)
{
    if (Sender.hasMark(QString::fromLatin1(MarkAnnuaire)))
        return;
    Sender.AddJoin(
        QStringLiteral("LEFT JOIN public.annuaire ann ON ann.idannuaire=b.idannuaire_main"),
        AddToWith);
    Sender.setMark(QString::fromLatin1(MarkAnnuaire));
}
