#pragma once

namespace db {
class Connection;
}

// The connection of every list frame: the program's shared connection, set by the
// catalogue's entry point once connected (nullptr before).
extern db::Connection *SmartListConnection;

// True exactly when the maker's developer switch is on; read once per run.
bool SmartListDeveloperFlag();
