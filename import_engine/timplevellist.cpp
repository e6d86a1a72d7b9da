/*
 * Looks up levels by exact name; among duplicates the one added first wins.
 */
#include "import_engine/timplevellist.h"

TImpLevel *TImpLevelList::FindLevel(const QString &LevelName) const
{
    return FindFirst([&](const TImpLevel &x) { return x.fname == LevelName; });
}
