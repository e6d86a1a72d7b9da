/*
 * A list of field definitions, adding nothing to its base class.
 */
#pragma once

#include "import_engine/timpfielddef.h"
#include "import_engine/timpobjectlist.h"

class TImpFieldDefList : public TImpObjectList<TImpFieldDef>
{
};
