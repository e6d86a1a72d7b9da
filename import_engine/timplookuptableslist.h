#pragma once

#include "import_engine/timplookuptable.h"
#include "import_engine/timpobjectlist.h"

class TImpLookupTablesList : public TImpObjectList<TImpLookupTable>
{
public:
    // First table named exactly AName (case included); else nullptr.
    TImpLookupTable *FindByName(const QString &AName) const
    {
        return FindFirst([&](const TImpLookupTable &t) { return t.FName == AName; });
    }
};
