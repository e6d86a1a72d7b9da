/*
 * Lowers the searched name only, so stored names must be lower case.
 */
#include "import_engine/timpoptionlist.h"

TImpOption *TImpOptionList::findByName(const QString &AName) const
{
    const QString wanted = LowerAZ(AName);
    return FindFirst([&](const TImpOption &x) { return x.fname == wanted; });
}
