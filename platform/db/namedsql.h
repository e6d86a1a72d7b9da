#pragma once

#include "platform/db/sqlfragment.h"

#include <QHash>
#include <QString>
#include <QStringList>

namespace db {

// A statement whose named parameters (:name) were rewritten to libpq's positional ones ($n).
// Names are compared without regard to case and the same name keeps one number. Casts (::),
// assignments (:=), quoted texts, E'' strings, dollar quotes, comments and quoted identifiers
// are left as they are.
struct NamedSql
{
    QString sql;       // the statement with $1, $2, ...
    QStringList names; // lower-case names; names[i] is $(i + 1)

    static NamedSql parse(QStringView text);

    // Replaces every text macro &name (outside quotes and comments) whose name, in lower
    // case, is a key of macros by that fragment; other & signs stay as they are.
    static QString expandMacros(QStringView text, const QHash<QString, SqlFragment> &macros);
};

} // namespace db
