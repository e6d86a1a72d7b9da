#pragma once

#include "import_engine/qorvimporter.h"

// A named part of a sheet, recognised by a regular expression in one column.
class TImpSubZone
{
public:
    QString fname;
    int fCol = 0;
    QString fRegex;
    bool fSkipLine = false; // the line that opens the sub-zone is not otherwise analysed
};
