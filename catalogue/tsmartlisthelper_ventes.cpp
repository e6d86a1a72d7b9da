/*
 * Supplies the sales list with its field names, captions and SQL expressions, and adds the joins
 * that several fields share. AddFieldCallback applies the matching rule, then reads its needs bits
 * to call AddTitres, AddSupports or AddProjets. Those three record a mark on the builder, not in
 * this class, so fields and windows can ask for the same join in any order and it is added once.
 * The marks belong to one build: Reset has to come before a build's first join, not in the middle
 * of it.
 */
#include "catalogue/tsmartlisthelper_ventes.h"

#include "catalogue/captionunit.h"
#include "catalogue/fieldrule.h"
#include "catalogue/listquerybuilder.h"
#include "catalogue/textfieldtable.h"
#include "catalogue/tsltable.h"

namespace {

// Bit values, so that one rule can ask for several joins: NeedsTitres | NeedsSupports is 3, which
// passes the tests for 1 and 2 but not the one for 4. A further need has to take the next free
// power of two, 8.
enum Needs : unsigned { NeedsTitres = 1, NeedsSupports = 2, NeedsProjets = 4 };

// Keys under which the builder remembers that a shared join is present. Each has to be distinct,
// and the prefix keeps them apart from marks set by other code on the same builder.
const char *const MarkTitres = "slh_ventes.titres";
const char *const MarkSupports = "slh_ventes.supports";
const char *const MarkProjets = "slh_ventes.projets";

// The unit's name has to stay equal to what CaptionUnitName() returns. Where both texts are given
// they may differ, as with "Qté" and "Quantité" for qte; a null means that this unit gives no text
// of its own.
const CaptionUnit captions("slh_ventes",
                           {
                               {"idvente", nullptr, "idVente"},
                               {"datevente", "Date vente", "Date vente"},
                               {"date_saisie", "Date saisie", "Date saisie"},
                               {"nomdistributeur", "Distributeur", "Nom du distributeur"},
                               {"nompays", "Pays", "Pays"},
                               {"nomtitre", "Nom titre", "Nom titre"},
                               {"source", "Provenance", "Provenance"},
                               {"nomsupport", "Nom support", "Nom support"},
                               {"refsupport", "Réf support", "Réf support"},
                               {"qte", "Qté", "Quantité"},
                               {"ppd", "PGHT", "PG HT"},
                               {"montant", "Montant net", "Montant net reçu"},
                               {"isstream", nullptr, nullptr},
                               {"issync", nullptr, nullptr},
                               {"ispub", nullptr, nullptr},
                               {"libelletd", "Libellé TD", "Libellé TD"},
                               {"interprete", "Interprète", "Interprète"},
                               {"tors", nullptr, nullptr},
                               {"matchedcode", "Code matché", "Code matché"},
                               {"drm", nullptr, nullptr},
                               {"codeclient", nullptr, nullptr},
                               {"country_text", nullptr, nullptr},
                               {"upc", nullptr, nullptr},
                               {"isrc", nullptr, nullptr},
                               {"ref", nullptr, nullptr},
                               {"originalamount", nullptr, nullptr},
                               {"rcode1", nullptr, nullptr},
                               {"rcode1type", nullptr, nullptr},
                               {"tcode1", nullptr, nullptr},
                               {"tcode1type", nullptr, nullptr},
                               {"title", nullptr, nullptr},
                               {"artists", nullptr, nullptr},
                               {"releasetitle", nullptr, nullptr},
                               {"releaseartists", nullptr, nullptr},
                               {"label", nullptr, nullptr},
                               {"tmpzoneid", nullptr, nullptr},
                               {"currency", nullptr, nullptr},
                               {"originalppd", nullptr, nullptr},
                               {"originalsource", nullptr, nullptr},
                               {"idcode", nullptr, nullptr},
                               {"rcode2", nullptr, nullptr},
                               {"rcode2type", nullptr, nullptr},
                               {"rcode3", nullptr, nullptr},
                               {"rcode3type", nullptr, nullptr},
                               {"dateorigin", nullptr, nullptr},
                               {"ratepaid", nullptr, nullptr},
                               {"titleisrc", "ISRC (t)", "ISRC (du titre matché)"},
                               {"titleversion", "Version (t)", "Version (du titre matché)"},
                               {"platform_text", "Plateforme", "Plateforme"},
                               {"offer_text", "Offre", "Offre"},
                           });

// A join used by one field is written in its row, as for nompays. The aliases t and s serve
// several fields, so those rows carry needs bits instead and leave the join to the Add methods. In
// the COALESCE expressions the release wins over the title: if the release has no interprete and
// the title has "X", the line shows "X". matchedcode is NULL for a line without a matching code,
// because || with a NULL operand gives NULL; codetype "a" with code "b" gives "a:b".
const FieldRule fieldRules[] = {
    {"nomdistributeur", "di.nom AS nomdistributeur", nullptr,
     "LEFT JOIN distributeurs di ON di.iddistributeur=v.iddistributeur"},
    {"nompays", "p.pays AS nompays", nullptr, "LEFT JOIN pays p ON p.idpays=v.idpays"},
    {"nomtitre", "t.nom AS nomtitre", nullptr, nullptr, NeedsTitres},
    {"titleisrc", "t.isrc AS titleisrc", nullptr, nullptr, NeedsTitres},
    {"titleversion", "t.version AS titleversion", nullptr, nullptr, NeedsTitres},
    {"nomsupport", "s.nom AS nomsupport", nullptr, nullptr, NeedsSupports},
    {"refsupport", "s.ref AS refsupport", nullptr, nullptr, NeedsSupports},
    {"issync", "v.issynchro AS issync", nullptr, nullptr},
    {"libelletd", "td.libelle AS libelletd", nullptr,
     "LEFT JOIN typesdistributeurs td ON td.idtypedistributeur=v.idtypedistributeur"},
    {"nomprojet", "COALESCE(pr1.nom,pr2.nom) AS nomprojet", nullptr, nullptr, NeedsProjets},
    {"interprete", "COALESCE(s.interprete,t.interprete) AS interprete", nullptr, nullptr,
     NeedsTitres | NeedsSupports},
    {"matchedcode", "codes.codetype||':'||codes.code AS matchedcode", nullptr,
     "LEFT JOIN codes ON codes.idcode=v.idcode"},
};

} // namespace

TSLTable *TSmartListHelper_Ventes::CreateSLTable()
{
    // The computed names here are the keys of fieldRules and have to be spelled the same in both.
    // Names without a rule, such as qte or montant, go into the query as they are.
    return NewTextFieldTable({"idvente",
                              "datevente",
                              "date_saisie",
                              "nomdistributeur",
                              "nompays",
                              "nomtitre",
                              "source",
                              "nomsupport",
                              "refsupport",
                              "nomprojet",
                              "qte",
                              "ppd",
                              "montant",
                              "idimport",
                              "isstream",
                              "issync",
                              "ispub",
                              "libelletd",
                              "interprete",
                              "tors",
                              "matchedcode",
                              "drm",
                              "codeclient",
                              "country_text",
                              "upc",
                              "isrc",
                              "ref",
                              "originalamount",
                              "rcode1",
                              "rcode1type",
                              "tcode1",
                              "tcode1type",
                              "title",
                              "artists",
                              "releasetitle",
                              "releaseartists",
                              "label",
                              "tmpzoneid",
                              "currency",
                              "originalppd",
                              "originalsource",
                              "idcode",
                              "rcode2",
                              "rcode2type",
                              "rcode3",
                              "rcode3type",
                              "dateorigin",
                              "ratepaid",
                              "titleisrc",
                              "titleversion",
                              "platform_text",
                              "offer_text"});
}

void TSmartListHelper_Ventes::AddFieldCallback(ListQueryBuilder &Sender, QString &fieldname)
{
    // The rule is kept because its needs are handled here, after its expression has been applied.
    // A null rule means a field with no entry in the table, which needs no shared join.
    const FieldRule *rule = ApplyFieldRules(Sender, fieldname, fieldRules);
    if (!rule)
        return;
    // These tests are independent, not alternatives: interprete has needs 3, so both the title and
    // the release joins are added. False keeps the joins out of myselect, since a displayed field
    // needs them only in the outer query.
    if (rule->needs & NeedsTitres)
        AddTitres(Sender, false);
    if (rule->needs & NeedsSupports)
        AddSupports(Sender, false);
    if (rule->needs & NeedsProjets)
        AddProjets(Sender, false);
}

void TSmartListHelper_Ventes::Reset(ListQueryBuilder &Sender)
{
    // This clears the marks and asks for no join to be removed. After joins have been added, a
    // reset would let the next Add call join the same alias a second time.
    for (const char *mark : {MarkTitres, MarkSupports, MarkProjets})
        Sender.clearMark(QString::fromLatin1(mark));
}

void TSmartListHelper_Ventes::AddTitres(ListQueryBuilder &Sender, bool AddToWith)
{
    // The first call in a build decides where the join goes. Once the mark is set, a later call
    // returns here whatever its AddToWith, so a window filter that needs titres inside myselect
    // has to call before the fields are processed.
    if (Sender.hasMark(QString::fromLatin1(MarkTitres)))
        return;
    // A LEFT JOIN keeps the sales lines that have no title; their t columns are then NULL. The
    // alias t is fixed, as the field rules and the project join refer to it.
    Sender.AddJoin(QStringLiteral("LEFT JOIN titres t ON t.idtitre=v.idtitre"), AddToWith);
    Sender.setMark(QString::fromLatin1(MarkTitres));
}

void TSmartListHelper_Ventes::AddSupports(ListQueryBuilder &Sender, bool AddToWith)
{
    // The same guard as for titles, with its own mark: having joined titres says nothing about
    // supports.
    if (Sender.hasMark(QString::fromLatin1(MarkSupports)))
        return;
    Sender.AddJoin(QStringLiteral("LEFT JOIN supports s ON s.idsupport=v.idsupport"), AddToWith);
    Sender.setMark(QString::fromLatin1(MarkSupports));
}

void TSmartListHelper_Ventes::AddProjets(ListQueryBuilder &Sender, bool AddToWith)
{
    // This mark covers both project joins, which are added together or not at all.
    if (Sender.hasMark(QString::fromLatin1(MarkProjets)))
        return;
    // The project joins below refer to s and t in their ON clauses, so both tables have to be
    // joined first. If a field such as nomtitre has already brought in titres, AddTitres returns
    // at its mark and only the missing joins are added.
    AddTitres(Sender, AddToWith);
    AddSupports(Sender, AddToWith);
    // A sales line can reach a project through its release or through its title, so projets is
    // joined twice under two aliases. The nomprojet rule takes pr1, the release's project, and
    // falls back on pr2: with pr1.nom NULL and pr2.nom "B" the result is "B".
    Sender.AddJoin(QStringLiteral("LEFT JOIN projets pr1 ON pr1.idprojet=s.idprojet"), AddToWith);
    Sender.AddJoin(QStringLiteral("LEFT JOIN projets pr2 ON pr2.idprojet=t.idprojet"), AddToWith);
    Sender.setMark(QString::fromLatin1(MarkProjets));
}
