#pragma once

#include "import_engine/timplevel.h"
#include "import_engine/timpobjectlist.h"

class TImpLevelList : public TImpObjectList<TImpLevel>
{
public:
    // First level whose name equals LevelName exactly (case included); else nullptr.
    TImpLevel *FindLevel(const QString &LevelName) const;
};
