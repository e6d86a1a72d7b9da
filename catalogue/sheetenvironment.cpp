/*
 * Defines the one instance the sheets share, its pointers null at first.
 */
#include "catalogue/sheetenvironment.h"

SheetEnvironment RecordSheetEnvironment;
