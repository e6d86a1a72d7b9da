/*
 * Defines the columns a list of supports can offer and the SQL of the computed ones.
 * CreateSLTable() supplies the fields by name; while a query is being built, AddFieldCallback()
 * replaces those that have a rule. Simple rules rename a column or join one table to get a name,
 * and the heavier ones first gather counts, a flag or a joined text per idsupport in a common
 * table expression. Most of the latter join myselect, so it must provide an idsupport column.
 */
#include "catalogue/tsmartlisthelper_supports.h"

#include "catalogue/captionunit.h"
#include "catalogue/fieldrule.h"
#include "catalogue/listquerybuilder.h"
#include "catalogue/textfieldtable.h"
#include "catalogue/tsltable.h"

namespace {

// nbcontratsrattaches and nbcontratsrattachesall need distinct captions because they differ only
// in whether inactive contracts are counted.
const CaptionUnit captions("slh_supports",
                           {
                               {"idsupport", nullptr, nullptr},
                               {"ref", nullptr, nullptr},
                               {"iscoffret", nullptr, nullptr},
                               {"iscompil", nullptr, nullptr},
                               {"nbtitres", nullptr, nullptr},
                               {"idprojet", nullptr, nullptr},
                               {"codeean", nullptr, nullptr},
                               {"editeurcompil", nullptr, nullptr},
                               {"nom", nullptr, nullptr},
                               {"forcenbtitrescontrolled", nullptr, nullptr},
                               {"label", nullptr, nullptr},
                               {"interprete", nullptr, nullptr},
                               {"declarsppf", nullptr, nullptr},
                               {"idcatprix", nullptr, nullptr},
                               {"uniquesppfid", nullptr, nullptr},
                               {"created", nullptr, nullptr},
                               {"releasedate", nullptr, nullptr},
                               {"declarsdrm", nullptr, nullptr},
                               {"forcer_listetitres_decomptes", nullptr, nullptr},
                               {"typesupport", nullptr, nullptr},
                               {"nbtitresrattaches", "NbTitresRattachés", "Nb titres rattachés"},
                               {"hasventes", "Ventes?", "Ventes ?"},
                               {"catprix", "Cat. prix", "Catégorie de prix"},
                               {"nbcontratsrattaches", "Nb ctr", "Nombre de contrats rattachés"},
                               {"nbcontratsrattachesall", "Nb ctr (tous)",
                                "Nombre de contrats rattachés (actifs et inactifs)"},
                               {"catsup", "Cat. Supp.", "Catégories de supports"},
                           });

// With 3 casting rows, 2 of them on active contracts, nbcontratsrattaches gives 2 and
// nbcontratsrattachesall gives 3. With none active, the first has no row to join and shows NULL,
// not 0. hasventes starts from supports itself, so a support without sales gets FALSE, and EXISTS
// needs only one sale to answer. catsup is gathered over all supports, not just those in myselect,
// and the cast cuts its text at 200 characters. The typesupport join has USING(idtypesupport), so
// only one of the tables joined before it may have that column.
const FieldRule fieldRules[] = {
    {"nbtitresrattaches", "ntr.nbtitresrattaches",
     "mynbtitresrattaches AS (   SELECT ts.idsupport, COUNT(*) AS nbtitresrattaches   "
     "FROM titresupport ts   JOIN myselect ms ON ms.idsupport=ts.idsupport   "
     "GROUP BY ts.idsupport )",
     "LEFT JOIN mynbtitresrattaches ntr ON ntr.idsupport=s.idsupport"},
    {"nomprojet", "p.nom AS nomprojet", nullptr, "LEFT JOIN projets p ON p.idprojet=s.idprojet"},
    {"typesupport", "ts.nom AS typesupport", nullptr,
     "LEFT JOIN typessupports ts USING(idtypesupport)"},
    {"catprix", "cp.nom AS catprix", nullptr,
     "LEFT JOIN categoriesprix cp ON cp.idcatprix=s.idcatprix"},
    {"nbcontratsrattaches", "ncr.nbcontratsrattaches",
     "mynbcontratsrattaches AS (   SELECT ca.idsupport, COUNT(*) AS nbcontratsrattaches   "
     "FROM castings ca   JOIN contrats c USING(idcontrat)   "
     "JOIN myselect ms ON ms.idsupport=ca.idsupport   WHERE c.isactive   GROUP BY ca.idsupport )",
     "LEFT JOIN mynbcontratsrattaches ncr ON ncr.idsupport=s.idsupport"},
    {"nbcontratsrattachesall", "ncra.nbcontratsrattachesall",
     "mynbcontratsrattachesall AS (   SELECT ca.idsupport, COUNT(*) AS nbcontratsrattachesall   "
     "FROM castings ca   JOIN contrats c USING(idcontrat)   "
     "JOIN myselect ms ON ms.idsupport=ca.idsupport   GROUP BY ca.idsupport )",
     "LEFT JOIN mynbcontratsrattachesall ncra ON ncra.idsupport=s.idsupport"},
    {"hasventes", "mhv.hasventes AS hasventes",
     "myhasventes AS (   "
     "select s.idsupport AS idsupport, exists (select 1 from ventes v where "
     "v.idsupport=s.idsupport) AS HasVentes   "
     "from supports s   JOIN myselect ms ON ms.idsupport=s.idsupport )",
     "LEFT JOIN myhasventes mhv ON mhv.idsupport=s.idsupport"},
    {"catsup", "cs.categories AS catsup",
     "mycatsup AS (   SELECT idsupport,STRING_AGG(libelle,',')::VARCHAR(200) AS categories   "
     "FROM lienssupportscategories lsc   "
     "LEFT JOIN categoriessupports cs ON cs.id_categoriesupport=lsc.idcategoriesupport   "
     "GROUP BY idsupport) ",
     "LEFT JOIN mycatsup cs ON cs.idsupport=s.idsupport"},
    {"oldlabel", "s.label AS oldlabel", nullptr, nullptr},
    {"label", "lab.name AS label", nullptr, "LEFT JOIN labels lab ON lab.idlabel=s.idlabel"},
};

} // namespace

// Some fields come in pairs that must not be confused. nbtitres has no rule and stays as it is,
// while nbtitresrattaches is counted from titresupport. idtypesupport, idcatprix and idprojet give
// the ids, while typesupport, catprix and nomprojet give the names found through them. oldlabel is
// the support's own label column, and label is the name from labels.
TSLTable *TSmartListHelper_Supports::CreateSLTable()
{
    return NewTextFieldTable({"idsupport",
                              "idtypesupport",
                              "ref",
                              "iscoffret",
                              "iscompil",
                              "nbtitres",
                              "idprojet",
                              "codeean",
                              "editeurcompil",
                              "nom",
                              "forcenbtitrescontrolled",
                              "oldlabel",
                              "label",
                              "interprete",
                              "declarsppf",
                              "idcatprix",
                              "uniquesppfid",
                              "created",
                              "releasedate",
                              "declarsdrm",
                              "forcer_listetitres_decomptes",
                              "typesupport",
                              "nomprojet",
                              "nbtitresrattaches",
                              "hasventes",
                              "catprix",
                              "nbcontratsrattaches",
                              "nbcontratsrattachesall",
                              "catsup",
                              "idimport"});
}

// The parts of a rule depend on one another: ntr.nbtitresrattaches needs the join that introduces
// ntr, and that join needs mynbtitresrattaches. A new computed field must therefore bring its
// expression, join and common table expression together, under aliases that the other rules do not
// use.
void TSmartListHelper_Supports::AddFieldCallback(ListQueryBuilder &Sender, QString &fieldname)
{
    ApplyFieldRules(Sender, fieldname, fieldRules);
}
