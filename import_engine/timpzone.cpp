/*
 * Keeps the state of one zone through a sheet: reset at its start, validity judged from the header
 * positions found so far, and values shifted when a record closes. CheckValidity reads the zone's
 * and fields' ghfound and fStart, which ResetRunTimeData prepares for the fields, so the reset has
 * to come first. An exclusion it records lasts until the next reset. CloneFrom builds a second
 * zone from the description alone, redirecting links between fields to the copies.
 */
#include "import_engine/timpzone.h"

#include "import_engine/timpfielddef.h"
#include "import_engine/timplevel.h"
#include "import_engine/timporter.h"
#include "import_engine/timptable.h"

TImpZone::TImpZone(TImporter *AImporter)
    : fImporter(AImporter)
{
}

TImpZone::~TImpZone() = default;

TImpZoneField *TImpZone::FindFieldByName(const QString &AName) const
{
    const QString wanted = UpperAZ(AName);
    for (TImpZoneField *f : fFields) {
        // Fields without a definition have no name and are passed over.
        if (f->fFieldDef && UpperAZ(f->fFieldDef->fname) == wanted)
            return f;
    }
    return nullptr;
}

void TImpZone::ResetRunTimeData()
{
    ghfound = false;
    isvalid = false;
    isopen = false;
    IgnoreCurrentRec = false;
    ZoneIsExcluded = false;
    // A zone counts as active after a reset, although the member is initialised to false.
    ZoneIsActive = true;
    fActiveZoneGroupIdentifier.clear();
    for (TImpZoneField *f : fFields)
        f->ResetRunTimeData();
    if (fZoneType == ztTable && fImpTable)
        fImpTable->vt.ClearRecords();
}

// With KeepValues only isopen changes, so the fields still hold the record's values afterwards.
void TImpZone::CloseZone(bool KeepValues)
{
    isopen = false;
    if (KeepValues)
        return;
    for (TImpZoneField *f : fFields) {
        if (!f->Value.isNull()) {
            const bool isText = f->fFieldDef && f->fFieldDef->ftype == iftString;
            // Empty text is left out only for fields defined as text. If such a field held "A" and
            // then "", LastNonEmptyValue stays "A" while OldValue becomes "".
            const QString *text = f->Value.textIf();
            if (!isText || !(text && text->isEmpty()))
                f->LastNonEmptyValue = f->Value;
        }
        // OldValue is overwritten even by Null, so it reflects just the record being closed. The
        // move comes after the copy above, and Value is set to Null explicitly because a
        // moved-from value has no guaranteed content.
        f->OldValue = std::move(f->Value);
        f->Value = Variant::null();
    }
}

void TImpZone::CheckValidity()
{
    // A zone at this level is valid whatever its headers say, even when the file or tab is being
    // aborted.
    if (fLevel && fLevel->fname == QLatin1String("none")) {
        isvalid = true;
        return;
    }
    if (ZoneIsExcluded || (fImporter && (fImporter->AbortFile || fImporter->AbortTab))) {
        isvalid = false;
        return;
    }
    // A zone needs a start column of at least 1 and, if it has a header pattern, a match for it.
    if (fStart < 1 || (!fghregex.isEmpty() && !ghfound)) {
        isvalid = false;
        return;
    }
    // At least one field must have a start other than 0. A zone without fields, or with relative
    // fields only, is therefore not valid.
    bool someStartNotZero = false;
    bool failed = false;
    for (TImpZoneField *f : fFields) {
        if (f->fStart != 0)
            someStartNotZero = true;
        // A field without a header pattern has ghfound set by the reset, so with a positive start
        // it excludes the zone too. ZoneIsExcluded then makes later calls fail early.
        if (f->fExcludeZone && f->fStart > 0 && f->ghfound) {
            isvalid = false;
            ZoneIsExcluded = true;
            if (fImporter)
                fImporter->Log(QStringLiteral("Zone %1 : le champ %2 exclut la zone")
                                   .arg(fname, f->fFieldDef ? f->fFieldDef->fname : QString()),
                               false, 0);
            return;
        }
        // A required field fails while its start is still negative, or when its column is set but
        // its header was not found. Starts of 3 (found) and 0 pass; 3 and -1 fail.
        if (!f->Optional && (f->fStart < 0 || (f->fStart > 0 && !f->ghfound))) {
            failed = true;
            break;
        }
    }
    isvalid = !failed && someStartNotZero;
}

namespace {

// Compares names exactly, unlike FindFieldByName, since both sides come from the same definitions.
TImpZoneField *fieldOfDefName(const TImpZone &AZone, const QString &ADefName)
{
    for (TImpZoneField *f : AZone.fFields) {
        if (f->fFieldDef && f->fFieldDef->fname == ADefName)
            return f;
    }
    return nullptr;
}

} // namespace

// Fields and conditions are appended, so the target should have none yet. Run-time values are not
// copied: a new field's fStart stays 0 until ResetRunTimeData() takes it from fOriginalStart.
void TImpZone::CloneFrom(const TImpZone &Source, bool WithHelpers)
{
    fIsClone = true;
    fLevel = Source.fLevel;
    fStart = Source.fStart;
    fCol = Source.fCol;
    fghregex = Source.fghregex;
    fNewrecOperator = Source.fNewrecOperator;
    fZoneType = Source.fZoneType;
    fParent = Source.fParent;
    OnOpenProg = Source.OnOpenProg;
    OnPostProg = Source.OnPostProg;
    fIsActiveCol = Source.fIsActiveCol;
    fIsActiveRegex = Source.fIsActiveRegex;
    fIsActiveStart = Source.fIsActiveStart;
    fIsActiveLength = Source.fIsActiveLength;
    fIsActiveRowDelta = Source.fIsActiveRowDelta;
    fSubZone = Source.fSubZone;
    fHasStorableFields = Source.fHasStorableFields;
    fZoneGroupIdentifier = Source.fZoneGroupIdentifier;
    fActiveZoneGroupIdentifier.clear();

    // Fields first, so that concat helpers and conditions can point at the clone's own fields.
    std::vector<std::pair<const TImpZoneField *, TImpZoneField *>> pairs;
    for (const TImpZoneField *s : Source.fFields) {
        TImpZoneField *f = fFields.AddNew();
        f->fZone = this;
        f->fFieldDef = s->fFieldDef;
        f->fOriginalStart = s->fOriginalStart;
        f->fLength = s->fLength;
        f->fCol = s->fCol;
        f->fghregex = s->fghregex;
        f->fCheckType = s->fCheckType;
        f->fCheckRegex = s->fCheckRegex;
        f->fOnFail = s->fOnFail;
        f->fOnFailMessage = s->fOnFailMessage;
        f->fIsActiveCol = s->fIsActiveCol;
        f->fIsActiveRowDelta = s->fIsActiveRowDelta;
        f->fIsActiveRegex = s->fIsActiveRegex;
        f->fIsActiveStart = s->fIsActiveStart;
        f->fIsActiveLength = s->fIsActiveLength;
        f->fSubZone = s->fSubZone;
        f->fIsSticky = s->fIsSticky;
        f->forcedvalue = s->forcedvalue;
        f->defaultvalue = s->defaultvalue;
        f->ReadAsString = s->ReadAsString;
        f->Optional = s->Optional;
        f->FillBeforeHeadersFound = s->FillBeforeHeadersFound;
        f->KeyType = s->KeyType;
        f->AllowEmptyPKey = s->AllowEmptyPKey;
        f->fCodeType = s->fCodeType;
        // A clone reads like its source: its save test, exclusion and line-break handling
        // come along too (the clone's own field elements may still change them).
        f->fSaveRegex = s->fSaveRegex;
        f->fExcludeZone = s->fExcludeZone;
        f->keepcrlf = s->keepcrlf;
        pairs.emplace_back(s, f);
    }

    if (WithHelpers) {
        // The pairs link each source field to its copy directly, so no search by name is needed
        // here.
        for (auto [s, f] : pairs) {
            for (const TImpHelper *sh : s->fHelpers) {
                TImpHelper *h = f->fHelpers.AddNew();
                h->fParentZoneField = f;
                h->fWhen = sh->fWhen;
                h->fType = sh->fType;
                h->fFind = sh->fFind;
                h->fReplace = sh->fReplace;
                h->fReplaceElse = sh->fReplaceElse;
                h->fSplitChars = sh->fSplitChars;
                h->fSplitCount = sh->fSplitCount;
                h->fSplitDefaultTo1 = sh->fSplitDefaultTo1;
                h->fPadChar = sh->fPadChar;
                h->fPadLength = sh->fPadLength;
                h->fUDName = sh->fUDName;
                h->fKeepIfLookupFail = sh->fKeepIfLookupFail;
                h->fTable = sh->fTable;
                h->fKeyField = sh->fKeyField;
                h->fValueField = sh->fValueField;
                h->fLogPrefix = sh->fLogPrefix;
                h->fLookup = sh->fLookup;
                h->OnHlpProg = sh->OnHlpProg;
                // The second field is looked up again in this zone; keeping the source's pointer
                // would make the helper read the other zone's values. It stays null when the
                // source has none or it lacks a definition.
                if (sh->fSecondZoneField && sh->fSecondZoneField->fFieldDef)
                    h->fSecondZoneField =
                        fieldOfDefName(*this, sh->fSecondZoneField->fFieldDef->fname);
            }
        }
    }

    // Conditions are copied even without helpers, and their field is redirected in the same way.
    for (const TImpNewrecCondition *sc : Source.fNewrecConditions) {
        TImpNewrecCondition *c = fNewrecConditions.AddNew();
        c->fType = sc->fType;
        c->fregex = sc->fregex;
        c->NthLineModulo = sc->NthLineModulo;
        if (sc->fField && sc->fField->fFieldDef)
            c->fField = fieldOfDefName(*this, sc->fField->fFieldDef->fname);
    }
}
