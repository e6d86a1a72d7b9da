#pragma once

#include "import_engine/qorvimporter.h"

// One value transformation of a zone field. Every reference here is non-owning.
class TImpHelper
{
public:
    TImpZoneField *fParentZoneField = nullptr;
    impHelpersWhen fWhen = hwNone;
    impHelpersType fType = htRegex;
    QString fFind;
    QString fReplace; // replacement (regex kinds); separator (concat)
    QString fReplaceElse;
    QString fSplitChars;
    QString fSplitCount;
    bool fSplitDefaultTo1 = false;
    QChar fPadChar;
    int fPadLength = 0;
    QString fUDName;
    bool fKeepIfLookupFail = false;
    QString fTable;
    QString fKeyField;
    QString fValueField;
    QString fLogPrefix;
    TImpLookupTable *fLookup = nullptr;
    TImpZoneField *fSecondZoneField = nullptr;
    TImpScript *OnHlpProg = nullptr;
};
