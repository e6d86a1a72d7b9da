/*
 * Keeps a list's fields in insertion order, guards access by position, finds fields by a linear
 * scan and fills in their translated captions.
 */
#include "catalogue/tsltable.h"

#include "catalogue/captiontext.h"

#include <stdexcept>

void TSLTable::Add(TSLField *f)
{
    FData.emplace_back(f);
}

void TSLTable::checkIndex(int index) const
{
    // The sign is tested here, before the callers cast to size_t, because -1 would otherwise turn
    // into a huge position.
    if (index < 0 || index >= Count())
        throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
}

TSLField *TSLTable::GetField(int index) const
{
    checkIndex(index);
    return FData[size_t(index)].get();
}

void TSLTable::SetField(int index, TSLField *Value)
{
    checkIndex(index);
    // Pointers that GetField() returned for the previous field are invalid from here on.
    FData[size_t(index)].reset(Value);
}

TSLField *TSLTable::FindField(const QString &name) const
{
    for (const auto &field : FData) {
        if (field->fieldname.compare(name, Qt::CaseInsensitive) == 0)
            return field.get();
    }
    return nullptr;
}

TSLField *TSLTable::PrimaryKeyField() const
{
    for (const auto &field : FData) {
        if (field->primarykey)
            return field.get();
    }
    return nullptr;
}

void TSLTable::TranslateFields(const QString &AFieldNameResourcePrefix)
{
    for (const auto &field : FData) {
        QString text;
        if (!field->grs_helptopic.isEmpty())
            text = CaptionText(QStringLiteral("@GlobalResourceStrings.") + field->grs_helptopic);
        // With prefix slh_contrats and descr_long idcontrat_long, the key looked up is
        // @slh_contrats.idcontrat_long.
        if (text.isEmpty())
            text = CaptionText(QLatin1Char('@') + AFieldNameResourcePrefix + QLatin1Char('.') +
                               field->descr_long);
        if (text.isEmpty())
            text = field->descr_long;
        field->descr_long_translated = text;
    }
}
