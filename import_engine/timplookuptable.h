#pragma once

#include "import_engine/qorvimporter.h"

#include <QHash>
#include <QStringList>

#include <vector>

// A named table of key and value pairs declared in the filter. Keys keep the order in which
// they were added and compare without regard to case.
class TImpLookupTable
{
public:
    // Stores a copy of AValue under AName, replacing the value of an existing key.
    void SetValue(const QString &AName, const Variant &AValue);
    // The value under AName; Null when the key is absent.
    Variant GetValue(const QString &AName) const;
    // Position of the key; -1 when absent.
    int IndexOf(const QString &Name) const;
    // Removes every entry.
    void Clear();

    int Count() const { return static_cast<int>(FList.size()); }
    // Key and value of the entry at Index (0 to Count() - 1); std::out_of_range otherwise.
    const QString &KeyAt(int Index) const;
    const Variant &ValueAt(int Index) const;

    QString FName;
    impFieldType fValueType = iftString;

private:
    struct Entry
    {
        QString key;
        Variant value;
    };
    std::vector<Entry> FList;
    QHash<QString, int> m_index; // case-folded key -> position
    QHash<QString, int> m_spelled; // key as added -> position, found without case folding
};
