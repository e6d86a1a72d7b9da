#pragma once

#include "platform/ui/languagemanager.h"

// The shared texts of the program's windows: button captions and the captions of fields that
// several lists show (column header "_short", hint "_long").
namespace GlobalResourceStrings {

extern const ui::ResourceString button_create;
extern const ui::ResourceString button_SaveWithoutClosing;
extern const ui::ResourceString nomad_short;
extern const ui::ResourceString nomad_long;
extern const ui::ResourceString idtypesupport_short;
extern const ui::ResourceString idtypesupport_long;
extern const ui::ResourceString nomprojet_short;
extern const ui::ResourceString nomprojet_long;
extern const ui::ResourceString nomsociete_short;
extern const ui::ResourceString nomsociete_long;
extern const ui::ResourceString libellenaturecontrat_short;
extern const ui::ResourceString libellenaturecontrat_long;
extern const ui::ResourceString idimport_short;
extern const ui::ResourceString idimport_long;

} // namespace GlobalResourceStrings
