/*
 * Holds the zone tables and adds nothing to its base list.
 */
#pragma once

#include "import_engine/timpobjectlist.h"
#include "import_engine/timptable.h"

class TImpTableList : public TImpObjectList<TImpTable>
{
};
