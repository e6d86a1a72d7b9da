/*
 * Holds a zone's fields and adds nothing to its base list.
 */
#pragma once

#include "import_engine/timpobjectlist.h"
#include "import_engine/timpzonefield.h"

class TImpZoneFieldList : public TImpObjectList<TImpZoneField>
{
};
