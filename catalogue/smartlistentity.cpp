/*
 * Binds each list entity to its helper class, so that a list window can get an alias, key, caption
 * prefix and field creator at run time from a main table's name. A template turns the static
 * members of a helper into one record; all() builds the records and byMainTable() searches them.
 */
#include "catalogue/smartlistentity.h"

#include "catalogue/tsmartlisthelper_ad.h"
#include "catalogue/tsmartlisthelper_annuaire.h"
#include "catalogue/tsmartlisthelper_beneficiaires.h"
#include "catalogue/tsmartlisthelper_contrats.h"
#include "catalogue/tsmartlisthelper_projets.h"
#include "catalogue/tsmartlisthelper_supports.h"
#include "catalogue/tsmartlisthelper_titres.h"
#include "catalogue/tsmartlisthelper_ventes.h"

namespace {

// Helpers need no common base class: having the static members used here is enough, and a missing
// one stops the build.
template<typename Helper> SmartListEntity entity(const char *name, const char *key)
{
    return {QString::fromLatin1(name), Helper::MainTable(),       Helper::Alias(),
            QString::fromLatin1(key),  Helper::CaptionUnitName(), &Helper::CreateSLTable,
            &Helper::AddFieldCallback};
}

} // namespace

const QList<SmartListEntity> &SmartListEntity::all()
{
    // Built on the first call and kept until the program ends, so the pointers handed out by
    // byMainTable() stay valid.
    static const QList<SmartListEntity> entities = {
        entity<TSmartListHelper_Titres>("titres", "idtitre"),
        entity<TSmartListHelper_Ventes>("ventes", "idvente"),
        entity<TSmartListHelper_Supports>("supports", "idsupport"),
        entity<TSmartListHelper_Ad>("artists", "idad"),
        entity<TSmartListHelper_Contrats>("contrats", "idcontrat"),
        entity<TSmartListHelper_Projets>("projets", "idprojet"),
        entity<TSmartListHelper_Beneficiaires>("beneficiaires", "idbeneficiaire"),
        entity<TSmartListHelper_Annuaire>("annuaire", "idannuaire"),
    };
    return entities;
}

const SmartListEntity *SmartListEntity::byMainTable(const QString &mainTable)
{
    for (const SmartListEntity &candidate : all()) {
        // The comparison is case sensitive, so the caller must spell the table as the helper does.
        if (candidate.mainTable == mainTable)
            return &candidate;
    }
    return nullptr;
}
