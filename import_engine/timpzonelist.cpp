/*
 * Finds a zone by comparing raised names; a miss gives nullptr.
 */
#include "import_engine/timpzonelist.h"

TImpZone *TImpZoneList::FindZoneByName(const QString &AName) const
{
    const QString wanted = UpperAZ(AName);
    return FindFirst([&](const TImpZone &x) { return UpperAZ(x.fname) == wanted; });
}
