/*
 * Reads three session settings at once and returns a function that sets them on another
 * connection. The function holds the values as strings and no longer needs `shared`.
 */
#include "queries/sessioncopy.h"

#include "platform/db/connection.h"

std::function<void(db::Connection &)> sessionCopy(db::Connection &shared)
{
    // The `true` makes an undefined variable come back as NULL instead of an error, and coalesce
    // turns that into ''.
    const db::Result current =
        shared.exec(QStringLiteral("SELECT current_setting('search_path'), "
                                   "coalesce(current_setting('myvars.owner', true), ''), "
                                   "coalesce(current_setting('myvars.schema', true), '')"));
    const QString path = current.text(0, 0);
    const QString owner = current.text(0, 1);
    const QString schema = current.text(0, 2);
    return [path, owner, schema](db::Connection &connection) {
        // The last argument `false` sets the value for the session, not just for the current
        // transaction.
        db::Query query("SELECT set_config('search_path', :path, false), "
                        "set_config('myvars.owner', :owner, false), "
                        "set_config('myvars.schema', :schema, false)");
        query.bind(QStringLiteral("path"), path);
        query.bind(QStringLiteral("owner"), owner);
        query.bind(QStringLiteral("schema"), schema);
        connection.exec(query);
    };
}
