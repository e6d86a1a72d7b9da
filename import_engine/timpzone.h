#pragma once

#include "import_engine/qorvimporter.h"
#include "import_engine/timpnewreccondition.h"
#include "import_engine/timpobjectlist.h"
#include "import_engine/timpzonefieldlist.h"

// One kind of row or block of the input, recognised by its header and activity tests, with its
// fields and the conditions that close its record. The zone owns its fields and conditions; its
// level, parent, sub-zone, table and scripts are references that it never releases.
class TImpZone
{
public:
    explicit TImpZone(TImporter *AImporter = nullptr);
    TImpZone(const TImpZone &) = delete;
    TImpZone &operator=(const TImpZone &) = delete;
    virtual ~TImpZone();

    // First field whose definition's name equals AName with the letters a to z raised.
    TImpZoneField *FindFieldByName(const QString &AName) const;

    // Run-time state back to the start of a sheet or file; fStart keeps the column where the
    // header was last found. A table zone's table loses its records, keeps its columns.
    void ResetRunTimeData();

    // Ends the open record; unless KeepValues each field's Value moves to OldValue (and to
    // LastNonEmptyValue when it is neither Null nor, for a text field, empty) and becomes Null.
    void CloseZone(bool KeepValues);

    // Sets isvalid (and ZoneIsExcluded when an excludezone field's header was found).
    void CheckValidity();

    // Makes this zone a copy of Source (its own name and engine stay). Scripts, levels,
    // sub-zones and lookup tables are shared; fields, helpers and conditions are new.
    void CloneFrom(const TImpZone &Source, bool WithHelpers);

    QString fname;
    TImpLevel *fLevel = nullptr;
    int fStart = 0;
    QString fCol;
    QString fghregex;
    TImpZoneFieldList fFields;
    impNewrecOperator fNewrecOperator = nroAnd;
    TImpObjectList<TImpNewrecCondition> fNewrecConditions;
    impZoneType fZoneType = ztNone;
    TImpZone *fParent = nullptr;
    TImpScript *OnOpenProg = nullptr;
    TImpScript *OnPostProg = nullptr;
    QString fIsActiveCol;
    int fIsActiveRowDelta = 0;
    QString fIsActiveRegex;
    int fIsActiveStart = 0;
    int fIsActiveLength = 0;
    bool fHasStorableFields = false;
    TImpSubZone *fSubZone = nullptr;
    bool fIsClone = false;
    QString fZoneGroupIdentifier;
    TImporter *fImporter = nullptr;

    // Run-time state.
    bool ghfound = false;
    bool isvalid = false;
    bool isopen = false;
    bool IgnoreCurrentRec = false;
    bool ZoneIsActive = false;
    bool ZoneIsExcluded = false;
    QString fActiveZoneGroupIdentifier;
    int fOpenLine = -1; // line (from 0) on which the open record began
    TImpTable *fImpTable = nullptr;
};
