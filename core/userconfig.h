#pragma once

#include <QString>

// The current user's per-user values: the "userconfig" group of the program's settings
// (organisation "Qorv", application "Mirvo"), and the maker's switch of developer diagnostics.

// The program's key, as other parts of the program name it.
QString RegistryPrefix();

// Writes one text value; an error while writing is dropped.
void WriteUserConfigString(const QString &name, const QString &value);
// Reads one text value; empty when the value or the whole group does not exist.
QString ReadUserConfigString(const QString &name);

// True when the value "ChezDorvel" of the maker's key (organisation "Qorv") is exactly "OUI".
// Reading never creates the key.
bool ReadDeveloperFlag();
