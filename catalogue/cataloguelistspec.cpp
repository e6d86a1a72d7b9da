/*
 * Describes the eight catalogue list windows as data, so that one controller can serve them all.
 * The texts are resource strings at namespace scope, and makeAll puts their addresses, the table
 * names, the delete statements and the command bits into one spec per window. The list is built on
 * the first call of all() and then kept, and of() searches it by kind. Callers may therefore hold
 * references to a spec, as the list controller does.
 */
#include "catalogue/cataloguelistspec.h"

#include "platform/ui/languagemanager.h"

#include <stdexcept>

namespace {

// The item name serves twice: as the variable and, turned into text, as the end of the key.
// captionTitres thus gets the key "@CatalogueLists.captionTitres", and renaming the variable also
// changes the key under which translations are found.
#define LIST_STRING(item, french) const ui::ResourceString item("@CatalogueLists." #item, french)

LIST_STRING(captionTitres, "Liste des titres");
LIST_STRING(captionSupports, "Liste des supports");
LIST_STRING(captionAd, "Liste des ayants droit");
LIST_STRING(captionProjets, "Liste des projets");
LIST_STRING(captionContrats, "Liste des contrats");
LIST_STRING(captionBeneficiaires, "Liste des bénéficiaires");
LIST_STRING(captionAnnuaire, "Annuaire");
LIST_STRING(captionVentes, "Liste des ventes");
LIST_STRING(niceTitres, "Titres");
LIST_STRING(niceSupports, "Supports");
LIST_STRING(niceAd, "Artistes");
LIST_STRING(niceProjets, "Projets");
LIST_STRING(niceContrats, "Contrats");
LIST_STRING(niceBeneficiaires, "Bénéficiaires");
LIST_STRING(niceAnnuaire, "Annuaire");
LIST_STRING(niceVentes, "Ventes");
LIST_STRING(deleteTitres, "Supprimer ce(s) titre(s) ainsi que leurs liens aux contrats et "
                          "supports ?\r\nCette action est irréversible ...");
LIST_STRING(deleteSupports, "Supprimer ces supports ? Cette opération est irréversible !");
LIST_STRING(deleteAd, "Supprimer l'(es) artiste(s) sélectionné(s) (ainsi que les bénéficiaires "
                      "et contrats rattachés) ?");
LIST_STRING(deleteProjets, "Supprimer ce(s) projet(s) ?");
LIST_STRING(deleteContrats, "Supprimer ce(s) contrat(s) ?\r\nCette action est irréversible ...");
LIST_STRING(deleteBeneficiaires,
            "Supprimer ce(s) bénéficiaire(s) ?\r\nCette action est irréversible !");
LIST_STRING(deleteAnnuaire, "Supprimer cette fiche annuaire ?");
LIST_STRING(deleteVentes, "Supprimer ces fiches vente ?");

#undef LIST_STRING

// Builds the specs in the order of the Kind values. The texts are held by address, so they must be
// objects that live as long as the specs, not temporaries.
QList<CatalogueListSpec> makeAll()
{
    using K = CatalogueListSpec::Kind;
    using C = CatalogueListSpec;
    // Takes the varying parts in a fixed order; className, table, entity, listName and key are all
    // plain strings, so swapping two of them would still compile. The display name is not among
    // them and is set after the list is built.
    auto spec = [](K kind, const char *className, const char *table, const char *entity,
                   const char *listName, const char *key, const ui::ResourceString &caption,
                   const ui::ResourceString &question, ConfirmButtons buttons,
                   ConfirmStyle style, QStringList statements, unsigned commands) {
        CatalogueListSpec s;
        s.kind = kind;
        s.className = QString::fromLatin1(className);
        // "TFListeTitres" gives "FListeTitres", which also prefixes the stored template setting;
        // changing a class name would lose the users' choice.
        s.componentName = s.className.mid(1); // the window's name: its class without the "T"
        s.caption = &caption;
        s.templateTable = QString::fromLatin1(table);
        s.entityMainTable = QString::fromLatin1(entity);
        s.listName = QString::fromLatin1(listName);
        s.sheetKey = QString::fromLatin1(key);
        s.deleteQuestion = &question;
        s.deleteButtons = buttons;
        s.deleteStyle = style;
        s.deleteStatements = std::move(statements);
        s.commands = commands;
        return s;
    };
    // The button set also decides how the answer is read: see confirmDelete in the list
    // controller.
    const auto yesNo = ConfirmButtons::YesNo;
    const auto yesCancel = ConfirmButtons::YesCancel;
    const auto warning = ConfirmStyle::Warning;
    const auto confirmation = ConfirmStyle::Confirmation;
    // Statements run from first to last, so rows that refer to the deleted ones come first and the
    // main table last: for titles, the links and codes go before titres. Each must contain :ids,
    // which deleteKeys binds. The directory has no statements, so deleteKeys does nothing for it
    // and deleteDirectoryEntry does the work. Commands are combined bits: Merge | Duplicate is 1 |
    // 2 = 3, for which has(Duplicate) is true and has(Print), 3 & 8, is false.
    QList<CatalogueListSpec> specs = {
        spec(K::Titles, "TFListeTitres", "titres", "titres", "ListTitres", "idtitre",
             captionTitres, deleteTitres, yesNo, warning,
             {"DELETE FROM titrecontrat WHERE idtitre = ANY(:ids::int[])",
              "DELETE FROM titresupport WHERE idtitre = ANY(:ids::int[])",
              "DELETE FROM codes WHERE idtitre = ANY(:ids::int[])",
              "DELETE FROM titres WHERE idtitre = ANY(:ids::int[])"},
             C::Merge | C::Duplicate),
        spec(K::Supports, "TFListeSupports", "supports", "supports", "ListReleases", "idsupport",
             captionSupports, deleteSupports, yesNo, warning,
             {"DELETE FROM codes WHERE idsupport = ANY(:ids::int[])",
              "DELETE FROM supports WHERE idsupport = ANY(:ids::int[])"},
             C::Merge | C::RecalcCastings),
        spec(K::Artists, "TFListeAd", "artists", "artists", "ListAD", "idad", captionAd, deleteAd,
             yesNo, confirmation, {"DELETE FROM artists WHERE idad = ANY(:ids::int[])"},
             C::ShowDormant),
        spec(K::Projects, "TFListeProjets", "projets", "projets", "ListProjects", "idprojet",
             captionProjets, deleteProjets, yesNo, confirmation,
             {"DELETE FROM projets WHERE idprojet = ANY(:ids::int[])"}, 0),
        spec(K::Contracts, "TFListeContrats", "contrats", "contrats", "ListContracts",
             "idcontrat", captionContrats, deleteContrats, yesCancel, warning,
             {"DELETE FROM contrats WHERE idcontrat = ANY(:ids::int[])"}, C::Duplicate),
        spec(K::Beneficiaries, "TFListeBeneficiaires", "beneficiaires", "beneficiaires",
             "ListBeneficiaries", "idbeneficiaire", captionBeneficiaires, deleteBeneficiaires,
             yesCancel, warning,
             {"DELETE FROM beneficiaires WHERE idbeneficiaire = ANY(:ids::int[])"}, C::Print),
        spec(K::Directory, "TFListeAnnuaire", "public.annuaire", "public.annuaire",
             "ListAnnuaire", "idannuaire", captionAnnuaire, deleteAnnuaire, yesCancel, warning,
             {}, C::Duplicate),
        spec(K::Sales, "TFListeVentes", "ventes", "ventes", "ListeVentes", "idvente",
             captionVentes, deleteVentes, yesNo, confirmation,
             {"DELETE FROM ventes WHERE idvente = ANY(:ids::int[])"}, C::Duplicate),
    };
    // Matched to the specs by position, so both lists must keep the same order and length. A
    // window inserted in one alone would shift the captions after it, or read past the end of this
    // array.
    const ui::ResourceString *nice[] = {&niceTitres,   &niceSupports,      &niceAd,
                                        &niceProjets,  &niceContrats,      &niceBeneficiaires,
                                        &niceAnnuaire, &niceVentes};
    for (int i = 0; i < specs.size(); ++i)
        specs[i].niceName = nice[i];
    return specs;
}

} // namespace

const QList<CatalogueListSpec> &CatalogueListSpec::all()
{
    // A static local is built once, on first use, and its construction is thread-safe.
    static const QList<CatalogueListSpec> specs = makeAll();
    return specs;
}

// The returned reference points into the static list and stays valid until the program ends. A
// kind without a spec throws, so a value added to Kind needs an entry in makeAll.
const CatalogueListSpec &CatalogueListSpec::of(Kind kind)
{
    for (const CatalogueListSpec &spec : all()) {
        if (spec.kind == kind)
            return spec;
    }
    throw std::out_of_range("unknown catalogue list");
}
