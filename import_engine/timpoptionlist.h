#pragma once

#include "import_engine/timpobjectlist.h"
#include "import_engine/timpoption.h"

class TImpOptionList : public TImpObjectList<TImpOption>
{
public:
    // AName lowered (letters A to Z), then the first option of exactly that name; else nullptr.
    TImpOption *findByName(const QString &AName) const;
};
