/*
 * Defines the shared captions declared in the header, each one a key for the language manager with
 * its French text.
 */
#include "core/globalresourcestrings.h"

namespace GlobalResourceStrings {

// The key is built from the identifier: button_create gives
// "@GlobalResourceStrings.button_create". Renaming a constant therefore changes its key too. The
// header's extern declarations give these const objects external linkage; without them each would
// stay private to this unit.
#define MIRVO_GLOBAL_STRING(item, french)                                                          \
    const ui::ResourceString item("@GlobalResourceStrings." #item, french)

MIRVO_GLOBAL_STRING(button_create, "Créer");
MIRVO_GLOBAL_STRING(button_SaveWithoutClosing, "Enregistrer sans fermer");
MIRVO_GLOBAL_STRING(nomad_short, "Nom artiste");
MIRVO_GLOBAL_STRING(nomad_long, "Nom de l'artiste");
MIRVO_GLOBAL_STRING(idtypesupport_short, "idTypeSupport");
MIRVO_GLOBAL_STRING(idtypesupport_long, "idTypeSupport");
MIRVO_GLOBAL_STRING(nomprojet_short, "Nom projet");
MIRVO_GLOBAL_STRING(nomprojet_long, "Nom du projet");
MIRVO_GLOBAL_STRING(nomsociete_short, "Société");
MIRVO_GLOBAL_STRING(nomsociete_long, "Nom de la société");
MIRVO_GLOBAL_STRING(libellenaturecontrat_short, "Nature contrat");
MIRVO_GLOBAL_STRING(libellenaturecontrat_long, "Nature de contrat");
MIRVO_GLOBAL_STRING(idimport_short, "IdImport");
MIRVO_GLOBAL_STRING(idimport_long, "N° d'import");

#undef MIRVO_GLOBAL_STRING

} // namespace GlobalResourceStrings
