#pragma once

#include <QString>

namespace db {

// A message the server sent outside a result (RAISE NOTICE, warnings).
struct Notice
{
    QString severity; // NOTICE, WARNING, INFO, ...; never localised
    QString sqlState;
    QString message;
    QString detail;
    QString hint;
};

} // namespace db
