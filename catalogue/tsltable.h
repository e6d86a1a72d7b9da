#pragma once

#include "catalogue/tslfield.h"

#include <QString>

#include <memory>
#include <vector>

// What an entity's list may show: its fields in order. The table owns its fields.
class TSLTable
{
public:
    TSLTable() = default;
    TSLTable(const TSLTable &) = delete;
    TSLTable &operator=(const TSLTable &) = delete;

    int Count() const { return int(FData.size()); }
    // Takes ownership of `f`.
    void Add(TSLField *f);
    // By position (0-based); a position outside 0..Count()-1 throws std::out_of_range.
    TSLField *GetField(int index) const;
    // Replaces (and frees) the field at that position.
    void SetField(int index, TSLField *Value);

    // The field of that name, compared without regard to case; nullptr when there is none.
    TSLField *FindField(const QString &name) const;
    // The first field marked as the key; nullptr when none is.
    TSLField *PrimaryKeyField() const;

    // Fills descr_long_translated of every field in the current language: the shared text of
    // grs_helptopic, else the caption unit's text of descr_long, else descr_long itself.
    void TranslateFields(const QString &AFieldNameResourcePrefix);

private:
    void checkIndex(int index) const;

    std::vector<std::unique_ptr<TSLField>> FData;
};
