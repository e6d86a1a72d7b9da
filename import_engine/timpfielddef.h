#pragma once

#include "import_engine/qorvimporter.h"

// A target field (slot) of a level, declared by the host or, for table zones, by the reader.
class TImpFieldDef
{
public:
    QString fname; // lower case (letters A to Z)
    impFieldType ftype = iftString;
    TImpLevel *flevel = nullptr;
    void *fFieldLink = nullptr; // the host's own handle, kept and handed back untouched
    QString fFieldName;         // the host's target field name
    int fMaxLength = 0;         // 0: no limit
};
