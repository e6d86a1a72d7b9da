/*
 * Finds a sub-zone by comparing raised names; a miss gives nullptr.
 */
#include "import_engine/timpsubzonelist.h"

TImpSubZone *TImpSubZoneList::FindsubZoneByName(const QString &AName) const
{
    const QString wanted = UpperAZ(AName);
    return FindFirst([&](const TImpSubZone &x) { return UpperAZ(x.fname) == wanted; });
}
