#pragma once

#include "platform/value/variant.h"

#include <QString>

// One parameter of a saved query: the SQL refers to it as :name.
struct TSQLParam
{
    QString name;
    QString typ; // "int", "str", "dat", "dbl", "boo" or a lookup's "lu_..." code
    QString libelle;
    // Empty until a value is known, Null for no value, else the value proposed in the
    // parameters dialog (after a run, the value last entered).
    Variant defaultValue;
};
