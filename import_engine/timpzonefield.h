#pragma once

#include "import_engine/qorvimporter.h"
#include "import_engine/timphelperlist.h"

// A field of a zone: where it is read, how it is checked and transformed, and its values.
class TImpZoneField
{
public:
    TImpZoneField() = default;
    TImpZoneField(const TImpZoneField &) = delete;
    TImpZoneField &operator=(const TImpZoneField &) = delete;

    // Run-time state back to the start of a sheet or file: header state, start column, Value
    // and OldValue. LastLineValue, LastNonEmptyValue and WasOnceValid are kept.
    void ResetRunTimeData();

    // Description (filled by the filter reader).
    TImpFieldDef *fFieldDef = nullptr;
    TImpZone *fZone = nullptr;
    int fOriginalStart = 0; // column or position; 0 relative, -1 auto, -2 name+n, -3 lists
    int fLength = 0;
    QString fCol;
    QString fghregex;
    impCheckType fCheckType = ctNone;
    QString fCheckRegex; // a leading "!" inverts the test
    QString fSaveRegex;
    impFailAction fOnFail = faNull;
    QString fOnFailMessage;
    QString fIsActiveCol;
    QString fIsActiveRegex;
    int fIsActiveStart = 0;
    int fIsActiveLength = 0;
    int fIsActiveRowDelta = 0;
    bool fIsSticky = false;
    bool fExcludeZone = false;
    Variant forcedvalue = Variant::null();
    Variant defaultvalue = Variant::null();
    TImpHelperList fHelpers;
    bool ReadAsString = false;
    bool Optional = false;
    bool keepcrlf = false;
    bool FillBeforeHeadersFound = false;
    impKeyType KeyType = ktNone;
    bool AllowEmptyPKey = false;
    QString fCodeType;
    TImpSubZone *fSubZone = nullptr;

    // Run-time state.
    bool ghfound = false;
    int fStart = 0;
    Variant Value = Variant::null();
    Variant OldValue = Variant::null();
    Variant LastLineValue = Variant::null();
    Variant LastNonEmptyValue = Variant::null();
    bool IsPostable = false;
    bool WasOnceValid = false;
    bool fWasDisabled = false;
};
