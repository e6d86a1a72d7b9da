#pragma once

#include <QString>

// How a saved query shows one of its result columns.
struct TSQLColumn
{
    QString name; // matched without regard to case
    QString typ;  // "int", "dbl", "dat" or "str"
    QString libelle;
    QString format;
    bool total = false;
    bool count = false;
    bool group = false;
    bool iskey = false;
    bool allowModification = false;
    bool isInvisible = false;
};
