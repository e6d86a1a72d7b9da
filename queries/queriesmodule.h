#pragma once

class MirvoProgram;

namespace db {
class Connection;
}

class QString;

// The entry point of the query tools and checks: registers the query editor
// "TFqorvQueryEditor", the constraint checks "TFCheckRI" and the pre-flight checks
// "TFPreFlightChecks" in the window registry once the program has started.
void registerQueries(MirvoProgram &program);

// The same over a connection and a program folder (ending with "/"). Context values read:
// "prefix", "singleQuery", "queriesPath" (the query folder), "inEnglish", "storage" (the
// settings group of window layouts; the editor keeps its own under "FRequeteSQL"), "lookups" (a
// list of maps with "typ", "name", "sql"; the program's five lookups when absent) for the editor;
// "file" (a check list's path; PreFlightChecks.xml of the program folder when absent) for the
// pre-flight checks. The record opener is the context's, or OpenRecordSheetByKey.
void registerQueryWindows(db::Connection &connection, const QString &programFolder);
