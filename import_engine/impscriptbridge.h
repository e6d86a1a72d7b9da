#pragma once

// Compilation of a filter's scripts with the engine's routines and variables, and the
// executions of the run with their variable bindings.

#include "import_engine/impscriptroutines.h"

namespace ps {
class Script;
}

// Compiles AText under AName ("la zone ventes.OnPost", "BOF", ...). The engine keeps the
// compiled script for its whole life. A failed compilation raises EImporterException
// "Erreur de compilation pour <name>" followed by one line per compiler message (row, text and
// the faulty line of the script).
TImpScript *CompileScript(TImporter *Importer, const QString &AName, const QString &AText);

// Registers the routines, one variable per field definition known now (text, integer, double
// for floats and dates) and "value", then calls the host's OnAddCode.
void RegisterScriptRoutines(TImporter *Importer, TImpScript *AScript, ps::Script &AScriptObject);

// The outcome of one execution.
struct TImpScriptRun
{
    bool ok = true;
    QString errorText;
    int row = 0;
    int col = 0;
};

// Executions of the run. A zone's onopen and onpost scripts run with that zone current; the
// file scripts with none; a code helper's script with the helper's zone current and "value"
// bound to AValue in and out. An onpost script has the zone's own text, integer, float and date
// fields bound to its variables in and out; a Null number or date that the script left at 0
// stays Null.
TImpScriptRun ExecuteZoneOnOpen(TImpZone *AZone);
TImpScriptRun ExecuteZoneOnPost(TImpZone *AZone);
TImpScriptRun ExecuteFileScript(TImpScript *AScript);
TImpScriptRun ExecuteCodeHelper(TImpHelper *AHelper, Variant &AValue);
