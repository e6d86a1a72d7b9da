/*
 * Replaces the French texts of a report layout, in place, by their wording in the current
 * language. The entry point walks the layout's bands and body; the helpers go down through data
 * blocks, groups, details and sub-reports, and hand each text they reach to the string lookup.
 * That lookup finds the resource string by its French wording, not by its identifier, so the
 * layout has to hold the exact French text when it is passed in.
 */
#include "catalogue/reporttexts.h"

#include "platform/report/reportlayout.h"
#include "platform/ui/languagemanager.h"

#include <QHash>

namespace {

// The French wording is the lookup key, so it must equal the layout's text character for
// character, including accents, punctuation and outer spaces: "Qté " ends with a space and "  ou
// " has two on both sides. "Contrat" and "Contrat :" are therefore separate entries. Two entries
// with the same French wording would collide in the map, and the later one would win. Changing a
// wording here without changing the layout leaves that text in French.
const ui::ResourceString Texts[] = {
    {"@CatalogueReports.T_Solde_des_comptes", "Solde des comptes"},
    {"@CatalogueReports.T_Ayant_droit", "Ayant droit"},
    {"@CatalogueReports.T_Beneficiaire", "Bénéficiaire"},
    {"@CatalogueReports.T_Numero_de_contrat", "Numéro de contrat"},
    {"@CatalogueReports.T_Solde", "Solde"},
    {"@CatalogueReports.T_Solde_des_comptes_au_a", "Solde des comptes au [date] à [time]"},
    {"@CatalogueReports.T_Page_sur", "Page [page] sur [pages]"},
    {"@CatalogueReports.T_Fiche_de_synthese_pour", "Fiche de synthèse pour"},
    {"@CatalogueReports.T_Imprimee_le_a", "- Imprimée le [date] à [time]"},
    {"@CatalogueReports.T_Page", "Page [page] / [pages]"},
    {"@CatalogueReports.T_EMail", "EMail :"},
    {"@CatalogueReports.T_Prorata", "Prorata :"},
    {"@CatalogueReports.T_Est_une_societe", "Est une société"},
    {"@CatalogueReports.T_Calculer_cotisations_sociales", "Calculer cotisations sociales"},
    {"@CatalogueReports.T_Calculer_TVA", "Calculer TVA"},
    {"@CatalogueReports.T_Reside_a_l_etranger", "Réside à l'étranger"},
    {"@CatalogueReports.T_Retenue_a_la_source", "Retenue à la source"},
    {"@CatalogueReports.T_N_securite_sociale", "N° sécurité sociale"},
    {"@CatalogueReports.T_N_comptable", "N° comptable"},
    {"@CatalogueReports.T_Solde_s", "Solde(s)"},
    {"@CatalogueReports.T_Mouvements_financiers", "Mouvements financiers"},
    {"@CatalogueReports.T_Operation", "Opération"},
    {"@CatalogueReports.T_Decompte", "Décompte"},
    {"@CatalogueReports.T_Contrat", "Contrat"},
    {"@CatalogueReports.T_Montant", "Montant"},
    {"@CatalogueReports.T_Libelle", "Libellé"},
    {"@CatalogueReports.T_Contrat_2", "Contrat :"},
    {"@CatalogueReports.T_Date", "Date :"},
    {"@CatalogueReports.T_Territoire", "Territoire :"},
    {"@CatalogueReports.T_Nature", "Nature :"},
    {"@CatalogueReports.T_Cross_collateralisation", "Cross collatéralisation"},
    {"@CatalogueReports.T_Actif", "Actif"},
    {"@CatalogueReports.T_Fin_revers", "Fin revers. :"},
    {"@CatalogueReports.T_Memo", "Mémo :"},
    {"@CatalogueReports.T_Decomptes", "Décomptes"},
    {"@CatalogueReports.T_Taux_mini", "Taux mini"},
    {"@CatalogueReports.T_Base_de_redevance", "Base de redevance"},
    {"@CatalogueReports.T_Reserves_pour_retour", "Réserves pour retour"},
    {"@CatalogueReports.T_Supports_longs", "Supports longs"},
    {"@CatalogueReports.T_Supports_courts", "Supports courts"},
    {"@CatalogueReports.T_Abattement_supp_courts", "Abattement supp courts"},
    {"@CatalogueReports.T_Quote_part_synchro", "Quote part synchro"},
    {"@CatalogueReports.T_Abattement_compilations", "Abattement compilations"},
    {"@CatalogueReports.T_Campagnes_publicitaires", "Campagnes publicitaires"},
    {"@CatalogueReports.T_Montant_de_la_campagne", "Montant de la campagne"},
    {"@CatalogueReports.T_Abattement", "Abattement"},
    {"@CatalogueReports.T_Limites", "Limites"},
    {"@CatalogueReports.T_Cotisation_SDRM_FR", "Cotisation SDRM FR"},
    {"@CatalogueReports.T_Cotisation_SDRM_Etr", "Cotisation SDRM Etr"},
    {"@CatalogueReports.T_Paliers", "Paliers"},
    {"@CatalogueReports.T_N", "N°"},
    {"@CatalogueReports.T_Taux", "Taux"},
    {"@CatalogueReports.T_Limite", "Limite"},
    {"@CatalogueReports.T_Canaux_de_vente", "Canaux de vente"},
    {"@CatalogueReports.T_Pays", "Pays"},
    {"@CatalogueReports.T_Type_distributeur", "Type distributeur"},
    {"@CatalogueReports.T_Base_prix", "Base prix"},
    {"@CatalogueReports.T_Coeff", "Coeff."},
    {"@CatalogueReports.T_BPal", "BPal"},
    {"@CatalogueReports.T_Res", "Rés"},
    {"@CatalogueReports.T_Pub", "Pub"},
    {"@CatalogueReports.T_Sup", "Sup"},
    {"@CatalogueReports.T_Tit", "Tit"},
    {"@CatalogueReports.T_FPal", "FPal"},
    {"@CatalogueReports.T_Distributeur", "Distributeur"},
    {"@CatalogueReports.T_Str", "Str"},
    {"@CatalogueReports.T_Taux_PPD", "Taux PPD"},
    {"@CatalogueReports.T_Abattements_par_categories_de_supports", "Abattements par catégories de supports"},
    {"@CatalogueReports.T_Titres_rattaches_au_contrat", "Titres rattachés au contrat"},
    {"@CatalogueReports.T_Supports_rattaches_au_contrat", "Supports rattachés au contrat"},
    {"@CatalogueReports.T_NbTitres_force", "NbTitres forcé : [var:nbtitres]"},
    {"@CatalogueReports.T_Titre", "Titre"},
    {"@CatalogueReports.T_Qte", "Qté "},
    {"@CatalogueReports.T_ou", "  ou  "},
    {"@CatalogueReports.T_Prix_tarif", "Prix tarif"},
    {"@CatalogueReports.T_Prix_facture", "Prix facturé"},
    {"@CatalogueReports.T_a", " € à "},
};

// Works on the band itself, so the French wording is gone afterwards. Items of another kind are
// left as they are.
void translateBand(report::Band &band)
{
    for (report::Item &item : band.items) {
        // The whole text is matched with its bracketed placeholders still in it, as in "Page
        // [page] sur [pages]", so this must happen before they are filled in.
        if (item.kind == report::Item::Kind::Text)
            item.text = ReportTexts::translate(item.text);
    }
}

// A null pointer means that the layout has no such band. The band pointed to is changed, not a
// copy, so any other holder of the same pointer sees the translated texts too.
void translateBand(const std::shared_ptr<report::Band> &band)
{
    if (band)
        translateBand(*band);
}

// Recursive, because a data block can hold detail parts and a sub-report has a body of its own; an
// empty list ends the descent. The parts are taken by reference, since a copy would lose the new
// texts.
void translateParts(QList<report::Part> &parts)
{
    for (report::Part &part : parts) {
        switch (part.kind) {
        case report::Part::Kind::Band:
            translateBand(part.band);
            break;
        case report::Part::Kind::Data:
            translateBand(part.data.header);
            translateBand(part.data.footer);
            translateBand(part.data.data);
            // A group's header and footer are bands apart from those of the block itself, so they
            // need their own pass.
            for (report::DataBlock::Group &group : part.data.groups) {
                translateBand(group.header);
                translateBand(group.footer);
            }
            translateParts(part.data.details);
            break;
        case report::Part::Kind::CrossTab:
            // The corner is a plain string rather than a band item, so it goes straight to the
            // lookup.
            part.crossTab.corner = ReportTexts::translate(part.crossTab.corner);
            break;
        case report::Part::Kind::SubReport:
            if (part.subReport) {
                translateBand(part.subReport->pageHeader);
                translateBand(part.subReport->pageFooter);
                translateParts(part.subReport->body);
            }
            break;
        }
    }
}

} // namespace

// Looks the text up by exact match and returns it unchanged when it is not in the table: "Solde"
// yields its translation, while "Total" comes back as it is.
QString ReportTexts::translate(const QString &french)
{
    // Built once, on the first call, and kept for the life of the program. It stays valid when the
    // language changes, because the keys are the French wordings and the values are pointers to
    // the resource strings, whose text() is asked for anew at each call. The pointers hold because
    // Texts has static storage.
    static const QHash<QString, const ui::ResourceString *> byFrench = [] {
        QHash<QString, const ui::ResourceString *> map;
        for (const ui::ResourceString &text : Texts)
            map.insert(text.french(), &text);
        return map;
    }();
    const auto found = byFrench.constFind(french);
    return found == byFrench.constEnd() ? french : (*found)->text();
}

// Meant to run once on a layout that still holds its French texts. After a translation into
// another language the texts no longer match the keys, so a change of language needs a layout in
// French again.
void ReportTexts::translate(report::Layout &layout)
{
    translateBand(layout.title);
    translateBand(layout.pageHeader);
    translateBand(layout.pageFooter);
    translateBand(layout.summary);
    translateParts(layout.body);
}
