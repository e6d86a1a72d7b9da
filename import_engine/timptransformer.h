#pragma once

#include "import_engine/qorvimporter.h"

// A find-and-replace or skip rule applied to the raw lines of a text input.
class TImpTransformer
{
public:
    impSectionType ASection = istHeaders;
    QString AFind;
    QString AReplace;
    QString AReplaceAll;
    impTransformerActions Action = itaNone;
};
