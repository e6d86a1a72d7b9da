#pragma once

#include "platform/db/query.h"
#include "platform/value/variant.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

// The update of `ventes` a mass change makes: every row of the dialog that holds a value
// sets its column (a Null row leaves it), `tors` is set to NULL when asked, and only the
// selected lines change (bound as int[]). Nothing to set or no line: nullopt.
namespace MassSaleUpdate {

// The dialog's rows in the order of the SET list: row name, column, parameter.
struct Column
{
    const char *row;
    const char *column;
    const char *param;
};
const QList<Column> &columns();

std::optional<db::Query> build(const QHash<QString, Variant> &values, bool torsNull,
                               const QList<int> &idventes);

} // namespace MassSaleUpdate
