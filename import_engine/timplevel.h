#pragma once

#include "import_engine/qorvimporter.h"

// A record level; levels form a tree through their parent. The engine declares the level
// "none" itself; zones of that level build no record.
class TImpLevel
{
public:
    TImpLevel();

    // Clears the per-sheet flag, whatever the event.
    void ResetRunTimeData(impResetEvent ire = ireNewFile);

    QString fname;
    TImpLevel *fParent = nullptr;
    int Serial = 0;
    int LastSerialPosted = 0;
    int LastLineSerialWasIncremented = -1;
    bool AtLeastOneZoneForThisLevel = false;
    bool AtLeastOneZoneOk = false;
    bool MustBeClosed = false;
};
