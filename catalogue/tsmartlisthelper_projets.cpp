/*
 * Defines the columns a project list can offer and the SQL of its two label columns.
 * CreateSLTable() supplies the fields by name, and AddFieldCallback() later replaces oldlabel and
 * label with their expressions while a query is being built. The other names have no rule and pass
 * through as they are.
 */
#include "catalogue/tsmartlisthelper_projets.h"

#include "catalogue/captionunit.h"
#include "catalogue/fieldrule.h"
#include "catalogue/listquerybuilder.h"
#include "catalogue/textfieldtable.h"
#include "catalogue/tsltable.h"

namespace {

const CaptionUnit captions("slh_projets", {
                                              {"idprojet", nullptr, nullptr},
                                              {"ref", nullptr, nullptr},
                                              {"nom", nullptr, nullptr},
                                              {"interprete", nullptr, nullptr},
                                              {"duree", nullptr, nullptr},
                                              {"anneeorigine", nullptr, nullptr},
                                              {"datesortie", nullptr, nullptr},
                                              {"label", nullptr, nullptr},
                                              {"territoires", nullptr, nullptr},
                                              {"notes", nullptr, nullptr},
                                              {"idgenremusical", nullptr, nullptr},
                                              {"gererpaliers", nullptr, nullptr},
                                              {"created", nullptr, nullptr},
                                          });

// The names cross over here: the project's own label column is shown as oldlabel, while the field
// label shows the name found in labels through idlabel. Without the second rule, label would no
// longer come from that table. A project with no matching label stays in the list with NULL.
const FieldRule fieldRules[] = {
    {"oldlabel", "p.label AS oldlabel", nullptr, nullptr},
    {"label", "lab.name AS label", nullptr, "LEFT JOIN labels lab ON lab.idlabel=p.idlabel"},
};

} // namespace

TSLTable *TSmartListHelper_Projets::CreateSLTable()
{
    return NewTextFieldTable({"idprojet", "ref", "nom", "interprete", "duree", "anneeorigine",
                              "datesortie", "oldlabel", "label", "territoires", "notes",
                              "idgenremusical", "gererpaliers", "created"});
}

void TSmartListHelper_Projets::AddFieldCallback(ListQueryBuilder &Sender, QString &fieldname)
{
    ApplyFieldRules(Sender, fieldname, fieldRules);
}
