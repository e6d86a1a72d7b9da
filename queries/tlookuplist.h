#pragma once

#include "queries/tlookup.h"

#include <QList>

// The lookups a host registers, in registration order.
class TLookupList
{
public:
    int count() const { return int(m_items.size()); }
    const TLookup &operator[](int index) const { return m_items[index]; }
    TLookup &operator[](int index) { return m_items[index]; }
    void add(const TLookup &lookup) { m_items.append(lookup); }
    void clear() { m_items.clear(); }

    // The first lookup whose code equals ATyp in lower case; nullptr when none.
    const TLookup *findByName(const QString &ATyp) const;

private:
    QList<TLookup> m_items;
};
