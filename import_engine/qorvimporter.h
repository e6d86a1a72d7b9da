#pragma once

// Shared vocabulary of the import engine: the enumerations of the description model, forward
// declarations of its classes, and the free functions that the filter reader, the run and the
// script routines have in common (name rules, column references, text-to-value converters).

#include "platform/value/variant.h"

#include <QString>

#include <cstdint>

class TImporter;
class TImpLevel;
class TImpFieldDef;
class TImpGlobalField;
class TImpZone;
class TImpZoneField;
class TImpHelper;
class TImpNewrecCondition;
class TImpSubZone;
class TImpTransformer;
class TImpOption;
class TImpLookupTable;
class TImpTable;
class TImpScript;

enum impFieldType : std::uint8_t { iftString, iftInteger, iftFloat, iftBoolean, iftDate, iftNull };

enum impFileType : std::uint8_t { ftExcel, ftCSV, ftFix };

enum impEngine : std::uint8_t { eeXlsRW, eeCx, eeFileRead, eeMemoryMap, eeAuto, eeStreamReader };

enum impNewrecConditionType : std::uint8_t {
    nrctRegex,
    nrctAlways,
    nrctChange,
    nrctNever,
    nrctEmpty,
    nrctEveryNthLine,
    nrctNotEmpty
};

enum impNewrecOperator : std::uint8_t { nroAnd, nroOr };

enum impHelpersWhen : std::uint8_t {
    hwNone,
    hwAfterHeaderRead,
    hwAfterRead,
    hwBeforePost,
    hwUserDefined,
    hwBeforeCheckActive
};

enum impHelpersType : std::uint8_t {
    htRegex,
    htLower,
    htUpper,
    htTrim,
    htRound2,
    htRound8,
    htEval,
    htRegexEval,
    htRegexElse,
    htUserDefined,
    htLookup,
    htSplit,
    htLeftPad,
    htRightPad,
    htConcat,
    htCode,
    htLog,
    htTableLookup
};

enum impCheckType : std::uint8_t { ctNone, ctRegex, ctChange };

enum impFailAction : std::uint8_t {
    faNull,
    faEmpty,
    faIgnoreRec,
    faIgnoreZone,
    faIgnoreTab,
    faFatalError,
    faAbortFile
};

enum impProgressEventType : std::uint8_t {
    petStatusupdate,
    petNewfile,
    petNewtab,
    petNewline,
    petHeadersFound,
    petNetworkTransfer,
    petEndFile,
    petEndTab
};

enum impProcessResultStatus : std::uint8_t {
    prsOk,
    prsUserAbort,
    prsHeadersNotFound,
    prsFatalError,
    prsNothingImported,
    prsFileLoadError,
    prsScriptError,  // records were dropped because their onopen or onpost script failed
    prsSheetsSkipped // the headers of some sheets or files were found, of others not
};

enum impKeyType : std::uint8_t { ktNone, ktPrimary, ktUnique, ktFallback };

enum impZoneType : std::uint8_t { ztNone, ztData, ztSheetSwitch, ztTable };

enum impResetEvent : std::uint8_t { ireNewFile, ireNewTab };

enum impSectionType : std::uint8_t { istHeaders, istBody, istHeadersOrBody };

enum impTransformerActions : std::uint8_t { itaNone, itaSkipLine };

// The names of field types as messages quote them: "String", "Integer", "Float", "Boolean",
// "Date", "Null".
QString FieldTypeName(impFieldType AType);

// Only the letters A to Z (a to z) change; every other character stays as it is.
QString LowerAZ(const QString &AText);
QString UpperAZ(const QString &AText);
// AText without the characters of code 32 or less at both ends.
QString TrimControls(const QString &AText);
// The same as a slice of AText.
QStringView TrimmedControls(QStringView AText);

// Field of AZone whose definition is named exactly AName, else the same search in the parent
// zone, and so on up the chain; nullptr at the top.
TImpZoneField *FindFieldInZoneTree(const TImpZone *AZone, const QString &AName);

// Splits at the first "."; without one, ABefore is AName and AAfter empty.
void SplitZoneFieldName(const QString &AName, QString &ABefore, QString &AAfter);

// "A" 1 ... "Z" 26, "AA" 27 ... "ZZ" 702 (either case); otherwise the text's whole-number value,
// 0 when it is none.
int ColumnRefToIndex(const QString &AText);

// Converters of filter and file texts: Null for "null" (any case) or for a text that does not
// convert. StrToDateOrNull lets the date encoding's error through for an impossible date of a
// right form.
Variant StrToFloatOrNull(const QString &AText);
Variant StrToIntOrNull(QStringView AText);
Variant StrToDateOrNull(QStringView AText);
Variant StrToBoolOrNull(const QString &AText);

// Base multiplied by itself |Exponent| times (by repeated squaring); 1 for 0, the reciprocal for
// a negative exponent.
double IntPower(double Base, qint64 Exponent);
