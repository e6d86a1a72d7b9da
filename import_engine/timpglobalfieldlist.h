#pragma once

#include "import_engine/timpglobalfield.h"
#include "import_engine/timpobjectlist.h"

class TImpGlobalFieldList : public TImpObjectList<TImpGlobalField>
{
public:
    // AName lowered (letters A to Z), then the first value of exactly that name; else nullptr.
    TImpGlobalField *findByName(const QString &AName) const;
};
