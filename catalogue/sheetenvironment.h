#pragma once

class GlobalTables;
class Notifier;

namespace db {
class Connection;
}

// What every record sheet of the catalogue works with: the program's shared connection, the
// notifier and the shared lookup tables (nullptr in tests that do without them: the lookups
// are then edited as plain numbers).
struct SheetEnvironment
{
    db::Connection *connection = nullptr;
    Notifier *notifier = nullptr;
    GlobalTables *tables = nullptr;
};

// The program's environment, set by the catalogue's entry point once connected.
extern SheetEnvironment RecordSheetEnvironment;
