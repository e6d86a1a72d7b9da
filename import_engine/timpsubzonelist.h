#pragma once

#include "import_engine/timpobjectlist.h"
#include "import_engine/timpsubzone.h"

class TImpSubZoneList : public TImpObjectList<TImpSubZone>
{
public:
    // First sub-zone whose name equals AName with the letters a to z raised; else nullptr.
    TImpSubZone *FindsubZoneByName(const QString &AName) const;
};
