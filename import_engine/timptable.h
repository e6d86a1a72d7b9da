#pragma once

#include "import_engine/timpmemorytable.h"

// The in-memory table of a zone of type table: one column per field of the zone.
class TImpTable
{
public:
    QString fname; // the zone's name
    TImpMemoryTable vt;
};
