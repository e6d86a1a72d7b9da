#pragma once

#include "statements/decompteswizard.h"
#include "statements/imprimerdecompte.h"
#include "statements/tscpp_declaretitles.h"

#include <QString>

#include <functional>

class MirvoProgram;
class TDMTesmaro;
class Translations;
class Zandorel;

namespace db {
class Connection;
}

// The entry point of the statements and declarations: registers their windows in the
// window registry once the program has started.
void registerStatements(MirvoProgram &program);

// Registers the exports window "TFExports" over the connection; its factory reads the tag to
// export from the context's value "idtag". The window is a dialog: whoever creates it through
// the registry shows it modally (exec) and deletes it.
void registerExportsWindow(db::Connection &connection,
                           const TScpp_DeclareTitles::Settings &settings);

// What the statements wizard "TFDecomptes" takes of the program.
struct DecomptesWindowSetup
{
    QString owner;  // the owner role (myvars.owner of the calculation's session)
    QString schema; // the schema list (myvars.schema)
    std::function<void()> recalculCastings;
    std::function<void()> reloadStatementsCode;
    QString programFolder;   // with its trailing separator: PreFlightChecks.xml lies there
    QString documentsFolder; // the default folder of statement PDF files
    // The printed statement's translations; unset: no preview and no statement actions.
    Translations *translations = nullptr;
    QString programVersion;
    // The account service of "Déposer sur Tesmaro".
    TDMTesmaro *realms = nullptr;
    Zandorel *accountService = nullptr;
    // Where "États de synthèse" writes; empty: the user's own writable folder.
    QString synthesisFolder;
};

// Registers the statements wizard over the shared connection; each window runs its
// calculations on a connection of its own made from the shared one's parameters.
void registerDecomptesWindow(db::Connection &connection, const DecomptesWindowSetup &setup);
void registerStatementsWizard(MirvoProgram &program);
// The options of the printed statement as the summary page sets them.
ImprimerDecompte::Options statementOptions(const DecomptesWizard &wizard);
