#pragma once

#include "import_engine/qorvimporter.h"

// A condition that, when met, closes the record of the zone's level.
class TImpNewrecCondition
{
public:
    TImpZoneField *fField = nullptr; // none for the kinds that need no field
    impNewrecConditionType fType = nrctRegex;
    QString fregex;
    int NthLineModulo = 0;
};
