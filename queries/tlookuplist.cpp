/*
 * Scans the registered lookups in order; the pointer returned stays valid only until the list
 * changes.
 */
#include "queries/tlookuplist.h"

const TLookup *TLookupList::findByName(const QString &ATyp) const
{
    const QString wanted = ATyp.toLower();
    for (const TLookup &lookup : m_items) {
        if (lookup.typ == wanted)
            return &lookup;
    }
    return nullptr;
}
