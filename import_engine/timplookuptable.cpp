/*
 * Keeps entries in a vector, with two hashes that map a key to its position there. Setting and
 * getting both go through IndexOf, which tries the exact spelling before the case-folded one. The
 * three containers must change together, since a stale position would index the wrong entry or run
 * past the end.
 */
#include "import_engine/timplookuptable.h"

#include <stdexcept>

void TImpLookupTable::SetValue(const QString &AName, const Variant &AValue)
{
    const int i = IndexOf(AName);
    // The first spelling stays: after "Abc" is added at 0, setting "ABC" misses m_spelled, folds
    // to "abc" and replaces only the value at 0.
    if (i >= 0) {
        FList[static_cast<std::size_t>(i)].value = AValue;
        return;
    }
    // Count() is the new entry's position only until push_back runs, so both hashes are filled
    // first.
    m_index.insert(AName.toCaseFolded(), Count());
    m_spelled.insert(AName, Count());
    FList.push_back({AName, AValue});
}

Variant TImpLookupTable::GetValue(const QString &AName) const
{
    const int i = IndexOf(AName);
    return i < 0 ? Variant::null() : FList[static_cast<std::size_t>(i)].value;
}

int TImpLookupTable::IndexOf(const QString &Name) const
{
    const auto spelled = m_spelled.constFind(Name);
    if (spelled != m_spelled.constEnd())
        return *spelled;
    return m_index.value(Name.toCaseFolded(), -1);
}

void TImpLookupTable::Clear()
{
    while (!FList.empty())
        FList.pop_back();
    m_index.clear();
    m_spelled.clear();
}

const QString &TImpLookupTable::KeyAt(int Index) const
{
    if (Index < 0 || Index >= Count())
        throw std::out_of_range("List index out of bounds (" + std::to_string(Index) + ")");
    return FList[static_cast<std::size_t>(Index)].key;
}

const Variant &TImpLookupTable::ValueAt(int Index) const
{
    if (Index < 0 || Index >= Count())
        throw std::out_of_range("List index out of bounds (" + std::to_string(Index) + ")");
    return FList[static_cast<std::size_t>(Index)].value;
}
