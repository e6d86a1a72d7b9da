/*
 * Keeps named numbers in a vector and finds them by a linear scan. Lookups by name go through
 * IndexOf, which applies the case rule in force at that moment, so Add, Delete and GetValueByName
 * agree on what counts as the same name. Changes to the list end in changed(), which stays silent
 * while an update is open.
 */
#include "import_engine/tssnamedvalues.h"

#include "import_engine/essbadname.h"
#include "import_engine/essnosuchindex.h"
#include "import_engine/essnosuchname.h"
#include "import_engine/qorvimporter.h"

namespace {

QString noSuchName(const QString &aName)
{
    return QStringLiteral("No value with name \"%1\"").arg(aName);
}

} // namespace

void TssNamedValues::Add(const QString &aName, double aValue)
{
    // The name is checked before the list is touched, so a refused name leaves the existing values
    // in place.
    if (!IsValidName(aName))
        throw EssBadName(aName + QStringLiteral(" is not a valid value name"));
    const int i = IndexOf(aName);
    // Replacing shifts indexes: with a, b, c in the list, adding b again gives a, c, b.
    if (i >= 0)
        FValueList.erase(FValueList.begin() + i);
    FValueList.push_back(std::make_unique<TssNamedValue>(aName, aValue));
    changed();
}

void TssNamedValues::Delete(const QString &aName)
{
    const int i = IndexOf(aName);
    if (i < 0)
        throw EssNoSuchName(noSuchName(aName));
    FValueList.erase(FValueList.begin() + i);
    changed();
}

void TssNamedValues::Clear()
{
    FValueList.clear();
    changed();
}

int TssNamedValues::IndexOf(const QString &aName) const
{
    const QString wanted = FCaseSensitive ? aName : UpperAZ(aName);
    for (int i = 0; i < Count(); ++i) {
        const QString &name = FValueList[std::size_t(i)]->FName;
        // The first match wins: if a list holding both "a" and "A" is switched to ignore case, a
        // lookup by name finds the earlier one.
        if ((FCaseSensitive ? name : UpperAZ(name)) == wanted)
            return i;
    }
    return -1;
}

TssNamedValue *TssNamedValues::GetValues(int index) const
{
    if (index < 0 || index >= Count())
        throw EssNoSuchIndex(QStringLiteral("Invalid index %1").arg(index));
    return FValueList[std::size_t(index)].get();
}

double TssNamedValues::GetValueByIndex(int index) const
{
    return GetValues(index)->FValue;
}

double TssNamedValues::GetValueByName(const QString &aName) const
{
    const int i = IndexOf(aName);
    if (i < 0)
        throw EssNoSuchName(noSuchName(aName));
    return FValueList[std::size_t(i)]->FValue;
}

bool TssNamedValues::IsValidName(const QString &aName)
{
    for (QChar c : aName) {
        const ushort u = c.unicode();
        const bool ok =
            (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '_';
        if (!ok)
            return false;
    }
    return true;
}

void TssNamedValues::EndUpdate()
{
    // The count stops at zero. With nested updates, the outermost EndUpdate is the one that
    // notifies.
    if (FUpdateCount > 0)
        --FUpdateCount;
    changed();
}

void TssNamedValues::Assign(const TssNamedValues &Source)
{
    if (&Source == this)
        return;
    BeginUpdate();
    // Set before the Adds: if case were ignored, a source holding both "a" and "A" would keep just
    // the later one.
    FCaseSensitive = Source.FCaseSensitive;
    Clear();
    for (const auto &v : Source.FValueList)
        Add(v->FName, v->FValue);
    EndUpdate();
}

void TssNamedValues::changed()
{
    if (FUpdateCount == 0 && OnChange)
        OnChange();
}
