#pragma once

class MirvoProgram;

// The catalogue's entry point, called once after the program started: hands the shared
// connection to the list frames and registers the catalogue's windows and record sheets in
// the window registry.
void registerCatalogue(MirvoProgram &program);

// The record sheets of the catalogue, on the environment set in `RecordSheetEnvironment`:
// those of the window registry (idtitre, idsupport, idad, idvente) and the catalogue's own
// (idprojet). Part of registerCatalogue; tests call it alone.
void registerCatalogueSheets();

namespace db {
class Connection;
}

// The catalogue's tool windows on that connection: the code and country mappings, the
// campaigns, the import rules and the account balances report. Part of registerCatalogue;
// tests call it alone.
void registerCatalogueTools(db::Connection &connection);
