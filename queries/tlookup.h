#pragma once

#include <QString>

// A list that parameters of its type choose their value from: `sql` returns `id` and `name`.
struct TLookup
{
    QString name; // caption in the list of parameter types
    QString typ;  // "lu_" and the key column, in lower case to be found
    QString sql;
};
