#pragma once

#include "import_engine/timphelper.h"
#include "import_engine/timpobjectlist.h"

class TImpHelperList : public TImpObjectList<TImpHelper>
{
};
