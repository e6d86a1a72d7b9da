#pragma once

// The routines that filter scripts call to reach the import engine, and the process-wide state
// they work on.

#include "import_engine/qorvimporter.h"

#include <QString>

// Process-wide state of the scripts: one import runs at a time, on the main thread.
extern TImporter *RunningImporter; // set by the run at its start
extern TImpZone *CurrentZone;      // the zone that field names address
extern Variant HelperValue;        // the value a code helper transforms

// The routines, as the scripts call them. A failure raises EImporterException, which ends the
// script's execution.
QString codeGetString(const QString &AName);
qint32 codeGetInteger(const QString &AName);
double codeGetFloat(const QString &AName);
double codeGetDate(const QString &AName); // days since 1899-12-30
bool codeGetBoolean(const QString &AName);
void codePutString(const QString &AName, const QString &AValue);
void codePutInteger(const QString &AName, qint32 AValue);
void codePutBoolean(const QString &AName, bool AValue);
void codePutFloat(const QString &AName, double AValue);
void codePutDate(const QString &AName, double AValue);
qint32 codeGetLastSerial(const QString &ALevel);
qint32 codeEval(const QString &AText);
double codeDEval(const QString &AText);
double codePower(double AValue, qint32 AExponent);
bool codeIsNull(const QString &AName);
bool codeTestRegex(const QString &AStr, const QString &AExpression, const QString &AOptions);
QString codeReplaceRegex(const QString &AStr, const QString &AExpression,
                         const QString &AReplaceWith, const QString &AOptions);
bool codeReload(const QString &AZoneName, qint32 AIndex);
void codeResave();
void codeDebug(const QString &ALog);
void codeAbortThisLine();
void codeAbortWholeFile(const QString &S);
void codeFatal(const QString &S);
void codeAbortZone(const QString &AZoneName);
void codeLog(const QString &ALog);
qint32 codeLookup_Count(const QString &ALookupName);
void codeLookup_Clear(const QString &ALookupName);
bool codeLookup_HasKey(const QString &ALookupName, const QString &AKey);
Variant codeLookup_Get(const QString &ALookupName, const QString &AKey);
QString codeLookup_GetKey(const QString &ALookupName, qint32 AIndex);
void codeLookup_Set(const QString &ALookupName, const QString &AKey, const Variant &AValue);
void codeLookup_Dump(const QString &ALookupName);

// Field of ALevel found for a "#level.field" name: the first own field of the level's zones,
// else what the parent search of the last zone of that level gave.
TImpZoneField *FindLevelZoneField(const TImporter *AImporter, const TImpLevel *ALevel,
                                  const QString &AFieldName);
