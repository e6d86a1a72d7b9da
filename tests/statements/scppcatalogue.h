#pragma once

#include <QString>

// The small catalogue that the declaration tests share, as SQL statements for a database of
// the product's schema: see scppcatalogue.cpp.
QString scppCatalogue();
