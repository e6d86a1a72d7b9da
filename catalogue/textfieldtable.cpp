/*
 * Turns a plain list of names into a field table, deriving the caption keys from each name; the
 * caller owns the returned table.
 */
#include "catalogue/textfieldtable.h"

#include "catalogue/tsltable.h"

TSLTable *NewTextFieldTable(std::initializer_list<const char *> names)
{
    auto *table = new TSLTable;
    bool first = true;
    for (const char *name : names) {
        const QString field = QString::fromLatin1(name);
        table->Add(TSLField::create(field, field + QStringLiteral("_short"),
                                    field + QStringLiteral("_long"), first));
        first = false;
    }
    return table;
}
