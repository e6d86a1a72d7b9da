#pragma once

#include <initializer_list>

class TSLTable;

// A new table of text fields, searchable, not always included and not hidden, in the order
// given; the first is the key. Each field's caption keys are its name followed by "_short"
// and "_long".
TSLTable *NewTextFieldTable(std::initializer_list<const char *> names);
