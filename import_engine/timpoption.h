#pragma once

#include "import_engine/qorvimporter.h"

// A named option of the filter; scripts read `value`.
class TImpOption
{
public:
    QString fname;
    impFieldType ftype = iftString;
    bool required = false;
    QString checkregex;
    Variant defaultvalue;
    Variant value;
    QString desc;
    QString hint;
    QString desc_en;
    QString hint_en;
};
