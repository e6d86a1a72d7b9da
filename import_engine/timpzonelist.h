#pragma once

#include "import_engine/timpobjectlist.h"
#include "import_engine/timpzone.h"

class TImpZoneList : public TImpObjectList<TImpZone>
{
public:
    // First zone whose name equals AName when both have the letters a to z raised; else nullptr.
    TImpZone *FindZoneByName(const QString &AName) const;
};
