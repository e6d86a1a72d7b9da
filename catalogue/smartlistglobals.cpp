/*
 * Defines the shared list connection and keeps the developer switch as first read, in a local
 * static.
 */
#include "catalogue/smartlistglobals.h"

#include "core/userconfig.h"

db::Connection *SmartListConnection = nullptr;

bool SmartListDeveloperFlag()
{
    static const bool flag = ReadDeveloperFlag();
    return flag;
}
