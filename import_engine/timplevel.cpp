/*
 * Clears the zone result on construction and on each reset; serials and the other flags keep their
 * values.
 */
#include "import_engine/timplevel.h"

TImpLevel::TImpLevel()
{
    ResetRunTimeData(ireNewFile);
}

void TImpLevel::ResetRunTimeData(impResetEvent)
{
    AtLeastOneZoneOk = false;
}
