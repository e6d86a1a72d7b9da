#pragma once

#include "platform/value/variant.h"

#include <QString>

class QWidget;

// The catalogue's own record-sheet routine: the keys of the program's routine, and the
// project sheet for `idprojet`, which only the catalogue's windows open. The sheet shown, or
// nullptr (null value, unknown key, or no child-window host).
QWidget *OpenCatalogueSheet(const QString &key, const Variant &value);
