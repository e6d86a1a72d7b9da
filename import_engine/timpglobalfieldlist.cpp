/*
 * Finds globals by lowering only the wanted name, so a stored fname with capitals A to Z never
 * matches.
 */
#include "import_engine/timpglobalfieldlist.h"

TImpGlobalField *TImpGlobalFieldList::findByName(const QString &AName) const
{
    const QString wanted = LowerAZ(AName);
    return FindFirst([&](const TImpGlobalField &x) { return x.fname == wanted; });
}
