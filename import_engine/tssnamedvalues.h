#pragma once

#include "import_engine/tssnamedvalue.h"

#include <functional>
#include <memory>
#include <vector>

// An ordered, owning list of named numbers. Names use 0-9, A-Z, a-z and "_" only (the empty
// name included); without CaseSensitive, the letters A to Z compare without regard to case.
class TssNamedValues
{
public:
    TssNamedValues() = default;
    TssNamedValues(const TssNamedValues &) = delete;
    TssNamedValues &operator=(const TssNamedValues &) = delete;

    int Count() const { return static_cast<int>(FValueList.size()); }

    // Adds aName, or replaces it: an existing value of that name goes and the new one is
    // appended. EssBadName for a name with another character.
    void Add(const QString &aName, double aValue);
    // EssNoSuchName when no value has that name.
    void Delete(const QString &aName);
    void Clear();
    int IndexOf(const QString &aName) const;
    // EssNoSuchIndex outside 0 to Count() - 1.
    TssNamedValue *GetValues(int index) const;
    double GetValueByIndex(int index) const;
    // EssNoSuchName when no value has that name.
    double GetValueByName(const QString &aName) const;
    static bool IsValidName(const QString &aName);

    void BeginUpdate() { ++FUpdateCount; }
    void EndUpdate();

    // Copies CaseSensitive and the values of Source; assigning a list to itself does nothing.
    void Assign(const TssNamedValues &Source);

    bool CaseSensitive() const { return FCaseSensitive; }
    void SetCaseSensitive(bool AValue) { FCaseSensitive = AValue; }

    // Fires after Add, Delete, Clear and EndUpdate whenever no update is pending.
    std::function<void()> OnChange;

private:
    void changed();

    bool FCaseSensitive = false;
    int FUpdateCount = 0;
    std::vector<std::unique_ptr<TssNamedValue>> FValueList;
};
